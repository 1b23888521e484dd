/*
 * Exercises CLibPCapInterface against the device named by CLibPCapInterfaceInfo. Each case fetches
 * an authorization that StAuthorization frees at case end. testConstructor and testOpen turn off
 * the debug throw action, and testOpen also the debug signal, while they provoke failures;
 * testOpen demands success only when the effective user id is 0. testTranslateHeader checks which
 * record fields a zero capture header clears. testInternalSendPacket swaps in TestCommunicator as
 * the send side and keeps a raw pointer to read its counters after handing ownership to the
 * adapter.
 */
#include "selftest/CLibPCapInterfaceTest.h"

#include <unistd.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <cppunit/TestSuite.h>
#include <log4cpp/Category.hh>

#include "capture/CLibPCapInterface.h"
#include "capture/CLibPCapInterfaceInfo.h"
#include "capture/CRingBufferContiguous.h"
#include "capture/ISendToolCommunicator.h"
#include "foundation/StringUtils.h"
#include "platform/powerplant/UDebugging.h"
#include "selftest/SelfTestAssert.h"

namespace {

// Logger for the effective user id that testOpen reports.
log4cpp::Category* gLibPCapInterfaceTestLog = &log4cpp::Category::getInstance("CLibPCapInterfaceTest");

// The send side's double: counts the packets and keeps the last one.
class TestCommunicator : public ISendToolCommunicator {
 public:
  explicit TestCommunicator(CRingBufferContiguous& inFeedback) : mFeedback(inFeedback) {}
  CRingBufferContiguous& GetFeedbackBuffer() override { return mFeedback; }
  // A null packet throws before anything is counted, so mCallCount counts only accepted packets.
  void SendOnePacket(const void* inPacketData, unsigned long inByteCount) override {
    if (inPacketData == nullptr) {
      throw std::invalid_argument("NULL == inPacketData");
    }
    ++mCallCount;
    // The byte count is narrowed to UInt32 for comparison with the expected 4.
    mByteCount = UInt32(inByteCount);
    auto* bytes = static_cast<const UInt8*>(inPacketData);
    mLastPacket.assign(bytes, bytes + inByteCount);
  }
  // Left empty; the cases drive only single packets through SendOnePacket.
  void StartSending(const void*, unsigned long, unsigned long, unsigned long) override {}
  void StopSending() override {}
  void ResetPromiscuousMode() override {}

  UInt32 mCallCount = 0;
  UInt32 mByteCount = 0;
  std::vector<UInt8> mLastPacket;

 private:
  // Ring buffer owned by the case that created this communicator.
  CRingBufferContiguous& mFeedback;
};

// Holds the signal action for a scope.
class StDebugSignal {
 public:
  // Saves the current signal action before installing the new one; the destructor restores it, so
  // a case's setting does not carry into later cases even when an exception leaves the scope.
  explicit StDebugSignal(EDebugAction inAction) : mSaved(UDebugging::GetDebugSignal()) {
    UDebugging::SetDebugSignal(inAction);
  }
  ~StDebugSignal() { UDebugging::SetDebugSignal(mSaved); }

 private:
  EDebugAction mSaved;
};

// Frees the authorization at the end of a case.
struct StAuthorization {
  // Fetched when the holder is built and freed with default flags in the destructor.
  AuthorizationRef ref = CLibPCapInterfaceInfo::FetchAuthorizationRef();
  ~StAuthorization() { AuthorizationFree(ref, kAuthorizationFlagDefaults); }
};

}  // namespace

CppUnit::Test* CLibPCapInterfaceTest::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CLibPCapInterfaceTest");
  suite->addTest(SELFTEST_CASE(CLibPCapInterfaceTest, testConstructor));
  suite->addTest(SELFTEST_CASE(CLibPCapInterfaceTest, testOpen));
  suite->addTest(SELFTEST_CASE(CLibPCapInterfaceTest, testTranslateHeader));
  suite->addTest(SELFTEST_CASE(CLibPCapInterfaceTest, testInternalSendPacket));
  return suite.release();
}

// The adapter must construct with a real authorization and must throw with a null one; the debug
// throw action is off only around the refused construction.
void CLibPCapInterfaceTest::testConstructor() {
  const std::string device = CLibPCapInterfaceInfo::FetchDeviceName();
  StAuthorization holder;
  AuthorizationRef authorization = holder.ref;
  CLibPCapInterface adapter(device, authorization);
  bool threw = false;
  {
    StValueChanger_DebugThrow quiet(debugAction_Nothing);
    try {
      CLibPCapInterface refused(device, nullptr);
    } catch (...) {
      threw = true;
    }
  }
  if (!threw) {
    SELFTEST_FAIL("__ct() didn't throw on NULL authorization");
  }
}

// Open may fail for an ordinary user, so a throw fails the case only when the effective user id is
// root.
void CLibPCapInterfaceTest::testOpen() {
  const std::string device = CLibPCapInterfaceInfo::FetchDeviceName();
  StAuthorization holder;
  AuthorizationRef authorization = holder.ref;
  bool threw = false;
  {
    StDebugSignal quietSignal(debugAction_Nothing);
    StValueChanger_DebugThrow quietThrow(debugAction_Nothing);
    try {
      CLibPCapInterface adapter(device, authorization);
      adapter.Open();
    } catch (...) {
      threw = true;
    }
  }
  const uid_t euid = ::geteuid();
  gLibPCapInterfaceTestLog->debug(" euid=" + std::to_string(euid));
  if (euid == 0 && threw) {
    SELFTEST_FAIL("Open() threw, it must succeed if you're root");
  }
}

void CLibPCapInterfaceTest::testTranslateHeader() {
  // All header fields are zero.
  SPcapBlockHeader header{0, 0, 0, 0};
  QuibPacket7 record;
  // Fills the record with 0xA5 so any field the translation leaves untouched stays nonzero and
  // fails its check.
  std::memset(static_cast<void*>(&record), 0xA5, sizeof record);
  // Zeroing the timestamp first means the lower bound checked below can only be met if the
  // translation added an offset.
  record.fTimeStamp = 0;
  CLibPCapInterface::TranslateHeader(header, record);
  SELFTEST_ASSERT_MESSAGE("did not clear fTierkey", UInt16(record.fTierkey) == 0);
  SELFTEST_ASSERT_MESSAGE("did not copy packet length", UInt16(record.fPacketLength) == 0);
  SELFTEST_ASSERT_MESSAGE("did not clear fSliceLength", UInt16(record.fSliceLength) == 0);
  SELFTEST_ASSERT_MESSAGE("did not clear fFlags", record.fFlags == 0);
  SELFTEST_ASSERT_MESSAGE("did not clear fStatus", record.fStatus == 0);
  SELFTEST_ASSERT_MESSAGE("did not offset fTimeStamp", UInt64(record.fTimeStamp) >= 2081376000ull);
}

void CLibPCapInterfaceTest::testInternalSendPacket() {
  std::vector<UInt8> storage(1024);
  // A 1024-byte buffer backs the ring that TestCommunicator returns as its feedback buffer.
  CRingBufferContiguous ring(storage.data(), storage.size());
  auto owned = std::make_unique<TestCommunicator>(ring);
  // Raw pointer kept because ownership moves into the adapter below.
  TestCommunicator* communicator = owned.get();

  const std::string device = CLibPCapInterfaceInfo::FetchDeviceName();
  StAuthorization holder;
  AuthorizationRef authorization = holder.ref;
  {
    CLibPCapInterface adapter(device, authorization);
    adapter.SetSendToolCommunicator(std::move(owned));

    // A zeroed 24-byte buffer with a known 4-byte value placed at offset 16.
    UInt8 buffer[24] = {};
    const UInt32 value = 12345678;
    std::memcpy(buffer + 16, &value, 4);
    // The expectation is exactly one send of 4 bytes, equal to the bytes at buffer + 16.
    adapter.InternalSendPacket(buffer, 8, 0);

    if (communicator->mCallCount == 0) {
      SELFTEST_FAIL("did not send packet");
    }
    if (communicator->mCallCount > 1) {
      SELFTEST_FAIL("send packeet more than once");
    }
    if (communicator->mByteCount != 4) {
      std::ostringstream text;
      text << "send data byte count mismatch expected=" << 4 << " got=" << communicator->mByteCount;
      SELFTEST_FAIL(text.str());
    }
    // On a mismatch the message carries hex dumps of both the expected and the received bytes.
    if (std::memcmp(communicator->mLastPacket.data(), buffer + 16, 4) != 0) {
      SELFTEST_FAIL("send data mismatch, expected" + hexDump(buffer + 16, 4, 16) +
                    hexDump(communicator->mLastPacket.data(), 4, 16));
    }
  }
}
