// Deletes an object at the end of a scope unless released.
#pragma once

template <class T>
class StDeleter {
 public:
  explicit StDeleter(T* inObject = nullptr) : mObject(inObject) {}
  ~StDeleter() { delete mObject; }
  StDeleter(const StDeleter&) = delete;
  StDeleter& operator=(const StDeleter&) = delete;

  T* Get() const { return mObject; }
  T* operator->() const { return mObject; }
  operator T*() const { return mObject; }
  // Gives the object to the caller.
  T* Release() {
    T* object = mObject;
    mObject = nullptr;
    return object;
  }

 private:
  T* mObject;
};
