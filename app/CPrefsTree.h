// A hierarchical preferences container: named sections holding sub-sections and named
// entries, addressed by a backslash-separated section path and an entry name, and
// written to a byte stream. Values: bool 1 byte, long and unsigned long 4 bytes
// big-endian, text with its NUL, raw bytes unchanged.
#pragma once

#include <memory>
#include <vector>

#include "foundation/XString.h"
#include "platform/toolbox/MacTypes.h"

class CByteStream;
class CPrefSection;

class CPrefEntry {
 public:
  CPrefEntry(const char* name, CPrefSection* section);
  // Reads one entry record: name, NUL, u32 size, bytes.
  CPrefEntry(CByteStream& stream, CPrefSection* section);
  virtual ~CPrefEntry();
  CPrefEntry(const CPrefEntry&) = delete;
  CPrefEntry& operator=(const CPrefEntry&) = delete;

  virtual XString GetEntryName() const { return mName; }
  virtual void SetValue(const void* data, unsigned long size);
  virtual const void* GetValue(unsigned long& size) const;
  virtual void WriteToStream(CByteStream& stream) const;

 private:
  XString mName;
  unsigned long mSize = 0;
  std::unique_ptr<UInt8[]> m_pData;
};

class CPrefSection {
 public:
  // Becomes the parent's last child; a null parent makes a root.
  CPrefSection(const char* name, CPrefSection* parent);
  // Reads one section record with its sub-sections and entries.
  CPrefSection(CByteStream& stream, CPrefSection* parent, int depth = 0);
  ~CPrefSection();
  CPrefSection(const CPrefSection&) = delete;
  CPrefSection& operator=(const CPrefSection&) = delete;

  CPrefSection* GetChild() const { return mFirstChild; }
  CPrefSection* GetSibling() const { return mNextSibling; }
  const XString& GetName() const { return mName; }
  UInt32 CountSubsections() const;
  UInt32 CountEntries() const { return UInt32(mEntries.size()); }
  bool FindSection(const char* path, CPrefSection*& section, bool create);
  bool GetEntryByName(const char* name, CPrefEntry*& entry, bool create);
  bool GetEntryByIndex(UInt32 index, CPrefEntry*& entry) const;
  void WriteToStream(CByteStream& stream) const;

 private:
  void LinkTo(CPrefSection* parent);
  // Frees the children and takes the section out of its parent's list.
  void Release();

  XString mName;
  CPrefSection* mParent = nullptr;
  CPrefSection* mNextSibling = nullptr;
  CPrefSection* mPrevSibling = nullptr;
  CPrefSection* mFirstChild = nullptr;
  std::vector<std::unique_ptr<CPrefEntry>> mEntries;
};

class CPrefsTree {
 public:
  static constexpr char kSectionSeparator = '\\';

  CPrefsTree();
  virtual ~CPrefsTree();
  CPrefsTree(const CPrefsTree&) = delete;
  CPrefsTree& operator=(const CPrefsTree&) = delete;

  // Replaces the tree; a damaged stream is reported and leaves what was read before it.
  virtual void BuildFromStream(CByteStream& stream);
  virtual void WriteToStream(CByteStream& stream);
  virtual bool Write(const char* section, const char* key, bool value);
  virtual bool Write(const char* section, const char* key, long value);
  virtual bool Write(const char* section, const char* key, unsigned long value);
  virtual bool Write(const char* section, const char* key, const char* value);
  virtual bool Write(const char* section, const char* key, const void* data, unsigned long size);
  // The getters give the default when no usable value is found, and store it (the bool
  // always, numbers when not 0, text when not null).
  virtual bool GetBool(const char* section, const char* key, bool defaultValue) const;
  virtual long GetInt(const char* section, const char* key, long defaultValue) const;
  virtual unsigned long GetUInt(const char* section, const char* key, unsigned long defaultValue) const;
  virtual XString GetString(const char* section, const char* key, const char* defaultValue) const;
  // Copies at most length bytes and sets length to the count; never creates anything.
  virtual bool GetBinary(const char* section, const char* key, void* buffer, unsigned long& length) const;
  virtual bool GetBinarySize(const char* section, const char* key, unsigned long& size) const;
  virtual bool SectionStringToSection(const char* path, CPrefSection*& section, bool create) const;

  CPrefSection* GetRootSection() const { return m_pRootSection.get(); }

 private:
  // The stored bytes of an entry, or null when the section or entry is missing.
  const void* Find(const char* section, const char* key, unsigned long& size) const;
  std::unique_ptr<CPrefSection> m_pRootSection;
};
