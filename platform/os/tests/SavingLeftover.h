#pragma once
// What a save killed midway leaves: a saving file beside target, written by a process that
// has ended since.
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/os/SavingFiles.h"

// The leftover's path, or "" when the child could not be made.
inline std::string LeaveSavingFileOfAnEndedProcess(const std::string& target) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::string written;
    const int fd = tarvex::os::CreateSavingFile(target, 0644, written);
    const bool ok = fd >= 0 && ::write(fd, "half a file", 11) == 11;
    ::_exit(ok ? 0 : 1);  // killed before the rename
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::string();
  return target + ".saving~" + tarvex::os::ThisMachineMark() + "~" + std::to_string(child) + "~0";
}
