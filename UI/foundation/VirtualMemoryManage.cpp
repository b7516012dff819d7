#include "foundation/VirtualMemoryManage.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <system_error>

#include "foundation/StringTable.h"
#include "platform/os/Paths.h"
#include "platform/sync/ModalWait.h"

namespace {

constexpr unsigned kStrCopying = 4107;   // "数据复制中"
constexpr unsigned kStrSavingWav = 4126; // "wav数据保存中"
constexpr unsigned kStrUpdating = 4133;  // "数据更新中..."

constexpr std::int64_t kMemoryCopyStep = 10000;

// The temporary copy that the last CreateTempCopy made of each source file, so that the
// second channel of a stereo recording finds the first channel's copy.
std::mutex g_copiesMutex;
std::map<std::string, std::string>& TempCopies() {
  static std::map<std::string, std::string> copies;
  return copies;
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

// Copies bytes 0..length-1 of srcFd into dstFd, whose file is at least length bytes long and
// holds zeros, through mapped pieces at page-aligned offsets. Pieces that lie in a hole of the
// source are skipped, so sparse files stay sparse and are copied quickly. False when a piece
// cannot be mapped (the copy stops there).
bool CopyMappedData(int srcFd, int dstFd, std::int64_t length, tarvex::sync::ProgressSink& sink) {
  const std::int64_t g = VirtualMemoryManage::WindowSize();
  const std::int64_t piece = length / g > 1000 ? 100 * g : g;
  tarvex::sync::PercentReporter progress(sink, length);
  for (std::int64_t off = 0; off < length; off += piece) {
    const std::int64_t len = std::min(piece, length - off);
    off_t data = ::lseek(srcFd, static_cast<off_t>(off), SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // only holes from here on
    if (data >= 0 && data >= off + len) {
      progress.Update(off + len);
      continue;
    }
    void* s = ::mmap(nullptr, static_cast<size_t>(len), PROT_READ, MAP_SHARED, srcFd,
                     static_cast<off_t>(off));
    if (s == MAP_FAILED) return false;
    void* d = ::mmap(nullptr, static_cast<size_t>(len), PROT_READ | PROT_WRITE, MAP_SHARED, dstFd,
                     static_cast<off_t>(off));
    if (d == MAP_FAILED) {
      ::munmap(s, static_cast<size_t>(len));
      return false;
    }
    std::memcpy(d, s, static_cast<size_t>(len));
    ::munmap(d, static_cast<size_t>(len));
    ::munmap(s, static_cast<size_t>(len));
    progress.Update(off + len);
  }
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
  m_count = std::exchange(other.m_count, 0);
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
  m_dataEnd = std::exchange(other.m_dataEnd, 0);
  m_removedBytes = std::exchange(other.m_removedBytes, 0);
  m_channels = std::exchange(other.m_channels, 1);
  m_channel = std::exchange(other.m_channel, 1);
}

void VirtualMemoryManage::Release() {
  std::lock_guard<std::mutex> lock(m_lock);
  std::free(m_block);
  m_block = nullptr;
  UnmapWindowLocked();
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_mapped = 0;
  m_writable = false;
  m_count = 0;
  m_allocCount = 0;
  m_dataEnd = 0;
  m_removedBytes = 0;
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
  void* block = std::calloc(static_cast<size_t>(std::max<std::int64_t>(bytes, 1)), 1);
  if (block == nullptr) return false;
  std::lock_guard<std::mutex> lock(m_lock);
  m_block = static_cast<unsigned char*>(block);
  m_count = count;
  m_allocCount = count;
  m_recordSize = recordSize;
  m_tag = tag;
  m_mapped = 0;
  m_writable = true;
  m_headerOffset = 0;
  m_channels = 1;
  m_channel = 1;
  return true;
}

int VirtualMemoryManage::OpenFile(std::int64_t count, int recordSize, int tag,
                                  const std::string& path, std::int64_t headerOffset,
                                  int channels, int channel) {
  Release();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
  if (copy) {
    fd = CreateUniqueTempFile(GetFileName(sourceKey), path);
    if (fd < 0) return kFileNotCreated;
  } else {
    {
      std::lock_guard<std::mutex> lock(g_copiesMutex);
      auto it = TempCopies().find(sourceKey);
      if (it == TempCopies().end()) return kFileNotCreated;
      path = it->second;
    }
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return kFileNotCreated;
  }

  const std::int64_t dataEnd = source.m_dataEnd;
  struct stat st {};
  if (source.m_fd < 0 || !source.m_mapped || dataEnd <= 0 || ::fstat(fd, &st) != 0 ||
      (st.st_size < dataEnd && ::ftruncate(fd, static_cast<off_t>(dataEnd)) != 0)) {
    ::close(fd);
    if (copy) ::unlink(path.c_str());
    return kCopyMappingFailed;
  }

  if (copy) {
    bool copied = false;
    const int srcFd = source.m_fd;
    tarvex::sync::RunModalWait(LoadStr(kStrCopying), [&](tarvex::sync::ProgressSink& sink) {
      copied = CopyMappedData(srcFd, fd, dataEnd, sink);
    });
    if (!copied) {
      ::close(fd);
      ::unlink(path.c_str());
      return kCopyMappingFailed;
    }
    CopyModificationTime(fd, recording, 0);
    std::lock_guard<std::mutex> lock(g_copiesMutex);
    TempCopies()[sourceKey] = path;
  }

  std::lock_guard<std::mutex> lock(m_lock);
  m_fd = fd;
  m_path = path;
  m_sourcePath = recording;
  m_mapped = 1;
  m_writable = true;
  m_count = count;
  m_allocCount = count;
  m_recordSize = recordSize;
  m_tag = tag;
  m_channels = source.m_channels;
  m_channel = source.m_channel;
  m_headerOffset = source.m_channels * firstRecord * recordSize + source.m_headerOffset;
  m_dataEnd = dataEnd;
  m_removedBytes = source.m_removedBytes;
  return kOk;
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
}

bool VirtualMemoryManage::MapWindowLocked(std::int64_t x) {
  const std::int64_t g = WindowSize();
  const std::int64_t start = x / g * g;
  if (m_window != nullptr && start == m_windowOffset) return true;
  UnmapWindowLocked();
  if (m_fd < 0 || x < 0 || start >= m_dataEnd) return false;
  const std::int64_t length = std::min(g, m_dataEnd - start);
  const int prot = m_writable ? PROT_READ | PROT_WRITE : PROT_READ;
  void* view = ::mmap(nullptr, static_cast<size_t>(length), prot, MAP_SHARED, m_fd,
                      static_cast<off_t>(start));
  if (view == MAP_FAILED) return false;
  m_window = static_cast<unsigned char*>(view);
  m_windowOffset = start;
  m_windowLength = length;
  return true;
}

bool VirtualMemoryManage::CopyOutLocked(std::int64_t offset, void* dest, std::int64_t length) {
  if (offset < 0 || length < 0 || offset + length > m_dataEnd) return false;
  auto* out = static_cast<unsigned char*>(dest);
  while (length > 0) {
    if (!MapWindowLocked(offset)) return false;
    const std::int64_t inWindow = offset - m_windowOffset;
    const std::int64_t n = std::min(length, m_windowLength - inWindow);
    std::memcpy(out, m_window + inWindow, static_cast<size_t>(n));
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
    std::memcpy(m_window + inWindow, in, static_cast<size_t>(n));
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
  const std::int64_t offset = RecordOffset(index);
  if (m_window != nullptr && offset >= m_windowOffset &&
      offset + m_recordSize <= m_windowOffset + m_windowLength) {
    std::memcpy(dest, m_window + (offset - m_windowOffset), static_cast<size_t>(m_recordSize));
    return true;
  }
  // Read into a scratch copy first so that a failed read leaves dest unchanged.
  unsigned char scratch[64];
  if (m_recordSize <= static_cast<int>(sizeof scratch)) {
    if (!CopyOutLocked(offset, scratch, m_recordSize)) return false;
    std::memcpy(dest, scratch, static_cast<size_t>(m_recordSize));
    return true;
  }
  return CopyOutLocked(offset, dest, m_recordSize);
}

bool VirtualMemoryManage::WriteRecord(std::int64_t index, const void* src) {
  if (index < 0 || index >= m_count || src == nullptr) return false;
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
  const std::int64_t from = m_headerOffset + position;
  const std::int64_t n = std::min(length, m_dataEnd - from);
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
  if (!m_writable) return false;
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

int VirtualMemoryManage::SaveToFile(const std::string& givenPath, std::int64_t time) {
  if (!m_mapped || m_fd < 0) return kCopyMappingFailed;
  // A link is followed, so the file it names is the one replaced.
  std::string path = givenPath;
  if (char* real = ::realpath(givenPath.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  // An existing file is replaced by a new one written beside it and renamed into place, never
  // truncated: the file may be the one this store (or another store) maps, whose pages would
  // vanish under the mapping, and a failed save then leaves the old file as it was.
  struct stat target {};
  const bool replacing = ::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode);
  struct stat own {};
  const bool ownFile = replacing && ::fstat(m_fd, &own) == 0 && own.st_dev == target.st_dev &&
                       own.st_ino == target.st_ino;
  std::string writePath = path;
  int fd = -1;
  if (replacing) {
    for (int n = 0; n < 100 && fd < 0; ++n) {
      writePath = path + ".saving~" + std::to_string(::getpid()) + "~" + std::to_string(n);
      fd = ::open(writePath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                  target.st_mode & 07777);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
      if (ownFile) return kFileNotCreated;
      writePath = path;  // no room beside it: written in place as before
    }
  }
  if (fd < 0) fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return kFileNotCreated;
  const bool aside = writePath != path;
  auto fail = [&](int code) {
    ::close(fd);
    if (aside) ::unlink(writePath.c_str());
    return code;
  };
  const std::int64_t length = m_dataEnd;
  if (length > 0 && ::ftruncate(fd, static_cast<off_t>(length)) != 0) {
    return fail(kCopyMappingFailed);
  }
  bool copied = true;
  const int srcFd = m_fd;
  tarvex::sync::RunModalWait(LoadStr(kStrSavingWav), [&](tarvex::sync::ProgressSink& sink) {
    copied = CopyMappedData(srcFd, fd, length, sink);
  });
  if (!copied) return fail(kCopyMappingFailed);
  FixWavHeader(fd, length, m_removedBytes);
  CopyModificationTime(fd, m_sourcePath, time);
  if (aside && ::rename(writePath.c_str(), path.c_str()) != 0) return fail(kFileNotCreated);
  ::close(fd);
  return kOk;
}
