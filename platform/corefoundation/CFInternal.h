// The object model behind the opaque references, shared by the implementation files.
#pragma once

#include <atomic>
#include <string>

#include "platform/corefoundation/CoreFoundation.h"

namespace cfimpl {

enum TypeID : CFTypeID {
  kTypeString = 1,
  kTypeArray,
  kTypeDictionary,
  kTypeData,
  kTypeNumber,
  kTypeBoolean,
  kTypeURL,
  kTypeBundle,
};

}  // namespace cfimpl

// The base of every object; each opaque type derives from it as its first and only base.
struct CFOpaqueObject {
  constexpr CFOpaqueObject(CFTypeID type, bool immortal) : typeID(type), immortal(immortal) {}
  virtual ~CFOpaqueObject() = default;
  CFOpaqueObject(const CFOpaqueObject&) = delete;
  CFOpaqueObject& operator=(const CFOpaqueObject&) = delete;

  // Called only with an object of the same type.
  virtual bool Equals(const CFOpaqueObject& other) const { return this == &other; }
  virtual CFHashCode Hash() const { return CFHashCode(reinterpret_cast<uintptr_t>(this)); }
  // UTF-8 text for CFCopyDescription; nested says the object is shown inside a container.
  virtual std::string Describe(bool nested) const = 0;

  const CFTypeID typeID;
  const bool immortal;  // constants: retain and release do nothing
  mutable std::atomic<CFIndex> retainCount{1};
};

namespace cfimpl {

inline const CFOpaqueObject* Object(CFTypeRef cf) { return static_cast<const CFOpaqueObject*>(cf); }

// Casts a reference to its concrete type after checking the type; null on a mismatch.
template <class T>
const T* As(CFTypeRef cf, CFTypeID type) {
  if (cf == nullptr || Object(cf)->typeID != type) {
    return nullptr;
  }
  return static_cast<const T*>(Object(cf));
}

// Text conversions used across the files.
bool DecodeUTF8(const char* bytes, size_t length, std::u16string& out);
bool EncodeUTF8(std::u16string_view text, std::string& out);
std::string StringToUTF8(CFStringRef str);  // empty when the text has unpaired surrogates
CFStringRef CreateStringFromUTF8(const std::string& utf8);  // null when not UTF-8

// The absolute path behind a file URL, and a URL for a path (null when unusable).
const std::string& URLPath(CFURLRef url);
CFURLRef CreateURLForPath(const std::string& path, bool isDirectory);

// Description of a value inside a container: strings quoted, others as described.
std::string DescribeNested(CFTypeRef cf);
std::string Indent(const std::string& text);

// Reports a problem with outside input (a bundle, a property list) on the standard error.
void ReportProblem(const std::string& message);

// Property-list file contents (at most kMaxPropertyListSize bytes) as CF objects: a dictionary, or null with the reason in error.
constexpr size_t kMaxPropertyListSize = 16 * 1024 * 1024;
CFDictionaryRef CreateDictionaryFromPropertyList(const std::string& bytes, std::string& error);

}  // namespace cfimpl
