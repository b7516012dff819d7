// Helpers shared by the benchmarks: a scratch folder removed at exit, and the process's
// resident memory read from /proc.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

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

}  // namespace benchsupport
