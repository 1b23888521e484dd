// Memory for the statistics' large tables, mapped from the system on huge-page
// boundaries: given back to the system when a table lets it go (a freed table does not
// stay in the process's heap), and advised into huge pages where a table is reached at
// random, so that its lookups miss the address translation cache far less.
#pragma once

#include <cstddef>

class UStatMemory {
 public:
  static constexpr std::size_t kHugePage = std::size_t(1) << 21;
  // bytes rounded up to whole huge pages.
  static constexpr std::size_t HugePagesFor(std::size_t bytes) {
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
  }

  // size bytes (a multiple of kHugePage) on a huge-page boundary, zeroed; the pages are
  // only taken as they are written. Null when the system gives none.
  static void* Map(std::size_t size);
  static void Unmap(void* block, std::size_t size);
  // Advice only: without it, or without free huge pages, a block keeps small pages.
  static void AdviseSmallPages(void* block, std::size_t size);
  // gather: the pages already written are gathered into huge pages now rather than some
  // time later; true when they were.
  static bool AdviseHugePages(void* block, std::size_t size, bool gather);
};
