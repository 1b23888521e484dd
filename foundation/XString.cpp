/*
 * Growable byte string in one malloc'd block: mText holds mLength bytes plus a terminating NUL
 * within mCapacity bytes, and a string with no block reads as empty. Copies go through AssignBytes
 * and AppendBytes, which duplicate a source inside the string's own block before AdjustCapacity
 * may move it. Searches share DoFind and DoFindPrevious, and comparisons use strcmp on the text. A
 * null pointer passed to a constructor, Assign or Append trips SoftAssert_ and changes nothing; a
 * failed allocation changes nothing either.
 */
#include "foundation/XString.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/ULog4Cpp.h"

namespace {

// Returned by the conversion for a string without a block, so callers never receive null.
const char kEmptyText[] = "";

// The cast to unsigned char is needed because bytes from 0x80 up are negative as plain char on
// many platforms, and tolower is undefined for negative values other than EOF.
char FoldCaseIf(char c, bool ignoreCase) {
  return ignoreCase ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
}

// A null pattern gets length 0, which DoFind and DoFindPrevious answer with false.
UInt32 LengthOf(const char* text) { return text != nullptr ? UInt32(std::strlen(text)) : 0; }

}  // namespace

XString::XString() = default;

XString::XString(const char* text) {
  SoftAssert_(text != nullptr);
  if (text != nullptr) {
    Assign(text);
  }
}

XString::XString(const char* text, UInt32 n) {
  SoftAssert_(text != nullptr);
  if (text != nullptr) {
    Assign(text, n);
  }
}

XString::XString(const XString& other) : XObject(other) { Assign(other); }

XString::XString(char c) {
  SoftAssert_(c != '\0');
  if (c != '\0') {
    Assign(c);
  }
}

XString::XString(const unsigned char* pascalText) {
  SoftAssert_(pascalText != nullptr);
  if (pascalText != nullptr) {
    Assign(pascalText);
  }
}

XString::~XString() { std::free(mText); }

void XString::Empty() {
  std::free(mText);
  mText = nullptr;
  mLength = 0;
  mCapacity = 0;
}

XString::operator const char*() const { return mText != nullptr ? mText : kEmptyText; }

SInt16 XString::Compare(const char* text) const {
  SoftAssert_(text != nullptr);
  // Clamped to -1, 0 or 1, with a null text compared as "". strcmp stops at the first NUL, so a
  // string made by Assign("ab", 4) compares equal to "ab".
  int result = std::strcmp(static_cast<const char*>(*this), text != nullptr ? text : kEmptyText);
  return SInt16((result > 0) - (result < 0));
}

SInt16 XString::Compare(const XString& other) const {
  return Compare(static_cast<const char*>(other));
}

// Empty unless the whole range lies inside. The sum is taken in 64 bits so a huge start cannot
// wrap past the check. "hello".Substring(1, 3) gives "ell"; Substring(3, 3) needs 6 of 5 bytes and
// gives "".
XString XString::Substring(UInt32 start, SInt32 length) const {
  XString result;
  if (mLength > 0 && length >= 0 && UInt64(start) + UInt64(length) <= mLength) {
    result.AssignBytes(mText + start, UInt32(length));
  }
  return result;
}

// Empty when start is at or past the end.
XString XString::Substring(UInt32 start) const {
  XString result;
  if (start < mLength) {
    result.AssignBytes(mText + start, mLength - start);
  }
  return result;
}

bool XString::AdjustCapacity(UInt32 length) {
  UInt64 needed = UInt64(length) + 1;
  if (mCapacity >= needed) {
    return true;
  }
  // Grows in steps of 8 to the first size above length + 1.
  UInt64 capacity = mCapacity + 8 * ((needed - mCapacity) / 8 + 1);
  // Capacity 8 with length 10 needs 11 bytes and becomes 8 + 8 * (3 / 8 + 1) = 16. Capacity 0 with
  // length 7 needs 8 and also becomes 16. A result beyond 32 bits is refused.
  if (capacity > 0xFFFFFFFFu) {
    return false;
  }
  // When realloc fails, the old block stays as it was, so the string keeps its text.
  void* block = std::realloc(mText, std::size_t(capacity));
  if (block == nullptr) {
    return false;
  }
  bool hadBlock = mText != nullptr;
  mText = static_cast<char*>(block);
  mCapacity = UInt32(capacity);
  // A new block is terminated at once so it reads as empty until it is filled.
  if (!hadBlock) {
    mText[0] = '\0';
  }
  return true;
}

bool XString::IsInBlock(const char* source) const {
  return mText != nullptr && source >= mText && source < mText + mCapacity;
}

void XString::AssignBytes(const char* source, UInt32 n) {
  // A source inside this string's own block may move when the block grows.
  std::string copy;
  if (IsInBlock(source)) {
    copy.assign(source, n);
    source = copy.data();
  }
  // On failure the old text stays. Even n = 0 allocates a block of 8.
  if (!AdjustCapacity(n)) {
    return;
  }
  std::memmove(mText, source, n);
  mText[n] = '\0';
  mLength = n;
}

void XString::AppendBytes(const char* source, UInt32 n) {
  if (n == 0) {
    return;
  }
  // The limit keeps mLength + n + 1 within 32 bits. Beyond it, as after a failed allocation, the
  // append is dropped without notice.
  if (UInt64(mLength) + n > 0xFFFFFFFEu) {
    return;
  }
  std::string copy;
  if (IsInBlock(source)) {
    copy.assign(source, n);
    source = copy.data();
  }
  if (!AdjustCapacity(mLength + n)) {
    return;
  }
  std::memcpy(mText + mLength, source, n);
  mLength += n;
  mText[mLength] = '\0';
}

void XString::Assign(char c) {
  if (c == '\0') {
    // A NUL character would make the length disagree with the text: store nothing.
    if (mText != nullptr) {
      mText[0] = '\0';
    }
    mLength = 0;
    return;
  }
  AssignBytes(&c, 1);
}

void XString::Assign(const char* text) {
  SoftAssert_(text != nullptr);
  if (text != nullptr) {
    AssignBytes(text, LengthOf(text));
  }
}

void XString::Assign(const char* text, UInt32 n) {
  SoftAssert_(text != nullptr);
  if (text == nullptr) {
    return;
  }
  // strncpy semantics: the characters up to the first NUL, then NULs up to n.
  UInt32 available = UInt32(strnlen(text, n));
  std::string copy(n, '\0');
  std::memcpy(copy.data(), text, available);
  AssignBytes(copy.data(), n);
}

void XString::Assign(const XString& other) {
  if (&other == this) {
    return;
  }
  AssignBytes(static_cast<const char*>(other), other.mLength);
}

void XString::Assign(const unsigned char* pascalText) {
  SoftAssert_(pascalText != nullptr);
  // A null pointer or a zero length byte leaves the current text as it is rather than emptying it.
  if (pascalText == nullptr || pascalText[0] == 0) {
    return;
  }
  // The first byte is the length, and the characters follow it.
  AssignBytes(reinterpret_cast<const char*>(pascalText + 1), pascalText[0]);
}

// out needs mLength + 1 bytes; no NUL is written after the text.
bool XString::CopyToPStr(unsigned char* out) const {
  if (out == nullptr) {
    return false;
  }
  if (mLength > 255) {
    out[0] = 0;
    return false;
  }
  out[0] = static_cast<unsigned char>(mLength);
  if (mLength > 0) {
    std::memcpy(out + 1, mText, mLength);
  }
  return true;
}

void XString::Append(char c) {
  SoftAssert_(c != '\0');
  if (c != '\0') {
    AppendBytes(&c, 1);
  }
}

void XString::Append(const char* text) {
  SoftAssert_(text != nullptr);
  if (text != nullptr) {
    AppendBytes(text, LengthOf(text));
  }
}

void XString::Append(const XString& other) {
  AppendBytes(static_cast<const char*>(other), other.mLength);
}

// Tries each start position from left to right, comparing byte by byte; candidate is 64-bit so
// candidate + patternLength cannot wrap. In "abcabc", "bc" searched from 2 fails at 2 and 3 and
// matches at 4.
bool XString::DoFind(const char* pattern, UInt32 patternLength, UInt32 start, bool ignoreCase,
                     UInt32& out) const {
  if (pattern == nullptr || patternLength == 0 || start >= mLength) {
    return false;
  }
  for (UInt64 candidate = start; candidate + patternLength <= mLength; ++candidate) {
    UInt32 i = 0;
    while (i < patternLength &&
           FoldCaseIf(mText[candidate + i], ignoreCase) == FoldCaseIf(pattern[i], ignoreCase)) {
      ++i;
    }
    if (i == patternLength) {
      out = UInt32(candidate);
      return true;
    }
  }
  return false;
}

bool XString::DoFindPrevious(const char* pattern, UInt32 patternLength, UInt32 start,
                             bool ignoreCase, UInt32& out) const {
  if (pattern == nullptr || patternLength == 0 || mLength == 0 || patternLength > mLength) {
    return false;
  }
  // Clamping lets 0xFFFFFFFF stand for the last character.
  UInt32 last = start > mLength - 1 ? mLength - 1 : start;
  // last is where the pattern's last character lies; it moves left one place at a time.
  for (SInt64 end = last; end >= SInt64(patternLength) - 1; --end) {
    // The match is compared from the pattern's end backward. In "abcabc", "bc" with start 3 tries
    // "ca" at 2 (end 3), then matches at 1 (end 2). The signed end lets the loop stop below
    // patternLength - 1.
    SInt64 first = end - patternLength + 1;
    UInt32 i = patternLength;
    while (i > 0 && FoldCaseIf(mText[first + i - 1], ignoreCase) == FoldCaseIf(pattern[i - 1], ignoreCase)) {
      --i;
    }
    if (i == 0) {
      out = UInt32(first);
      return true;
    }
  }
  return false;
}

bool XString::Find(const XString& pattern, UInt32& out) const {
  return DoFind(pattern, pattern.mLength, 0, false, out);
}
bool XString::Find(const XString& pattern, UInt32 start, UInt32& out) const {
  return DoFind(pattern, pattern.mLength, start, false, out);
}
bool XString::Find(const char* pattern, UInt32& out) const {
  return DoFind(pattern, LengthOf(pattern), 0, false, out);
}
bool XString::Find(const char* pattern, UInt32 start, UInt32& out) const {
  return DoFind(pattern, LengthOf(pattern), start, false, out);
}
bool XString::FindIgnoringCase(const XString& pattern, UInt32& out) const {
  return DoFind(pattern, pattern.mLength, 0, true, out);
}
bool XString::FindIgnoringCase(const XString& pattern, UInt32 start, UInt32& out) const {
  return DoFind(pattern, pattern.mLength, start, true, out);
}
bool XString::FindIgnoringCase(const char* pattern, UInt32& out) const {
  return DoFind(pattern, LengthOf(pattern), 0, true, out);
}
bool XString::FindIgnoringCase(const char* pattern, UInt32 start, UInt32& out) const {
  return DoFind(pattern, LengthOf(pattern), start, true, out);
}
bool XString::ReverseFind(const XString& pattern, UInt32& out) const {
  return DoFindPrevious(pattern, pattern.mLength, 0xFFFFFFFFu, false, out);
}
bool XString::ReverseFind(const XString& pattern, UInt32 start, UInt32& out) const {
  return DoFindPrevious(pattern, pattern.mLength, start, false, out);
}
bool XString::ReverseFind(const char* pattern, UInt32& out) const {
  return DoFindPrevious(pattern, LengthOf(pattern), 0xFFFFFFFFu, false, out);
}
bool XString::ReverseFind(const char* pattern, UInt32 start, UInt32& out) const {
  return DoFindPrevious(pattern, LengthOf(pattern), start, false, out);
}
bool XString::ReverseFindIgnoringCase(const XString& pattern, UInt32& out) const {
  return DoFindPrevious(pattern, pattern.mLength, 0xFFFFFFFFu, true, out);
}
bool XString::ReverseFindIgnoringCase(const XString& pattern, UInt32 start, UInt32& out) const {
  return DoFindPrevious(pattern, pattern.mLength, start, true, out);
}
bool XString::ReverseFindIgnoringCase(const char* pattern, UInt32& out) const {
  return DoFindPrevious(pattern, LengthOf(pattern), 0xFFFFFFFFu, true, out);
}
bool XString::ReverseFindIgnoringCase(const char* pattern, UInt32 start, UInt32& out) const {
  return DoFindPrevious(pattern, LengthOf(pattern), start, true, out);
}

XString& XString::operator=(const XString& other) {
  Assign(other);
  return *this;
}

XString& XString::operator=(const char* text) {
  Assign(text);
  return *this;
}

XString& XString::operator=(char c) {
  Assign(c);
  return *this;
}

XString& XString::operator+=(const XString& other) {
  Append(other);
  return *this;
}

XString& XString::operator+=(const char* text) {
  Append(text);
  return *this;
}

XString& XString::operator+=(char c) {
  Append(c);
  return *this;
}

XString operator+(const XString& a, const XString& b) {
  XString result(a);
  result.Append(b);
  return result;
}

XString operator+(const char* a, const XString& b) {
  XString result(a);
  result.Append(b);
  return result;
}

// A NUL a leaves result empty after the SoftAssert_, so the sum is just b.
XString operator+(char a, const XString& b) {
  XString result(a);
  result.Append(b);
  return result;
}

XString operator+(const XString& a, const char* b) {
  XString result(a);
  result.Append(b);
  return result;
}

XString operator+(const XString& a, char b) {
  XString result(a);
  result.Append(b);
  return result;
}

bool operator==(const XString& a, const XString& b) { return a.Compare(b) == 0; }
bool operator==(const XString& a, const char* b) { return a.Compare(b) == 0; }
bool operator==(const char* a, const XString& b) { return b.Compare(a) == 0; }
// Equal only to a one-character string holding exactly that byte.
bool operator==(const XString& a, char b) {
  return a.GetLength() == 1 && static_cast<const char*>(a)[0] == b;
}
bool operator==(char a, const XString& b) { return b == a; }
bool operator!=(const XString& a, const XString& b) { return !(a == b); }
bool operator!=(const XString& a, const char* b) { return !(a == b); }
bool operator!=(const char* a, const XString& b) { return !(a == b); }
bool operator!=(const XString& a, char b) { return !(a == b); }
bool operator!=(char a, const XString& b) { return !(a == b); }

// All four orders follow Compare, which is byte order as in strcmp.
bool operator<(const XString& a, const XString& b) { return a.Compare(b) < 0; }
bool operator<=(const XString& a, const XString& b) { return a.Compare(b) <= 0; }
bool operator>(const XString& a, const XString& b) { return a.Compare(b) > 0; }
bool operator>=(const XString& a, const XString& b) { return a.Compare(b) >= 0; }
