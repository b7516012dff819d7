#pragma once
// What the fuzz targets of the readers share: a private folder for the files they write (in
// memory, /dev/shm, where there is one), quiet
// message boxes, a configuration folder of their own and a fixed time zone.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "document/DocServices.h"
#include "document/NoiseData.h"
#include "import/RecordBound.h"
#include "platform/sync/ProgressSink.h"

namespace fuzzsupport {

class QuietBox : public IMessageBoxService {
 public:
  int MessageBox(const std::string&, int) override { return mb::IDOK; }
};

class QuietSink : public tarvex::sync::ProgressSink {
 public:
  void SetPercent(int) override {}
  void SetCaption(const std::string&) override {}
  bool IsClosed() const override { return false; }
  void Done() override {}
};

// The folder of this process, made once and removed at exit.
inline const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    // In memory where the machine has a memory file system: the readers take paths, and a
    // file there costs no disk.
    const char* base = std::getenv("TARVEX_FUZZ_DIR");
    std::error_code ec;
    if (base == nullptr && std::filesystem::is_directory("/dev/shm", ec)) base = "/dev/shm";
    if (base == nullptr) base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/tarvex-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    static const std::string made = pattern;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    return std::filesystem::path(pattern);
  }();
  return folder;
}

// Sets up the process once: quiet boxes, config home in the private folder, Shanghai time.
inline void Init() {
  static bool done = [] {
    static QuietBox box;
    SetMessageBoxService(&box);
    const std::string config = (Folder() / "config").string();
    std::filesystem::create_directories(config);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_STATE_HOME", config.c_str(), 1);
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
    return true;
  }();
  (void)done;
}

inline std::string WriteFile(const std::string& name, std::string_view bytes,
                             std::int64_t modified = -1) {
  const std::filesystem::path path = Folder() / name;
  // Written straight to the descriptor: no stream buffer to allocate for each input.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) std::abort();
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) std::abort();
  if (modified >= 0) {
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(modified);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
  return path.string();
}

// Checks what a read of a level log left in the channel slots: no store holds room for more
// records than the budget of the input's bytes allows (with the half more that a growing
// store may take at once), and the first and last record of each can be read. A store's large
// block is mapped rather than taken from the allocator whose limit the fuzzer watches, so
// the budget is checked here.
inline void CheckSlots(NoiseData* slots, int count, std::size_t inputBytes) {
  const std::int64_t budget = tarvex::import::RecordBudget(inputBytes);
  for (int i = 0; i < count; ++i) {
    NoiseData& slot = slots[i];
    if (slot.m_store.GetAllocatedCount() > budget + budget / 2) std::abort();  // a finding
    float v = 0;
    if (slot.m_sampleCount > 0) {
      slot.m_store.ReadRecord(0, &v);
      slot.m_store.ReadRecord(slot.m_sampleCount - 1, &v);
    }
  }
}

}  // namespace fuzzsupport
