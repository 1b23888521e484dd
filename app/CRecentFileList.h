// Most-recently-used lists. CRecentFileList keeps recently opened files as alias
// records, newest first (position 1), with a menu kept in step; CRecentItemsList keeps
// recent texts, newest first (index 0), without duplicates.
#pragma once

#include <memory>
#include <string>

#include "platform/files/Files.h"
#include "platform/powerplant/LVariableArray.h"
#include "platform/toolbox/MacTypes.h"

class CByteStream;
class LMenu;

class CRecentFileList {
 public:
  CRecentFileList();
  virtual ~CRecentFileList();
  CRecentFileList(const CRecentFileList&) = delete;
  CRecentFileList& operator=(const CRecentFileList&) = delete;

  // u32 count, u32 maximum, then per entry a u32 length and the alias bytes.
  virtual void SaveToStream(CByteStream& stream);
  // Appends the stored entries (up to the stored maximum, which becomes the list's). A
  // damaged stream ends the reading; what was read stays.
  virtual void LoadFromStream(CByteStream& stream);
  // Not owned; rebuilt at once.
  virtual void SetRelatedMenu(LMenu* menu);
  virtual void AddRecentFile(const FSSpec& spec);
  // Resolves entry n (1-based), keeping an updated alias.
  virtual bool GetNthFile(long n, FSSpec& spec);
  // The file name of entry n without resolving it (Mac Roman, cut at 255 characters).
  virtual bool GetNthName(long n, Str255 name);
  // The same: the file's own name on disk, whole (UTF-8).
  bool GetNthDiskName(long n, std::string& name);
  virtual long GetCount();
  virtual long GetMaxRecent();
  virtual void SetMaxRecent(long maximum);
  virtual void ResynchMenu();
  // The position of the entry that names the same file (same name and folder name, as they
  // are on disk), or 0.
  virtual long FetchIndexOf(AliasHandle alias);

 private:
  static bool GetNames(AliasHandle alias, std::string& name, std::string& parent);
  LVariableArray mEntries;
  long mMaxRecent = 10;
  LMenu* mMenu = nullptr;
};

class CRecentItemsList {
 public:
  explicit CRecentItemsList(int capacity);
  virtual ~CRecentItemsList();
  CRecentItemsList(const CRecentItemsList&) = delete;
  CRecentItemsList& operator=(const CRecentItemsList&) = delete;

  // Moves an item already held to the front; otherwise puts a copy in front, dropping
  // the oldest when full. Null and empty texts are ignored.
  virtual void Add(const char* text);
  virtual void Remove(int index);
  virtual void RemoveAll();
  // Copies at most size bytes including the NUL; a longer text is cut.
  virtual bool Get(int index, char* buffer, int size) const;
  int GetCount() const { return m_nCount; }

 private:
  bool CheckIndex(int index) const;
  int mCapacity;
  int m_nCount = 0;
  std::unique_ptr<std::unique_ptr<char[]>[]> m_pItems;
};

// Recent items are not kept between runs: loading empties the list, saving writes
// nothing, and both answer false.
class CPersistRecentItemsList {
 public:
  static bool Load(CRecentItemsList& list, const char* keyPath, const char* unused);
  static bool Save(const CRecentItemsList& list, const char* keyPath, const char* unused);
};
