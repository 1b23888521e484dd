// The preferences store as the statistics engine uses it: typed, numbered blocks of
// bytes. The application's preferences file implements it.
#pragma once

#include <vector>

#include "platform/toolbox/MacTypes.h"

class IStatPrefsStore {
 public:
  // Block (type, id) in a new handle that the caller owns and disposes of; throws the
  // Resource Manager's error (resNotFound when the block is missing).
  virtual void ReadPreferences(OSType type, SInt16 id, Handle& out) = 0;
  // Replaces block (type, id) with the handle's bytes and writes the file at once; the
  // caller keeps the handle. Throws on failure.
  virtual void WritePreferences(OSType type, SInt16 id, Handle data) = 0;
  // The IDs of the blocks of a type, in the order the file holds them.
  virtual std::vector<SInt16> GetPreferenceIDs(OSType type) = 0;
  // Removes block (type, id) when present and writes the file. Throws on failure.
  virtual void RemovePreferences(OSType type, SInt16 id) = 0;

 protected:
  ~IStatPrefsStore() = default;
};
