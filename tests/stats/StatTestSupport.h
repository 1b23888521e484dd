// Packets, a plug-in host, a preferences store and clocks for the statistics tests.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "packets/CPacket.h"
#include "packets/Tkyr.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"
#include "stats/CConversationStats.h"
#include "stats/CEntityTable.h"
#include "stats/CNodeStats.h"
#include "stats/CProtocolStats.h"
#include "stats/CStatContext.h"
#include "stats/IStatPluginHost.h"
#include "stats/IStatPrefsStore.h"
#include "stats/StatClock.h"
#include "tests/packets/FrameBuilder.h"
#include "tests/packets/TestTables.h"

namespace stattest {

using frames::Bytes;

// 1 January 2020 00:00:00 as microseconds since 1904.
constexpr UInt64 kT0 = UInt64(3660681600u) * 1000000;
// Microseconds per second, the unit of every time stamp here; MixedPackets spaces its packets by a
// hundredth of it and FakeClock divides kT0 by it.
constexpr UInt64 kSecond = 1000000;

// A packet that owns a copy of its record and bytes. length is the length on the wire with the
// frame check sequence (default: the frame's bytes + 4); the Tierkey ID is classified
// from the bytes unless given.
struct PacketOptions {
  UInt64 time = kT0;
  // ORed into the header's flags after FixPacketFlags has set them, so these add to the flags
  // derived from the frame but never clear one.
  UInt8 flags = 0;
  // Zero means the frame's size plus 4; a length shorter than the frame is stored as given.
  UInt16 length = 0;
  UInt8 mediaType = kMediaType_Ethernet;
  UInt8 physMedium = kPhysMedium_Native;
  // Any value below zero classifies from the bytes; a value of zero or above is stored as the ID,
  // cut to 16 bits.
  int tierkey = -1;
};

// The header and the bytes share one local vector that is freed on return; the CPacket is made
// from a pointer into it.
inline CPacket MakePacket(const Bytes& frame, const PacketOptions& o = {}) {
  // The bytes stored are the frame and, as a capture stores them, zeros standing for the
  // frame check sequence, up to the length on the wire.
  const UInt16 length = UInt16(o.length != 0 ? o.length : frame.size() + 4);
  // Sized for the larger of frame and length so neither the copy nor the trailing zeros run past
  // the end; the vector starts zeroed, which supplies those zeros. Example: a 60-byte frame with
  // length 0 gives length 64 and a buffer of the header plus 64 bytes, the last 4 zero.
  std::vector<UInt8> record(sizeof(QuibPacket7) + std::max<std::size_t>(frame.size(), length));
  auto* header = reinterpret_cast<QuibPacket7*>(record.data());
  // memcpy is undefined on the null data() an empty vector may have, even for zero bytes, hence
  // the guard.
  if (!frame.empty()) std::memcpy(record.data() + sizeof(QuibPacket7), frame.data(), frame.size());
  // Classified with the same media type and medium later passed to FixPacketFlags and to CPacket.
  header->fTierkey = UInt16(o.tierkey >= 0 ? o.tierkey
                                           : UTierkeyUtils::GetPacketTierkey(o.mediaType, o.physMedium,
                                                                             frame.data(), UInt16(frame.size())));
  header->fPacketLength = length;
  // Slice length, flags and status are zeroed first, so the flags come only from FixPacketFlags
  // and then o.flags.
  header->fSliceLength = 0;
  header->fFlags = 0;
  header->fStatus = 0;
  header->fTimeStamp = o.time;
  CPacket::FixPacketFlags(o.mediaType, o.physMedium, frame.data(), UInt16(frame.size()), header);
  header->fFlags = UInt8(header->fFlags | o.flags);
  return CPacket(o.mediaType, o.physMedium, header, nullptr, true, 0, nullptr);
}

// Only the last byte varies, so at most 256 distinct addresses; callers passing UInt8(i) wrap
// every 256.
inline Bytes Mac(UInt8 last) { return {0x00, 0x10, 0x20, 0x30, 0x40, last}; }
// All ones, the Ethernet broadcast address.
inline const Bytes kBroadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
inline Bytes Ip(UInt8 last) { return {10, 0, 0, last}; }

// EthernetII takes the destination before the source, so the addresses are passed in reverse of
// this function's order; 0x0800 and protocol 6 are IPv4 and TCP, and the payload bytes are 0x41.
inline Bytes Tcp4(const Bytes& srcMac, const Bytes& dstMac, const Bytes& srcIp, const Bytes& dstIp,
                  UInt16 sport, UInt16 dport, std::size_t payload = 0) {
  return frames::EthernetII(0x0800, frames::IPv4(6, frames::Tcp(sport, dport, Bytes(payload, 0x41)),
                                                 srcIp, dstIp),
                            dstMac, srcMac);
}

// Same layout as Tcp4 with protocol 17 (UDP) and payload bytes 0x42, so equal-sized TCP and UDP
// payloads still differ.
inline Bytes Udp4(const Bytes& srcMac, const Bytes& dstMac, const Bytes& srcIp, const Bytes& dstIp,
                  UInt16 sport, UInt16 dport, std::size_t payload = 0) {
  return frames::EthernetII(0x0800, frames::IPv4(17, frames::Udp(sport, dport, Bytes(payload, 0x42)),
                                                 srcIp, dstIp),
                            dstMac, srcMac);
}

// Records what the statistics engine asks of the plug-ins; can be told to throw.
class FakePluginHost : public IStatPluginHost {
 public:
  void ProcessPacket(CPluginClient* client, CPacket*) override {
    // Counted and recorded before any throw, so a failing call still shows in packets and
    // lastClient.
    ++packets;
    lastClient = client;
    if (throwOnPacket) {
      throw std::runtime_error("plug-in failure");
    }
  }
  void ResetCounts(CPluginClient*) override { ++resets; }
  void UpdateSummary(CPluginClient*) override { ++summaries; }
  void StartCapture(CPluginClient*) override { ++starts; }
  void StopCapture(CPluginClient*) override { ++stops; }

  int packets = 0;
  int resets = 0;
  int summaries = 0;
  int starts = 0;
  int stops = 0;
  // When set, every ProcessPacket call throws after counting.
  bool throwOnPacket = false;
  CPluginClient* lastClient = nullptr;
};

// A private folder, removed at the end of the test.
class TempFolder {
 public:
  // mkdtemp rewrites the XXXXXX in place, so it needs the string's writable buffer; a failure
  // throws from the constructor, so no destructor runs and nothing is removed.
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "stats-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    mPath = pattern;
  }
  ~TempFolder() {
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(mPath, error);
  }
  const std::string& Path() const { return mPath; }
  // Joins by plain string concatenation, not through std::filesystem.
  std::string operator/(const std::string& name) const { return mPath + "/" + name; }

 private:
  std::string mPath;
};

// The preferences store over a resource file of its own, written at every change.
class ResourcePrefsStore : public IStatPrefsStore {
 public:
  // Creates the file only if it is missing, then opens it; an open that returns -1 throws.
  explicit ResourcePrefsStore(const std::string& path) : mPath(path) {
    if (!std::filesystem::exists(path)) {
      CreateResFile(path.c_str());
    }
    mRef = OpenResFile(path.c_str(), 3);
    if (mRef == -1) {
      throw std::runtime_error("cannot open " + path);
    }
  }
  ~ResourcePrefsStore() { CloseResFile(mRef); }

  void ReadPreferences(OSType type, SInt16 id, Handle& out) override {
    // Current makes this file the current resource file for the call and restores the previous one
    // on return, also when throwing.
    Current current(mRef);
    Handle h = Get1Resource(type, id);
    if (h == nullptr) {
      throw std::runtime_error("resource not found");
    }
    out = h;
    // Detaching hands the handle to the caller, who must dispose of it, as Get does.
    DetachResource(h);
  }
  void WritePreferences(OSType type, SInt16 id, Handle data) override {
    // Checked before the file is touched, so a failing write leaves the old resource in place.
    if (failWrites) {
      throw std::runtime_error("disk full");
    }
    Current current(mRef);
    if (Handle old = Get1Resource(type, id); old != nullptr) {
      RemoveResource(old);
      DisposeHandle(old);
    }
    // HandToHand duplicates the caller's data, so the caller keeps and disposes of its own handle
    // while the copy goes to AddResource.
    Handle copy = data;
    HandToHand(&copy);
    AddResource(copy, type, id, nullptr);
    // Written to disk at every change, so a store reopened on the same path sees it.
    UpdateResFile(mRef);
  }
  std::vector<SInt16> GetPreferenceIDs(OSType type) override {
    Current current(mRef);
    std::vector<SInt16> ids;
    // With loading off, Get1IndResource returns handles without reading their data; loading is
    // turned back on before returning.
    SetResLoad(false);
    // Resource indices start at 1, and the count is asked again on every pass.
    for (SInt16 i = 1; i <= Count1Resources(type); ++i) {
      Handle h = Get1IndResource(type, i);
      ResID id = 0;
      ResType t = 0;
      GetResInfo(h, &id, &t, nullptr);
      ids.push_back(id);
      ReleaseResource(h);
    }
    SetResLoad(true);
    return ids;
  }
  void RemovePreferences(OSType type, SInt16 id) override {
    Current current(mRef);
    if (Handle old = Get1Resource(type, id); old != nullptr) {
      RemoveResource(old);
      DisposeHandle(old);
      UpdateResFile(mRef);
    }
  }

  // A raw block, for tests that plant damaged ones.
  void Put(OSType type, SInt16 id, const std::vector<UInt8>& bytes) {
    Handle h = nullptr;
    // PtrToHand copies the bytes into a new handle, which WritePreferences copies again, so this
    // one is disposed here.
    PtrToHand(bytes.data(), &h, long(bytes.size()));
    WritePreferences(type, id, h);
    DisposeHandle(h);
  }
  std::vector<UInt8> Get(OSType type, SInt16 id) {
    Handle h = nullptr;
    // Throws when no such resource exists.
    ReadPreferences(type, id, h);
    std::vector<UInt8> bytes(std::size_t(GetHandleSize(h)));
    std::memcpy(bytes.data(), *h, bytes.size());
    DisposeHandle(h);
    return bytes;
  }

  bool failWrites = false;

 private:
  // Saves the current resource file on construction and restores it on destruction, so every store
  // call leaves the current file as it found it.
  struct Current {
    explicit Current(ResFileRefNum ref) : saved(CurResFile()) { UseResFile(ref); }
    ~Current() { UseResFile(saved); }
    ResFileRefNum saved;
  };
  std::string mPath;
  ResFileRefNum mRef = -1;
};

// Replaces the statistics clocks for a test; the real ones come back at the end.
class FakeClock {
 public:
  FakeClock() {
    // The lambdas capture this, so the clock must outlive every read of the statistics clocks and
    // must not be copied or moved; changing the fields below changes what the clocks return.
    StatClockTesting::SetTicks([this] { return ticks; });
    StatClockTesting::SetTimeStamp([this] { return timeStamp; });
    StatClockTesting::SetDateTime([this] { return dateTime; });
  }
  ~FakeClock() {
    // Empty functions are passed to give the clocks back.
    StatClockTesting::SetTicks({});
    StatClockTesting::SetTimeStamp({});
    StatClockTesting::SetDateTime({});
  }
  UInt32 ticks = 1000;
  UInt64 timeStamp = kT0;
  // Whole seconds since 1904, from kT0, cut to 32 bits.
  UInt32 dateTime = UInt32(kT0 / kSecond);
};

// An entity table's entries and the records of three collectors, as text to compare.
inline std::string EntityDump(CEntityTable& table) {
  std::string out;
  CMediaSpec spec;
  for (UInt8 sub = 0; sub < CEntityTable::tableIndex_Count; ++sub) {
    // Each sub-table is walked from item 0 until IndexToEntity fails, so the first missing item
    // ends that sub-table.
    for (UInt32 item = 0;; ++item) {
      const UInt32 index = table.TableIndexAndIndexToEntityIndex(sub, item);
      if (table.IndexToEntity(index, spec) != CEntityTable::err_None) break;
      // Written as entity index, type and dotted data bytes, so two dumps match only when the same
      // entities got the same indices.
      out += std::to_string(index) + ":" + std::to_string(spec.fType) + ":";
      for (UInt16 i = 0; i < spec.GetDataLength(); ++i) out += std::to_string(spec.fData[i]) + ".";
      out += " ";
    }
  }
  return out;
}

inline std::string RecordDump(CNodeStats& n, CProtocolStats& p, CConversationStats& c) {
  std::string out = "nodes " + std::to_string(n.GetTotalPackets()) + "," +
                    std::to_string(n.GetTotalBytes()) + ": ";
  // Records are listed in index order, so dumps match only when records were made in the same
  // order.
  for (UInt32 i = 0; i < n.GetCount(); ++i) {
    const SNodeStatEntry* e = n.IndexToStats(i);
    out += std::to_string(e->fPhysical) + "/" + std::to_string(e->fLogical) + "=" +
           std::to_string(e->fPacketsSent) + "," + std::to_string(e->fBytesSent) + "," +
           std::to_string(e->fPacketsReceived) + "," + std::to_string(e->fBytesReceived) + " ";
  }
  out += "protocols " + std::to_string(p.GetTotalPackets()) + "," +
         std::to_string(p.GetTotalBytes()) + ": ";
  for (UInt32 i = 0; i < p.GetCount(); ++i) {
    const SProtocolStatEntry* e = p.IndexToStats(i);
    out += std::to_string(e->fProtocol) + "=" + std::to_string(e->fPackets) + "," +
           std::to_string(e->fBytes) + " ";
  }
  out += "conversations " + std::to_string(c.GetTotalBytes()) + ": ";
  for (UInt32 i = 0; i < c.GetCount(); ++i) {
    const SConversationStatEntry* e = c.IndexToStats(i);
    out += std::to_string(e->fTuple) + "=" + std::to_string(e->fPackets) + "," +
           std::to_string(e->fBytes) + "," + std::to_string(e->fSmallest) + "-" +
           std::to_string(e->fLargest) + " ";
  }
  return out;
}

// Every table and figure a context counts packets into, as text to compare.
inline std::string ContextDump(CStatContext& c) {
  // Entities, the tuple count and the three collectors' records come first, then the context's
  // totals and per-table figures.
  std::string out = EntityDump(*c.GetEntityTable()) +
                    " tuples " + std::to_string(c.GetTupleTable()->GetCount()) + " " +
                    RecordDump(*c.GetNodeStats(), *c.GetProtocolStats(), *c.GetConversationStats());
  out += " totals " + std::to_string(c.GetTotalPackets()) + "," + std::to_string(c.GetTotalBytes()) +
         " broadcast " + std::to_string(c.GetBroadcastPackets()) + "," +
         std::to_string(c.GetBroadcastBytes()) + " multicast " +
         std::to_string(c.GetMulticastPackets()) + "," + std::to_string(c.GetMulticastBytes());
  out += " sizes";
  for (UInt32 i = 0; i < c.GetSizeStats()->GetCount(); ++i) {
    out += ' ';
    out += std::to_string(c.GetSizeStats()->IndexToStats(i));
  }
  out += " errors";
  for (UInt32 i = 0; i < c.GetErrorStats()->GetCount(); ++i) {
    out += ' ';
    out += std::to_string(c.GetErrorStats()->IndexToStats(i));
  }
  const CNetworkStats& n = *c.GetNetworkStats();
  out += " network " + std::to_string(n.GetTotalPackets()) + "," + std::to_string(n.GetTotalBytes()) +
         "," + std::to_string(n.GetTotalBroadcastPackets()) + "," +
         std::to_string(n.GetTotalMulticastPackets()) + " history " +
         std::to_string(c.GetHistoryStats()->GetSequenceCount(0));
  return out;
}

}  // namespace stattest
