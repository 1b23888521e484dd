// Strings: UTF-16 text, converted to and from Mac Roman, ASCII, ISO Latin 1 and UTF-8.
#include "platform/corefoundation/CFInternal.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "platform/toolbox/TextUtils.h"

// Holds the text as UTF-16 code units. The remaining members cache an 8-bit form, which the
// creation helpers fill in for immutable strings and which Changed clears after each edit.
struct CFOpaqueString final : CFOpaqueObject {
  CFOpaqueString(std::u16string text, bool isMutable, bool immortal)
      : CFOpaqueObject(cfimpl::kTypeString, immortal), text(std::move(text)), isMutable(isMutable) {}

  bool Equals(const CFOpaqueObject& other) const override {
    // Compares code units exactly, so strings that differ only in case or normalization are
    // unequal. The unchecked cast requires other to be a string.
    return text == static_cast<const CFOpaqueString&>(other).text;
  }
  CFHashCode Hash() const override {
    // Runs FNV-1a over each UTF-16 code unit, so strings that Equals treats as equal always get
    // the same hash.
    CFHashCode h = 14695981039346656037ull;  // FNV-1a
    for (char16_t c : text) {
      h = (h ^ c) * 1099511628211ull;
    }
    return h;
  }
  std::string Describe(bool nested) const override {
    std::string utf8;
    if (!cfimpl::EncodeUTF8(text, utf8)) {
      utf8 = "<text with an unpaired surrogate>";
    }
    // With nested set, the text is wrapped in double quotes; otherwise it is returned bare.
    return nested ? "\"" + utf8 + "\"" : utf8;
  }

  // Drops the 8-bit form after a change.
  void Changed() {
    bytes.clear();
    hasBytes = false;
  }

  std::u16string text;
  const bool isMutable;
  // The text as NUL-terminated 8-bit bytes in bytesEncoding, kept for CFStringGetCStringPtr
  // while an immutable string holds it; all-ASCII bytes serve every 8-bit encoding.
  std::string bytes;
  // Stays kCFStringEncodingInvalidId for an all-ASCII cache, because bytesAreASCII already lets
  // that cache match any supported encoding.
  CFStringEncoding bytesEncoding = kCFStringEncodingInvalidId;
  bool hasBytes = false;
  bool bytesAreASCII = false;
};

namespace {

bool IsSupportedEncoding(CFStringEncoding encoding) {
  // These are the only four encodings that Decode, Encode, CFStringGetCStringPtr and
  // CFStringGetMaximumSizeForEncoding accept; any other value makes them fail.
  return encoding == kCFStringEncodingMacRoman || encoding == kCFStringEncodingASCII ||
         encoding == kCFStringEncodingISOLatin1 || encoding == kCFStringEncodingUTF8;
}

bool AllASCII(const char* bytes, size_t length) {
  // Compares as UInt8 because char may be signed, and bytes 0x80 to 0xFF would then read as
  // negative and pass a plain < 0x80 test.
  return std::all_of(bytes, bytes + length, [](char c) { return UInt8(c) < 0x80; });
}

bool Decode(const char* bytes, size_t length, CFStringEncoding encoding, std::u16string& out) {
  out.clear();
  switch (encoding) {
    case kCFStringEncodingMacRoman:
      // Every byte has a Mac Roman meaning, so this case returns true for any input.
      out = MacRomanToUTF16(std::string_view(bytes, length));
      return true;
    case kCFStringEncodingASCII:
      if (!AllASCII(bytes, length)) {
        return false;
      }
      // Each byte below 0x80 becomes the code unit of the same value.
      out.assign(bytes, bytes + length);
      return true;
    case kCFStringEncodingISOLatin1:
      out.reserve(length);
      for (size_t i = 0; i < length; ++i) {
        // ISO Latin 1 bytes equal the first 256 code points, so byte 0xE9 becomes U+00E9. The
        // UInt8 cast keeps a signed char from widening into 0xFFxx.
        out += char16_t(UInt8(bytes[i]));
      }
      return true;
    case kCFStringEncodingUTF8:
      return cfimpl::DecodeUTF8(bytes, length, out);
    default:
      return false;
  }
}

bool Encode(std::u16string_view text, CFStringEncoding encoding, std::string& out) {
  out.clear();
  switch (encoding) {
    case kCFStringEncodingMacRoman:
      // Fails when any character has no Mac Roman byte.
      return UTF16ToMacRoman(text, out, 0);
    case kCFStringEncodingASCII:
    case kCFStringEncodingISOLatin1: {
      // ASCII accepts code units below 0x80 and ISO Latin 1 accepts those below 0x100. The first
      // unit at or past the limit fails the whole conversion.
      char16_t limit = encoding == kCFStringEncodingASCII ? 0x80 : 0x100;
      out.reserve(text.size());
      for (char16_t c : text) {
        if (c >= limit) {
          return false;
        }
        out += char(c);
      }
      return true;
    }
    case kCFStringEncodingUTF8:
      return cfimpl::EncodeUTF8(text, out);
    default:
      return false;
  }
}

// An immutable all-ASCII string gets its 8-bit cache at once, flagged as ASCII, so one copy
// answers CFStringGetCStringPtr for every supported encoding.
CFOpaqueString* NewString(std::u16string text, bool isMutable, bool immortal = false) {
  auto* str = new CFOpaqueString(std::move(text), isMutable, immortal);
  if (!isMutable &&
      std::all_of(str->text.begin(), str->text.end(), [](char16_t c) { return c < 0x80; })) {
    str->bytes.assign(str->text.begin(), str->text.end());
    str->hasBytes = true;
    str->bytesAreASCII = true;
  }
  return str;
}

CFStringRef CreateFromBytes(const char* bytes, size_t length, CFStringEncoding encoding) {
  std::u16string text;
  if (!Decode(bytes, length, encoding, text)) {
    return nullptr;
  }
  CFOpaqueString* str = NewString(std::move(text), false);
  // When the text is not all ASCII, the caller's own bytes are cached under their encoding, so
  // CFStringGetCStringPtr returns them for that encoding only. Bytes holding a NUL are not cached,
  // since c_str would cut the text short. For example, Latin 1 "caf\xE9" is cached as Latin 1, and
  // asking for UTF-8 gets null.
  if (!str->hasBytes && std::memchr(bytes, 0, length) == nullptr) {
    str->bytes.assign(bytes, length);
    str->bytesEncoding = encoding;
    str->hasBytes = true;
  }
  return str;
}

char16_t FoldCase(char16_t c) {
  // Folds A to Z, and the ISO Latin 1 capitals U+00C0 to U+00DE except U+00D7, by adding 0x20:
  // U+00C9 becomes U+00E9. Every other code unit is returned unchanged.
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
    return char16_t(c + 0x20);
  }
  return c;
}

CFOpaqueString* Mutable(CFMutableStringRef str) {
  // Returns null for an immutable string, so each mutator below does nothing when given one.
  return str != nullptr && str->isMutable ? str : nullptr;
}

}  // namespace

namespace cfimpl {

namespace {

// Appends the UTF-8 character at bytes[i] to out and moves i past it; false (i and out
// unchanged) when no well-formed character starts there.
bool DecodeCharacter(const UInt8* p, size_t length, size_t& i, std::u16string& out) {
  const UInt8 lead = p[i];
  char32_t c;
  size_t extra;
  char32_t minimum;
  // A byte below 0x80 is a whole character by itself, so this branch always succeeds.
  if (lead < 0x80) {
    out += char16_t(lead);
    ++i;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    c = lead & 0x1F, extra = 1, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    c = lead & 0x0F, extra = 2, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    c = lead & 0x07, extra = 3, minimum = 0x10000;
  } else {
    return false;
  }
  // Checks that enough bytes remain for the continuation bytes; i is below length here, so the
  // subtraction cannot wrap.
  if (length - i - 1 < extra) {
    return false;
  }
  for (size_t k = 1; k <= extra; ++k) {
    const UInt8 next = p[i + k];
    if ((next & 0xC0) != 0x80) {
      return false;
    }
    c = (c << 6) | (next & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below the 0x80 minimum), values past U+10FFFF, and
  // encoded surrogates.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    return false;
  }
  // A character above U+FFFF becomes a surrogate pair: U+1F600 minus 0x10000 leaves 0xF600, giving
  // 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
  if (c >= 0x10000) {
    c -= 0x10000;
    out += char16_t(0xD800 + (c >> 10));
    out += char16_t(0xDC00 + (c & 0x3FF));
  } else {
    out += char16_t(c);
  }
  i += extra + 1;
  return true;
}

// A byte of a file-system name that is no part of a UTF-8 character stands in the text
// for itself as an unpaired low surrogate.
constexpr char16_t kStrayByteBase = 0xDC00;

}  // namespace

// Stops at the first malformed character, so any bad byte rejects the whole input instead of being
// replaced.
bool DecodeUTF8(const char* bytes, size_t length, std::u16string& out) {
  out.clear();
  out.reserve(length);
  const auto* p = reinterpret_cast<const UInt8*>(bytes);
  size_t i = 0;
  while (i < length) {
    if (!DecodeCharacter(p, length, i, out)) {
      return false;
    }
  }
  return true;
}

bool EncodeUTF8(std::u16string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A high surrogate must be followed by a low one, and the two are combined back into one code
    // point. A lone high or low surrogate makes the text unencodable, and the call returns false.
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
        return false;
      }
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    AppendUTF8(out, c);
  }
  return true;
}

std::string StringToUTF8(CFStringRef str) {
  std::string out;
  // Null and unencodable text both yield an empty string, so a caller can tell failure from empty
  // text only by checking the source length.
  if (str == nullptr || !EncodeUTF8(str->text, out)) {
    out.clear();
  }
  return out;
}

CFStringRef CreateStringFromUTF8(const std::string& utf8) {
  return CreateFromBytes(utf8.data(), utf8.size(), kCFStringEncodingUTF8);
}

}  // namespace cfimpl

CFTypeID CFStringGetTypeID() { return cfimpl::kTypeString; }

CFStringRef CFStringMakeConstantString(const char* text) {
  static std::mutex mutex;
  // Keyed by the literal's text; std::less<> lets find take a string_view without building a
  // std::string.
  static std::map<std::string, CFStringRef, std::less<>> constants;
  // The lock covers lookup and insertion together, so concurrent callers with the same literal
  // share one object.
  std::lock_guard lock(mutex);
  auto found = constants.find(std::string_view(text));
  if (found != constants.end()) {
    return found->second;
  }
  std::u16string utf16;
  if (!cfimpl::DecodeUTF8(text, std::strlen(text), utf16)) {
    MacRomanToUTF16(text).swap(utf16);  // a literal that is not UTF-8 is read as Mac Roman
  }
  // Marked immortal, since the map hands the same pointer out again on every later call with this
  // text.
  CFStringRef str = NewString(std::move(utf16), false, true);
  constants.emplace(text, str);
  return str;
}

CFStringEncoding CFStringGetSystemEncoding() { return kCFStringEncodingMacRoman; }

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding) {
  if (cStr == nullptr) {
    return nullptr;
  }
  return CreateFromBytes(cStr, std::strlen(cStr), encoding);
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation) {
  if (numBytes < 0 || (bytes == nullptr && numBytes > 0)) {
    return nullptr;
  }
  const char* text = reinterpret_cast<const char*>(bytes);
  size_t length = size_t(numBytes);
  // A leading UTF-8 byte order mark is stripped only when the bytes are flagged as an external
  // representation.
  if (isExternalRepresentation && encoding == kCFStringEncodingUTF8 && length >= 3 &&
      std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
    text += 3;
    length -= 3;
  }
  // An empty input passes a literal "", so a null bytes pointer never reaches Decode or memchr.
  return CreateFromBytes(length == 0 ? "" : text, length, encoding);
}

CFStringRef CFStringCreateWithPascalString(CFAllocatorRef, ConstStr255Param pStr,
                                           CFStringEncoding encoding) {
  if (pStr == nullptr) {
    return nullptr;
  }
  // The first byte is the length, 0 to 255, and the text follows it.
  return CreateFromBytes(reinterpret_cast<const char*>(pStr + 1), pStr[0], encoding);
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
  if (numChars < 0 || (chars == nullptr && numChars > 0)) {
    return nullptr;
  }
  std::u16string text;
  if (numChars > 0) {
    text.assign(chars, chars + numChars);
  }
  return NewString(std::move(text), false);
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef str) {
  if (str == nullptr) {
    return nullptr;
  }
  if (!str->isMutable) {
    // An immutable string is shared by retaining it. A mutable one is copied into a new immutable
    // string, which may then get its cache.
    return static_cast<CFStringRef>(CFRetain(str));
  }
  return NewString(str->text, false);
}

CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex) {
  // The capacity argument is not used; the text grows as it is appended to.
  return NewString(std::u16string(), true);
}

CFIndex CFStringGetLength(CFStringRef str) { return str == nullptr ? 0 : CFIndex(str->text.size()); }

UniChar CFStringGetCharacterAtIndex(CFStringRef str, CFIndex index) {
  if (str == nullptr || index < 0 || size_t(index) >= str->text.size()) {
    return 0;
  }
  return str->text[size_t(index)];
}

void CFStringGetCharacters(CFStringRef str, CFRange range, UniChar* buffer) {
  // The range is checked by subtracting rather than adding location and length, so large values
  // cannot overflow. An out-of-range request writes nothing.
  if (str == nullptr || buffer == nullptr || range.location < 0 || range.length < 0 ||
      size_t(range.location) > str->text.size() ||
      size_t(range.length) > str->text.size() - size_t(range.location)) {
    return;
  }
  std::copy_n(str->text.begin() + range.location, range.length, buffer);
}

Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding) {
  if (str == nullptr || buffer == nullptr || bufferSize <= 0) {
    return false;
  }
  std::string bytes;
  // The buffer needs one more slot for the NUL: "abc" requires a bufferSize of 4 or more.
  if (!Encode(str->text, encoding, bytes) || bytes.size() >= size_t(bufferSize)) {
    return false;
  }
  std::memcpy(buffer, bytes.c_str(), bytes.size() + 1);
  return true;
}

Boolean CFStringGetPascalString(CFStringRef str, StringPtr buffer, CFIndex bufferSize,
                                CFStringEncoding encoding) {
  if (str == nullptr || buffer == nullptr || bufferSize <= 0) {
    return false;
  }
  std::string bytes;
  // The length byte caps the text at 255 bytes, and the buffer must also hold that byte.
  if (!Encode(str->text, encoding, bytes) || bytes.size() > 255 ||
      bytes.size() + 1 > size_t(bufferSize)) {
    return false;
  }
  buffer[0] = UInt8(bytes.size());
  std::memcpy(buffer + 1, bytes.data(), bytes.size());
  return true;
}

const char* CFStringGetCStringPtr(CFStringRef str, CFStringEncoding encoding) {
  if (str == nullptr || !str->hasBytes || !IsSupportedEncoding(encoding)) {
    return nullptr;
  }
  // Returns only the cached bytes, with no conversion, so null is an ordinary answer whenever the
  // cache is absent or in another encoding.
  if (str->bytesAreASCII || str->bytesEncoding == encoding) {
    return str->bytes.c_str();
  }
  return nullptr;
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
  if (length < 0 || !IsSupportedEncoding(encoding)) {
    return kCFNotFound;
  }
  if (encoding == kCFStringEncodingUTF8) {
    // One UTF-16 code unit yields at most 3 UTF-8 bytes, and a surrogate pair (two units) yields
    // 4. The check returns kCFNotFound where length * 3 would overflow CFIndex. The 8-bit
    // encodings take one byte per unit.
    return length > std::numeric_limits<CFIndex>::max() / 3 ? kCFNotFound : length * 3;
  }
  return length;
}

CFStringRef CFStringCreateWithFileSystemRepresentation(CFAllocatorRef, const char* buffer) {
  if (buffer == nullptr) {
    return nullptr;
  }
  const size_t length = std::strlen(buffer);
  const auto* p = reinterpret_cast<const UInt8*>(buffer);
  std::u16string text;
  text.reserve(length);
  size_t i = 0;
  while (i < length) {
    // A byte that starts no well-formed UTF-8 character is kept as 0xDC00 plus the byte, so 0xFF
    // becomes U+DCFF. Only bytes 0x80 to 0xFF can reach here, and decoding resumes at the next
    // byte.
    if (!cfimpl::DecodeCharacter(p, length, i, text)) {
      text += char16_t(cfimpl::kStrayByteBase + p[i]);
      ++i;
    }
  }
  return NewString(std::move(text), false);
}

Boolean CFStringGetFileSystemRepresentation(CFStringRef str, char* buffer, CFIndex maxBufLen) {
  if (str == nullptr || buffer == nullptr || maxBufLen <= 0) {
    return false;
  }
  std::string bytes;
  const std::u16string& text = str->text;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool paired = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                        text[i + 1] <= 0xDFFF;
    if (paired) {
      AppendUTF8(bytes, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (c >= cfimpl::kStrayByteBase + 0x80 && c <= cfimpl::kStrayByteBase + 0xFF) {
      bytes += char(c - cfimpl::kStrayByteBase);
    } else if ((c >= 0xD800 && c <= 0xDFFF) || c == 0) {
      return false;  // no byte stands for it, and a NUL would end the name
    } else {
      AppendUTF8(bytes, c);
    }
  }
  // The buffer needs room for the trailing NUL as well.
  if (bytes.size() >= size_t(maxBufLen)) {
    return false;
  }
  std::memcpy(buffer, bytes.c_str(), bytes.size() + 1);
  return true;
}

CFIndex CFStringGetMaximumSizeOfFileSystemRepresentation(CFStringRef str) {
  // Three bytes per code unit plus the NUL covers every branch above: a stray byte takes one byte
  // and a surrogate pair takes four for two units.
  return str == nullptr ? 0 : CFIndex(str->text.size()) * 3 + 1;
}

void CFStringAppend(CFMutableStringRef str, CFStringRef appended) {
  CFOpaqueString* target = Mutable(str);
  if (target == nullptr || appended == nullptr) {
    return;
  }
  target->text += appended->text;  // also right when appended is target
  // Drops any cached 8-bit form so it cannot disagree with the new text. The other mutators do the
  // same after each edit.
  target->Changed();
}

void CFStringAppendCString(CFMutableStringRef str, const char* cStr, CFStringEncoding encoding) {
  CFOpaqueString* target = Mutable(str);
  std::u16string text;
  // Undecodable input leaves the target unchanged rather than appending part of it.
  if (target == nullptr || cStr == nullptr || !Decode(cStr, std::strlen(cStr), encoding, text)) {
    return;
  }
  target->text += text;
  target->Changed();
}

void CFStringAppendCharacters(CFMutableStringRef str, const UniChar* chars, CFIndex numChars) {
  CFOpaqueString* target = Mutable(str);
  if (target == nullptr || chars == nullptr || numChars <= 0) {
    return;
  }
  target->text.append(chars, chars + numChars);
  target->Changed();
}

void CFStringReplaceAll(CFMutableStringRef str, CFStringRef replacement) {
  CFOpaqueString* target = Mutable(str);
  if (target == nullptr || replacement == nullptr) {
    return;
  }
  // Builds the copy before assigning, so replacing a string with itself leaves it intact.
  target->text = std::u16string(replacement->text);
  target->Changed();
}

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options) {
  const std::u16string empty;
  // A null argument compares as the empty string.
  const std::u16string& x = a == nullptr ? empty : a->text;
  const std::u16string& y = b == nullptr ? empty : b->text;
  size_t common = std::min(x.size(), y.size());
  for (size_t i = 0; i < common; ++i) {
    char16_t cx = x[i];
    char16_t cy = y[i];
    if ((options & kCFCompareCaseInsensitive) != 0) {
      cx = FoldCase(cx);
      cy = FoldCase(cy);
    }
    if (cx != cy) {
      // Orders by raw UTF-16 code unit values, not by any locale.
      return cx < cy ? kCFCompareLessThan : kCFCompareGreaterThan;
    }
  }
  if (x.size() == y.size()) {
    return kCFCompareEqualTo;
  }
  // When one string is a prefix of the other, the shorter sorts first: "ab" comes before "abc".
  return x.size() < y.size() ? kCFCompareLessThan : kCFCompareGreaterThan;
}
