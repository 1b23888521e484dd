// Fakes and helpers of the name tests: a preferences store in memory, a scripted user
// interface, a resolver that answers internet lookups without the system, a fixed clock,
// a recorder of broadcasts, and media values and packets built by hand.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "names/CNameSubTable.h"
#include "names/INamePrefsStore.h"
#include "foundation/UReporter.h"
#include "names/INameTableUI.h"
#include "names/SNameTableEntry.h"
#include "names/UNameClock.h"
#include "packets/CPacket.h"
#include "packets/Tkyr.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/LListener.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/resources/Resources.h"
#include "platform/system/OpenTransport.h"
#include "platform/toolbox/MacMemory.h"

namespace nametest {

using Bytes = std::vector<UInt8>;

// ---- preferences store ----

class FakePrefsStore : public INamePrefsStore {
 public:
  using Key = std::pair<ResType, SInt16>;

  // Copies the stored bytes for the type and id into a new handle of the same size, which goes to
  // the caller. A key never written throws resNotFound, so a missing block differs from an empty
  // one, which yields a zero-size handle.
  void ReadPreferences(ResType type, SInt16 id, Handle& outData) override {
    const auto found = blocks.find({type, id});
    if (found == blocks.end()) {
      throw LException(resNotFound);
    }
    outData = NewHandle(Size(found->second.size()));
    // The copy is skipped for an empty block, which has no bytes to move into its zero-size
    // handle.
    if (!found->second.empty()) {
      std::memcpy(*outData, found->second.data(), found->second.size());
    }
  }

  // With failWrites set, the throw comes before the assignment, so the block from an earlier write
  // stays as it was.
  void WritePreferences(ResType type, SInt16 id, Handle data) override {
    if (failWrites) {
      throw LException(-34);  // disk full
    }
    // Replaces the whole block with the handle's current bytes; a first write for a key creates
    // it.
    blocks[{type, id}].assign(*data, *data + GetHandleSize(data));
  }

  bool Has(ResType type, SInt16 id) const { return blocks.count({type, id}) != 0; }
  // Uses operator[], so asking for a missing key creates an empty block, and Has then reports it
  // present.
  Bytes& Block(ResType type, SInt16 id) { return blocks[{type, id}]; }

  // Keyed by resource type and id together, so the same id under two types is two blocks.
  std::map<Key, Bytes> blocks;
  bool failWrites = false;
};

// ---- user interface ----

// It is the installed reporter too: the alerts the names raise through UReporter are
// recorded and answered from the script (then the import question with Merge, others OK).
class FakeUI : public INameTableUI, public IReporter {
 public:
  // One alert as the code raised it: its id and the message text taken from the length-prefixed
  // string.
  struct ShownAlert {
    SInt16 id;
    std::string text;
  };

  // Installs itself as reporter and keeps the reporter it replaced, then becomes the current name
  // UI. The destructor undoes both in reverse order and puts that reporter back.
  FakeUI() : mOuterReporter(UReporter::Install(this)) { INameTableUI::SetCurrent(this); }
  ~FakeUI() override {
    INameTableUI::SetCurrent(nullptr);
    UReporter::Install(mOuterReporter);
  }

  SInt32 Alert(short alertID, const unsigned char* message, short, short) override {
    // The message's first byte is the count of characters that follow, so "\x03abc" is recorded as
    // "abc". A null message is recorded as empty text.
    alerts.push_back({alertID, message != nullptr ? std::string(reinterpret_cast<const char*>(message + 1), message[0])
                                                  : std::string()});
    // Scripted answers are used first to last, one per alert, whatever the alert's id. Only when
    // the queue is empty does the default below apply.
    if (!answers.empty()) {
      const long answer = answers.front();
      answers.pop_front();
      return SInt32(answer);
    }
    return alertID == kImportAlert ? SInt32(kMergeMessage) : SInt32(UReporter::kFirstChoice);
  }
  // Counts each progress display and keeps its upper bound; the lower bound is ignored.
  void BeginProgress(const std::string&, UInt32 minimum, UInt32 maximum) override {
    ++progressShown;
    progressMax = maximum;
    (void)minimum;
  }
  void SetProgress(UInt32 position) override { lastProgress = position; }
  // Counted apart from BeginProgress, so a test can check that every display opened was also
  // closed.
  void EndProgress() override { ++progressClosed; }

  // Gives idle time (as the modal dialog does) until done, a deadline, or the scripted
  // cancel after cancelAfterPasses passes.
  bool WaitForLookup(const std::function<bool()>& isDone) override {
    // Returns false once isDone holds, and true when it gives up, either on the scripted cancel or
    // after ten seconds, which also fails the test. isDone is checked before the cancel, so a
    // finished lookup returns false even with cancelAfterPasses at 0. With cancelAfterPasses at 2
    // and a lookup that never ends, passes 0 and 1 give idle time and pass 2 returns true.
    ++waits;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    EventRecord idle{};
    for (int pass = 0; !isDone(); ++pass) {
      if (cancelAfterPasses >= 0 && pass >= cancelAfterPasses) {
        return true;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "lookup wait timed out";
        return true;
      }
      // Idle time runs the periodicals, which take up answers from the worker threads; the short
      // sleep keeps the loop from spinning.
      LPeriodical::DevoteTimeToIdlers(idle);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  std::vector<ShownAlert> alerts;
  std::deque<long> answers;
  // Negative means never cancel; otherwise it is the number of idle passes before WaitForLookup
  // gives up.
  int cancelAfterPasses = -1;
  int waits = 0;
  int progressShown = 0;
  int progressClosed = 0;
  UInt32 progressMax = 0;
  UInt32 lastProgress = 0;

 private:
  IReporter* mOuterReporter;
};

// ---- internet lookups without the system resolver ----

class FakeInetResolver : public OTTesting::InetResolver {
 public:
  // Canned answer for one name: the canonical name to copy out and its addresses, of which only
  // the first kMaxHostAddrs are used.
  struct Host {
    std::string canonical;
    std::vector<InetHost> addresses;
  };

  FakeInetResolver() = default;

  // Waits at the name's gate without holding the mutex, then looks the name up under it. Only
  // lookups that pass the gate are counted. An unknown name gives kOTBadNameErr and leaves outInfo
  // untouched.
  OTResult StringToAddress(const std::string& name, InetHostInfo& outInfo) override {
    WaitAtGate(name);
    std::lock_guard<std::mutex> guard(lock);
    ++calls;
    const auto found = hosts.find(name);
    if (found == hosts.end()) {
      return kOTBadNameErr;
    }
    std::strncpy(outInfo.name, found->second.canonical.c_str(), kMaxHostNameLen);
    // Fills address slots in order and stops at kMaxHostAddrs; slots past the host's own list keep
    // whatever the caller left there.
    for (size_t i = 0; i < found->second.addresses.size() && i < size_t(kMaxHostAddrs); ++i) {
      outInfo.addrs[i] = found->second.addresses[i];
    }
    return kOTNoError;
  }

  // Gated by the address written in decimal, so Host4(10, 0, 0, 1) waits on the key "167772161".
  // An unknown address gives kOTBadNameErr.
  OTResult AddressToName(InetHost address, std::string& outName) override {
    WaitAtGate(std::to_string(address));
    std::lock_guard<std::mutex> guard(lock);
    ++calls;
    const auto found = names.find(address);
    if (found == names.end()) {
      return kOTBadNameErr;
    }
    outName = found->second;
    return kOTNoError;
  }

  // Lookups of a gated key wait until it is opened.
  void Gate(const std::string& key) {
    std::lock_guard<std::mutex> guard(lock);
    // insert leaves an existing key alone, so gating a key that is already open keeps it open.
    gated.insert({key, false});
  }
  // Creates the key as open when it was never gated, and wakes every waiting lookup so each checks
  // its own key again.
  void Open(const std::string& key) {
    std::lock_guard<std::mutex> guard(lock);
    gated[key] = true;
    changed.notify_all();
  }
  // Opens only the keys gated so far; a key gated later starts closed.
  void OpenAll() {
    std::lock_guard<std::mutex> guard(lock);
    for (auto& gate : gated) {
      gate.second = true;
    }
    changed.notify_all();
  }

  // Guards the maps and the counter below; it is also the mutex the gate wait releases while it
  // sleeps.
  std::mutex lock;
  std::condition_variable changed;
  std::map<std::string, Host> hosts;
  std::map<InetHost, std::string> names;
  std::map<std::string, bool> gated;
  int calls = 0;

 private:
  // Returns once the key has no gate or its gate is open. The unique_lock is released on return,
  // and the caller then takes the mutex again for the lookup itself.
  void WaitAtGate(const std::string& key) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] {
      const auto found = gated.find(key);
      return found == gated.end() || found->second;
    });
  }
};

// Installs a resolver for a test and takes it out again.
class StInetResolver {
 public:
  // Installs the resolver that the transport's lookups use. The destructor sets null rather than
  // any earlier resolver, so when two of these are nested, the outer one's resolver is gone once
  // the inner one ends.
  explicit StInetResolver(std::shared_ptr<OTTesting::InetResolver> resolver) {
    OTTesting::SetInetResolver(std::move(resolver));
  }
  ~StInetResolver() { OTTesting::SetInetResolver(nullptr); }
};

inline InetHost Host4(UInt8 a, UInt8 b, UInt8 c, UInt8 d) {
  // Packs the four bytes from high to low, so Host4(192, 0, 2, 1) is 0xC0000201.
  return InetHost(a) << 24 | InetHost(b) << 16 | InetHost(c) << 8 | d;
}

// ---- clock ----

// Time stands still unless a test moves it.
class StFixedClock {
 public:
  // The hooks capture this, so the clock must outlive every call that reads time. The destructor
  // clears both hooks.
  explicit StFixedClock(UInt32 now = 1700000000, UInt32 ticks = 1000) : mNow(now), mTicks(ticks) {
    NameClockTesting::SetNow([this] { return mNow; });
    NameClockTesting::SetTicks([this] { return mTicks; });
  }
  ~StFixedClock() {
    NameClockTesting::SetNow(nullptr);
    NameClockTesting::SetTicks(nullptr);
  }
  // Ticks grow only here, wrapping at UInt32. A wait counted in ticks passes only when a test
  // calls this.
  void AdvanceTicks(UInt32 ticks) { mTicks += ticks; }
  void SetNow(UInt32 now) { mNow = now; }
  UInt32 Now() const { return mNow; }

 private:
  UInt32 mNow;
  UInt32 mTicks;
};

// Gives idle time until pred holds (answers come from worker threads) or a few seconds
// pass.
inline bool IdleUntil(const std::function<bool()>& pred, int milliseconds = 5000) {
  // Returns true without any idle time when pred already holds. On timeout it returns false and,
  // unlike WaitForLookup, records no failure, leaving that to the caller.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  EventRecord idle{};
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    LPeriodical::DevoteTimeToIdlers(idle);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Exactly one idle pass, for checks of what a single pass does or leaves undone.
inline void IdleOnce() {
  EventRecord idle{};
  LPeriodical::DevoteTimeToIdlers(idle);
}

// ---- broadcasts ----

class MessageRecorder : public LListener {
 public:
  void ListenToMessage(MessageT message, void* param) override {
    // The parameter is kept as an integer, so only its value can be compared, not what it points
    // to.
    messages.push_back({message, reinterpret_cast<intptr_t>(param)});
  }
  // Counts the recorded broadcasts with this message; they are kept in arrival order, duplicates
  // included.
  int Count(MessageT message) const {
    int count = 0;
    for (const auto& m : messages) {
      count += m.first == message ? 1 : 0;
    }
    return count;
  }
  std::vector<std::pair<MessageT, intptr_t>> messages;
};

// ---- media values and entries ----

inline CMediaSpec IP(UInt8 a, UInt8 b, UInt8 c, UInt8 d, UInt32 mask = 0xFFFFFFFF) {
  const UInt8 bytes[4] = {a, b, c, d};
  CMediaSpec spec = MakeFullSpec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, bytes);
  spec.fMask = mask;
  return spec;
}

inline CMediaSpec Ether(std::initializer_list<UInt8> bytes, UInt32 mask = 0) {
  std::vector<UInt8> data(bytes);
  CMediaSpec spec = MakeFullSpec(kMediaSpecClass_Address, kMediaSpecType_EthernetAddr, data.data());
  // Zero means keep the mask that MakeFullSpec gave, so a mask of zero cannot be set through this
  // parameter.
  if (mask != 0) {
    spec.fMask = mask;
  }
  return spec;
}

inline CMediaSpec AppleTalk(UInt16 network, UInt8 node) {
  // Network high byte, then low byte, then node: AppleTalk(0x0102, 0x34) is {0x01, 0x02, 0x34}.
  const UInt8 bytes[3] = {UInt8(network >> 8), UInt8(network), node};
  return MakeFullSpec(kMediaSpecClass_Address, kMediaSpecType_AppleTalkAddr, bytes);
}

inline CMediaSpec Spec(UInt8 specClass, UInt8 type, std::initializer_list<UInt8> bytes,
                       UInt32 mask = 0) {
  std::vector<UInt8> data(bytes);
  // Pads with zeros to 24 bytes, so a short list leaves the rest of the value zero; a longer list
  // is cut to 24.
  data.resize(24, 0);
  CMediaSpec spec = MakeFullSpec(specClass, type, data.data());
  if (mask != 0) {
    spec.fMask = mask;
  }
  return spec;
}

inline SNameTableEntry Entry(const CMediaSpec& spec, const char* name,
                             UInt8 resolveType = kResolveType_User, UInt8 flags = 0) {
  SNameTableEntry entry;
  // Zeroes every byte first, padding and unset fields included, so two entries built with the same
  // arguments are equal byte for byte.
  std::memset(static_cast<void*>(&entry), 0, sizeof entry);
  entry.fSpec = spec;
  entry.SetName(name);
  entry.fColor = 0x00112233;
  // Fixed dates, apart from StFixedClock's default of 1700000000, so a date the code under test
  // writes can be told apart.
  entry.fModDate = entry.fUsedDate = 1600000000;
  entry.fNodeType = kNodeType_Unknown;
  entry.fResolveType = resolveType;
  entry.fGroup = kNoGroup;
  entry.fFlags = flags;
  return entry;
}

// ---- resources and packets ----

// The protocol tables and the name strings, compiled for the tests, opened once.
inline ::testing::AssertionResult UseTestResources() {
  // Both statics last across tests, so the file is opened and the tables loaded once per process.
  // A failed open leaves ref at -1 and is tried again on the next call.
  static ResFileRefNum ref = -1;
  static bool loaded = false;
  if (ref == -1) {
    ref = OpenResFile(SKELVAR_NAME_TEST_RESOURCES, 1);
  }
  if (ref == -1) {
    return ::testing::AssertionFailure() << "cannot open " << SKELVAR_NAME_TEST_RESOURCES;
  }
  // Made current on every call, since another resource file may have become current in the
  // meantime.
  UseResFile(ref);
  if (!loaded) {
    // loaded is set only on success, so a failed load is tried again on the next call.
    if (!UTierkeyUtils::InitTierkeyUtils(nullptr)) {
      return ::testing::AssertionFailure() << "the protocol tables do not load";
    }
    loaded = true;
  }
  return ::testing::AssertionSuccess();
}

// A classified packet that owns its record and bytes: the frame, then four bytes of
// frame check sequence, as the capture delivers it.
class TestPacket {
 public:
  // With a slice length, exactly that many bytes are kept: nothing lies beyond them.
  explicit TestPacket(const Bytes& frame, UInt16 sliceLength = 0) {
    // Without a slice, four zero bytes after the frame take the place of the check sequence, so a
    // 60-byte frame gives 64 kept bytes. With a slice of 10, only the first 10 frame bytes are
    // copied and nothing follows them.
    const size_t kept = sliceLength != 0 ? sliceLength : frame.size() + 4;
    // The record takes the start of the block, and the packet bytes begin at offset 16.
    mBlock.resize(16 + kept, 0);
    std::memcpy(mBlock.data() + 16, frame.data(), std::min(kept, frame.size()));
    auto* record = reinterpret_cast<QuibPacket7*>(mBlock.data());
    // The tierkey is worked out from the whole frame, not the slice, so a cut packet is classified
    // as its full form would be.
    record->fTierkey = UTierkeyUtils::GetPacketTierkey(kMediaType_Ethernet, kPhysMedium_Native,
                                                       frame.data(), UInt16(frame.size()));
    // Counts the frame plus the four check bytes whether or not a slice is kept, so a cut packet
    // reports more bytes than it holds.
    record->fPacketLength = UInt16(frame.size() + 4);
    record->fSliceLength = sliceLength;
    mPacket.SetPacket(kMediaType_Ethernet, kPhysMedium_Native, record, nullptr, false, 0, nullptr);
  }
  // Copying is deleted because mPacket points into mBlock, and a copy's packet would still point
  // into the original's block.
  TestPacket(const TestPacket&) = delete;
  TestPacket& operator=(const TestPacket&) = delete;

  CPacket& Packet() { return mPacket; }
  UInt16 Tierkey() const { return reinterpret_cast<const QuibPacket7*>(mBlock.data())->fTierkey; }

 private:
  Bytes mBlock;
  CPacket mPacket;
};

}  // namespace nametest
