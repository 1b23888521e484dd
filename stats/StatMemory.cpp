#include "stats/StatMemory.h"

#include <sys/mman.h>

#include <cstdint>

// The C library may not name it yet; a kernel without it refuses the advice, which is harmless.
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

void* UStatMemory::Map(std::size_t size) {
  // Mapped with a huge page to spare, then trimmed to a huge-page boundary at both ends.
  void* at = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                  -1, 0);
  if (at == MAP_FAILED) {
    return nullptr;
  }
  auto* start = static_cast<char*>(at);
  const std::size_t head =
      (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) % kHugePage;
  if (head != 0) {
    munmap(start, head);
  }
  munmap(start + head + size, kHugePage - head);
  return start + head;
}

void UStatMemory::Unmap(void* block, std::size_t size) { munmap(block, size); }

void UStatMemory::AdviseSmallPages(void* block, std::size_t size) {
  madvise(block, size, MADV_NOHUGEPAGE);
}

bool UStatMemory::AdviseHugePages(void* block, std::size_t size, bool gather) {
  const bool advised = madvise(block, size, MADV_HUGEPAGE) == 0;
  return gather && advised && madvise(block, size, MADV_COLLAPSE) == 0;
}
