// A mutable CoreFoundation string made from Mac Roman text, released with the object.
#pragma once

#include <string>

#include "platform/corefoundation/CoreFoundation.h"

class CCFMutableString {
 public:
  // Throws 'nilP' ("mRef") when the string cannot be made.
  explicit CCFMutableString(const std::string& inText);
  ~CCFMutableString();
  CCFMutableString(const CCFMutableString&) = delete;
  CCFMutableString& operator=(const CCFMutableString&) = delete;

  // The string, still owned by this object.
  operator CFStringRef() const { return mRef; }

 private:
  CFMutableStringRef mRef;
};
