/*
 * Default behaviour of the object root: class names, interface lookup by ID with a fallback to
 * XIObject, and a Release that deletes unless PreRelease answers non-zero. AddRef, Reset and Init
 * do nothing.
 */
#include "foundation/XObject.h"

const char* XIObject::GetClassName() const { return "XIObject"; }

SInt32 XIObject::QueryInterface(const UInt32& interfaceID, void** out) {
  if (out == nullptr) {
    return -1;
  }
  if (interfaceID == kXIObjectInterfaceID) {
    *out = static_cast<XIObject*>(this);
    return 0;
  }
  *out = nullptr;
  return -1;
}

XObject::~XObject() = default;

const char* XObject::GetClassName() const { return "XObject"; }

SInt32 XObject::QueryInterface(const UInt32& interfaceID, void** out) {
  if (out != nullptr && interfaceID == kXObjectInterfaceID) {
    *out = this;
    return 0;
  }
  return XIObject::QueryInterface(interfaceID, out);
}

void XObject::AddRef() {}

SInt32 XObject::PreRelease() { return 0; }

// With the default PreRelease answering 0 and AddRef counting nothing, every Release deletes the
// object.
void XObject::Release() {
  if (PreRelease() == 0) {
    delete this;
  }
}

void XObject::Reset() {}

void XObject::Init() {}
