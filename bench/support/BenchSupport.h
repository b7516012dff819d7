// Helpers shared by the benchmarks: a scratch folder removed at exit, and the process's
// resident and held memory read from /proc.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace benchsupport {

// A fresh folder under the system temporary folder (`prefix` + six random characters),
// removed with the object.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "tarvex-bench-") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A value in kB from a line "Key:   N kB" of /proc/self/status, in MB; 0 where it is missing.
inline double ProcStatusMb(const char* key) {
  std::ifstream in("/proc/self/status");
  const std::string prefix = std::string(key) + ":";
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;
  }
  return 0;
}

// Starts a new peak of resident memory (the peak is reset to the current resident size).
inline void ResetPeakRss() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// The highest resident memory since the last ResetPeakRss(), in MB.
inline double PeakRssMb() { return ProcStatusMb("VmHWM"); }

// The resident memory now, in MB.
inline double RssMb() { return ProcStatusMb("VmRSS"); }

// The proportional resident memory now (a page that n mappings share counts 1/n in each), in
// MB: a page mapped twice in the process counts once, as it takes memory once.
inline double PssMb() {
  std::ifstream in("/proc/self/smaps_rollup");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Pss:", 0) == 0) return std::stod(line.substr(4)) / 1024.0;
  }
  return 0;
}

// The memory the process holds for its data, in MB: its anonymous pages and the pages of the
// memory files it has open (each page once, however often it is mapped, resident or not).
inline double HeldMb() {
  double kb = ProcStatusMb("RssAnon") * 1024.0;
  std::set<std::pair<dev_t, ino_t>> seen;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code linkError;
    const std::string target = std::filesystem::read_symlink(entry.path(), linkError).string();
    if (linkError || target.rfind("/memfd:", 0) != 0) continue;
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) == 0 && seen.insert({st.st_dev, st.st_ino}).second) kb += static_cast<double>(st.st_blocks) * 512.0 / 1024.0;
  }
  return kb / 1024.0;
}

// One run of this program's own child mode in a new process image (not a fork of this one,
// whose heap holds what the benchmark made before): `/proc/self/exe name mode arg FD`, where the
// child writes its seconds and its peak memory (MB) as two doubles to FD. False when the child
// failed or wrote nothing.
struct ChildFigures {
  double seconds = -1;
  double peakMb = 0;
};
inline bool RunChildMode(const char* name, const char* mode, const std::string& arg, ChildFigures& out) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    ::execl("/proc/self/exe", name, mode, arg.c_str(), fd.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  ::close(fds[1]);
  double figures[2] = {-1, 0};
  const bool got = pid > 0 && ::read(fds[0], figures, sizeof figures) == sizeof figures;
  ::close(fds[0]);
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  out = {figures[0], figures[1]};
  return true;
}

}  // namespace benchsupport
