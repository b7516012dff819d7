#pragma once
// Files a save writes beside its target before renaming them over it: "<target>.saving~PID~N",
// PID the writing process. A save that was killed midway leaves such a file behind; the next
// save into the same folder removes those of processes that no longer run.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace tarvex::os {

// Creates a new, empty saving file for target with the mode (O_EXCL, close-on-exec, opened
// for reading and writing). The descriptor, or -1 with errno set; its name goes to written.
int CreateSavingFile(const std::string& target, mode_t mode, std::string& written);

// The process id in a saving file's name, or -1 when the name is not one.
pid_t SavingFileOwner(const std::string& fileName);

// Removes the saving files of folder whose process no longer runs (regular files only; links
// and folders of that name stay). Returns how many were removed.
int RemoveStaleSavingFiles(const std::filesystem::path& folder);

}  // namespace tarvex::os
