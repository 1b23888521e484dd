// What the decode manager needs of the preferences store: typed blocks read and written
// by type and ID. The application's store installs itself here when it is made; without
// one the manager keeps its options in memory only.
#pragma once

#include "platform/toolbox/MacTypes.h"

class IDecodePrefsStore {
 public:
  virtual ~IDecodePrefsStore();

  // The block's bytes in a new handle that the caller disposes of; throws the Resource
  // Manager's error (resNotFound when the block is missing).
  virtual void ReadPreferences(ResType type, SInt16 id, Handle& outData) = 0;
  // Replaces the block with the handle's bytes and writes the file at once; the caller
  // keeps the handle. Throws on failure.
  virtual void WritePreferences(ResType type, SInt16 id, Handle data) = 0;

  // The process's store, or null before it exists.
  static IDecodePrefsStore* GetPrefsFile();
  static void SetPrefsFile(IDecodePrefsStore* store);
};
