#pragma once
// An allocator for long columns filled from start to end: a block of 2 MB or more is mapped on
// its own, aligned to the kernel's large pages and advised to use them, so that filling it
// faults once per 2 MB instead of once per 4 KB (a page fault costs far more than the writes
// it lets through). Smaller blocks come from the heap as with std::allocator. Only the large
// pages a column's writes reach are taken, as with small pages; the tail of a block short of
// 2 MB stays in small pages.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace tarvex::document {

// Maps bytes (a whole number of small pages) at a large page's start; null when it cannot.
void* MapLargePages(std::size_t bytes);
void UnmapLargePages(void* block, std::size_t bytes);
// Blocks of at least this many bytes are mapped on their own.
constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

template <typename T>
class LargePageAllocator {
 public:
  using value_type = T;
  LargePageAllocator() noexcept = default;
  template <typename U>
  LargePageAllocator(const LargePageAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLargePageBytes) return static_cast<T*>(::operator new(bytes));
    void* block = MapLargePages(bytes);
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLargePageBytes)
      ::operator delete(p);
    else
      UnmapLargePages(p, bytes);
  }
  template <typename U>
  bool operator==(const LargePageAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace tarvex::document
