/*
 * Opens the named NIB in the constructor and disposes of it in the destructor; a failed open
 * throws the status it got.
 */
#include "ui/StNibReference.h"

#include "foundation/ULog4Cpp.h"

StNibReference::StNibReference(const CFStringRef& inNibName) {
  const OSStatus status = CreateNibReference(inNibName, &mNibRef);
  if (status != noErr) {
    mNibRef = nullptr;
    ULog4Cpp::Throw(status, "__ct", "StNibReference", __LINE__);
  }
}

StNibReference::~StNibReference() {
  if (mNibRef != nullptr) DisposeNibReference(mNibRef);
}
