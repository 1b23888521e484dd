// Small helpers shared by the application object and the setup hub: log texts for
// pointers and commands, handles that dispose of themselves, length-prefixed copies of
// texts, and the program's alert texts.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"

namespace appsupport {

inline std::string HexOf(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

// A command as its number and, in parentheses, its four characters.
inline std::string CommandText(long inCommand) {
  return std::to_string(inCommand) + " (" + char4(UInt32(inCommand)) + ")";
}

// Disposes of a handle at the end of the scope.
struct StHandle {
  Handle h = nullptr;
  StHandle() = default;
  StHandle(const StHandle&) = delete;
  StHandle& operator=(const StHandle&) = delete;
  ~StHandle() {
    if (h != nullptr) {
      DisposeHandle(h);
    }
  }
};

inline Handle HandleWith(const void* data, std::size_t size) {
  Handle h = NewHandle(Size(size));
  ThrowIfNull_(h);
  if (size != 0) {
    std::memcpy(*h, data, size);
  }
  return h;
}

// A length-prefixed copy of a text (cut at 255 characters).
struct PString {
  Str255 bytes;
  explicit PString(const std::string& text) {
    bytes[0] = UInt8(text.size() > 255 ? 255 : text.size());
    std::memcpy(bytes + 1, text.data(), bytes[0]);
  }
  operator const unsigned char*() const { return bytes; }
};

// An item of a string list of the application's resources ("" when missing).
inline std::string IndString(SInt16 inListID, SInt16 inItem) {
  Str255 text;
  GetIndString(text, inListID, inItem);
  return p2stdstring(text);
}

// An item of the program's alert texts.
inline std::string AlertText(SInt16 inItem) { return IndString(2000, inItem); }

}  // namespace appsupport
