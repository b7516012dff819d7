#include "foundation/VirtualMemoryManage.h"

// Memory mode: the block of records, its growth and the copying of records into it.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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

}  // namespace

namespace virtual_memory {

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

}  // namespace virtual_memory

using namespace virtual_memory;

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
