// Helpers of the adapter tests: a recording packet handler, the protocol tables, a
// preferences store installed for one test, and packet records.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "capture/ICapturePrefsStore.h"
#include "packets/CPacket.h"
#include "packets/sink/PacketHandler.h"
#include "packets/Tkyr.h"
#include "platform/resources/Resources.h"

namespace adaptertest {

using Bytes = std::vector<UInt8>;

struct SReceived {
  QuibPacket7 header;
  Bytes data;  // the stored bytes
  std::chrono::steady_clock::time_point when;
  int handler;
};

// Records every packet it receives, with its own number, into a shared log.
class RecordingHandler : public CPacketHandler {
 public:
  RecordingHandler(int inNumber, std::vector<SReceived>& ioLog, std::mutex& ioMutex)
      : mNumber(inNumber), mLog(ioLog), mMutex(ioMutex) {}
  void ReceivePacket(CPacket* packet) override {
    SReceived item;
    std::memcpy(&item.header, packet->GetPacketHeader(), sizeof item.header);
    item.data.assign(packet->GetPacketData(), packet->GetPacketData() + packet->GetActualLength());
    item.when = std::chrono::steady_clock::now();
    item.handler = mNumber;
    std::lock_guard<std::mutex> lock(mMutex);
    mLog.push_back(std::move(item));
  }

 private:
  int mNumber;
  std::vector<SReceived>& mLog;
  std::mutex& mMutex;
};

// Opens the compiled protocol tables and the adapters' messages once per program.
inline ::testing::AssertionResult UseTables() {
  static ResFileRefNum ref = OpenResFile(SKELVAR_CAPTURE_TABLES, 1);
  static bool loaded = ref != -1 && (UseResFile(ref), UTierkeyUtils::InitTierkeyUtils(nullptr));
  if (!loaded) {
    return ::testing::AssertionFailure() << "cannot load " << SKELVAR_CAPTURE_TABLES;
  }
  UseResFile(ref);
  return ::testing::AssertionSuccess();
}

// Installs an in-memory preferences store for the scope.
class StPrefsStore {
 public:
  StPrefsStore() : mOld(ICapturePrefsStore::GetPrefsFile()) {
    ICapturePrefsStore::SetPrefsFile(&mStore);
  }
  ~StPrefsStore() { ICapturePrefsStore::SetPrefsFile(mOld); }
  CMemoryCapturePrefsStore& operator*() { return mStore; }
  CMemoryCapturePrefsStore* operator->() { return &mStore; }

 private:
  CMemoryCapturePrefsStore mStore;
  ICapturePrefsStore* mOld;
};

// A packet record with the given lengths and time stamp.
inline QuibPacket7 Record(UInt16 inLength, UInt16 inSlice = 0, UInt64 inTime = 0) {
  QuibPacket7 header{};
  header.fPacketLength = inLength;
  header.fSliceLength = inSlice;
  header.fTimeStamp = inTime;
  return header;
}

// An IPv4/UDP Ethernet frame of the given length (FCS not included), bytes patterned.
inline Bytes UdpFrame(std::size_t inLength, UInt8 inSeed = 0) {
  Bytes frame(inLength, 0);
  for (std::size_t i = 0; i < inLength; ++i) {
    frame[i] = UInt8(i * 7 + inSeed);
  }
  const UInt8 head[] = {0x02, 0, 0, 0, 0, 2,   0x02, 0, 0, 0, 0, 1, 0x08, 0x00,
                        0x45, 0, 0, 0, 0, 0, 0, 0, 64,  17};
  if (inLength != 0) {
    std::memcpy(frame.data(), head, std::min(sizeof head, inLength));
  }
  return frame;
}

}  // namespace adaptertest
