/*
 * Creates an empty mutable CFString and appends the given text decoded as Mac Roman; destruction
 * releases it.
 */
#include "foundation/CCFMutableString.h"

#include "foundation/ULog4Cpp.h"

CCFMutableString::CCFMutableString(const std::string& inText)
    : mRef(CFStringCreateMutable(kCFAllocatorDefault, 0)) {
  ThrowIfNull_(mRef);
  CFStringAppendCString(mRef, inText.c_str(), kCFStringEncodingMacRoman);
}

CCFMutableString::~CCFMutableString() { CFRelease(mRef); }
