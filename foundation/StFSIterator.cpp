/*
 * Opens the folder iterator in the constructor, throwing any error, and closes it in the
 * destructor when it was opened.
 */
#include "foundation/StFSIterator.h"

#include "foundation/ULog4Cpp.h"

StFSIterator::StFSIterator(const FSRef& inContainer, FSIteratorFlags inOptions) {
  OSErr err = FSOpenIterator(&inContainer, inOptions, &mIterator);
  if (err != noErr) {
    ThrowCode_(err);
  }
}

StFSIterator::~StFSIterator() {
  if (mIterator != nullptr) {
    FSCloseIterator(mIterator);
  }
}
