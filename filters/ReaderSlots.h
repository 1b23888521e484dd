// Lock-free reading of an object that one thread replaces while other threads read it.
// A reader names the object it reads in a slot of its own thread; the replacing thread
// frees an old object only once no slot names it. Readers pay no locked instruction: the
// replacing thread orders every reader's slot store before its own scan with one
// process-wide barrier (membarrier); where the system has none, readers fence themselves.
#pragma once

#include <atomic>

class ReaderSlots {
 public:
  // Reads nested deeper than this on one thread get no slot.
  static constexpr unsigned kDepth = 4;

  // A thread's slots. Records are never freed; a thread that ends leaves its record to
  // the next new thread.
  struct Record {
    std::atomic<const void*> slots[kDepth] = {};
    std::atomic<bool> owned{true};
    Record* next = nullptr;
    unsigned depth = 0;     // the owning thread's slots in use
    bool selfFence = true;  // the readers of this record fence themselves
  };

  // A slot of the calling thread for the span of one read; invalid when the thread's
  // slots are all in use. Slots are released in the reverse order of their taking.
  class Slot {
   public:
    Slot() {
      Record* r = sThisThread;
      if (r == nullptr) [[unlikely]] {
        r = Adopt();
      }
      if (r->depth < kDepth) [[likely]] {
        mRecord = r;
        mSlot = &r->slots[r->depth++];
        mSelfFence = r->selfFence;
      }
    }
    ~Slot() {
      if (mSlot != nullptr) {
        mSlot->store(nullptr, std::memory_order_release);
        --mRecord->depth;
      }
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    bool IsValid() const { return mSlot != nullptr; }

    // The object source names, once the slot names it and the source still names it
    // afterwards: the object then stays alive until the slot is released.
    template <class T>
    T* Protect(const std::atomic<T*>& source) {
      T* object = source.load(std::memory_order_acquire);
      for (;;) {
        mSlot->store(object, std::memory_order_relaxed);
        Fence();
        T* again = source.load(std::memory_order_acquire);
        if (again == object) {
          return object;
        }
        object = again;
      }
    }

   private:
    void Fence() const {
      if (mSelfFence) {
        std::atomic_thread_fence(std::memory_order_seq_cst);
      } else {
        std::atomic_signal_fence(std::memory_order_seq_cst);
      }
    }

    Record* mRecord = nullptr;
    std::atomic<const void*>* mSlot = nullptr;
    bool mSelfFence = true;
  };

  // Replacing side: after the source has stopped naming object, true while some reader
  // may still hold it. Each call orders all readers first (a system call); false when it
  // cannot, in which case every object counts as held.
  static bool MayBeRead(const void* object);
  // One ordering for several objects: Synchronize, then IsNamed for each. False when the
  // readers could not be ordered.
  static bool Synchronize();
  static bool IsNamed(const void* object);

 private:
  // The calling thread's record, taken on its first read.
  static Record* Adopt();
  static constinit thread_local Record* sThisThread;
};
