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

  // Sharing the object already held changes nothing.
  TCountedPointer& operator=(const TCountedPointer& other) {
    if (other.mObject != mObject) {
      Release();
      mObject = other.mObject;
      mCount = other.mCount;
      if (mCount != nullptr) {
        ++*mCount;
      }
    }
    return *this;
  }
  TCountedPointer& operator=(TCountedPointer&& other) noexcept {
    if (this != &other) {
      Release();
      mObject = std::exchange(other.mObject, nullptr);
      mCount = std::exchange(other.mCount, nullptr);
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
  void Release() {
    if (mCount != nullptr && --*mCount == 0) {
      delete mObject;
      delete mCount;
    }
    mObject = nullptr;
    mCount = nullptr;
  }

  T* mObject = nullptr;
  long* mCount = nullptr;
};
