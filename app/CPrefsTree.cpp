/*
 * Keeps preferences as a tree of named sections holding named byte entries, and reads and writes
 * that tree as one big-endian stream. Each section is written as its NUL-terminated name, a u32
 * subsection count and a u32 entry count, followed by its subsections and then its entries. Each
 * entry is written as its name, its NUL, a u32 size and the bytes. Subsections are linked to their
 * parent and siblings by raw pointers in insertion order and freed by the parent, while each
 * section's vector owns its entries. CPrefsTree owns an unnamed root and resolves separator-split
 * paths, creating sections and entries on writes and on reads that store a default.
 */
#include "app/CPrefsTree.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/ByteStream.h"
#include "foundation/ULog4Cpp.h"
#include "packets/BigEndian.h"

namespace {

// Deeper nesting in a stream is taken as damage rather than recursed into.
constexpr int kMaxDepth = 64;

// Stores the value as 4 big-endian bytes; for example, 258 becomes 00 00 01 02.
void WriteU32(CByteStream& stream, UInt32 value) {
  UInt8 bytes[4];
  BigEndian::Store32(bytes, value);
  stream.WriteBytes(bytes, 4);
}

// When fewer than 4 bytes remain, this throws 'asrt' rather than returning a partial value.
UInt32 ReadU32(CByteStream& stream) {
  UInt8 bytes[4];
  if (!stream.ReadBytes(bytes, 4)) {
    ThrowCode_(FOUR_CHAR_CODE("asrt"));
  }
  return BigEndian::Load32(bytes);
}

// A null from ReadString is thrown as 'asrt', so callers never receive a null name.
const char* ReadName(CByteStream& stream) {
  const char* name = stream.ReadString();
  if (name == nullptr) {
    ThrowCode_(FOUR_CHAR_CODE("asrt"));
  }
  return name;
}

void WriteName(CByteStream& stream, const XString& name) {
  const char* text = name;
  // The extra byte writes the terminating NUL, which ReadName needs in order to find where the
  // name ends.
  stream.WriteBytes(text, UInt32(std::strlen(text)) + 1);
}

}  // namespace

// ---- CPrefEntry ----

CPrefEntry::CPrefEntry(const char* name, CPrefSection* /*section*/) : mName(name) {}

CPrefEntry::CPrefEntry(CByteStream& stream, CPrefSection* /*section*/) {
  mName = ReadName(stream);
  const UInt32 size = ReadU32(stream);
  // The size is checked against the bytes left after the marker, so a damaged size throws instead
  // of reading past the end. For example, with 10 bytes left, a size of 12 throws.
  if (size > stream.GetLength() - stream.GetMarker()) {
    ThrowCode_(FOUR_CHAR_CODE("asrt"));
  }
  // SetValue copies the bytes before the marker skips past them, so the entry does not depend on
  // the stream's buffer afterwards.
  SetValue(stream.GetPtrAtMarker(), size);
  stream.SetMarker(size, kMarkerFromCurrent);
}

CPrefEntry::~CPrefEntry() = default;

void CPrefEntry::SetValue(const void* data, unsigned long size) {
  // A zero size or null data empties the entry: GetValue then reports size 0 and a null pointer.
  if (size == 0 || data == nullptr) {
    m_pData.reset();
    mSize = 0;
    return;
  }
  // The buffer is reallocated only when the size differs, so a same-size rewrite reuses it.
  // memmove also tolerates data that overlaps the entry's own buffer.
  if (size != mSize || !m_pData) {
    m_pData.reset(new UInt8[size]);
    mSize = size;
  }
  std::memmove(m_pData.get(), data, size);
}

const void* CPrefEntry::GetValue(unsigned long& size) const {
  size = mSize;
  return m_pData.get();
}

void CPrefEntry::WriteToStream(CByteStream& stream) const {
  WriteName(stream, mName);
  WriteU32(stream, UInt32(mSize));
  if (mSize != 0) {
    if (!m_pData) {
      SignalText_("!(m_pData != 0)");
      return;
    }
    stream.WriteBytes(m_pData.get(), UInt32(mSize));
  }
}

// ---- CPrefSection ----

CPrefSection::CPrefSection(const char* name, CPrefSection* parent) : mName(name) { LinkTo(parent); }

// Each nesting level passes depth + 1, so a section nested deeper than kMaxDepth throws before
// anything of it is read.
CPrefSection::CPrefSection(CByteStream& stream, CPrefSection* parent, int depth) {
  if (depth > kMaxDepth) {
    ThrowCode_(FOUR_CHAR_CODE("asrt"));
  }
  mName = ReadName(stream);
  const UInt32 sections = ReadU32(stream);
  const UInt32 entries = ReadU32(stream);
  // Linking happens before the children are read. That way each child appends itself in stream
  // order, and the catch below finds this section already in its parent's list and can unlink it.
  LinkTo(parent);
  try {
    for (UInt32 i = 0; i < sections; ++i) {
      // The new child is owned through this section's child list, not through this call, and
      // Release is what deletes it.
      new CPrefSection(stream, this, depth + 1);
    }
    for (UInt32 i = 0; i < entries; ++i) {
      mEntries.push_back(std::make_unique<CPrefEntry>(stream, this));
    }
  } catch (...) {
    // A damaged record: no destructor runs for a section that failed to build, so it
    // frees the children it read and leaves its parent's list itself.
    Release();
    throw;
  }
}

CPrefSection::~CPrefSection() { Release(); }

// Each child's parent pointer is cleared before it is deleted, so the child's own Release does not
// try to unlink itself from the list being walked here. Then this section unlinks itself from its
// parent.
void CPrefSection::Release() {
  while (mFirstChild != nullptr) {
    CPrefSection* child = mFirstChild;
    mFirstChild = child->mNextSibling;
    child->mParent = nullptr;
    delete child;
  }
  if (mParent != nullptr) {
    if (mPrevSibling != nullptr) mPrevSibling->mNextSibling = mNextSibling;
    else mParent->mFirstChild = mNextSibling;
    if (mNextSibling != nullptr) mNextSibling->mPrevSibling = mPrevSibling;
    mParent = nullptr;
  }
}

// Walks to the end of the parent's child list and appends there, which keeps children in creation
// order for WriteToStream.
void CPrefSection::LinkTo(CPrefSection* parent) {
  mParent = parent;
  if (parent == nullptr) {
    return;
  }
  CPrefSection* last = parent->mFirstChild;
  if (last == nullptr) {
    parent->mFirstChild = this;
    return;
  }
  while (last->mNextSibling != nullptr) {
    last = last->mNextSibling;
  }
  last->mNextSibling = this;
  mPrevSibling = last;
}

UInt32 CPrefSection::CountSubsections() const {
  UInt32 count = 0;
  for (CPrefSection* child = mFirstChild; child != nullptr; child = child->mNextSibling) {
    ++count;
  }
  return count;
}

// For a path A, separator, B, this matches A exactly (case-sensitive strcmp) among the children
// and recurses with B in the section it found.
bool CPrefSection::FindSection(const char* path, CPrefSection*& section, bool create) {
  const char* separator = std::strchr(path, CPrefsTree::kSectionSeparator);
  const std::string first(path, separator != nullptr ? size_t(separator - path) : std::strlen(path));
  CPrefSection* found = nullptr;
  for (CPrefSection* child = mFirstChild; child != nullptr; child = child->mNextSibling) {
    if (std::strcmp(static_cast<const char*>(child->mName), first.c_str()) == 0) {
      found = child;
      break;
    }
  }
  if (found == nullptr) {
    if (!create) {
      section = nullptr;
      return false;
    }
    // With create set, a missing component is made and appended to this section's children, so
    // every missing level of the path gets built.
    found = new CPrefSection(first.c_str(), this);
  }
  // A trailing separator ends the walk at the section before it, rather than looking up an empty
  // name.
  if (separator != nullptr && separator[1] != '\0') {
    return found->FindSection(separator + 1, section, create);
  }
  section = found;
  return true;
}

// Searches linearly and the first name match wins; with create set, a new entry is appended with
// an empty value.
bool CPrefSection::GetEntryByName(const char* name, CPrefEntry*& entry, bool create) {
  for (const auto& candidate : mEntries) {
    if (std::strcmp(static_cast<const char*>(candidate->GetEntryName()), name) == 0) {
      entry = candidate.get();
      return true;
    }
  }
  if (!create) {
    entry = nullptr;
    return false;
  }
  mEntries.push_back(std::make_unique<CPrefEntry>(name, this));
  entry = mEntries.back().get();
  return true;
}

// The index is zero-based; an index past the end gives null and false.
bool CPrefSection::GetEntryByIndex(UInt32 index, CPrefEntry*& entry) const {
  if (index >= mEntries.size()) {
    entry = nullptr;
    return false;
  }
  entry = mEntries[index].get();
  return true;
}

// The counts are written ahead of the children and entries, in the order the stream constructor
// reads them back.
void CPrefSection::WriteToStream(CByteStream& stream) const {
  WriteName(stream, mName);
  WriteU32(stream, CountSubsections());
  WriteU32(stream, CountEntries());
  for (CPrefSection* child = mFirstChild; child != nullptr; child = child->mNextSibling) {
    child->WriteToStream(stream);
  }
  for (const auto& entry : mEntries) {
    entry->WriteToStream(stream);
  }
}

// ---- CPrefsTree ----

CPrefsTree::CPrefsTree() : m_pRootSection(std::make_unique<CPrefSection>("", nullptr)) {}

CPrefsTree::~CPrefsTree() = default;

// An empty stream gives a fresh empty root rather than a parse failure.
void CPrefsTree::BuildFromStream(CByteStream& stream) {
  m_pRootSection.reset();
  if (stream.IsEmpty()) {
    m_pRootSection = std::make_unique<CPrefSection>("", nullptr);
    return;
  }
  try {
    m_pRootSection = std::make_unique<CPrefSection>(stream, nullptr);
  } catch (...) {
    // Any parse failure is signalled, and the whole tree is replaced by an empty root, so no
    // partly read values are kept.
    SignalText_("!(false)");
    m_pRootSection = std::make_unique<CPrefSection>("", nullptr);
  }
}

void CPrefsTree::WriteToStream(CByteStream& stream) {
  if (m_pRootSection) {
    m_pRootSection->WriteToStream(stream);
  }
}

bool CPrefsTree::Write(const char* section, const char* key, const void* data, unsigned long size) {
  if (!m_pRootSection) {
    SignalText_("!(m_pRootSection != 0)");
    return false;
  }
  CPrefSection* target = nullptr;
  CPrefEntry* entry = nullptr;
  // Missing sections and the entry are created, so the write fails only without a root or a usable
  // path.
  if (!SectionStringToSection(section, target, true) || target == nullptr ||
      !target->GetEntryByName(key, entry, true)) {
    return false;
  }
  entry->SetValue(data, size);
  return true;
}

bool CPrefsTree::Write(const char* section, const char* key, bool value) {
  const UInt8 byte = value ? 1 : 0;
  return Write(section, key, &byte, 1);
}

bool CPrefsTree::Write(const char* section, const char* key, long value) {
  // Only the low 32 bits are kept, in two's complement; for example, -1 is stored as FF FF FF FF
  // and GetInt reads it back as -1.
  return Write(section, key, static_cast<unsigned long>(UInt32(SInt32(value))));
}

bool CPrefsTree::Write(const char* section, const char* key, unsigned long value) {
  UInt8 bytes[4];
  BigEndian::Store32(bytes, UInt32(value));
  return Write(section, key, bytes, 4);
}

bool CPrefsTree::Write(const char* section, const char* key, const char* value) {
  // The string is stored with its NUL; a null string stores an empty value.
  return Write(section, key, value, value != nullptr ? std::strlen(value) + 1 : 0);
}

const void* CPrefsTree::Find(const char* section, const char* key, unsigned long& size) const {
  size = 0;
  CPrefSection* target = nullptr;
  CPrefEntry* entry = nullptr;
  if (!SectionStringToSection(section, target, false) || target == nullptr ||
      !target->GetEntryByName(key, entry, false)) {
    return nullptr;
  }
  const void* data = entry->GetValue(size);
  // For an entry with an empty value, &size stands in as a non-null answer. Callers only test it
  // against null and read 0 bytes from it.
  return data != nullptr ? data : &size;  // an empty value is still found
}

bool CPrefsTree::GetBool(const char* section, const char* key, bool defaultValue) const {
  unsigned long size = 0;
  if (const void* data = Find(section, key, size)) {
    if (size == 1) {
      // Only a single byte equal to 1 reads as true; any other single byte reads as false.
      return *static_cast<const UInt8*>(data) == 1;
    }
    SignalText_("!(nValueSize == sizeof( *pnValue ))");
  }
  // A missing entry, or one of the wrong size, is overwritten with the default, so reading a
  // missing key creates it.
  const_cast<CPrefsTree*>(this)->Write(section, key, defaultValue);
  return defaultValue;
}

namespace {
bool Read4(const void* data, unsigned long size, UInt32& value) {
  if (data == nullptr || size != 4) return false;
  value = BigEndian::Load32(static_cast<const UInt8*>(data));
  return true;
}
}  // namespace

long CPrefsTree::GetInt(const char* section, const char* key, long defaultValue) const {
  unsigned long size = 0;
  const void* data = Find(section, key, size);
  UInt32 value = 0;
  if (data != nullptr) {
    if (Read4(data, size, value)) {
      return long(SInt32(value));
    }
    SignalText_("!(nValueSize == sizeof( SInt32 ))");
  }
  // A zero default is returned without being written, so reading a missing number with default 0
  // leaves the tree unchanged.
  if (defaultValue != 0) {
    const_cast<CPrefsTree*>(this)->Write(section, key, defaultValue);
  }
  return defaultValue;
}

unsigned long CPrefsTree::GetUInt(const char* section, const char* key, unsigned long defaultValue) const {
  unsigned long size = 0;
  const void* data = Find(section, key, size);
  UInt32 value = 0;
  if (data != nullptr) {
    if (Read4(data, size, value)) {
      return value;
    }
    SignalText_("!(nValueSize == sizeof( toReturn ))");
  }
  if (defaultValue != 0) {
    const_cast<CPrefsTree*>(this)->Write(section, key, defaultValue);
  }
  return defaultValue;
}

XString CPrefsTree::GetString(const char* section, const char* key, const char* defaultValue) const {
  unsigned long size = 0;
  if (const void* data = Find(section, key, size)) {
    const char* text = static_cast<const char*>(data);
    // Reads up to the first NUL within the stored size, so text without a NUL is never read past
    // its end.
    return XString(text, UInt32(size == 0 ? 0 : strnlen(text, size)));
  }
  // A null default returns an empty string and stores nothing.
  if (defaultValue == nullptr) {
    return XString("");
  }
  const_cast<CPrefsTree*>(this)->Write(section, key, defaultValue);
  return XString(defaultValue);
}

bool CPrefsTree::GetBinary(const char* section, const char* key, void* buffer, unsigned long& length) const {
  unsigned long size = 0;
  const void* data = Find(section, key, size);
  if (data == nullptr) {
    return false;
  }
  // Copies at most the caller's length and sets length to the count copied. For example, 10 stored
  // bytes and a 4-byte buffer give 4, and the call still returns true.
  const unsigned long count = std::min(size, length);
  if (count != 0) {
    std::memcpy(buffer, data, count);
  }
  length = count;
  return true;
}

bool CPrefsTree::GetBinarySize(const char* section, const char* key, unsigned long& size) const {
  // Reports the stored size, which is 0 for an empty value, and whether the entry exists, without
  // creating it.
  return Find(section, key, size) != nullptr;
}

bool CPrefsTree::SectionStringToSection(const char* path, CPrefSection*& section, bool create) const {
  section = nullptr;
  if (!m_pRootSection || path == nullptr) {
    return false;
  }
  const size_t length = std::strlen(path);
  // A trailing separator is only signalled; lookup goes on, and FindSection ignores the separator.
  if (length > 0 && path[length - 1] == kSectionSeparator) {
    SignalText_("!(inSection[ strlen(inSection) - 1 ] != kSectionSeparator)");
  }
  if (length == 0) {
    section = m_pRootSection.get();
    return true;
  }
  return m_pRootSection->FindSection(path, section, create);
}
