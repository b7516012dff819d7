#include "foundation/VirtualMemoryManage.h"

// Memory mode: the block of records, its growth and the copying of records into it.
#include <sys/mman.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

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
#include "foundation/VirtualMemoryParts.h"
#include "platform/sync/ModalWait.h"

namespace {

constexpr std::int64_t kMemoryCopyStep = 10000;

// The blocks of memory mode. A large one is mapped from the system directly rather than taken
// from the C allocator: its pages take memory only once a record is written there (a log's
// long gap of zero records costs nothing until read) and it goes back to the system as soon
// as it is released, so a pointer kept past the release faults. The C allocator may instead
// serve a large calloc from memory it keeps after an earlier free, and then clears, and so
// touches, every page of it. The mapping has an inaccessible page on either side of the block,
// and under the address sanitizer the bytes between the block's end and the page behind it are
// marked unaddressable: a record read or written past either end is still caught.
//
// A large block is the mapping of a memory file of its own, so that another store can map the
// same pages privately (ShareRecordsOf): the records are then held once, and a page is copied
// only where one of the two stores changes it. Where no memory file can be had the block is
// anonymous memory, and a store that takes its records copies them.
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

// A memory file of span bytes, -1 when none can be had. A file size limit of the process
// (a stand-in for a full disk) is kept away from: sizing past it would raise SIGXFSZ.
int NewMemoryFile(std::size_t span) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && span > limit.rlim_cur) {
    return -1;
  }
  const int file = static_cast<int>(::memfd_create("tarvex-records", MFD_CLOEXEC));
  if (file < 0) return -1;
  if (::ftruncate(file, static_cast<off_t>(span)) != 0) {
    ::close(file);
    return -1;
  }
  return file;
}

// Maps the pages of a block of bytes from the start of the memory file `file` (anonymous
// memory for -1), between the two inaccessible pages of its area: shared, a change goes to the
// file; private, a change stays with this mapping. An earlier mapping of the block is
// replaced as a whole. False when the mapping fails.
bool MapBlockOver(unsigned char* block, std::size_t bytes, int file, bool shared) {
  const std::size_t span = BlockSpan(bytes);
  const int flags = (file < 0 ? MAP_PRIVATE | MAP_ANONYMOUS : shared ? MAP_SHARED : MAP_PRIVATE) | MAP_FIXED;
  if (::mmap(block, span, PROT_READ | PROT_WRITE, flags, file, 0) == MAP_FAILED) return false;
  ASAN_POISON_MEMORY_REGION(block + bytes, span - bytes);
  return true;
}

// A block of bytes (at least kMappedBlockBytes) mapped from `file` (-1: anonymous memory, zeroed)
// in a fresh area; null when the memory cannot be had.
unsigned char* MapNewBlock(std::size_t bytes, int file, bool shared) {
  const std::size_t page = PageBytes();
  const std::size_t span = BlockSpan(bytes);
  void* area = ::mmap(nullptr, span + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return nullptr;
  unsigned char* block = static_cast<unsigned char*>(area) + page;
  if (!MapBlockOver(block, bytes, file, shared)) {
    ::munmap(area, span + 2 * page);
    return nullptr;
  }
  return block;
}

// Copies the parts of the memory file `from` that hold data, as the block sees them, into
// the fresh memory file `to` (its holes stay holes: a page the block changed always has data
// in `from`, which it was copied from). False when a write fails.
bool CopyBlockData(const unsigned char* block, std::size_t bytes, int from, int to) {
  const off_t end = static_cast<off_t>(bytes);
  for (off_t at = 0; at < end;) {
    const off_t data = ::lseek(from, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // only holes from here on
    const off_t start = data < 0 ? at : data;
    if (start >= end) break;
    const off_t hole = data < 0 ? end : ::lseek(from, start, SEEK_HOLE);
    const off_t stop = hole > start ? std::min(hole, end) : end;
    for (off_t put = start; put < stop;) {
      const ssize_t w = ::pwrite(to, block + put, static_cast<size_t>(stop - put), put);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      put += w;
    }
    at = stop;
  }
  return true;
}

bool SpanFits(std::size_t bytes) {
  const std::size_t span = BlockSpan(bytes);
  return span >= bytes && span <= std::numeric_limits<std::size_t>::max() - 2 * PageBytes();
}

}  // namespace

namespace virtual_memory {

unsigned char* NewBlock(std::size_t bytes, int& file) {
  file = -1;
  if (bytes < kMappedBlockBytes) return static_cast<unsigned char*>(std::calloc(std::max<std::size_t>(bytes, 1), 1));
  if (!SpanFits(bytes)) return nullptr;
  file = NewMemoryFile(BlockSpan(bytes));
  unsigned char* block = MapNewBlock(bytes, file, true);
  if (block == nullptr && file >= 0) {
    ::close(file);
    file = -1;
    block = MapNewBlock(bytes, -1, true);
  }
  return block;
}

void FreeBlock(unsigned char* block, std::size_t bytes, int file) {
  if (file >= 0) ::close(file);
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

}  // namespace virtual_memory

using namespace virtual_memory;

bool VirtualMemoryManage::Allocate(std::int64_t count, int recordSize, int tag) {
  Release();
  if (count < 0 || recordSize <= 0) return false;
  const std::int64_t bytes = count * recordSize;
  if (count != 0 && bytes / count != recordSize) return false;
  int file = -1;
  unsigned char* block = NewBlock(static_cast<size_t>(bytes), file);
  if (block == nullptr) return false;
  std::lock_guard<std::mutex> lock(m_lock);
  TakeBlockLocked(block, static_cast<size_t>(std::max<std::int64_t>(bytes, 1)), file, false, count,
                  recordSize, tag);
  return true;
}

void VirtualMemoryManage::TakeBlockLocked(unsigned char* block, std::size_t bytes, int file,
                                          bool privateMapping, std::int64_t count, int recordSize,
                                          int tag) {
  m_block = block;
  m_blockBytes = bytes;
  m_blockFile = file;
  m_blockPrivate = privateMapping;
  m_blockChanged = false;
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
    int file = -1;
    unsigned char* block = NewBlock(static_cast<size_t>(bytes), file);
    if (block == nullptr) return false;
    if (m_count > 0) std::memcpy(block, m_block, static_cast<size_t>(m_count * m_recordSize));
    FreeBlock(m_block, m_blockBytes, m_blockFile);
    m_block = block;
    m_blockBytes = static_cast<size_t>(std::max<std::int64_t>(bytes, 1));
    m_blockFile = file;
    m_blockPrivate = false;
    m_blockChanged = false;
    m_allocCount = capacity;
    m_usedCount = m_count;
  } else if (m_usedCount > m_count) {
    // Records past the count may hold what a shortened store left there; those never in the
    // count are zero still (and their pages untouched).
    const std::int64_t dirty = std::min(count, m_usedCount);
    m_blockChanged = true;
    std::memset(m_block + m_count * m_recordSize, 0, static_cast<size_t>((dirty - m_count) * m_recordSize));
  }
  m_count = count;
  m_usedCount = std::max(m_usedCount, count);
  return true;
}

bool VirtualMemoryManage::CopyRecords(const void* source, std::int64_t first, std::int64_t number) {
  if (m_mapped || m_block == nullptr || source == nullptr) return false;
  if (first < 0 || number < 0 || first + number > m_count) return false;
  const std::int64_t total = number * m_recordSize;
  unsigned char* dest = m_block + first * m_recordSize;
  const auto* src = static_cast<const unsigned char*>(source);
  m_blockChanged = true;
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

bool VirtualMemoryManage::KeepBlockToItselfLocked() {
  if (m_block == nullptr || m_blockFile < 0) return false;
  if (!m_blockPrivate) {
    // The file holds what the block holds: from now on the block's changes stay with it.
    if (!MapBlockOver(m_block, m_blockBytes, m_blockFile, false)) return false;
    m_blockPrivate = true;
    m_blockChanged = false;
    return true;
  }
  if (!m_blockChanged) return true;
  // The block may differ from its file: what it holds now goes into a file of its own, which
  // the block then maps privately. Stores that share the old file keep it.
  const int file = NewMemoryFile(BlockSpan(m_blockBytes));
  if (file < 0) return false;
  if (!CopyBlockData(m_block, m_blockBytes, m_blockFile, file) ||
      !MapBlockOver(m_block, m_blockBytes, file, false)) {
    ::close(file);
    return false;
  }
  ::close(m_blockFile);
  m_blockFile = file;
  m_blockChanged = false;
  return true;
}

bool VirtualMemoryManage::ShareRecordsOf(VirtualMemoryManage& source, std::int64_t count, int tag) {
  if (&source == this) return false;
  Release();
  const int size = source.m_recordSize;
  if (source.m_mapped != 0 || size <= 0 || count < 0) return false;
  const std::int64_t bytes = count * size;
  if (count != 0 && bytes / count != size) return false;
  unsigned char* block = nullptr;
  int file = -1;
  std::int64_t held = 0;  // the source's records that the copy takes
  std::int64_t dirty = 0; // behind them, records the source left when its count was lowered
  {
    std::lock_guard<std::mutex> lock(source.m_lock);
    held = std::min(count, source.m_count);
    dirty = std::min(count, source.m_usedCount);
    if (static_cast<std::size_t>(bytes) >= kMappedBlockBytes &&
        static_cast<std::size_t>(bytes) <= source.m_blockBytes && source.KeepBlockToItselfLocked()) {
      file = ::fcntl(source.m_blockFile, F_DUPFD_CLOEXEC, 0);
      if (file >= 0) block = MapNewBlock(static_cast<std::size_t>(bytes), file, false);
      if (block == nullptr && file >= 0) {
        ::close(file);
        file = -1;
      }
    }
  }
  if (block == nullptr) {
    // No pages to share: the records are copied.
    if (!Allocate(count, size, tag)) return false;
    if (held > 0 && source.m_block != nullptr) CopyRecords(source.m_block, 0, held);
    return true;
  }
  std::lock_guard<std::mutex> lock(m_lock);
  TakeBlockLocked(block, static_cast<std::size_t>(bytes), file, true, count, size, tag);
  if (dirty > held) {
    std::memset(m_block + held * size, 0, static_cast<std::size_t>((dirty - held) * size));
    m_blockChanged = true;
  }
  return true;
}
