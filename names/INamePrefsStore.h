// What the name table needs of the preferences store: typed blocks read and written by
// type and ID. The application's store implements it (the same two operations as the
// filter manager's store interface, so one pair of overrides serves both).
#pragma once

#include "platform/toolbox/MacTypes.h"

class INamePrefsStore {
 public:
  virtual ~INamePrefsStore();

  // The block's bytes in a new handle that the caller disposes of; throws the Resource
  // Manager's error (resNotFound when the block is missing).
  virtual void ReadPreferences(ResType type, SInt16 id, Handle& outData) = 0;
  // Replaces the block with the handle's bytes and writes the file at once; the caller
  // keeps the handle. Throws on failure.
  virtual void WritePreferences(ResType type, SInt16 id, Handle data) = 0;
};
