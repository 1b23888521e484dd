// Allocator of the lists' per-row buffers. A buffer of 256 KB or more (32,000 rows of
// eight bytes) is aligned to and advised into huge pages: a list's first refresh then
// takes a handful of page faults where it took thousands, which cost more than the sort
// itself (a fault per 4 KB page costs about 3 ms a megabyte on a virtual machine).
// Smaller buffers come from the ordinary heap.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <vector>

template <class T>
class CLargeBufferAllocator {
 public:
  using value_type = T;

  CLargeBufferAllocator() = default;
  template <class U>
  CLargeBufferAllocator(const CLargeBufferAllocator<U>&) {}  // NOLINT: rebinding

  T* allocate(std::size_t inCount) {
    const std::size_t bytes = inCount * sizeof(T);
    if (bytes < kLarge) {
      return static_cast<T*>(::operator new(bytes, std::align_val_t(alignof(T))));
    }
    const std::size_t rounded = Rounded(bytes);
    void* block = ::operator new(rounded, std::align_val_t(kHugePage));
    madvise(block, rounded, MADV_HUGEPAGE);  // advice only: without it, small pages
    return static_cast<T*>(block);
  }

  void deallocate(T* inBlock, std::size_t inCount) {
    const std::size_t bytes = inCount * sizeof(T);
    if (bytes < kLarge) {
      ::operator delete(inBlock, std::align_val_t(alignof(T)));
    } else {
      ::operator delete(inBlock, std::align_val_t(kHugePage));
    }
  }

  template <class U>
  bool operator==(const CLargeBufferAllocator<U>&) const {
    return true;
  }

 private:
  static constexpr std::size_t kHugePage = std::size_t(2) << 20;
  static constexpr std::size_t kLarge = kHugePage / 8;
  static std::size_t Rounded(std::size_t inBytes) { return (inBytes + kHugePage - 1) & ~(kHugePage - 1); }
};

template <class T>
using LargeVector = std::vector<T, CLargeBufferAllocator<T>>;
