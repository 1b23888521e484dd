// Cleans an adapter up when the scope ends unless released; never owns or deletes it.
#pragma once

class CInterface;

class StInterfaceCleanup {
 public:
  explicit StInterfaceCleanup(CInterface* inInterface) : mInterface(inInterface) {}
  // Cleanup() on the adapter; its exceptions are logged and dropped.
  ~StInterfaceCleanup();
  StInterfaceCleanup(const StInterfaceCleanup&) = delete;
  StInterfaceCleanup& operator=(const StInterfaceCleanup&) = delete;

  void Release() { mInterface = nullptr; }

 private:
  CInterface* mInterface;
};
