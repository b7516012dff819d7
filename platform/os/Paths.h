#pragma once
// The folders the program uses: its own folder, a private temporary folder and the per-user
// state and configuration folders.
#include <filesystem>

namespace tarvex::os {

// Full path of the running executable (from /proc/self/exe).
std::filesystem::path ProgramPath();

// Folder of the running executable, where the program keeps setting.ini, init.ini, db/ and
// the other files installed beside it. SetProgramFolder replaces it (tests, or a program
// started from elsewhere); an empty path restores the default.
std::filesystem::path ProgramFolder();
void SetProgramFolder(const std::filesystem::path& folder);

// The program's private temporary folder: created with mkdtemp under $TMPDIR (or /tmp) on first
// use, mode 0700, and removed with everything in it when the program exits. A hidden owner
// file inside stays locked while the process runs (see RemoveStaleTempFolders). Throws
// std::system_error when it cannot be created.
std::filesystem::path TempFolder();

// Removes the temporary folders that earlier runs left under $TMPDIR (or /tmp) when they could
// not remove them (a crash, a power loss): only folders of this user whose process has ended,
// never another running instance's, never through a link. Returns how many were removed.
int RemoveStaleTempFolders();

// Removes the temporary folder now (links inside are removed, never followed). A later
// TempFolder() call makes a new one. Returns false when something could not be removed.
bool RemoveTempFolder();

// Per-user folder for diagnostic and log files: $XDG_STATE_HOME/tarvex, by default
// ~/.local/state/tarvex. Created when missing (failures are left to the writer of the file).
std::filesystem::path StateFolder();

// Per-user configuration folder: $XDG_CONFIG_HOME/tarvex, by default ~/.config/tarvex.
// Created when missing.
std::filesystem::path ConfigFolder();

// Removes a file or folder tree without following symbolic links. Returns false on failure.
bool RemoveTreeNoFollow(const std::filesystem::path& path);

}  // namespace tarvex::os
