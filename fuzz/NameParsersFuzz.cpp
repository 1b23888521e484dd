// Fuzz target of the parsers of names that come off the wire or from files: DNS answers
// and NBP tuples in captured packets (passive resolver), NBP lookup replies (AppleTalk
// resolver), the DNS message codec and the name-file readers. The first byte chooses the
// parser; the rest is its input, copied to a block of exactly that size so that any read
// past it is caught.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/ByteStream.h"
#include "names/ATResolver.h"
#include "names/CDNSMessage.h"
#include "names/CNameTable.h"
#include "names/NameTableFile.h"
#include "names/SilentResolver.h"
#include "packets/CPacket.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/system/OpenTransport.h"

namespace {

struct Setup {
  Setup() {
    table = std::make_unique<CNameTable>(nullptr);
    table->SetSilentResolverActive(true);
    silent = std::make_unique<CSilentResolver>(table.get(), false);
    network = std::make_shared<OTTesting::AppleTalkNetwork>();
    OTTesting::SetAppleTalkNetwork(network);
    resolver = std::make_unique<CActiveResolver>();
    // Two address-to-name queries that replies can complete.
    for (UInt8 node : {0x33, 0x34}) {
      const UInt8 bytes[3] = {0x01, 0x02, node};
      CMediaSpec address =
          MakeFullSpec(kMediaSpecClass_Address, kMediaSpecType_AppleTalkAddr, bytes);
      resolver->AddressToName(address, nullptr, nullptr);
    }
    EventRecord idle{};
    LPeriodical::DevoteTimeToIdlers(idle);
  }
  void Trim() {
    if (table->GetCount() > 5000) {
      table->ClearAll();
    }
  }

  std::unique_ptr<CNameTable> table;
  std::unique_ptr<CSilentResolver> silent;
  std::shared_ptr<OTTesting::AppleTalkNetwork> network;
  std::unique_ptr<CActiveResolver> resolver;
};

// A packet over exactly the bytes given, classified as tierkey.
void ProcessAsPacket(Setup& setup, const std::vector<UInt8>& bytes, UInt16 tierkey) {
  std::vector<UInt8> block(16 + bytes.size());
  if (!bytes.empty()) {
    std::memcpy(block.data() + 16, bytes.data(), bytes.size());
  }
  auto* record = reinterpret_cast<QuibPacket7*>(block.data());  // zeros from the vector
  record->fTierkey = tierkey;
  record->fPacketLength = UInt16(bytes.size());
  CPacket packet(kMediaType_Ethernet, kPhysMedium_Native, record, nullptr, false, 0, nullptr);
  setup.silent->ProcessPacket(packet);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size == 0 || size > 0xFFFF) {
    return 0;
  }
  const uint8_t selector = data[0];
  const std::vector<UInt8> bytes(data + 1, data + size);
  const UInt16 length = UInt16(bytes.size());
  switch (selector % 7) {
    case 0:
      setup.silent->ProcessDNS(bytes.data(), length);
      break;
    case 1:
      setup.silent->ProcessNBP(bytes.data(), length);
      break;
    case 2:
      ProcessAsPacket(setup, bytes, CSilentResolver::kTierkey_DNS);
      break;
    case 3:
      ProcessAsPacket(setup, bytes, CSilentResolver::kTierkey_NBP);
      break;
    case 4:
      if (CATResolver* at = setup.resolver->GetATResolver()) {
        at->ReceiveNBPPacket(bytes.data(), length);
      }
      break;
    case 5: {
      CDNSMessage message;
      if (message.ParseData(bytes.data(), UInt32(bytes.size()))) {
        XString name;
        UInt16 type = 0;
        UInt16 dnsClass = 0;
        UInt32 ttl = 0;
        UInt8 record[0x10000];
        for (UInt8 i = 0; i < 16; ++i) {
          UInt16 recordLength = sizeof record - 1;
          if (!message.GetAnswer(i, name, type, dnsClass, ttl, recordLength, record)) {
            break;
          }
          XString text;
          CDNSMessage::EntryDataToString(type, record, recordLength, text);
        }
        std::vector<UInt8> wire(bytes.size() * 4 + 512);
        SInt32 wireLength = SInt32(wire.size());
        message.BuildData(wire.data(), wireLength);
      }
      break;
    }
    default: {
      CByteStream stream;
      stream.WriteBytes(bytes.data(), UInt32(bytes.size()));
      stream.SetMarker(0, kMarkerFromStart);
      UInt32 found = 0;
      UInt32 added = 0;
      UInt32 ignored = 0;
      if (selector & 0x80) {
        NameTableFile::NameTableImportXML(stream, setup.table.get(), found, added, ignored);
      } else {
        NameTableFile::NameTableImportText(stream, setup.table.get(), found, added, ignored);
      }
      break;
    }
  }
  setup.Trim();
  return 0;
}
