// Owns a POSIX file descriptor and closes it when destroyed (errors are ignored).
#pragma once

#include <unistd.h>

class CFileDescriptor {
 public:
  explicit CFileDescriptor(int inDescriptor) : mDescriptor(inDescriptor) {}
  ~CFileDescriptor() { ::close(mDescriptor); }
  CFileDescriptor(const CFileDescriptor&) = delete;
  CFileDescriptor& operator=(const CFileDescriptor&) = delete;

  int get() const { return mDescriptor; }

 private:
  int mDescriptor;
};
