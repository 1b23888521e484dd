// What the plug-in host needs of the preferences store: the typed block that holds the
// per-plug-in settings, and the key-value items the plug-ins keep through their
// preference callbacks. The application's store implements it and installs itself as
// the process-wide store; without one the preference callbacks refuse.
#pragma once

#include "platform/toolbox/MacTypes.h"

class IPluginPrefsStore {
 public:
  virtual ~IPluginPrefsStore();

  // The block's bytes in a new handle that the caller disposes of; throws the Resource
  // Manager's error (resNotFound when the block is missing).
  virtual void ReadPreferences(ResType type, SInt16 id, Handle& outData) = 0;
  // Replaces the block with the handle's bytes and writes the file; the caller keeps
  // the handle. Throws on failure.
  virtual void WritePreferences(ResType type, SInt16 id, Handle data) = 0;

  // False for a key never stored; otherwise the stored bytes, valid until the item
  // changes.
  virtual bool GetValueByKey(const char* key, UInt32& size, const void*& data) const = 0;
  // Stores a copy of the bytes under the key, replacing an earlier value.
  virtual void SetValueByKey(const char* key, UInt32 size, const void* data) = 0;

  // The process-wide store, or null.
  static IPluginPrefsStore* GetPrefsFile();
  static void SetPrefsFile(IPluginPrefsStore* store);
};
