// Fuzz target: classification, flags, layers, protocol, addresses and ports of a frame, and
// the media specification text forms.
//
// Input: byte 0 selects the media type (bit 0) and the physical medium (bit 1); the rest is
// the frame, stored in a block of exactly its size. The same bytes, as text, are parsed as
// every media specification type; what parses must format and read back unchanged.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "packets/CPacket.h"
#include "packets/MediaSpecUtil.h"
#include "packets/PacketLayerUtils.h"
#include "packets/Tkyr.h"
#include "platform/resources/Resources.h"

namespace {

// The static local's initializer runs only on the first call, so the resource file is opened and
// the tables are set up once per process. The environment variable, when set, overrides the
// built-in path.
void LoadTablesOnce() {
  static const bool loaded = [] {
    const char* path = std::getenv("SKELVAR_FUZZ_TABLES");
    if (OpenResFile(path != nullptr ? path : SKELVAR_FUZZ_TABLES, 1) == -1 ||
        !UTierkeyUtils::InitTierkeyUtils(nullptr)) {
      // Aborts instead of returning, so no input is ever run without the tables.
      std::fprintf(stderr, "fuzz_packets: cannot load the protocol tables\n");
      std::abort();
    }
    return true;
  }();
  (void)loaded;
}

// Aborts with the message, so the fuzzer reports a broken property as a crash.
void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_packets: %s\n", what);
    std::abort();
  }
}

void Frame(UInt8 selector, const UInt8* bytes, std::size_t size) {
  const UInt8 mediaType = selector & 1;
  const UInt8 medium = (selector >> 1) & 1;
  // Frames longer than 0xFFFF bytes are cut to that length so it fits the record's UInt16 length
  // field.
  const UInt16 n = UInt16(size > 0xFFFF ? 0xFFFF : size);
  // The record and exactly n stored bytes: any read past them is a sanitizer report.
  auto* block = static_cast<UInt8*>(std::malloc(16 + std::size_t(n)));
  // Clears the 16-byte record before fPacketLength and fTierkey are set, so any field not set here
  // reads as zero.
  std::memset(block, 0, 16);
  if (n != 0) std::memcpy(block + 16, bytes, n);
  auto* record = reinterpret_cast<QuibPacket7*>(block);
  UInt8* data = block + 16;
  record->fPacketLength = n;
  // The tierkey is computed and the flags are fixed on the record before the CPacket is built over
  // it.
  record->fTierkey = UTierkeyUtils::GetPacketTierkey(mediaType, medium, data, n);
  CPacket::FixPacketFlags(mediaType, medium, data, n, record);

  CPacket packet(mediaType, medium, record, nullptr, false, 0, nullptr);
  CMediaSpec spec;
  char text[UMediaSpecUtils::kMaxSpecStringSize];
  // The same spec is reused across the getters. A getter that reports success must leave a valid
  // spec, and that spec must also format into text.
  bool (CPacket::*getters[])(CMediaSpec&) = {
      &CPacket::GetProtocol,   &CPacket::GetRawProtocol, &CPacket::GetSrcPhysical,
      &CPacket::GetDestPhysical, &CPacket::GetSrcLogical, &CPacket::GetDestLogical,
      &CPacket::GetSrcPort,    &CPacket::GetDestPort};
  for (auto getter : getters) {
    if ((packet.*getter)(spec)) {
      Check(spec.IsValid(), "a value was found but is not valid");
      UMediaSpecUtils::SpecToString(spec, text);
    }
  }
  // The wireless address getters run only when the medium bit is set, and their results are not
  // checked.
  if (medium == 1) {
    bool (CPacket::*wireless[])(CMediaSpec&) = {&CPacket::GetBSSID, &CPacket::GetReceiver,
                                                &CPacket::GetTransmitter, &CPacket::GetAddress1,
                                                &CPacket::GetAddress2, &CPacket::GetAddress3,
                                                &CPacket::GetAddress4};
    for (auto getter : wireless) {
      (packet.*getter)(spec);
    }
  }
  packet.IsMulticast();
  packet.IsBroadcast();
  UInt16 length = 0;
  UInt8* const end = data + n;
  // A null pointer means no layer was found and passes. Otherwise the range [p, p + l) must lie
  // within the n stored bytes.
  auto inside = [&](const UInt8* p, UInt16 l) {
    Check(p == nullptr || (p >= data && p + l <= end), "a layer reaches past the stored bytes");
  };
  const UInt8* layer = packet.GetTCPDataStart(&length);
  inside(layer, length);
  layer = packet.GetUDPDataStart(&length);
  inside(layer, length);
  layer = packet.GetNetworkLayer(&length);
  inside(layer, length);

  // Reset to n before each PacketLayerUtils call, because the previous call left its layer length
  // in length.
  length = n;
  layer = PacketLayerUtils::GetTCPDataStart(mediaType, medium, data, &length);
  inside(layer, length);
  length = n;
  layer = PacketLayerUtils::GetUDPDataStart(mediaType, medium, data, &length);
  inside(layer, length);

  // A copy cut to half the bytes.
  std::vector<UInt8> copy(16 + n + 1);
  // The copy is cut to half the frame, for example 30 bytes when n is 61, and goes into a buffer
  // of 16 + n + 1 bytes.
  packet.CopyToBuffer(copy.data(), UInt16(n / 2));
  std::free(block);
}

void Text(const UInt8* bytes, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  // Each media specification type is tried on the same text.
  for (UInt8 type = 0; type < kMediaSpecTypeCount; ++type) {
    CMediaSpec spec;
    if (!UMediaSpecUtils::StringToSpec(text.c_str(), type, spec)) {
      // A refused text must not leave a valid spec behind.
      Check(!spec.IsValid(), "a refused text left a valid specification");
      continue;
    }
    char written[UMediaSpecUtils::kMaxSpecStringSize];
    // An accepted text must survive a round trip: written, parsed again, written again to
    // identical text, and matching the first spec by mask in both directions.
    Check(UMediaSpecUtils::SpecToString(spec, written), "a parsed specification has no text");
    CMediaSpec again;
    Check(UMediaSpecUtils::StringToSpec(written, type, again), "a written text does not parse");
    char rewritten[UMediaSpecUtils::kMaxSpecStringSize];
    Check(UMediaSpecUtils::SpecToString(again, rewritten), "a reparsed specification has no text");
    Check(std::strcmp(written, rewritten) == 0, "a written text reads back differently");
    Check(again.CompareWithMask(spec) && spec.CompareWithMask(again),
          "a written text reads back as another specification");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const UInt8* bytes, std::size_t size) {
  LoadTablesOnce();
  // The tables still load on an empty input, because LoadTablesOnce runs before this check.
  if (size == 0) return 0;
  // A one-byte input gives an empty frame (n = 0), for which the copy into the block is skipped.
  Frame(bytes[0], bytes + 1, size - 1);
  // Only inputs under 64 bytes are parsed as text, so the text is at most 62 characters long.
  if (size < 64) Text(bytes + 1, size - 1);
  return 0;
}
