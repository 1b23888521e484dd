/*
 * Keeps a lock-free list of per-thread slot records that never shrinks, and the process-wide
 * barrier that orders readers against the replacing thread. A thread's first Slot calls Adopt,
 * which reuses a record that an ended thread gave back or pushes a new one; the thread-local Owner
 * hands it back when the thread exits. The replacing side calls Synchronize and then IsNamed,
 * which scans every slot of every record.
 */
#include "filters/ReaderSlots.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<ReaderSlots::Record*> gRecords{nullptr};

long Membarrier(int command) { return syscall(SYS_membarrier, command, 0, 0); }

// Whether the process-wide barrier serves; asked once.
bool HaveBarrier() {
  // The query answers a bit set of commands, and the expedited command must also be registered;
  // any failure makes every reader fence itself.
  static const bool have = [] {
    const long commands = Membarrier(MEMBARRIER_CMD_QUERY);
    return commands >= 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
           Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
  }();
  return have;
}

ReaderSlots::Record* Take() {
  for (ReaderSlots::Record* r = gRecords.load(std::memory_order_acquire); r != nullptr; r = r->next) {
    bool owned = false;
    // The relaxed check skips taken records without a write; the exchange settles a race between
    // threads for the same free record.
    if (!r->owned.load(std::memory_order_relaxed) &&
        r->owned.compare_exchange_strong(owned, true, std::memory_order_acquire)) {
      return r;
    }
  }
  auto* r = new ReaderSlots::Record;
  r->selfFence = !HaveBarrier();
  ReaderSlots::Record* head = gRecords.load(std::memory_order_relaxed);
  // Pushes at the head; a concurrent push makes the exchange fail and retry with the new head.
  do {
    r->next = head;
  } while (!gRecords.compare_exchange_weak(head, r, std::memory_order_release, std::memory_order_relaxed));
  return r;
}

// Hands the thread's record back when the thread ends.
struct Owner {
  ReaderSlots::Record* record = nullptr;
  ReaderSlots::Record** current = nullptr;  // the thread's own pointer to it
  ~Owner() {
    // The thread's own pointer is cleared before the record is offered to another thread.
    if (record != nullptr) {
      *current = nullptr;
      record->owned.store(false, std::memory_order_release);
    }
  }
};
thread_local Owner tOwner;

}  // namespace

constinit thread_local ReaderSlots::Record* ReaderSlots::sThisThread = nullptr;

ReaderSlots::Record* ReaderSlots::Adopt() {
  Record* r = Take();
  tOwner.record = r;
  tOwner.current = &sThisThread;
  sThisThread = r;
  return r;
}

bool ReaderSlots::Synchronize() {
  if (!HaveBarrier()) {
    // Readers fence themselves; this fence pairs with theirs.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return true;
  }
  return Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0;
}

bool ReaderSlots::IsNamed(const void* object) {
  for (Record* r = gRecords.load(std::memory_order_acquire); r != nullptr; r = r->next) {
    for (const std::atomic<const void*>& slot : r->slots) {
      if (slot.load(std::memory_order_acquire) == object) {
        return true;
      }
    }
  }
  return false;
}

bool ReaderSlots::MayBeRead(const void* object) { return !Synchronize() || IsNamed(object); }
