// The process's one preferences store: a resource file holding a key-value table
// ('pref' 3697, loaded when the store opens and written back when it goes) and typed
// blocks that their owners read and write whole, straight to and from the file.
//
// Every store through SetValueByKey broadcasts msg_PrefChanged with the key (a const
// char*, valid during the broadcast).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/XString.h"
#include "platform/powerplant/LBroadcaster.h"
#include "platform/powerplant/LFile.h"
#include "platform/toolbox/MacTypes.h"

class CByteStream;

// One key with its value bytes.
class CPrefItem {
 public:
  explicit CPrefItem(const char* key);
  // Reads one record (key, NUL, u32 size, bytes); a record cut short throws and reads
  // nothing past the stream's end.
  explicit CPrefItem(CByteStream& stream);
  virtual ~CPrefItem();
  CPrefItem(const CPrefItem&) = delete;
  CPrefItem& operator=(const CPrefItem&) = delete;

  virtual bool KeyMatches(XString& key);
  // Frees the old bytes first; false (item left empty) when the copy cannot be made.
  virtual bool SetValue(const void* data, unsigned long size);
  // The stored bytes (null when empty) and their count.
  virtual const void* GetValue(unsigned long& size) const;
  virtual void WriteToStream(CByteStream& stream) const;
  virtual UInt32 CalculateHash() const;
  static UInt32 CalculateHash(const char* key);

  const XString& GetKey() const { return mKey; }

 private:
  XString mKey;
  unsigned long mSize = 0;
  std::unique_ptr<UInt8[]> mValue;
};

class CPrefsFile : public LFile, public LBroadcaster {
 public:
  static constexpr MessageT msg_PrefChanged = FOUR_CHAR_CODE("PrfC");
  static constexpr ResType kKeyTableType = FOUR_CHAR_CODE("pref");
  static constexpr SInt16 kKeyTableID = 3697;
  static constexpr UInt32 kBucketCount = 29;

  CPrefsFile();
  ~CPrefsFile() override;

  // The current store: the one made last and not yet destroyed.
  static CPrefsFile* GetPrefsFile() { return sPrefsFile; }

  // Opens the store's file, or makes one with the default blocks. A file that exists
  // but cannot be opened (cut short, garbage) is kept beside the new one under a name
  // that says so (DamagedFileCopy).
  virtual void InitPrefsFile(const unsigned char* name, unsigned long creator, unsigned long type);
  // The path (UTF-8) of the damaged file InitPrefsFile set aside; empty when none.
  const std::string& DamagedFileCopy() const { return mDamagedFileCopy; }
  // Whether that file was set aside because this user may not read it (not damaged).
  bool DamagedFileWasUnreadable() const { return mDamagedFileUnreadable; }
  // A plain sentence for the user about a preferences file that cannot be read or
  // changed, given once: the first problem met is kept, and a second call gives an empty
  // text. The log has the details of every failure.
  std::string TakeFileProblem();
  // The path (UTF-8) of the store's file; empty when it has none yet.
  std::string FilePath() const;
  // The block in a detached handle the caller owns; failures are thrown (a missing
  // block as resNotFound). Always 0 when it returns.
  virtual OSErr ReadPreferences(unsigned long type, short id, Handle* out);
  // Replaces the block with the handle's bytes and writes the file (one complete write,
  // and none when the block already holds those bytes); the caller keeps the handle.
  // Failures are thrown.
  virtual OSErr WritePreferences(unsigned long type, short id, Handle data);
  // Removes the block, when there is one, and writes the file as WritePreferences does.
  void RemovePreferences(unsigned long type, short id);

  // While writes are held, what the store changes stays in its open file; the last
  // ReleaseWrites writes the file once, when anything changed, and gives the result. The
  // destructor releases what is still held, after the key table, so that everything a
  // quit stores reaches the file in one write.
  void HoldWrites();
  OSErr ReleaseWrites();

  virtual void SetValueByKey(const char* key, unsigned long size, const void* data);
  virtual void SetValueByKey(const char* key, long value);
  virtual void SetValueByKey(const char* key, unsigned long value);
  virtual void SetValueByKey(const char* key, short value);
  virtual void SetValueByKey(const char* key, unsigned short value);
  virtual void SetValueByKey(const char* key, signed char value);
  virtual void SetValueByKey(const char* key, unsigned char value);
  virtual void SetValueByKey(const char* key, bool value);

  // Points at the stored bytes (no copy); false with size 0 and null when not stored.
  virtual bool GetValueByKey(const char* key, unsigned long& size, const void*& data) const;
  // The typed getters check the stored size; a wrong size answers false and leaves the
  // value unchanged.
  virtual bool GetValueByKey(const char* key, long& value) const;
  virtual bool GetValueByKey(const char* key, unsigned long& value) const;
  virtual bool GetValueByKey(const char* key, short& value) const;
  virtual bool GetValueByKey(const char* key, unsigned short& value) const;
  virtual bool GetValueByKey(const char* key, signed char& value) const;
  virtual bool GetValueByKey(const char* key, unsigned char& value) const;
  virtual bool GetValueByKey(const char* key, bool& value) const;
  virtual bool GetValueByKey(const char* key, unsigned long& size, const unsigned char*& data) const;
  virtual bool GetValueByKey(const char* key, unsigned long& size, const char*& data) const;

  virtual bool LocatePrefsFile(const unsigned char* name, unsigned long creator, unsigned long type);
  virtual OSErr CreatePrefsFile(const unsigned char* name, unsigned long creator, unsigned long type);
  virtual OSErr BuildDefaultPrefsFile() { return noErr; }
  virtual OSErr ConvertPrefsFile() { return noErr; }
  virtual bool VerifyPrefsFile() { return true; }

  SInt32 KeyToIndex(const char* key) const;
  // Removes what writes of the preferences file cut short left beside it.
  static void RemoveStrayTemporaryFiles(const FSSpec& inPrefsSpec);
  void LoadPrefItems();
  void SavePrefItems();

 protected:
  void InitHashTable();
  void CleanupHashTable();

 private:
  void AddItem(std::unique_ptr<CPrefItem> item);
  // Renames the file the specifier names, when there is one, to a free "<name>.damaged".
  void SetAsideDamagedFile();
  // Writes the open file unless writes are held; a failure is thrown.
  void WriteOpenFile();
  // Keeps the first problem for TakeFileProblem.
  void NoteFileProblem(const std::string& inWhat, OSErr inErr);
  // Makes the file with the default blocks and opens it (resource fork open).
  void BuildFirstPrefsFile(const unsigned char* name, unsigned long creator, unsigned long type);
  template <typename T>
  bool GetTypedValue(const char* key, T& value) const;

  // Items are appended and never removed while the store lives, so indices are stable.
  std::vector<std::unique_ptr<CPrefItem>> mItems;
  // Each bucket lists item indices, newest first.
  std::array<std::vector<SInt32>, kBucketCount> mBuckets;

  std::string mDamagedFileCopy;
  bool mDamagedFileUnreadable = false;
  std::string mFileProblem;
  bool mFileProblemNoted = false;
  bool mHasFile = false;  // InitPrefsFile gave the store its file
  int mWritesHeld = 0;
  bool mHoldOpenedFork = false;

  static CPrefsFile* sPrefsFile;
};
