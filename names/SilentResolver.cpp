/*
 * Learns host names passively from DNS answers and NBP tuples. ReceivePacket keeps only packets
 * whose protocol ID is in sSupportedTierkeys and copies them into the ring. SpendTime drains the
 * ring at idle time within a tick budget and hands each packet to ProcessPacket. ProcessPacket
 * sends DNS packets to ProcessDNS and NBP packets to ProcessNBP; the other two watched IDs are
 * taken from the ring and dropped. Both parsers fill an entry from MakeTemplate and pass each
 * learned name through AddName to the table.
 */
#include "names/SilentResolver.h"

#include <algorithm>
#include <cstring>

#include "foundation/ULog4Cpp.h"
#include "names/ATResolver.h"
#include "names/CNameTable.h"
#include "names/UNameClock.h"
#include "packets/CPacketRingBuffer.h"
#include "packets/Tkyr.h"

namespace {

log4cpp::Category& sSilentResolverLog = log4cpp::Category::getInstance("CSilentResolver");

// Link, IPv4 (20 bytes) and UDP headers before a DNS message; 802.3, LLC/SNAP and long
// DDP headers before NBP data.
constexpr UInt16 kDNSOffset = 42;
// Shorter captures are not passed on. A 46-byte capture gives ProcessDNS a length of 3, which its
// 12-byte header check still rejects.
constexpr UInt16 kDNSMinimumCapture = 46;
constexpr UInt16 kNBPOffset = 35;
constexpr UInt16 kNBPMinimumCapture = 36;
constexpr size_t kTextSize = 256;

// Big-endian reads from the packet bytes.
UInt16 BE16(const UInt8* p) { return UInt16(p[0] << 8 | p[1]); }
UInt32 BE32(const UInt8* p) {
  return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
}

// The owner name of a PTR record: its first four labels, read as decimal numbers, are the
// address bytes 3, 2, 1 and 0; a byte whose label is missing keeps its value. False when
// such a label holds anything but digits.
bool ReverseNameToAddress(const char* text, UInt8* address) {
  const char* p = text;
  // For "4.3.2.1.in-addr.arpa" the address becomes 1.2.3.4. The loop stops after four labels, so
  // the rest of the name is never read.
  for (int label = 0; label < 4 && *p != '\0'; ++label) {
    UInt8 value = 0;
    for (; *p != '\0' && *p != '.'; ++p) {
      if (*p < '0' || *p > '9') {
        return false;
      }
      // The value wraps modulo 256, so a label "300" gives 44.
      value = UInt8(value * 10 + (*p - '0'));
    }
    address[3 - label] = value;
    if (*p == '.') {
      ++p;
    }
  }
  return true;
}

bool IsLearnedNBPType(const char* type) {
  // Exact, case-sensitive matches only.
  return std::strcmp(type, "Workstation") == 0 || std::strcmp(type, "LaserWriter") == 0 ||
         std::strcmp(type, "AFPServer") == 0 || std::strcmp(type, "Timbuktu Host") == 0;
}

}  // namespace

// ProcessPacket switches on the entry at the index that IsDescendentOfAnyArray returns, so this
// array and that lookup must stay in step.
const UInt16 CSilentResolver::sSupportedTierkeys[4] = {kTierkey_NBP, kTierkey_SNAPDNS,
                                                       kTierkey_ShortDDPNBP, kTierkey_DNS};

CSilentResolver::CSilentResolver(CNameTable* table, bool ring) : mNameTable(table) {
  if (ring) {
    // The resolver owns this ring; the destructor deletes it.
    mRing = new CPacketRingBuffer(kMediaType_Ethernet, kRingSize);
    StartIdling();
  }
}

CSilentResolver::CSilentResolver(CNameTable* table, CPacketRingBuffer* ring)
    : mRing(ring), mNameTable(table) {
  if (mRing != nullptr) {
    StartIdling();
  }
}

// The ring is deleted whether it was made here or handed in.
CSilentResolver::~CSilentResolver() { delete mRing; }

void CSilentResolver::ReceivePacket(CPacket* packet) {
  // A resolver without a ring takes nothing here, and packets are only copied while capturing.
  if (packet == nullptr || mRing == nullptr || !IsCapturing()) {
    return;
  }
  CMediaSpec protocol;
  if (!packet->GetProtocol(protocol) || protocol.fType != kMediaSpecType_Tierkey) {
    return;
  }
  UInt16 id;
  std::memcpy(&id, protocol.fData, sizeof id);
  // Only exact IDs are queued here, while ProcessPacket also accepts IDs that descend from them.
  if (std::find(std::begin(sSupportedTierkeys), std::end(sSupportedTierkeys), id) ==
      std::end(sSupportedTierkeys)) {
    return;
  }
  mRing->WritePacket(packet, 0, 0);  // a full ring counts an overrun and drops it
  // SpendTime stops idling when the ring empties, so the first packet after that must restart it.
  if (!IsIdling()) {
    StartIdling();
  }
}

void CSilentResolver::SpendTime(const EventRecord&) {
  if (mRing == nullptr) {
    return;
  }
  const UInt32 now = UNameClock::Ticks();
  if (now < mNextDrainTime) {
    // Asks for time again when the drain is due, so that the event loop can sleep.
    StartIdling(double(mNextDrainTime - now) / kTicksPerSecond);
    return;
  }
  // At 60 ticks per second, the 10-tick budget caps one drain at about a sixth of a second.
  const UInt32 deadline = UNameClock::Ticks() + kDrainBudget;
  while (UNameClock::Ticks() < deadline && mRing->GetPacketCount() > 0) {
    CPacket packet = mRing->GetPacket(0, true);
    // The slot is released whatever becomes of its packet, so that one bad slot cannot
    // stop the drain for the rest of the run.
    if (!packet.IsValid()) {
      mRing->ReleasePacket(0);
      sSilentResolverLog.error("%s", ULog4Cpp::ThrowText('asrt', "SpendTime", "SilentResolver.cpp", 92).c_str());
      continue;
    }
    try {
      ProcessPacket(packet);
    }
    SquelchExceptions_(sSilentResolverLog, log4cpp::Priority::ERROR, "SpendTime") mRing->ReleasePacket(0);
  }
  // The next drain is due 60 ticks, one second, after this one ends.
  mNextDrainTime = UNameClock::Ticks() + kDrainPeriod;
  // An empty ring needs no time until a watched packet arrives.
  if (mRing->GetPacketCount() == 0) {
    StopIdling();
  } else {
    StartIdling(double(kDrainPeriod) / kTicksPerSecond);
  }
}

void CSilentResolver::ProcessPacket(CPacket& packet) {
  // With the resolver turned off in the table, packets are still drained and released but teach
  // nothing.
  if (mNameTable == nullptr || !mNameTable->IsSilentResolverActive()) {
    return;
  }
  CMediaSpec protocol;
  if (!packet.GetProtocol(protocol) || !protocol.IsValid() ||
      protocol.fType != kMediaSpecType_Tierkey) {
    return;
  }
  UInt16 id;
  std::memcpy(&id, protocol.fData, sizeof id);
  const SInt16 which = UTierkeyUtils::IsDescendentOfAnyArray(id, sSupportedTierkeys, 4);
  const UInt8* data = packet.GetPacketData();
  if (which < 0 || data == nullptr) {
    return;
  }
  const UInt16 captured = packet.GetActualLength();
  // The SNAP DNS and short-DDP NBP IDs reach the default branch and are ignored.
  switch (sSupportedTierkeys[which]) {
    case kTierkey_DNS:
      // One byte short of the message: the frame check sequence follows it.
      if (captured >= kDNSMinimumCapture) {
        // A 100-byte capture gives a 57-byte message: 100 - 42 - 1.
        ProcessDNS(data + kDNSOffset, UInt16(captured - kDNSOffset - 1));
      }
      break;
    case kTierkey_NBP:
      if (captured >= kNBPMinimumCapture) {
        ProcessNBP(data + kNBPOffset, UInt16(captured - kNBPOffset));
      }
      break;
    default:
      break;
  }
}

SNameTableEntry CSilentResolver::MakeTemplate(UInt8 type) const {
  SNameTableEntry entry;
  // The address data starts zeroed; each parser writes the address and the name of every record it
  // learns from.
  entry.fSpec = MakeFullSpec(kMediaSpecClass_Address, type, nullptr);
  entry.SetName("");
  entry.fColor = 0;
  entry.fModDate = entry.fUsedDate = UNameClock::Now();
  entry.fNodeType = kNodeType_Unknown;
  entry.fResolveType = kResolveType_Passive;
  entry.fGroup = kNoGroup;
  entry.fFlags = 0;
  return entry;
}

void CSilentResolver::ProcessDNS(const UInt8* m, UInt16 length) {
  if (m == nullptr || length < 12) {
    return;
  }
  const UInt16 flags = BE16(m + 2);
  // The QR bit must be set and RCODE must be 0, so queries and error responses are skipped.
  if ((flags & 0x8000) == 0 || (flags & 0x000F) != 0) {
    return;
  }
  const UInt16 questions = BE16(m + 4);
  const UInt16 answers = BE16(m + 6);
  const size_t end = length;
  size_t cursor = 12;
  if (cursor >= end || answers == 0) {
    return;
  }
  SNameTableEntry entry = MakeTemplate(kMediaSpecType_IPAddr);

  for (UInt16 q = 0; q < questions && cursor < end; ++q) {
    // Each question name is skipped by its length bytes up to the zero byte.
    while (cursor < end && m[cursor] != 0) {
      cursor += size_t(m[cursor]) + 1;
    }
    cursor += 5;  // the zero byte, QTYPE, QCLASS
  }
  if (cursor >= end) {
    return;
  }

  char text[kTextSize];
  for (UInt16 a = 0; a < answers && cursor < end; ++a) {
    const long n = NameLength(m + cursor, m, m + end, text);
    // A name shorter than two bytes, or -1 for an empty range, ends the parse.
    if (n < 2) {
      return;
    }
    cursor += size_t(n);
    if (cursor >= end || end - cursor < 4) {
      return;
    }
    const UInt32 typeAndClass = BE32(m + cursor);
    // TYPE and CLASS are read as one word, so A in class IN is 0x0001 followed by 0x0001.
    if (typeAndClass == 0x00010001) {  // A, IN
      entry.SetName(text);
      // Skips TYPE, CLASS and TTL to reach RDLENGTH.
      cursor += 8;
      if (cursor + 2 >= end) {
        return;
      }
      const UInt16 dataLength = BE16(m + cursor);
      cursor += 2;
      if (dataLength == 4 && cursor + 4 < end) {
        std::memcpy(entry.fSpec.fData, m + cursor, 4);
        entry.fColor = CNameSubTable::GenerateAutoColor(entry.fSpec);
        AddName(entry);
      }
      cursor += dataLength;
    } else if (typeAndClass == 0x000C0001) {  // PTR, IN
      // For PTR the owner name gives the address and the RDATA gives the host name.
      if (!ReverseNameToAddress(text, entry.fSpec.fData)) {
        return;
      }
      cursor += 8;
      if (cursor + 2 >= end) {
        return;
      }
      const UInt16 dataLength = BE16(m + cursor);
      cursor += 2;
      // The host name is read only up to the end of the RDATA or of the message, whichever comes
      // first.
      const size_t bound = std::min(cursor + dataLength, end);
      // The name must occupy more than two bytes, the size of a bare compression pointer.
      if (cursor < bound && NameLength(m + cursor, m, m + bound, text) > 2) {
        entry.SetName(text);
        entry.fColor = CNameSubTable::GenerateAutoColor(entry.fSpec);
        AddName(entry);
      }
      cursor += dataLength;
    } else {
      // Other record types are skipped whole, and a record that runs past the message ends the
      // parse.
      cursor += 8;
      if (cursor + 2 >= end) {
        return;
      }
      const UInt16 dataLength = BE16(m + cursor);
      cursor += 2;
      if (cursor + dataLength > end) {
        return;
      }
      cursor += dataLength;
    }
  }
}

short CSilentResolver::GetDNSResourceName(const UInt8* at, const UInt8* message, const UInt8* end,
                                          char* text) {
  const long n = NameLength(at, message, end, text);
  // Clamps to 32767; -1 passes through unchanged.
  return short(std::min<long>(n, 0x7FFF));
}

long CSilentResolver::NameLength(const UInt8* at, const UInt8* message, const UInt8* end,
                                 char* text) {
  text[0] = '\0';
  if (at >= end) {
    return -1;
  }
  const UInt8* q = at;
  // A leading 0xC0 pointer is followed once, to the offset its second byte gives from the start of
  // the message.
  if (q[0] == 0xC0 && q + 1 < end) {
    q = message + q[1];
  }
  size_t used = 0;
  while (q < end && *q != 0) {
    const size_t label = *q;
    // A label that overruns the range or the 255-character text stops the walk, and the name then
    // counts as running to end.
    if (size_t(end - q) < 1 + label || used + label + 1 > kTextSize - 1) {
      q = end;
      break;
    }
    std::memcpy(text + used, q + 1, label);
    used += label;
    text[used++] = '.';
    q += 1 + label;
  }
  text[used > 0 ? used - 1 : 0] = '\0';
  if (q >= end) {
    return long(end - at);
  }
  if (q < at) {
    // A name reached through a backward pointer occupies the two pointer bytes.
    return 2;
  }
  // The +1 counts the zero byte: for the bytes 3 w w w 0 the result is 5.
  return long(q - at) + 1;
}

void CSilentResolver::ProcessNBP(const UInt8* d, UInt16 length) {
  if (d == nullptr || length <= 6) {
    return;
  }
  // The low nibble of the first byte is the tuple count, and the tuples start at offset 2.
  const UInt8 count = d[0] & 0x0F;
  if (count == 0) {
    return;
  }
  SNameTableEntry entry = MakeTemplate(kMediaSpecType_AppleTalkAddr);
  size_t cursor = 2;
  for (UInt8 i = 0; i < count && cursor < length; ++i) {
    char object[kNBPMaxNameLength + 1];
    char type[kNBPMaxNameLength + 1];
    char zone[kNBPMaxNameLength + 1];
    const UInt8 n =
        MyNBPExtract(d + cursor, UInt16(length - cursor), object, type, zone, entry.fSpec.fData);
    if (n == 0) {
      return;
    }
    // n is the number of bytes the tuple occupied; 0 stops the parse.
    cursor += n;
    if (IsLearnedNBPType(type)) {
      entry.fColor = CNameSubTable::GenerateAutoColor(entry.fSpec);
      entry.SetName(object);
      AddName(entry);
      // At most one name is learned per packet: the first tuple of a learned type.
      return;
    }
  }
}

UInt8 CSilentResolver::MyNBPExtract(const UInt8* tuple, UInt16 limit, char* object, char* type,
                                    char* zone, UInt8* address) {
  return CATResolver::MyNBPExtract(tuple, limit, object, type, zone, address);
}

void CSilentResolver::AddName(const SNameTableEntry& entry) {
  // The level is checked first, so the message is only formatted when debug output is on.
  if (sSilentResolverLog.isDebugEnabled()) {
    sSilentResolverLog.debug("AddName %s", entry.fName);
  }
  if (mNameTable != nullptr) {
    // A copy is made because AddEntryWithCurrentOptions takes a non-const entry.
    SNameTableEntry copy = entry;
    mNameTable->AddEntryWithCurrentOptions(copy);
  }
}
