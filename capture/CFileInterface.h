// CFileInterface: replays a packet file of the program's own format (version 7) to the
// packet handlers with the gaps between the packets taken from their time stamps, from
// the first packet again after the last. The packets are delivered on the replay task's
// thread.
#pragma once

#include <atomic>
#include <vector>

#include "capture/CInterface.h"
#include "packets/PacketFile.h"
#include "platform/files/Files.h"
#include "platform/toolbox/TimeManager.h"

class CFileInterface : public CInterface {
 public:
  static constexpr std::size_t kFileHeaderSize = QuibFileHeader::kSize;
  static constexpr UInt8 kFileVersion = kPacketFileVersion;
  static constexpr SInt16 kMessagesStringListID = 1021;
  static constexpr UInt64 kRestartGapMicroseconds = 2000;
  static constexpr UInt64 kBatchMicroseconds = 1000;
  // The longest wait between two batches; longer gaps in a file are shortened to it.
  static constexpr UInt32 kMaxDelayMicroseconds = 0x7FFFFFFF;

  struct SReadTMTask {
    TMTask mTask;
    CFileInterface* mThis;
  };

  explicit CFileInterface(const FSRef& inFile);
  ~CFileInterface() override;

  SInt32 InitiateSend() override { return -1; }
  void InternalSendPacket(UInt8* inBuffer, UInt16 inSize, UInt8 inOptions) override;
  // A file this version cannot play is refused with its alert (string list 1021).
  void CheckCollectable() override;

  static void RcvTimerProc(TMTask* inTask);
  // Plays one batch and primes the task for the next; the delay in microseconds, or
  // nothing when replay stopped.
  void SendFromDeferredTask();

  const FSRef& GetFile() const { return mFile; }
  UInt32 GetBufferSize() const { return m_nBufferSize; }
  // The delay primed after the last batch, in microseconds (for tests).
  UInt32 GetLastDelay() const { return mLastDelay; }

 protected:
  void OpenSelf() override;
  void CloseSelf() override;
  void StartCollectionSelf() override;
  void StopCollectionSelf() override;

 private:
  // Runs one batch from the current record; returns the delay, or -1 when replay stops.
  long PlayBatch();
  void RemoveTask();

  std::vector<UInt8> mContents;
  bool mHasContents = false;
  std::size_t mCurrent = 0;  // offset of the next record
  UInt32 m_nBufferSize = 0;
  FSRef mFile;
  SReadTMTask mTask;
  // Read by the routine on the Time Manager's thread, which primes the task again only
  // while it is installed.
  std::atomic<bool> mTaskInstalled{false};
  std::atomic<UInt32> mLastDelay{0};
};
