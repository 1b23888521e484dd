// The passive resolver: learns names from DNS answers and NBP tuples in packets that pass
// through the program, without sending anything. The hub's instance is a packet handler
// that copies the packets of the watched protocols into its own ring (on whatever thread
// delivers packets) and works them off at idle time; a packet-buffer view's instance has
// no ring and is handed its packets through ProcessPacket.
#pragma once

#include "names/SNameTableEntry.h"
#include "packets/CPacket.h"
#include "packets/sink/PacketHandler.h"
#include "packets/TierkeyIDs.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/toolbox/MacTypes.h"

class CNameTable;
class CPacketRingBuffer;

class CSilentResolver : public CPacketHandler, public LPeriodical {
 public:
  static constexpr SInt32 kRingSize = 20480;
  // The drain runs once every kDrainPeriod ticks for at most kDrainBudget ticks. Between
  // drains, and while the ring is empty, the resolver asks the event loop for no time.
  static constexpr UInt32 kDrainPeriod = 60;
  static constexpr UInt32 kDrainBudget = 10;
  static constexpr double kTicksPerSecond = 60.0;

  // The watched protocols, by the IDs the protocol tables give them: NBP over SNAP with a
  // long DDP header (parsed), DNS over SNAP/IP/UDP and NBP over a short DDP header
  // (collected, then dropped), and DNS over Ethernet II/IPv4/UDP (parsed).
  enum : UInt16 {
    kTierkey_NBP = TierkeyID::kNBP,
    kTierkey_SNAPDNS = TierkeyID::kDNSOverSNAP,
    kTierkey_ShortDDPNBP = TierkeyID::kShortDDPNBP,
    kTierkey_DNS = TierkeyID::kDNS,
  };
  static const UInt16 sSupportedTierkeys[4];

  // With ring true, a 20480-byte ring is made and the resolver idles.
  CSilentResolver(CNameTable* table, bool ring);
  // Takes over the ring given (and idles).
  CSilentResolver(CNameTable* table, CPacketRingBuffer* ring);
  ~CSilentResolver() override;

  CSilentResolver(const CSilentResolver&) = delete;
  CSilentResolver& operator=(const CSilentResolver&) = delete;

  // Copies a watched packet into the ring; any thread.
  void ReceivePacket(CPacket* packet) override;
  // The drain; main thread.
  void SpendTime(const EventRecord& inMacEvent) override;

  // Learns from one packet; main thread.
  void ProcessPacket(CPacket& packet);
  // A DNS message of length bytes; nothing is read outside them.
  void ProcessDNS(const UInt8* message, UInt16 length);
  // NBP data of length bytes; nothing is read outside them.
  void ProcessNBP(const UInt8* data, UInt16 length);
  // The bytes the name at `at` occupies, or -1; text (256 bytes) gets the dotted name.
  static short GetDNSResourceName(const UInt8* at, const UInt8* message, const UInt8* end,
                                  char* text);
  static UInt8 MyNBPExtract(const UInt8* tuple, UInt16 limit, char* object, char* type, char* zone,
                            UInt8* address);
  void AddName(const SNameTableEntry& entry);

  CPacketRingBuffer* GetRing() const { return mRing; }

 private:
  static long NameLength(const UInt8* at, const UInt8* message, const UInt8* end, char* text);
  SNameTableEntry MakeTemplate(UInt8 type) const;

  CPacketRingBuffer* mRing = nullptr;
  CNameTable* mNameTable;
  UInt32 mNextDrainTime = 0;
};
