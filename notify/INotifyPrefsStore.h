// What the notification setup needs of the preferences store: the typed block that holds
// the action list ('Act ' 128). The application's store implements it.
#pragma once

#include "platform/toolbox/MacTypes.h"

class INotifyPrefsStore {
 public:
  virtual ~INotifyPrefsStore();

  // The block's bytes in a new handle that the caller disposes of; throws the Resource
  // Manager's error (resNotFound when the block is missing).
  virtual void ReadPreferences(ResType type, SInt16 id, Handle& outData) = 0;
  // Replaces the block with the handle's bytes and writes the file; the caller keeps the
  // handle. Throws on failure.
  virtual void WritePreferences(ResType type, SInt16 id, Handle data) = 0;
};
