// Opens a File Manager folder iterator and closes it at the end of the scope.
#pragma once

#include "platform/files/Files.h"

class StFSIterator {
 public:
  // An error of FSOpenIterator is thrown.
  StFSIterator(const FSRef& inContainer, FSIteratorFlags inOptions);
  ~StFSIterator();
  StFSIterator(const StFSIterator&) = delete;
  StFSIterator& operator=(const StFSIterator&) = delete;

  FSIterator get() const { return mIterator; }
  operator FSIterator() const { return mIterator; }

 private:
  FSIterator mIterator = nullptr;
};
