/*
 * Appends timestamped entries to a log file named after the local date; each call opens and closes
 * the file itself, so no descriptor is shared between threads.
 */
#include "platform/os/StateLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

#include "platform/os/Paths.h"

namespace tarvex::os {

std::filesystem::path StateLogPath() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[64];
  std::strftime(name, sizeof name, "log_%Y_%m_%d.txt", &local);
  return StateFolder() / name;
}

bool AppendStateLog(const std::string& text) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  const std::string entry = std::string("\r\n") + stamp + "\r\n" + text;
  const int fd = ::open(StateLogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // A short write counts as a failure too, although part of the entry may then stand in the file.
  const bool ok = ::write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
  ::close(fd);
  return ok;
}

}  // namespace tarvex::os
