#include "foundation/VirtualMemoryManage.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

#include "foundation/StringTable.h"
#include "platform/os/FileReplace.h"
#include "platform/os/Paths.h"
#include "platform/sync/ModalWait.h"
#include "platform/os/UserFile.h"

namespace {

constexpr unsigned kStrCopying = 4107;   // "数据复制中"
constexpr unsigned kStrSavingWav = 4126; // "wav数据保存中"
constexpr unsigned kStrUpdating = 4133;  // "数据更新中..."

constexpr std::int64_t kMemoryCopyStep = 10000;

// The temporary copies that live stores map: for each copy file the recording it was made
// from and the number of stores that use it, and for each recording its latest copy (so that
// the second channel of a stereo recording finds the first channel's copy). A copy is removed
// when its last store lets it go, so the table holds only copies in use.
struct TempCopyEntry {
  std::string sourceKey;
  int users = 0;
};
std::mutex g_copiesMutex;
std::map<std::string, TempCopyEntry>& TempCopies() {
  static std::map<std::string, TempCopyEntry> copies;
  return copies;
}
std::map<std::string, std::string>& LatestCopies() {
  static std::map<std::string, std::string> latest;
  return latest;
}

// Drops one user of the copy at path; the last one removes the file.
void LetGoOfTempCopy(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_copiesMutex);
  auto it = TempCopies().find(path);
  if (it == TempCopies().end() || --it->second.users > 0) return;
  auto latest = LatestCopies().find(it->second.sourceKey);
  if (latest != LatestCopies().end() && latest->second == path) LatestCopies().erase(latest);
  TempCopies().erase(it);
  ::unlink(path.c_str());
}

// Bus errors in copies from and to mapped windows. A page of a mapping that its file no longer
// backs (the file was shortened by another program, or the file system had no room for the
// page) raises SIGBUS when it is touched. Inside a guarded copy the signal ends the copy, which
// reports failure; anywhere else it goes to the disposition that was installed before.
thread_local sigjmp_buf* volatile t_busGuard = nullptr;
struct sigaction g_previousBusAction;

void OnBusError(int sig, siginfo_t* info, void* context) {
  if (sigjmp_buf* guard = t_busGuard) {
    t_busGuard = nullptr;
    siglongjmp(*guard, 1);
  }
  const struct sigaction& previous = g_previousBusAction;
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(sig, info, context);
    return;
  }
  if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
      previous.sa_handler != SIG_IGN) {
    previous.sa_handler(sig);
    return;
  }
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  ::sigemptyset(&standard.sa_mask);
  ::sigaction(SIGBUS, &standard, nullptr);
  ::raise(SIGBUS);
}

void InstallBusGuard() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    // SA_NODEFER: leaving the handler by siglongjmp must not leave SIGBUS blocked.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    ::sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, &g_previousBusAction) == 0;
  }();
  (void)installed;
}

// memcpy that returns false instead of ending the program when a mapped page has gone.
bool GuardedCopy(void* dest, const void* src, std::size_t n) {
  InstallBusGuard();
  sigjmp_buf env;
  if (sigsetjmp(env, 0) != 0) return false;
  t_busGuard = &env;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(dest, src, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_busGuard = nullptr;
  return true;
}

// Size of the open file fd, -1 when it cannot be had.
std::int64_t FileSize(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

// Creates a new file in the temporary folder named after name; a number is put before the
// extension when the name is taken ("a.wav", "a~2.wav", "a~3.wav", ...). Returns the
// descriptor (-1 on failure) and sets path.
int CreateUniqueTempFile(const std::string& name, std::string& path) {
  std::filesystem::path folder;
  try {
    folder = tarvex::os::TempFolder();
  } catch (const std::exception&) {
    return -1;
  }
  std::string base = name.empty() ? std::string("copy") : name;
  std::string stem = base;
  std::string ext;
  std::string::size_type dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) {
    stem = base.substr(0, dot);
    ext = base.substr(dot);
  }
  for (int n = 1; n < 100000; ++n) {
    std::string candidate = n == 1 ? base : stem + "~" + std::to_string(n) + ext;
    std::filesystem::path p = folder / candidate;
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      path = p.string();
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Copies n bytes at offset off from srcFd to the same offset of dstFd: by copy_file_range
// while the kernel offers it for these files, otherwise by pread and pwrite. Every call is
// checked, so a full file system (ENOSPC, EFBIG) or a source that ends early is a failure,
// never a signal.
bool CopyRange(int srcFd, int dstFd, std::int64_t off, std::int64_t n, bool& kernelCopy,
               std::vector<unsigned char>& buffer) {
  while (n > 0 && kernelCopy) {
    loff_t in = off;
    loff_t out = off;
    const ssize_t done = ::copy_file_range(srcFd, &in, dstFd, &out, static_cast<size_t>(n), 0);
    if (done > 0) {
      off += done;
      n -= done;
      continue;
    }
    if (done == 0) return false;  // the source ends early
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
        errno != EBADF && errno != EPERM) {
      return false;
    }
    kernelCopy = false;
  }
  if (n > 0 && buffer.empty()) buffer.resize(1 << 20);
  while (n > 0) {
    const ssize_t got = ::pread(srcFd, buffer.data(),
                                static_cast<size_t>(std::min<std::int64_t>(n, buffer.size())),
                                static_cast<off_t>(off));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    for (ssize_t put = 0; put < got;) {
      const ssize_t w = ::pwrite(dstFd, buffer.data() + put, static_cast<size_t>(got - put),
                                 static_cast<off_t>(off + put));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      put += w;
    }
    off += got;
    n -= got;
  }
  return true;
}

// Copies bytes 0..length-1 of srcFd into the empty file dstFd and gives dstFd that length.
// Holes of the source are left as holes, so sparse files stay sparse and are copied quickly.
// False when a write fails or the source is shorter than length; the destination then holds
// a part of the data.
bool CopyFileData(int srcFd, int dstFd, std::int64_t length, tarvex::sync::ProgressSink& sink) {
  constexpr std::int64_t kPiece = std::int64_t{1} << 20;
  tarvex::sync::PercentReporter progress(sink, length);
  std::vector<unsigned char> buffer;
  bool kernelCopy = true;
  for (std::int64_t off = 0; off < length;) {
    std::int64_t dataStart = off;
    std::int64_t dataEnd = length;
    const off_t data = ::lseek(srcFd, static_cast<off_t>(off), SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // only holes from here on
    if (data >= 0) {
      dataStart = std::min<std::int64_t>(data, length);
      const off_t hole = ::lseek(srcFd, data, SEEK_HOLE);
      if (hole > data) dataEnd = std::min<std::int64_t>(hole, length);
    }
    for (off = dataStart; off < dataEnd;) {
      const std::int64_t n = std::min(kPiece, dataEnd - off);
      if (!CopyRange(srcFd, dstFd, off, n, kernelCopy, buffer)) return false;
      off += n;
      progress.Update(off);
    }
    off = std::max(off, dataEnd);
  }
  if (FileSize(srcFd) < length) return false;  // shortened while it was copied
  if (::ftruncate(dstFd, static_cast<off_t>(length)) != 0) return false;
  progress.Update(length);
  return true;
}

std::uint32_t ReadLe32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void WriteLe32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

bool SameId(const unsigned char* p, const char* id) {
  for (int i = 0; i < 4; ++i) {
    if (std::toupper(p[i]) != id[i]) return false;
  }
  return true;
}

// Sets the RIFF size and the data chunk size of the RIFF WAVE file fd of fileLength bytes to
// what the file holds. removed is the number of bytes taken out of the data chunk. Files that
// are no RIFF WAVE, or have no data chunk, are left as they are.
void FixWavHeader(int fd, std::int64_t fileLength, std::int64_t removed) {
  unsigned char head[12];
  if (fileLength < 12 || ::pread(fd, head, 12, 0) != 12) return;
  if (!SameId(head, "RIFF") || !SameId(head + 8, "WAVE")) return;
  std::int64_t pos = 12;
  for (int chunks = 0; chunks < 64 && pos + 8 <= fileLength; ++chunks) {
    unsigned char ch[8];
    if (::pread(fd, ch, 8, static_cast<off_t>(pos)) != 8) return;
    std::int64_t size = ReadLe32(ch + 4);
    if (SameId(ch, "DATA")) {
      std::int64_t dataSize = std::max<std::int64_t>(0, size - removed);
      dataSize = std::min(dataSize, fileLength - (pos + 8));
      dataSize = std::min<std::int64_t>(dataSize, 0xFFFFFFFFLL);
      WriteLe32(ch + 4, static_cast<std::uint32_t>(dataSize));
      if (::pwrite(fd, ch + 4, 4, static_cast<off_t>(pos + 4)) != 4) return;
      unsigned char riff[4];
      WriteLe32(riff, static_cast<std::uint32_t>(std::min<std::int64_t>(fileLength - 8, 0xFFFFFFFFLL)));
      (void)::pwrite(fd, riff, 4, 4);
      return;
    }
    pos += 8 + size;
  }
}

// Gives fd the modification time of the file at sourcePath, or `fallback` seconds when that
// file cannot be examined.
void CopyModificationTime(int fd, const std::string& sourcePath, std::int64_t fallback) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  struct stat st {};
  if (!sourcePath.empty() && ::stat(sourcePath.c_str(), &st) == 0) {
    times[1] = st.st_mtim;
  } else if (fallback > 0) {
    times[1].tv_sec = static_cast<time_t>(fallback);
    times[1].tv_nsec = 0;
  } else {
    return;
  }
  (void)::futimens(fd, times);
}

}  // namespace

// A working copy shared by the stores of one recording's channels: the recording's descriptor
// until the copy is made, then the copy's path. The copy is removed with the last store.
struct VirtualMemoryManage::WorkingCopy {
  std::mutex making;             // held while the copy is made
  int recordingFd = -1;          // the recording, read-only
  std::int64_t length = 0;       // bytes of the recording to copy
  std::string name;              // the recording's file name (for the copy's name)
  std::string recording;         // its path (for the copy's modification time)
  std::string path;              // the copy, set once before `made`
  std::atomic<bool> made{false};
  ~WorkingCopy() {
    if (recordingFd >= 0) ::close(recordingFd);
    if (made.load()) ::unlink(path.c_str());
  }
};

namespace {

// For each recording, the working copy its latest CreateWorkingCopy set up (so that the second
// channel of a stereo recording shares the first channel's), while a store still uses it.
std::map<std::string, std::weak_ptr<VirtualMemoryManage::WorkingCopy>>& LatestWorkingCopies() {
  static std::map<std::string, std::weak_ptr<VirtualMemoryManage::WorkingCopy>> latest;
  return latest;
}

}  // namespace

namespace {

// The blocks of memory mode. A large one is mapped from the system directly rather than taken
// from the C allocator: its pages take memory only once a record is written there (a log's
// long gap of zero records costs nothing until read) and it goes back to the system as soon
// as it is released, so a pointer kept past the release faults. The C allocator may instead
// serve a large calloc from memory it keeps after an earlier free, and then clears, and so
// touches, every page of it. The mapping has an inaccessible page on either side of the block,
// and under the address sanitizer the bytes between the block's end and the page behind it are
// marked unaddressable: a record read or written past either end is still caught.
constexpr std::size_t kMappedBlockBytes = std::size_t{128} << 10;

std::size_t PageBytes() {
  static const std::size_t page = [] {
    const long p = ::sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<std::size_t>(p) : std::size_t{4096};
  }();
  return page;
}

std::size_t BlockSpan(std::size_t bytes) {
  const std::size_t page = PageBytes();
  return (bytes + page - 1) / page * page;
}

// A zeroed block of bytes (at least one byte); null when the memory cannot be had.
unsigned char* NewBlock(std::size_t bytes) {
  if (bytes < kMappedBlockBytes) return static_cast<unsigned char*>(std::calloc(std::max<std::size_t>(bytes, 1), 1));
  const std::size_t page = PageBytes();
  const std::size_t span = BlockSpan(bytes);
  if (span < bytes || span > std::numeric_limits<std::size_t>::max() - 2 * page) return nullptr;
  void* area = ::mmap(nullptr, span + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return nullptr;
  unsigned char* block = static_cast<unsigned char*>(area) + page;
  if (::mprotect(block, span, PROT_READ | PROT_WRITE) != 0) {
    ::munmap(area, span + 2 * page);
    return nullptr;
  }
  ASAN_POISON_MEMORY_REGION(block + bytes, span - bytes);
  return block;
}

void FreeBlock(unsigned char* block, std::size_t bytes) {
  if (block == nullptr) return;
  if (bytes < kMappedBlockBytes) {
    std::free(block);
    return;
  }
  const std::size_t page = PageBytes();
  const std::size_t span = BlockSpan(bytes);
  ASAN_UNPOISON_MEMORY_REGION(block + bytes, span - bytes);
  ::munmap(block - page, span + 2 * page);
}

}  // namespace

std::int64_t VirtualMemoryManage::WindowSize() {
  static const std::int64_t size = [] {
    long page = ::sysconf(_SC_PAGESIZE);
    std::int64_t g = 65536;
    if (page > 0 && g % page != 0) g = (g / page + 1) * page;
    return g;
  }();
  return size;
}

VirtualMemoryManage::VirtualMemoryManage() = default;

VirtualMemoryManage::~VirtualMemoryManage() {
  if (m_allocCount > 0 || m_fd >= 0 || m_block != nullptr) Release();
}

VirtualMemoryManage::VirtualMemoryManage(VirtualMemoryManage&& other) noexcept { MoveFrom(other); }

VirtualMemoryManage& VirtualMemoryManage::operator=(VirtualMemoryManage&& other) noexcept {
  if (this != &other) {
    Release();
    MoveFrom(other);
  }
  return *this;
}

void VirtualMemoryManage::MoveFrom(VirtualMemoryManage& other) noexcept {
  m_block = std::exchange(other.m_block, nullptr);
  m_blockBytes = std::exchange(other.m_blockBytes, 0);
  m_count = std::exchange(other.m_count, 0);
  m_usedCount = std::exchange(other.m_usedCount, 0);
  m_allocCount = std::exchange(other.m_allocCount, 0);
  m_recordSize = other.m_recordSize;
  m_tag = other.m_tag;
  m_path = std::move(other.m_path);
  m_sourcePath = std::move(other.m_sourcePath);
  m_mapped = std::exchange(other.m_mapped, 0);
  m_writable = std::exchange(other.m_writable, false);
  m_headerOffset = other.m_headerOffset;
  m_fd = std::exchange(other.m_fd, -1);
  m_window = std::exchange(other.m_window, nullptr);
  m_windowOffset = std::exchange(other.m_windowOffset, -1);
  m_windowLength = std::exchange(other.m_windowLength, 0);
  m_windowReserved = std::exchange(other.m_windowReserved, false);
  m_tempCopy = std::exchange(other.m_tempCopy, false);
  m_dataEnd = std::exchange(other.m_dataEnd, 0);
  m_removedBytes = std::exchange(other.m_removedBytes, 0);
  m_channels = std::exchange(other.m_channels, 1);
  m_channel = std::exchange(other.m_channel, 1);
  m_working = std::move(other.m_working);
  m_onWorkingCopy = std::exchange(other.m_onWorkingCopy, false);
}

void VirtualMemoryManage::Release() {
  std::lock_guard<std::mutex> lock(m_lock);
  FreeBlock(m_block, m_blockBytes);
  m_block = nullptr;
  m_blockBytes = 0;
  UnmapWindowLocked();
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  if (m_tempCopy) LetGoOfTempCopy(m_path);
  m_tempCopy = false;
  m_working.reset();
  m_onWorkingCopy = false;
  m_mapped = 0;
  m_writable = false;
  m_count = 0;
  m_allocCount = 0;
  m_usedCount = 0;
  m_dataEnd = 0;
  m_removedBytes = 0;
}

bool VirtualMemoryManage::SetCount(std::int64_t count) {
  if (count < 0 || count > m_allocCount) return false;
  m_count = count;
  m_usedCount = std::max(m_usedCount, count);
  return true;
}

std::string VirtualMemoryManage::GetFileName(const std::string& path) {
  std::string::size_type slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool VirtualMemoryManage::Allocate(std::int64_t count, int recordSize, int tag) {
  Release();
  if (count < 0 || recordSize <= 0) return false;
  const std::int64_t bytes = count * recordSize;
  if (count != 0 && bytes / count != recordSize) return false;
  unsigned char* block = NewBlock(static_cast<size_t>(bytes));
  if (block == nullptr) return false;
  std::lock_guard<std::mutex> lock(m_lock);
  m_block = block;
  m_blockBytes = static_cast<size_t>(std::max<std::int64_t>(bytes, 1));
  m_count = count;
  m_allocCount = count;
  m_usedCount = count;
  m_recordSize = recordSize;
  m_tag = tag;
  m_mapped = 0;
  m_writable = true;
  m_headerOffset = 0;
  m_channels = 1;
  m_channel = 1;
  return true;
}

bool VirtualMemoryManage::Grow(std::int64_t count, std::int64_t room) {
  if (m_mapped != 0 || m_recordSize <= 0) return false;
  if (count <= m_count) return true;
  std::lock_guard<std::mutex> lock(m_lock);
  if (count > m_allocCount) {
    const std::int64_t capacity = std::max({count, m_allocCount + m_allocCount / 2, room});
    const std::int64_t bytes = capacity * m_recordSize;
    if (bytes / m_recordSize != capacity) return false;
    // A fresh zeroed block, into which the records held are copied: its new records need no
    // clearing, and a large block's pages that no record is written to take no memory (a
    // long gap of missing records costs nothing until read).
    unsigned char* block = NewBlock(static_cast<size_t>(bytes));
    if (block == nullptr) return false;
    if (m_count > 0) std::memcpy(block, m_block, static_cast<size_t>(m_count * m_recordSize));
    FreeBlock(m_block, m_blockBytes);
    m_block = block;
    m_blockBytes = static_cast<size_t>(std::max<std::int64_t>(bytes, 1));
    m_allocCount = capacity;
    m_usedCount = m_count;
  } else if (m_usedCount > m_count) {
    // Records past the count may hold what a shortened store left there; those never in the
    // count are zero still (and their pages untouched).
    const std::int64_t dirty = std::min(count, m_usedCount);
    std::memset(m_block + m_count * m_recordSize, 0, static_cast<size_t>((dirty - m_count) * m_recordSize));
  }
  m_count = count;
  m_usedCount = std::max(m_usedCount, count);
  return true;
}

int VirtualMemoryManage::OpenFile(std::int64_t count, int recordSize, int tag,
                                  const std::string& path, std::int64_t headerOffset,
                                  int channels, int channel) {
  Release();
  int fd = tarvex::os::OpenUserFile(path);
  if (fd < 0) return kFileNotOpened;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
    ::close(fd);
    return kMappingNotCreated;
  }
  std::lock_guard<std::mutex> lock(m_lock);
  m_fd = fd;
  m_path = path;
  m_sourcePath = path;
  m_mapped = 1;
  m_writable = false;
  m_count = count;
  m_allocCount = count;
  m_recordSize = recordSize;
  m_tag = tag;
  m_headerOffset = headerOffset;
  m_channels = channels > 0 ? channels : 1;
  m_channel = channel > 0 ? channel : 1;
  m_dataEnd = static_cast<std::int64_t>(st.st_size);
  m_removedBytes = 0;
  return kOk;
}

int VirtualMemoryManage::CreateTempCopy(std::int64_t firstRecord, std::int64_t count,
                                        int recordSize, int tag,
                                        const VirtualMemoryManage& source) {
  return OpenCopy(firstRecord, count, recordSize, tag, source, true);
}

int VirtualMemoryManage::OpenTempFile(std::int64_t firstRecord, std::int64_t count,
                                      int recordSize, int tag,
                                      const VirtualMemoryManage& source) {
  return OpenCopy(firstRecord, count, recordSize, tag, source, false);
}

int VirtualMemoryManage::OpenCopy(std::int64_t firstRecord, std::int64_t count, int recordSize,
                                  int tag, const VirtualMemoryManage& source, bool copy) {
  if (&source == this) return kCopyMappingFailed;
  Release();
  const std::string sourceKey = source.m_path;
  const std::string recording = source.m_sourcePath.empty() ? source.m_path : source.m_sourcePath;
  std::string path;
  int fd = -1;
  std::int64_t dataEnd = 0;
  if (copy) {
    fd = CreateUniqueTempFile(GetFileName(sourceKey), path);
    if (fd < 0) return kFileNotCreated;
    // Only what the recording still holds is copied: records behind its real end are absent.
    dataEnd = source.m_fd >= 0 ? std::min(source.m_dataEnd, FileSize(source.m_fd)) : 0;
    bool copied = false;
    if (source.m_mapped && dataEnd > 0) {
      const int srcFd = source.m_fd;
      tarvex::sync::RunModalWait(LoadStr(kStrCopying), [&](tarvex::sync::ProgressSink& sink) {
        copied = CopyFileData(srcFd, fd, dataEnd, sink);
      });
    }
    if (!copied) {
      ::close(fd);
      ::unlink(path.c_str());
      return kCopyMappingFailed;
    }
    CopyModificationTime(fd, recording, 0);
    std::lock_guard<std::mutex> lock(g_copiesMutex);
    TempCopies()[path] = TempCopyEntry{sourceKey, 1};
    LatestCopies()[sourceKey] = path;
  } else {
    {
      std::lock_guard<std::mutex> lock(g_copiesMutex);
      auto it = LatestCopies().find(sourceKey);
      if (it == LatestCopies().end()) return kFileNotCreated;
      path = it->second;
      ++TempCopies()[path].users;
    }
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      LetGoOfTempCopy(path);
      return kFileNotCreated;
    }
    // The copy is never extended here: the data ends where the copy or the source's data does.
    if (source.m_mapped && source.m_fd >= 0) dataEnd = std::min(source.m_dataEnd, FileSize(fd));
    if (dataEnd <= 0) {
      ::close(fd);
      LetGoOfTempCopy(path);
      return kCopyMappingFailed;
    }
  }

  std::lock_guard<std::mutex> lock(m_lock);
  m_fd = fd;
  m_path = path;
  m_sourcePath = recording;
  m_tempCopy = true;
  m_writable = true;
  TakeRecordsOf(source, firstRecord, count, recordSize, tag, dataEnd);
  return kOk;
}

// The records [firstRecord, firstRecord + count) of source's channel, as a copy of them holds
// them (dataEnd: where its data ends); the caller holds the lock.
void VirtualMemoryManage::TakeRecordsOf(const VirtualMemoryManage& source, std::int64_t firstRecord,
                                        std::int64_t count, int recordSize, int tag, std::int64_t dataEnd) {
  m_mapped = 1;
  m_count = count;
  m_allocCount = count;
  m_recordSize = recordSize;
  m_tag = tag;
  m_channels = source.m_channels;
  m_channel = source.m_channel;
  m_headerOffset = source.m_channels * firstRecord * recordSize + source.m_headerOffset;
  m_dataEnd = dataEnd;
  m_removedBytes = source.m_removedBytes;
}

int VirtualMemoryManage::CreateWorkingCopy(std::int64_t firstRecord, std::int64_t count,
                                           int recordSize, int tag,
                                           const VirtualMemoryManage& source) {
  if (&source == this) return kCopyMappingFailed;
  Release();
  if (!source.m_mapped || source.m_fd < 0) return kCopyMappingFailed;
  auto working = std::make_shared<WorkingCopy>();
  working->recordingFd = ::fcntl(source.m_fd, F_DUPFD_CLOEXEC, 0);
  if (working->recordingFd < 0) return kFileNotCreated;
  // Only what the recording holds is copied: records behind its real end are absent.
  working->length = std::min(source.m_dataEnd, FileSize(source.m_fd));
  if (working->length <= 0) return kCopyMappingFailed;
  working->name = GetFileName(source.m_path);
  working->recording = source.m_sourcePath.empty() ? source.m_path : source.m_sourcePath;
  {
    std::lock_guard<std::mutex> lock(g_copiesMutex);
    LatestWorkingCopies()[source.m_path] = working;
  }
  return AttachWorkingCopy(working, firstRecord, count, recordSize, tag, source);
}

int VirtualMemoryManage::OpenWorkingCopy(std::int64_t firstRecord, std::int64_t count,
                                         int recordSize, int tag,
                                         const VirtualMemoryManage& source) {
  if (&source == this) return kCopyMappingFailed;
  Release();
  std::shared_ptr<WorkingCopy> working;
  {
    std::lock_guard<std::mutex> lock(g_copiesMutex);
    auto it = LatestWorkingCopies().find(source.m_path);
    if (it != LatestWorkingCopies().end()) working = it->second.lock();
  }
  if (!working) return kFileNotCreated;
  return AttachWorkingCopy(working, firstRecord, count, recordSize, tag, source);
}

int VirtualMemoryManage::AttachWorkingCopy(const std::shared_ptr<WorkingCopy>& working,
                                           std::int64_t firstRecord, std::int64_t count,
                                           int recordSize, int tag,
                                           const VirtualMemoryManage& source) {
  const bool made = working->made.load(std::memory_order_acquire);
  const int fd = made ? ::open(working->path.c_str(), O_RDWR | O_CLOEXEC)
                      : ::fcntl(working->recordingFd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return kFileNotCreated;
  const std::int64_t dataEnd = std::min(source.m_dataEnd, FileSize(fd));
  if (dataEnd <= 0) {
    ::close(fd);
    return kCopyMappingFailed;
  }
  std::lock_guard<std::mutex> lock(m_lock);
  m_fd = fd;
  m_path = made ? working->path : source.m_path;
  m_sourcePath = working->recording;
  m_working = working;
  m_onWorkingCopy = made;
  m_writable = made;
  TakeRecordsOf(source, firstRecord, count, recordSize, tag, dataEnd);
  return kOk;
}

bool VirtualMemoryManage::IsReadingRecording() const {
  return m_working != nullptr && !m_working->made.load(std::memory_order_acquire);
}

const std::string& VirtualMemoryManage::GetPath() const {
  if (m_working != nullptr && m_working->made.load(std::memory_order_acquire)) return m_working->path;
  return m_path;
}

bool VirtualMemoryManage::EnsureWorkingCopy() {
  if (m_working == nullptr) return true;
  WorkingCopy& working = *m_working;
  if (!working.made.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> making(working.making);
    if (!working.made.load(std::memory_order_acquire)) {
      std::string path;
      const int fd = CreateUniqueTempFile(working.name, path);
      if (fd < 0) return false;
      const std::int64_t length = std::min(working.length, FileSize(working.recordingFd));
      bool copied = false;
      if (length > 0) {
        tarvex::sync::RunModalWait(LoadStr(kStrCopying), [&](tarvex::sync::ProgressSink& sink) {
          copied = CopyFileData(working.recordingFd, fd, length, sink);
        });
      }
      if (copied) CopyModificationTime(fd, working.recording, 0);
      ::close(fd);
      if (!copied) {
        ::unlink(path.c_str());
        return false;
      }
      working.path = path;
      working.made.store(true, std::memory_order_release);
    }
  }
  std::lock_guard<std::mutex> lock(m_lock);
  return FollowWorkingCopyLocked();
}

bool VirtualMemoryManage::FollowWorkingCopyLocked() {
  if (m_working == nullptr || m_onWorkingCopy) return true;
  if (!m_working->made.load(std::memory_order_acquire)) return false;
  const int fd = ::open(m_working->path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  UnmapWindowLocked();
  if (m_fd >= 0) ::close(m_fd);
  m_fd = fd;
  m_path = m_working->path;
  m_writable = true;
  m_onWorkingCopy = true;
  return true;
}

std::int64_t VirtualMemoryManage::FrameSize() const {
  return static_cast<std::int64_t>(m_channels) * m_recordSize;
}

std::int64_t VirtualMemoryManage::RecordOffset(std::int64_t index) const {
  return (m_channel - 1 + index * m_channels) * static_cast<std::int64_t>(m_recordSize) +
         m_headerOffset;
}

void VirtualMemoryManage::UnmapWindowLocked() {
  if (m_window != nullptr) ::munmap(m_window, static_cast<size_t>(m_windowLength));
  m_window = nullptr;
  m_windowOffset = -1;
  m_windowLength = 0;
  m_windowReserved = false;
}

std::int64_t VirtualMemoryManage::RealDataEndLocked() const {
  if (m_fd < 0) return 0;
  return std::max<std::int64_t>(0, std::min(m_dataEnd, FileSize(m_fd)));
}

bool VirtualMemoryManage::MapWindowLocked(std::int64_t x) {
  // A working copy that another store has made is read from then on.
  if (m_working != nullptr && !m_onWorkingCopy) FollowWorkingCopyLocked();
  const std::int64_t g = WindowSize();
  const std::int64_t start = x / g * g;
  if (m_window != nullptr && start == m_windowOffset) return true;
  UnmapWindowLocked();
  if (m_fd < 0 || x < 0 || start >= m_dataEnd) return false;
  // The window never reaches behind the file's real end, which another program may have
  // moved: pages there would raise SIGBUS.
  const std::int64_t end = RealDataEndLocked();
  if (start >= end) return false;
  const std::int64_t length = std::min(g, end - start);
  const int prot = m_writable ? PROT_READ | PROT_WRITE : PROT_READ;
  void* view = ::mmap(nullptr, static_cast<size_t>(length), prot, MAP_SHARED, m_fd,
                      static_cast<off_t>(start));
  if (view == MAP_FAILED) return false;
  m_window = static_cast<unsigned char*>(view);
  m_windowOffset = start;
  m_windowLength = length;
  return true;
}

bool VirtualMemoryManage::ReserveWindowLocked() {
  if (m_windowReserved) return true;
  // Space for every page of the window before it is written, so that a full file system
  // fails the write instead of raising SIGBUS in it. The file's size is kept: a window that
  // another program cut short is not grown back. Where the file system cannot reserve, the
  // write goes ahead under the copy's guard.
  int result = 0;
  do {
    result = ::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(m_windowOffset),
                         static_cast<off_t>(m_windowLength));
  } while (result != 0 && errno == EINTR);
  if (result != 0 && errno != EOPNOTSUPP && errno != ENOSYS) return false;
  m_windowReserved = true;
  return true;
}

bool VirtualMemoryManage::CopyOutLocked(std::int64_t offset, void* dest, std::int64_t length) {
  if (offset < 0 || length < 0 || offset + length > m_dataEnd) return false;
  auto* out = static_cast<unsigned char*>(dest);
  while (length > 0) {
    if (!MapWindowLocked(offset)) return false;
    const std::int64_t inWindow = offset - m_windowOffset;
    const std::int64_t n = std::min(length, m_windowLength - inWindow);
    if (n <= 0) return false;  // behind the file's real end
    if (!GuardedCopy(out, m_window + inWindow, static_cast<size_t>(n))) {
      UnmapWindowLocked();
      return false;
    }
    out += n;
    offset += n;
    length -= n;
  }
  return true;
}

bool VirtualMemoryManage::CopyInLocked(std::int64_t offset, const void* src, std::int64_t length) {
  if (!m_writable || offset < 0 || length < 0 || offset + length > m_dataEnd) return false;
  auto* in = static_cast<const unsigned char*>(src);
  while (length > 0) {
    if (!MapWindowLocked(offset)) return false;
    const std::int64_t inWindow = offset - m_windowOffset;
    const std::int64_t n = std::min(length, m_windowLength - inWindow);
    if (n <= 0 || !ReserveWindowLocked()) return false;
    if (!GuardedCopy(m_window + inWindow, in, static_cast<size_t>(n))) {
      UnmapWindowLocked();
      return false;
    }
    in += n;
    offset += n;
    length -= n;
  }
  return true;
}

bool VirtualMemoryManage::ReadRecord(std::int64_t index, void* dest) {
  if (index < 0 || index >= m_count || dest == nullptr) return false;
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_mapped) {
    if (m_block == nullptr) return false;
    std::memcpy(dest, m_block + index * m_recordSize, static_cast<size_t>(m_recordSize));
    return true;
  }
  if (m_working != nullptr && !m_onWorkingCopy) FollowWorkingCopyLocked();
  const std::int64_t offset = RecordOffset(index);
  // Read into a scratch copy first so that a failed read leaves dest unchanged.
  unsigned char scratch[64];
  const bool small = m_recordSize <= static_cast<int>(sizeof scratch);
  unsigned char* to = small ? scratch : static_cast<unsigned char*>(dest);
  if (m_window != nullptr && offset >= m_windowOffset &&
      offset + m_recordSize <= m_windowOffset + m_windowLength) {
    if (!GuardedCopy(to, m_window + (offset - m_windowOffset), static_cast<size_t>(m_recordSize))) {
      UnmapWindowLocked();
      return false;
    }
  } else if (!CopyOutLocked(offset, to, m_recordSize)) {
    return false;
  }
  if (small) std::memcpy(dest, scratch, static_cast<size_t>(m_recordSize));
  return true;
}

bool VirtualMemoryManage::WriteRecord(std::int64_t index, const void* src) {
  if (index < 0 || index >= m_count || src == nullptr) return false;
  if (!EnsureWorkingCopy()) return false;
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_mapped) {
    if (m_block == nullptr) return false;
    std::memcpy(m_block + index * m_recordSize, src, static_cast<size_t>(m_recordSize));
    return true;
  }
  return CopyInLocked(RecordOffset(index), src, m_recordSize);
}

bool VirtualMemoryManage::ReadBytes(void* dest, std::int64_t length, std::int64_t& position) {
  if (!m_mapped || dest == nullptr || length <= 0 || position < 0) return false;
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_working != nullptr && !m_onWorkingCopy) FollowWorkingCopyLocked();
  const std::int64_t from = m_headerOffset + position;
  const std::int64_t n = std::min(length, RealDataEndLocked() - from);
  if (n <= 0) return false;
  if (!CopyOutLocked(from, dest, n)) return false;
  position += n;
  return true;
}

bool VirtualMemoryManage::ReadBlock(std::int64_t start, std::int64_t length, void* dest) {
  if (start < 0 || length < 0 || start + length > m_count || dest == nullptr) return false;
  if (length == 0) return true;
  if (!m_mapped) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_block == nullptr) return false;
    std::memcpy(dest, m_block + start * m_recordSize, static_cast<size_t>(length * m_recordSize));
    return true;
  }
  auto* out = static_cast<unsigned char*>(dest);
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_channels == 1) return CopyOutLocked(RecordOffset(start), out, length * m_recordSize);
  for (std::int64_t i = 0; i < length; ++i) {
    if (!CopyOutLocked(RecordOffset(start + i), out + i * m_recordSize, m_recordSize)) return false;
  }
  return true;
}

bool VirtualMemoryManage::CopyRecords(const void* source, std::int64_t first, std::int64_t number) {
  if (m_mapped || m_block == nullptr || source == nullptr) return false;
  if (first < 0 || number < 0 || first + number > m_count) return false;
  const std::int64_t total = number * m_recordSize;
  unsigned char* dest = m_block + first * m_recordSize;
  const auto* src = static_cast<const unsigned char*>(source);
  if (total <= kDirectCopyLimit) {
    std::memcpy(dest, src, static_cast<size_t>(total));
    return true;
  }
  tarvex::sync::RunModalWait(LoadStr(kStrCopying), [&](tarvex::sync::ProgressSink& sink) {
    tarvex::sync::PercentReporter progress(sink, total);
    for (std::int64_t done = 0; done < total;) {
      const std::int64_t n = std::min(kMemoryCopyStep, total - done);
      std::memcpy(dest + done, src + done, static_cast<size_t>(n));
      done += n;
      progress.Update(done);
    }
  });
  return true;
}

bool VirtualMemoryManage::DeleteTail(std::int64_t n) {
  if (!m_mapped || n < 0 || n > m_count - 1) return false;
  std::lock_guard<std::mutex> lock(m_lock);
  const std::int64_t newEnd = m_headerOffset + n * FrameSize();
  if (newEnd > m_dataEnd) return false;
  if (m_channel == 2) return true;
  m_dataEnd = newEnd;
  UnmapWindowLocked();
  return true;
}

bool VirtualMemoryManage::RemoveRange(std::int64_t first, std::int64_t last) {
  if (!m_mapped) return false;
  if (first < 0 || last >= m_count || first > last || m_channel == 2) return true;
  if (m_working == nullptr && !m_writable) return false;
  const std::int64_t frame = FrameSize();
  const std::int64_t removedStart = m_headerOffset + first * frame;
  const std::int64_t removedEnd = m_headerOffset + (last + 1) * frame;
  const std::int64_t shift = removedEnd - removedStart;
  const std::int64_t dataEnd = m_dataEnd;
  if (removedStart >= dataEnd) return true;
  if (removedEnd >= dataEnd) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_removedBytes += dataEnd - removedStart;
    m_dataEnd = removedStart;
    UnmapWindowLocked();
    return true;
  }

  // The data behind the range moves: from here on the working copy is read and written.
  if (!EnsureWorkingCopy()) return false;
  bool moved = true;
  tarvex::sync::RunModalWait(LoadStr(kStrUpdating), [&](tarvex::sync::ProgressSink& sink) {
    const std::int64_t g = WindowSize();
    const std::int64_t toMove = dataEnd - removedEnd;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[static_cast<size_t>(g)]);
    tarvex::sync::PercentReporter progress(sink, toMove);
    for (std::int64_t done = 0; done < toMove;) {
      const std::int64_t n = std::min(g, toMove - done);
      std::lock_guard<std::mutex> lock(m_lock);
      if (!CopyOutLocked(removedEnd + done, buffer.get(), n) ||
          !CopyInLocked(removedStart + done, buffer.get(), n)) {
        moved = false;
        return;
      }
      done += n;
      progress.Update(done);
    }
  });
  std::lock_guard<std::mutex> lock(m_lock);
  if (moved) {
    m_dataEnd -= shift;
    m_removedBytes += shift;
  }
  UnmapWindowLocked();
  return true;
}

int VirtualMemoryManage::SaveToFile(const std::string& givenPath, std::int64_t time, int* cause) {
  auto failed = [cause](int result, int error) {
    if (cause) *cause = error != 0 ? error : EIO;
    return result;
  };
  if (!m_mapped || m_fd < 0) return failed(kCopyMappingFailed, EBADF);
  // The data is written into a new file beside the target and renamed into place once it is
  // complete, never into the target itself: the target may be the file this store (or another
  // store) maps, whose pages would vanish under the mapping, and whatever fails (no room for a
  // new file beside it, a full file system) leaves an existing file as it was. A link is
  // followed and a replaced file keeps its permissions, as for every file the program saves.
  tarvex::os::FileReplacement out;
  if (!out.Open(givenPath)) return failed(kFileNotCreated, errno);
  const int fd = out.Fd();

  std::int64_t length = 0;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_working != nullptr && !m_onWorkingCopy) FollowWorkingCopyLocked();
    length = RealDataEndLocked();
  }
  bool copied = true;
  int copyError = 0;
  const int srcFd = m_fd;
  tarvex::sync::RunModalWait(LoadStr(kStrSavingWav), [&](tarvex::sync::ProgressSink& sink) {
    errno = 0;
    copied = CopyFileData(srcFd, fd, length, sink);
    if (!copied) copyError = errno;
    if (copied) FixWavHeader(fd, length, m_removedBytes);
  });
  if (!copied) return failed(kCopyMappingFailed, copyError);
  CopyModificationTime(fd, m_sourcePath, time);
  if (!out.Commit()) {
    const int error = errno;
    return failed(error == ENOSPC || error == EIO || error == EDQUOT ? kCopyMappingFailed : kFileNotCreated, error);
  }
  return kOk;
}
