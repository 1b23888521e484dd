// What the adapters need of the preferences store: typed blocks read and written by type
// and ID. The application's store installs itself here when it is made; without one the
// adapters neither restore nor save their send packet.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "platform/toolbox/MacTypes.h"

class ICapturePrefsStore {
 public:
  virtual ~ICapturePrefsStore();

  // The block's bytes in a new handle that the caller disposes of; throws the Resource
  // Manager's error (resNotFound when the block is missing).
  virtual void ReadPreferences(ResType type, SInt16 id, Handle& outData) = 0;
  // Replaces the block with the handle's bytes and writes the file at once; the caller
  // keeps the handle. Throws on failure.
  virtual void WritePreferences(ResType type, SInt16 id, Handle data) = 0;

  // The process's store, or null before it exists.
  static ICapturePrefsStore* GetPrefsFile();
  static void SetPrefsFile(ICapturePrefsStore* store);
};

// The send packet record: block 'Pckt' 130.
inline constexpr ResType kSendPacketPrefsType = 'Pckt';
inline constexpr SInt16 kSendPacketPrefsID = 130;

// Reading and writing the send packet record through the process's store.
namespace UCapturePrefs {
// False when there is no store or no record; other read failures throw.
bool GetSendPacket(std::vector<UInt8>& outRecord);
// Throws 'nilP' "prefs" without a store.
void SetSendPacket(const std::vector<UInt8>& record);
}  // namespace UCapturePrefs

// A store in memory, for tests and for running without a preferences file.
class CMemoryCapturePrefsStore : public ICapturePrefsStore {
 public:
  void ReadPreferences(ResType type, SInt16 id, Handle& outData) override;
  void WritePreferences(ResType type, SInt16 id, Handle data) override;

  bool Has(ResType type, SInt16 id) const { return mBlocks.count({type, id}) != 0; }
  const std::vector<UInt8>& Block(ResType type, SInt16 id) const {
    return mBlocks.at({type, id});
  }
  void Put(ResType type, SInt16 id, std::vector<UInt8> bytes) {
    mBlocks[{type, id}] = std::move(bytes);
  }
  int WriteCount() const { return mWrites; }

 private:
  std::map<std::pair<ResType, SInt16>, std::vector<UInt8>> mBlocks;
  int mWrites = 0;
};
