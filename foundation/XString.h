// Owned, NUL-terminated heap string with search, compare and substring operations.
// Indexes are 0-based.
#pragma once

#include "foundation/XObject.h"
#include "platform/toolbox/MacTypes.h"

class XString : public virtual XObject {
 public:
  XString();
  XString(const char* text);  // NOLINT: converts from text like the operators below
  XString(const char* text, UInt32 n);
  XString(const XString& other);
  explicit XString(char c);
  explicit XString(const unsigned char* pascalText);
  ~XString() override;

  // Frees the block; length and capacity 0.
  void Empty();

  // The text; an empty text when there is no block. Never null.
  operator const char*() const;

  UInt32 GetLength() const { return mLength; }
  bool IsEmpty() const { return mLength == 0; }
  UInt32 GetCapacity() const { return mCapacity; }

  // Byte-wise order (strcmp): negative, 0 or positive.
  SInt16 Compare(const char* text) const;
  SInt16 Compare(const XString& other) const;

  XString Substring(UInt32 start, SInt32 length) const;
  XString Substring(UInt32 start) const;

  void Assign(char c);
  void Assign(const char* text);
  // Copies at most n characters as strncpy does and terminates the string at n.
  void Assign(const char* text, UInt32 n);
  void Assign(const XString& other);
  void Assign(const unsigned char* pascalText);

  // The text as a length-prefixed string; false (and an empty one) beyond 255 characters.
  bool CopyToPStr(unsigned char* out) const;

  void Append(char c);
  void Append(const char* text);
  void Append(const XString& other);

  // Forward searches: the leftmost match at or after start. Reverse searches: the rightmost
  // match that ends at or before start (the last character without a start). On a match
  // the index of its first character goes to out; otherwise out is untouched.
  bool Find(const XString& pattern, UInt32& out) const;
  bool Find(const XString& pattern, UInt32 start, UInt32& out) const;
  bool Find(const char* pattern, UInt32& out) const;
  bool Find(const char* pattern, UInt32 start, UInt32& out) const;
  bool FindIgnoringCase(const XString& pattern, UInt32& out) const;
  bool FindIgnoringCase(const XString& pattern, UInt32 start, UInt32& out) const;
  bool FindIgnoringCase(const char* pattern, UInt32& out) const;
  bool FindIgnoringCase(const char* pattern, UInt32 start, UInt32& out) const;
  bool ReverseFind(const XString& pattern, UInt32& out) const;
  bool ReverseFind(const XString& pattern, UInt32 start, UInt32& out) const;
  bool ReverseFind(const char* pattern, UInt32& out) const;
  bool ReverseFind(const char* pattern, UInt32 start, UInt32& out) const;
  bool ReverseFindIgnoringCase(const XString& pattern, UInt32& out) const;
  bool ReverseFindIgnoringCase(const XString& pattern, UInt32 start, UInt32& out) const;
  bool ReverseFindIgnoringCase(const char* pattern, UInt32& out) const;
  bool ReverseFindIgnoringCase(const char* pattern, UInt32 start, UInt32& out) const;

  // Room for length characters and the terminator; false when memory runs out.
  bool AdjustCapacity(UInt32 length);

  XString& operator=(const XString& other);
  XString& operator=(const char* text);
  XString& operator=(char c);
  XString& operator+=(const XString& other);
  XString& operator+=(const char* text);
  XString& operator+=(char c);

 protected:
  bool DoFind(const char* pattern, UInt32 patternLength, UInt32 start, bool ignoreCase,
              UInt32& out) const;
  bool DoFindPrevious(const char* pattern, UInt32 patternLength, UInt32 start, bool ignoreCase,
                      UInt32& out) const;

 private:
  // Replaces the text with n bytes of source (n <= strlen is not required).
  void AssignBytes(const char* source, UInt32 n);
  void AppendBytes(const char* source, UInt32 n);
  bool IsInBlock(const char* source) const;

  char* mText = nullptr;
  UInt32 mLength = 0;
  UInt32 mCapacity = 0;
};

XString operator+(const XString& a, const XString& b);
XString operator+(const char* a, const XString& b);
XString operator+(char a, const XString& b);
XString operator+(const XString& a, const char* b);
XString operator+(const XString& a, char b);

bool operator==(const XString& a, const XString& b);
bool operator==(const XString& a, const char* b);
bool operator==(const char* a, const XString& b);
bool operator==(const XString& a, char b);
bool operator==(char a, const XString& b);
bool operator!=(const XString& a, const XString& b);
bool operator!=(const XString& a, const char* b);
bool operator!=(const char* a, const XString& b);
bool operator!=(const XString& a, char b);
bool operator!=(char a, const XString& b);

bool operator<(const XString& a, const XString& b);
bool operator<=(const XString& a, const XString& b);
bool operator>(const XString& a, const XString& b);
bool operator>=(const XString& a, const XString& b);
