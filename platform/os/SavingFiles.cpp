#include "platform/os/SavingFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace fs = std::filesystem;

namespace tarvex::os {

namespace {

constexpr std::string_view kMark = ".saving~";

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

int CreateSavingFile(const std::string& target, mode_t mode, std::string& written) {
  const std::string stem = target + std::string(kMark) + std::to_string(::getpid()) + "~";
  for (int n = 0; n < 100; ++n) {
    written = stem + std::to_string(n);
    const int fd = ::open(written.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

pid_t SavingFileOwner(const std::string& fileName) {
  // "<name>.saving~PID~N": the last mark, then two runs of digits.
  const std::size_t mark = fileName.rfind(kMark);
  if (mark == std::string::npos || mark == 0) return -1;
  const std::string_view rest = std::string_view(fileName).substr(mark + kMark.size());
  const std::size_t tilde = rest.find('~');
  if (tilde == std::string_view::npos) return -1;
  const std::string_view pid = rest.substr(0, tilde), n = rest.substr(tilde + 1);
  if (!AllDigits(pid) || !AllDigits(n) || pid.size() > 9) return -1;
  pid_t value = -1;
  std::from_chars(pid.data(), pid.data() + pid.size(), value);
  return value > 0 ? value : -1;
}

int RemoveStaleSavingFiles(const fs::path& folder) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const pid_t owner = SavingFileOwner(name);
    if (owner < 0) continue;
    // A process of another user still counts as running (EPERM).
    if (owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace tarvex::os
