/*
 * Reads and writes fixed-size, channel-interleaved records of a file through one mmap window at a
 * time. RecordOffset turns a record number into a byte offset, and CopyOutLocked and CopyInLocked
 * then move the window along the span they copy. m_lock guards the window, the file and the end of
 * the data; methods ending in Locked expect it to be held. A change of bytes first goes through
 * EnsureWorkingCopy, so a recording with a working copy attached is changed in that copy.
 * m_dataEnd is the logical end: cuts lower it while the file keeps its length, and SaveToFile
 * writes out what lies before it.
 */
#include "foundation/VirtualMemoryManage.h"

// Mapped mode: a file's records reached through a small movable window, and the edits that
// move the end of the data or the data itself.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "foundation/StringTable.h"
#include "foundation/VirtualMemoryParts.h"
#include "platform/os/UserFile.h"
#include "platform/sync/ModalWait.h"

using namespace virtual_memory;

// Window starts are multiples of this size, and mmap accepts only page-aligned offsets, so 64 KiB
// is rounded up to whole pages. With 4096-byte pages it stays 65536; with 131072-byte pages it
// becomes (0 + 1) * 131072.
std::int64_t VirtualMemoryManage::WindowSize() {
  static const std::int64_t size = [] {
    long page = ::sysconf(_SC_PAGESIZE);
    std::int64_t g = 65536;
    if (page > 0 && g % page != 0) g = (g / page + 1) * page;
    return g;
  }();
  return size;
}

// Nothing is mapped here; the first read maps a window. The data end is taken from the file's
// size, not from count, so a record below count can still lie behind the data and fail to read.
int VirtualMemoryManage::OpenFile(std::int64_t count, int recordSize, int tag,
                                  const std::string& path, std::int64_t headerOffset,
                                  int channels, int channel) {
  Release();
  const int fd = tarvex::os::OpenUserFile(path);
  if (fd < 0) return kFileNotOpened;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
    ::close(fd);
    return kMappingNotCreated;
  }
  // The stores of one recording (its channels) hold it by one descriptor.
  std::shared_ptr<OpenedFile> file = OpenedFile::Share(fd, false);
  if (!file) return kFileNotOpened;
  std::lock_guard<std::mutex> lock(m_lock);
  m_file = std::move(file);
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
  // FileChanged compares this size and time with the file's current ones to notice that the
  // recording was altered after opening.
  m_openedSize = static_cast<std::int64_t>(st.st_size);
  m_openedTime = ModificationTime(st);
  m_readFailed = false;
  return kOk;
}

// The caller holds m_lock and has set m_file, m_path and m_writable. Record 0 of this store
// becomes record firstRecord of source by moving the header offset: with 2 channels, 4-byte
// records, a header of 44 and firstRecord 100 it is 2 * 100 * 4 + 44 = 844. The removed bytes come
// along because FixWavHeader needs them when this store is saved.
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
  m_openedSize = source.m_openedSize;
  m_openedTime = source.m_openedTime;
  m_readFailed = false;
}

std::int64_t VirtualMemoryManage::FrameSize() const {
  return static_cast<std::int64_t>(m_channels) * m_recordSize;
}

// Channels count from 1 and their records alternate within a frame. Record 3 of channel 2 in a
// stereo file with 2-byte records and a 44-byte header lies at (1 + 3 * 2) * 2 + 44 = 58.
std::int64_t VirtualMemoryManage::RecordOffset(std::int64_t index) const {
  return (m_channel - 1 + index * m_channels) * static_cast<std::int64_t>(m_recordSize) +
         m_headerOffset;
}

void VirtualMemoryManage::UnmapWindowLocked() {
  if (m_window != nullptr) ::munmap(m_window, static_cast<size_t>(m_windowLength));
  m_window = nullptr;
  m_windowOffset = -1;
  m_windowLength = 0;
  // A reservation covers one window's pages only, so the next window has to reserve its own before
  // it is written.
  m_windowReserved = false;
}

// The file may have become shorter than m_dataEnd since it was opened, so its size is asked for on
// each call.
std::int64_t VirtualMemoryManage::RealDataEndLocked() const {
  if (!m_file) return 0;
  return std::max<std::int64_t>(0, std::min(m_dataEnd, FileSize(Fd())));
}

// Makes the window cover the aligned block that holds offset x. For x = 70000 and 64 KiB windows
// the block starts at 65536; if the data ends at 100000, only 34464 bytes are mapped. A true
// result therefore does not promise that x itself is inside, and callers check the bytes left in
// the window.
bool VirtualMemoryManage::MapWindowLocked(std::int64_t x) {
  // A working copy that another store has made is read from then on.
  if (m_working != nullptr && !m_onWorkingCopy) FollowWorkingCopyLocked();
  const std::int64_t g = WindowSize();
  const std::int64_t start = x / g * g;
  // This comes after the switch to the working copy, which drops the window; tested earlier, a
  // window on the old file could be kept.
  if (m_window != nullptr && start == m_windowOffset) return true;
  UnmapWindowLocked();
  if (!m_file || x < 0 || start >= m_dataEnd) return false;
  // The window never reaches behind the file's real end, which another program may have
  // moved: pages there would raise SIGBUS.
  const std::int64_t end = RealDataEndLocked();
  if (start >= end) return false;
  const std::int64_t length = std::min(g, end - start);
  const int prot = m_writable ? PROT_READ | PROT_WRITE : PROT_READ;
  // MAP_SHARED carries writes through the window into the file, where the other stores of the same
  // copy see them.
  void* view = ::mmap(nullptr, static_cast<size_t>(length), prot, MAP_SHARED, Fd(),
                      static_cast<off_t>(start));
  if (view == MAP_FAILED) return false;
  m_window = static_cast<unsigned char*>(view);
  m_windowOffset = start;
  m_windowLength = length;
  return true;
}

// Runs once per window, before its first write.
bool VirtualMemoryManage::ReserveWindowLocked() {
  if (m_windowReserved) return true;
  // Space for every page of the window before it is written, so that a full file system
  // fails the write instead of raising SIGBUS in it. The file's size is kept: a window that
  // another program cut short is not grown back. Where the file system cannot reserve, the
  // write goes ahead under the copy's guard.
  int result = 0;
  do {
    result = ::fallocate(Fd(), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(m_windowOffset),
                         static_cast<off_t>(m_windowLength));
  } while (result != 0 && errno == EINTR);
  // A file system without fallocate counts as reserved too, so the call is not repeated for this
  // window.
  if (result != 0 && errno != EOPNOTSUPP && errno != ENOSYS) return false;
  m_windowReserved = true;
  return true;
}

// Copies a span that may cross windows: 10 bytes from offset 65530 take 6 from the first 64 KiB
// window and 4 from the next. A span outside the logical data is just refused, while a failure
// inside it sets m_readFailed, which makes FileChanged return true. After a failure dest may hold
// the leading part.
bool VirtualMemoryManage::CopyOutLocked(std::int64_t offset, void* dest, std::int64_t length) {
  if (offset < 0 || length < 0 || offset + length > m_dataEnd) return false;
  auto* out = static_cast<unsigned char*>(dest);
  // Data inside the data's end that cannot be had: the file has changed under the store.
  auto lost = [this] {
    m_readFailed = true;
    return false;
  };
  while (length > 0) {
    if (!MapWindowLocked(offset)) return lost();
    const std::int64_t inWindow = offset - m_windowOffset;
    const std::int64_t n = std::min(length, m_windowLength - inWindow);
    if (n <= 0) return lost();  // behind the file's real end
    if (!GuardedCopy(out, m_window + inWindow, static_cast<size_t>(n))) {
      // The pages could not be read, so the window is dropped and the next access maps the file
      // afresh at its current size.
      UnmapWindowLocked();
      return lost();
    }
    out += n;
    offset += n;
    length -= n;
  }
  return true;
}

// The writing counterpart of CopyOutLocked. It cannot extend the data, since the span must end at
// or before m_dataEnd, and parts written before a failure stay written.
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
  // The quick path below uses the window without calling MapWindowLocked, so the switch to a
  // finished working copy has to happen here.
  if (m_working != nullptr && !m_onWorkingCopy) FollowWorkingCopyLocked();
  const std::int64_t offset = RecordOffset(index);
  // Read into a scratch copy first so that a failed read leaves dest unchanged.
  unsigned char scratch[64];
  const bool small = m_recordSize <= static_cast<int>(sizeof scratch);
  unsigned char* to = small ? scratch : static_cast<unsigned char*>(dest);
  // Quick path for a record wholly inside the window; one that straddles its edge goes through
  // CopyOutLocked. No check against m_dataEnd is needed, because a window is mapped no further
  // than that end and is dropped when the end is lowered.
  if (m_window != nullptr && offset >= m_windowOffset &&
      offset + m_recordSize <= m_windowOffset + m_windowLength) {
    if (!GuardedCopy(to, m_window + (offset - m_windowOffset), static_cast<size_t>(m_recordSize))) {
      UnmapWindowLocked();
      m_readFailed = true;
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
  // Must run before m_lock is taken: it locks the same non-recursive mutex itself, and making the
  // copy can take long.
  if (!EnsureWorkingCopy()) return false;
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_mapped) {
    if (m_block == nullptr) return false;
    m_blockChanged = true;
    std::memcpy(m_block + index * m_recordSize, src, static_cast<size_t>(m_recordSize));
    return true;
  }
  return CopyInLocked(RecordOffset(index), src, m_recordSize);
}

// position counts bytes from the header offset, across all channels. A request past the end is
// shortened: with 1000 bytes left, asking for 4096 copies 1000 and advances position by 1000, and
// the next call returns false. On failure position stays put.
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
  // One channel's records are contiguous and go in one copy. Otherwise they are gathered one by
  // one: in stereo with 2-byte records the source advances 4 bytes per record and dest 2.
  if (m_channels == 1) return CopyOutLocked(RecordOffset(start), out, length * m_recordSize);
  for (std::int64_t i = 0; i < length; ++i) {
    if (!CopyOutLocked(RecordOffset(start + i), out + i * m_recordSize, m_recordSize)) return false;
  }
  return true;
}

// n is the number of leading frames that stay, not the number dropped. With a 44-byte header,
// 4-byte frames and n = 1000 the data ends at 4044. Neither the file nor m_count is changed.
bool VirtualMemoryManage::DeleteTail(std::int64_t n) {
  if (!m_mapped || n < 0 || n > m_count - 1) return false;
  std::lock_guard<std::mutex> lock(m_lock);
  const std::int64_t newEnd = m_headerOffset + n * FrameSize();
  if (newEnd > m_dataEnd) return false;
  if (m_channel == 2) return true;
  m_dataEnd = newEnd;
  // The window may reach behind the new end, and ReadRecord's quick path would still serve records
  // from there.
  UnmapWindowLocked();
  return true;
}

// Takes out whole frames, last included, so all channels lose the same records. With a 44-byte
// header and 4-byte frames, records 10 to 19 are bytes 84 to 124, a shift of 40.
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
  // The range reaches the end of the data, so lowering the end is enough and no bytes move. Only
  // the bytes that really existed count as removed.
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
    // Chunks move front to back, each read whole into the buffer before it is written lower down,
    // so a write overlaps only bytes already read. m_dataEnd keeps its old value meanwhile, or the
    // bounds check would refuse to read the last chunks.
    for (std::int64_t done = 0; done < toMove;) {
      const std::int64_t n = std::min(g, toMove - done);
      // Locked per chunk, so other calls on this store can get in between chunks.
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
