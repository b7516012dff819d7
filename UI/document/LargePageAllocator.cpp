#include "document/LargePageAllocator.h"

namespace tarvex::document {

namespace {

constexpr std::size_t kSmallPage = 4096;

std::size_t MappedBytes(std::size_t bytes) { return (bytes + kSmallPage - 1) & ~(kSmallPage - 1); }

}  // namespace

void* MapLargePages(std::size_t bytes) {
  const std::size_t length = MappedBytes(bytes);
  if (length < bytes || length > std::size_t(-1) - kLargePageBytes) return nullptr;
  // Mapped a large page longer, then cut to the large page's start and the block's end.
  void* mapped = ::mmap(nullptr, length + kLargePageBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kLargePageBytes - 1) & ~std::uintptr_t(kLargePageBytes - 1);
  if (aligned > start) ::munmap(mapped, aligned - start);
  const std::uintptr_t end = start + length + kLargePageBytes;
  if (end > aligned + length) ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
#ifdef MADV_HUGEPAGE
  // Only advice: refused, the block is in small pages.
  const std::size_t large = length & ~(kLargePageBytes - 1);
  if (large > 0) ::madvise(reinterpret_cast<void*>(aligned), large, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

void UnmapLargePages(void* block, std::size_t bytes) {
  if (block) ::munmap(block, MappedBytes(bytes));
}

}  // namespace tarvex::document
