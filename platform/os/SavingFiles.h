#pragma once
// Files a save writes beside its target before renaming them over it:
// "<target>.saving~MACHINE~PID~N", MACHINE this machine's mark (its host name and the start of
// its machine id), PID the writing process. A save that was killed midway leaves such a file
// behind; the next save from the same machine into that folder removes those of its processes
// that no longer run. A folder shared between machines holds the saves of others as well: a
// process id says nothing about another machine, so their files are never touched.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tarvex::os {

// Creates a new, empty saving file for target with the mode (O_EXCL, close-on-exec, opened
// for reading and writing). The descriptor, or -1 with errno set; its name goes to written.
int CreateSavingFile(const std::string& target, mode_t mode, std::string& written);

// Who writes a saving file: the machine's mark and the process id on that machine.
struct SavingFileWriter {
  std::string machine;
  pid_t pid = -1;
  bool operator==(const SavingFileWriter&) const = default;
};

// The writer a saving file's name gives, or none when the name is not one (an older name
// without the machine included).
std::optional<SavingFileWriter> SavingFileWriterOf(const std::string& fileName);

// This machine's mark in the saving files' names: the host name with every character other
// than letters, digits, '.', '-' and '_' made '_', then '-' and the first eight characters of
// the machine id when there is one. The same for the life of the process.
const std::string& ThisMachineMark();

// Removes the saving files of folder that this machine's processes wrote and that no longer
// run (regular files only; links and folders of that name stay, and so do the files of other
// machines). Returns how many were removed.
int RemoveStaleSavingFiles(const std::filesystem::path& folder);

}  // namespace tarvex::os
