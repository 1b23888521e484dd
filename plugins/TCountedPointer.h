// A shared owner of one object: the object and a separately allocated count. The owner
// that takes the count from 1 to 0 deletes the object. The count is a plain integer, so
// owners of one object must all live on one thread.
#pragma once

#include <utility>

template <class T>
class TCountedPointer {
 public:
  TCountedPointer() = default;
  // Starts a count of 1 (none for null).
  explicit TCountedPointer(T* object)
      : mObject(object), mCount(object != nullptr ? new long(1) : nullptr) {}
  TCountedPointer(const TCountedPointer& other) : mObject(other.mObject), mCount(other.mCount) {
    if (mCount != nullptr) {
      ++*mCount;
    }
  }
  TCountedPointer(TCountedPointer&& other) noexcept
      : mObject(std::exchange(other.mObject, nullptr)),
        mCount(std::exchange(other.mCount, nullptr)) {}
  ~TCountedPointer() { Release(); }

  // Sharing the object already held changes nothing. The new share is taken before the
  // old one is let go, as other may live inside the object this owner deletes.
  TCountedPointer& operator=(const TCountedPointer& other) {
    if (other.mObject != mObject) {
      TCountedPointer(other).Swap(*this);
    }
    return *this;
  }
  TCountedPointer& operator=(TCountedPointer&& other) noexcept {
    if (this != &other) {
      TCountedPointer(std::move(other)).Swap(*this);
    }
    return *this;
  }

  T* operator->() const { return mObject; }
  T& operator*() const { return *mObject; }
  T* get() const { return mObject; }
  operator T*() const { return mObject; }
  // The owners of the object, 0 for null.
  long use_count() const { return mCount != nullptr ? *mCount : 0; }

 private:
  void Swap(TCountedPointer& other) noexcept {
    std::swap(mObject, other.mObject);
    std::swap(mCount, other.mCount);
  }
  void Release() {
    if (mCount != nullptr && --*mCount == 0) {
      Destroy(mObject, mCount);
    }
    mObject = nullptr;
    mCount = nullptr;
  }
  // Out of line: inlined, GCC follows the path on which a shared count reaches 0 and warns
  // that the other owners read it afterwards, which cannot happen while they hold a share.
  [[gnu::noinline]] static void Destroy(T* object, long* count) {
    delete object;
    delete count;
  }

  T* mObject = nullptr;
  long* mCount = nullptr;
};
