#pragma once
// The folders the program uses: its own folder, a private temporary folder and the per-user
// state and configuration folders.
#include <filesystem>
#include <string>

namespace tarvex::os {

// Full path of the running executable (from /proc/self/exe).
std::filesystem::path ProgramPath();

// The folder of the files the program only reads (the report templates, the map page, the
// shipped default setting.ini), found from the running executable's place by
// ProgramFolderOf. SetProgramFolder replaces it (tests, or a program started from elsewhere);
// an empty path restores the default. While it is replaced, the user's files (below) live in
// that folder too, so a test with a folder of its own keeps everything there.
std::filesystem::path ProgramFolder();
void SetProgramFolder(const std::filesystem::path& folder);

// Where an executable at that path finds the files it only reads: installed into a prefix
// (PREFIX/bin/Tarvex), they are in PREFIX/share/org.tarvex.Tarvex (never the user's
// DataFolder(), whatever the prefix); in the build folder they lie beside the executable. The
// installed place is taken when the executable's folder is named bin and
// PREFIX/share/org.tarvex.Tarvex exists; otherwise the executable's own folder.
std::filesystem::path ProgramFolderOf(const std::filesystem::path& executable);

// The folder of the program's helper programs and private libraries (the .xls reader): beside
// the executable in the build folder, PREFIX/lib/tarvex when installed (the same test as above).
std::filesystem::path HelperFolderOf(const std::filesystem::path& executable);

// The user's settings (setting.ini, init.ini): $XDG_CONFIG_HOME/tarvex, by default
// ~/.config/tarvex. Created when missing.
std::filesystem::path SettingsFolder();

// The user's data (the airport database, db/data.db): $XDG_DATA_HOME/tarvex, by default
// ~/.local/share/tarvex. Created when missing.
std::filesystem::path DataFolder();

// The user's settings file of that name in SettingsFolder(). When the user has none yet and
// the program ships a default of that name beside itself, the default is copied there first
// (a first start), so the user's file starts from it and the shipped one is never written.
std::filesystem::path SettingsFile(const std::string& name);

// The user's data file at that relative path in DataFolder() ("db/data.db"). When the user has
// none yet and an older version kept one at that path beside the program, it is copied over
// first, so a user's database is never left behind.
std::filesystem::path DataFile(const std::string& relative);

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
