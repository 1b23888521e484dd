/*
 * Tests the shared adapter base through a subclass that records each send and the order of its
 * open, close, start and stop hooks. It covers how incoming packets are classified and handed to
 * handlers, how the send packet is bounded, padded, counted and timed, how it is saved to and
 * restored from the preferences store, and how cleanup closes an adapter from any state.
 * Preference-backed tests open a scratch store first so saved records can be read and counted.
 */
#include "capture/CInterface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "capture/ICapturePrefsStore.h"
#include "platform/powerplant/LException.h"
#include "tests/capture/AdapterTestSupport.h"

namespace {

using namespace adaptertest;

// An adapter that records what it is asked to transmit.
class TestAdapter : public CInterface {
 public:
  // One call to the transmit hook, with the bytes it was given.
  struct Sent {
    Bytes image;  // header and packet bytes
    UInt16 length;
    UInt8 options;
  };
  // Guarded by mMutex, since timed sending calls the hook from another thread.
  std::vector<Sent> mSent;
  std::mutex mMutex;
  std::vector<const char*> mHooks;
  bool mFailStart = false;
  // Stops from within the start hook, as a collection thread that ends at once would.
  bool mEndAtOnce = false;  // ends its collection before the start returns, as a thread may

 protected:
  void InternalSendPacket(UInt8* buffer, UInt16 length, UInt8 options) override {
    std::lock_guard<std::mutex> lock(mMutex);
    // The buffer holds the 16-byte header followed by the full packet length, slice or not.
    mSent.push_back({Bytes(buffer, buffer + 16 + length), length, options});
  }
  void OpenSelf() override { mHooks.push_back("open"); }
  void CloseSelf() override { mHooks.push_back("close"); }
  void StartCollectionSelf() override {
    if (mFailStart) {
      throw std::runtime_error("no start");
    }
    mHooks.push_back("start");
    if (mEndAtOnce) {
      StopCollection();
    }
  }
  void StopCollectionSelf() override { mHooks.push_back("stop"); }
};

// The packet points into header and data, which must outlive it.
CPacket PacketOver(QuibPacket7& header, Bytes& data) {
  return CPacket(0, 0, &header, data.data(), false, 0, nullptr);
}

TEST(InterfaceDelivery, NewestHandlerFirstAndEveryHandlerGetsEachPacket) {
  ASSERT_TRUE(UseTables());
  std::vector<SReceived> log;
  std::mutex mutex;
  RecordingHandler h1(1, log, mutex), h2(2, log, mutex), h3(3, log, mutex);
  TestAdapter adapter;
  Bytes frame = UdpFrame(64);
  QuibPacket7 header = Record(64);

  // The header is still classified with no handler listening.
  adapter.HandleIncomingPacket(&header, frame.data());  // nobody listens: dropped
  EXPECT_TRUE(log.empty());
  EXPECT_NE(UInt16(header.fTierkey), 0) << "classified even with no handler";

  adapter.AddPacketHandler(&h1);
  adapter.AddPacketHandler(&h2);
  adapter.AddPacketHandler(&h3);
  adapter.HandleIncomingPacket(&header, frame.data());
  ASSERT_EQ(log.size(), 3u);
  // Handlers are called newest first.
  EXPECT_EQ(log[0].handler, 3);
  EXPECT_EQ(log[1].handler, 2);
  EXPECT_EQ(log[2].handler, 1);

  log.clear();
  adapter.RemovePacketHandler(&h2);
  adapter.RemovePacketHandler(&h2);  // not there any more: nothing changes
  adapter.AddPacketHandler(&h1);     // twice: receives twice
  adapter.HandleIncomingPacket(&header, frame.data());
  ASSERT_EQ(log.size(), 3u);
  // A handler added twice is called once for each add, at each place in the order: the newer h1
  // first, then h3, then the older h1.
  EXPECT_EQ(log[0].handler, 1);
  EXPECT_EQ(log[1].handler, 3);
  EXPECT_EQ(log[2].handler, 1);

  // A null handler is refused at once.
  EXPECT_THROW(adapter.AddPacketHandler(nullptr), LException);
}

TEST(InterfaceDelivery, ClassifiesOverTheSliceWhenThereIsOne) {
  ASSERT_TRUE(UseTables());
  TestAdapter adapter;
  Bytes frame = UdpFrame(60);
  const UInt16 whole = UTierkeyUtils::GetPacketTierkey(0, 0, frame.data(), 60);
  // Classifying 14 bytes must differ from classifying 60, or the test would prove nothing.
  const UInt16 cut = UTierkeyUtils::GetPacketTierkey(0, 0, frame.data(), 14);
  ASSERT_NE(whole, cut) << "the fixture must classify differently when cut";

  QuibPacket7 sliced = Record(64, 14);
  sliced.fTierkey = 0xBEEF;
  adapter.HandleIncomingPacket(&sliced, frame.data());
  // The stale value is overwritten with a class computed over the 14-byte slice alone.
  EXPECT_EQ(UInt16(sliced.fTierkey), cut);
  QuibPacket7 full = Record(60);
  adapter.HandleIncomingPacket(&full, frame.data());
  EXPECT_EQ(UInt16(full.fTierkey), whole);
}

TEST(InterfaceSendPacket, LargestPacketFitsAndALargerOneLeavesThePreviousOne) {
  StPrefsStore prefs;
  TestAdapter adapter;
  // 0xFFFF stands for no send packet.
  EXPECT_EQ(adapter.GetSendPacketSize(), 0xFFFF);

  Bytes big(19984, 0xAB);
  QuibPacket7 header = Record(19984);
  CPacket packet = PacketOver(header, big);
  EXPECT_EQ(adapter.SetSendPacket(packet, 0x05), 0);
  EXPECT_EQ(adapter.GetSendPacketSize(), 19984);
  EXPECT_EQ(adapter.GetSendFlags(), 0x05);

  Bytes bigger(19985, 0xCD);
  QuibPacket7 biggerHeader = Record(19985);
  CPacket tooBig = PacketOver(biggerHeader, bigger);
  try {
    adapter.SetSendPacket(tooBig, 0x01);
    FAIL() << "a 19985-byte packet was taken";
  } catch (const std::runtime_error& e) {
    // The buffer holds 19984 bytes, so one more is refused with this message.
    EXPECT_STREQ(e.what(), "send packet too large byte count=19985 capacity=19984");
  }
  // A refused packet leaves the previous one and its flags untouched.
  EXPECT_EQ(adapter.GetSendPacketSize(), 19984);
  EXPECT_EQ(adapter.GetSendFlags(), 0x05);
  CPacket kept = adapter.GetSendPacket();
  ASSERT_TRUE(kept.IsValid());
  EXPECT_EQ(kept.GetPacketData()[19983], 0xAB);
  // Sending a packet too large throws before the hook is reached.
  EXPECT_THROW(adapter.SendPacket(tooBig, 0), std::runtime_error);
  EXPECT_TRUE(adapter.mSent.empty());
}

TEST(InterfaceSendPacket, SlicedPacketIsSentWithItsLengthAndZerosBeyondTheSlice) {
  TestAdapter adapter;
  Bytes data(10, 0x77);
  QuibPacket7 header = Record(64, 10);
  CPacket packet = PacketOver(header, data);
  EXPECT_TRUE(adapter.SendPacket(packet, 0x02));
  ASSERT_EQ(adapter.mSent.size(), 1u);
  const TestAdapter::Sent& sent = adapter.mSent[0];
  EXPECT_EQ(sent.length, 64);
  EXPECT_EQ(sent.options, 0x02);
  EXPECT_EQ(std::memcmp(sent.image.data(), &header, 16), 0);
  for (int i = 0; i < 64; ++i) {
    // Bytes past the 10-byte slice are sent as zeros up to the 64-byte packet length.
    EXPECT_EQ(sent.image[16 + i], i < 10 ? 0x77 : 0) << "byte " << i;
  }
  EXPECT_EQ(adapter.GetSentPackets(), 1u);
  EXPECT_EQ(adapter.GetSentBytes(), 64u);
  adapter.ResetSendCounts();
  EXPECT_EQ(adapter.GetSentPackets(), 0u);
  EXPECT_EQ(adapter.GetSentBytes(), 0u);
  // A one-off send neither sets nor replaces the kept send packet.
  EXPECT_EQ(adapter.GetSendPacketSize(), 0xFFFF) << "sending does not touch the send packet";
}

TEST(InterfaceSendPacket, SliceLongerThanThePacketIsRefused) {
  StPrefsStore prefs;
  TestAdapter adapter;
  Bytes data(100, 1);
  QuibPacket7 header = Record(20, 100);
  CPacket packet = PacketOver(header, data);
  // A slice of 100 over a 20-byte packet is refused and no packet is kept.
  EXPECT_THROW(adapter.SetSendPacket(packet, 0), std::runtime_error);
  EXPECT_EQ(adapter.GetSendPacketSize(), 0xFFFF);
}

TEST(InterfaceSendFlags, MaskTestsAndIntervalCount) {
  TestAdapter adapter;
  // A check passes when all bits of the mask are set, so an empty mask always passes.
  EXPECT_TRUE(adapter.CheckSendFlag(0));
  adapter.SetSendFlag(0x01);
  EXPECT_TRUE(adapter.CheckSendFlag(0x01));
  // 0x03 needs both bits and only 0x01 is set.
  EXPECT_FALSE(adapter.CheckSendFlag(0x03));
  adapter.SetSendFlag(0x02);
  EXPECT_TRUE(adapter.CheckSendFlag(0x03));
  adapter.ClearSendFlag(0x01);
  EXPECT_EQ(adapter.GetSendFlags(), 0x02);

  adapter.SetSendInterval(250, 70000);
  UInt32 ms = 0, count = 0;
  adapter.GetSendInterval(ms, count);
  EXPECT_EQ(ms, 250u);
  // The count keeps its low 16 bits: 70000 − 65536 = 4464.
  EXPECT_EQ(count, 4464u);
}

TEST(InterfacePersistence, SavesTheRecordAndRestoresItWithFlagsCleared) {
  StPrefsStore prefs;
  {
    TestAdapter fresh;
    fresh.FinishCreate();
    EXPECT_EQ(fresh.GetSendPacketSize(), 0xFFFF);
    fresh.SaveSendPacket();
    // With no send packet nothing is written.
    EXPECT_EQ(prefs->WriteCount(), 0) << "nothing to save without a send packet";

    Bytes data = {1, 2, 3, 4, 5};
    QuibPacket7 header = Record(64, 5, 0x0102030405060708ull);
    CPacket packet = PacketOver(header, data);
    fresh.SetSendPacket(packet, 0x09);
  }
  // Setting the packet after FinishCreate saved it at once.
  ASSERT_TRUE(prefs->Has('Pckt', 130));
  Bytes record = prefs->Block('Pckt', 130);
  // The record is one flag byte, the 16-byte header and only the 5 stored slice bytes.
  ASSERT_EQ(record.size(), 1u + 16 + 5);
  EXPECT_EQ(record[0], 0x09);
  // Header bytes start at 1, so the packet length at header offset 2 sits in bytes 3 and 4.
  EXPECT_EQ(record[3], 0x00);  // packet length 64, big-endian
  EXPECT_EQ(record[4], 0x40);
  EXPECT_EQ(record[17], 1);
  EXPECT_EQ(record[21], 5);

  TestAdapter restored;
  restored.FinishCreate();
  EXPECT_EQ(restored.GetSendPacketSize(), 64);
  // A restored packet comes back with its flags cleared.
  EXPECT_EQ(restored.GetSendFlags(), 0);
  Bytes again = prefs->Block('Pckt', 130);
  EXPECT_EQ(again[0], 0) << "restoring writes the record back with flags 0";
  // Only the flag byte changes when the record is written back.
  EXPECT_TRUE(std::equal(again.begin() + 1, again.end(), record.begin() + 1));
}

TEST(InterfacePersistence, DamagedRecordsAreNotUsed) {
  const struct {
    const char* what;
    Bytes record;
  } cases[] = {
      {"shorter than its header", Bytes(10, 0)},
      // Header says 64 bytes, whole packet, but only 3 stored.
      {"bytes missing", [] {
         Bytes r(1 + 16 + 3, 0);
         r[4] = 64;
         return r;
       }()},
      // Slice of 8 stored as 8, but packet length 20000: does not fit the buffer.
      {"packet too large", [] {
         Bytes r(1 + 16 + 8, 0);
         // 0x4E20 is 20000, over the 19984-byte buffer.
         r[3] = 0x4E;
         r[4] = 0x20;
         r[6] = 8;
         return r;
       }()},
  };
  for (const auto& c : cases) {
    StPrefsStore prefs;
    prefs->Put('Pckt', 130, c.record);
    TestAdapter adapter;
    adapter.FinishCreate();
    // A damaged record leaves no send packet and is not rewritten.
    EXPECT_EQ(adapter.GetSendPacketSize(), 0xFFFF) << c.what;
    EXPECT_EQ(prefs->WriteCount(), 0) << c.what;
  }
  // Without a store FinishCreate still finishes.
  TestAdapter alone;
  alone.FinishCreate();
  EXPECT_EQ(alone.GetSendPacketSize(), 0xFFFF);
}

TEST(InterfacePersistence, AfterCleanupTheSendPacketChangesButIsNotSaved) {
  StPrefsStore prefs;
  TestAdapter adapter;
  // After cleanup the adapter no longer writes to the store.
  static_cast<LCleanupTask&>(adapter).DoCleanup();
  Bytes data(60, 3);
  QuibPacket7 header = Record(60);
  CPacket packet = PacketOver(header, data);
  adapter.SetSendPacket(packet, 0);
  EXPECT_EQ(adapter.GetSendPacketSize(), 60);
  EXPECT_EQ(prefs->WriteCount(), 0);
}

TEST(InterfaceStates, CleanupEndsClosedFromAnyState) {
  TestAdapter adapter;
  EXPECT_EQ(adapter.GetState(), CInterface::kStateClosed);
  adapter.Open();
  adapter.StartCollection();
  EXPECT_EQ(adapter.GetState(), CInterface::kStateCollecting);
  adapter.SetSendInterval(1000, 1);
  adapter.InitiateSend();
  EXPECT_TRUE(adapter.IsSending());
  // Cleanup halts sending, stops the collection and closes, calling each hook in that order.
  adapter.Cleanup();
  EXPECT_FALSE(adapter.IsSending());
  EXPECT_EQ(adapter.GetState(), CInterface::kStateClosed);
  EXPECT_EQ(adapter.mHooks, (std::vector<const char*>{"open", "start", "stop", "close"}));

  adapter.mHooks.clear();
  adapter.Open();
  adapter.Cleanup();
  EXPECT_EQ(adapter.mHooks, (std::vector<const char*>{"open", "close"}));

  adapter.Open();
  adapter.mFailStart = true;
  EXPECT_THROW(adapter.StartCollection(), std::runtime_error);
  // The state changes only after the hook succeeds.
  EXPECT_EQ(adapter.GetState(), CInterface::kStateIdle) << "a failed hook keeps the state";

  adapter.mFailStart = false;
  adapter.mEndAtOnce = true;
  adapter.StartCollection();
  // A stop during the start wins over the start that follows it.
  EXPECT_EQ(adapter.GetState(), CInterface::kStateIdle) << "a collection that ended at once stays ended";
}

TEST(InterfaceTimedSending, SendsCountPacketsPerPeriodUntilHalted) {
  StPrefsStore prefs;
  TestAdapter adapter;
  Bytes data(64, 9);
  data[63] = 0;
  QuibPacket7 header = Record(64);
  CPacket packet = PacketOver(header, data);
  adapter.SetSendPacket(packet, 0x04);
  // Every 10 ms, three packets.
  adapter.SetSendInterval(10, 3);
  EXPECT_EQ(adapter.InitiateSend(), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (adapter.GetSentPackets() < 9 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(adapter.HaltSend(), 0);
  const UInt64 sent = adapter.GetSentPackets();
  EXPECT_GE(sent, 9u);
  // Sends go in whole periods and HaltSend never splits one.
  EXPECT_EQ(sent % 3, 0u) << "whole periods of 3";
  EXPECT_EQ(adapter.GetSentBytes(), sent * 64);
  // Waits five periods to see that sending has stopped.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(adapter.GetSentPackets(), sent) << "nothing after HaltSend";
  std::lock_guard<std::mutex> lock(adapter.mMutex);
  ASSERT_FALSE(adapter.mSent.empty());
  EXPECT_EQ(adapter.mSent[0].length, 64);
  EXPECT_EQ(adapter.mSent[0].options, 0x04);
  EXPECT_EQ(adapter.mSent[0].image[16], 9);
  // The last data byte is sent too, so the whole packet was copied.
  EXPECT_EQ(adapter.mSent[0].image[16 + 63], 0);
}

}  // namespace
