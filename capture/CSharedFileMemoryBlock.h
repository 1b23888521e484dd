// CSharedFileMemoryBlock: a file mapped shared, readable and writable, so that two
// processes see the same bytes. It owns the mapping, not the file: whoever created the
// file removes it.
#pragma once

#include <string>

#include "platform/toolbox/MacTypes.h"

class CSharedFileMemoryBlock {
 public:
  // How the file is opened. Symbolic links are never followed, and files made here are
  // readable and writable by their owner only (0600).
  enum Disposition {
    kOpenOrCreate,  // open the file, making it when missing
    kCreateNew,     // make a new file; an existing one is an error
    kOpenPrivate,   // open an existing regular file of this user that no one else may use,
                    // at least inByteCount bytes long (it is not grown)
  };

  // Opens the file, makes it at least inByteCount bytes long (writes 'Z' at
  // inByteCount - 1) and maps inByteCount bytes of it.
  CSharedFileMemoryBlock(const std::string& inFilePath, unsigned long inByteCount,
                         Disposition inDisposition = kOpenOrCreate);
  ~CSharedFileMemoryBlock();
  CSharedFileMemoryBlock(const CSharedFileMemoryBlock&) = delete;
  CSharedFileMemoryBlock& operator=(const CSharedFileMemoryBlock&) = delete;

  // Keeps the process alive when the other side shrinks the file: a read or write past
  // the file's new end, which would end the process with SIGBUS, finds zeros instead
  // (the whole block is replaced by private zero pages) and WasShrunk() turns true.
  // For the side that does not trust the other; undone by the destructor.
  void GuardAgainstShrinking();
  bool WasShrunk() const;

  void* get() const { return mAddress; }
  UInt32 GetByteCount() const { return mByteCount; }

  static constexpr unsigned int kMode = 0600;

 private:
  void* mAddress = nullptr;
  UInt32 mByteCount = 0;
  int mGuardSlot = -1;
};
