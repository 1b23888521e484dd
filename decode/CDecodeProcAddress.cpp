// Address, protocol, port, time, checksum and packet-record ops.
#include <cstdio>
#include <cstring>

#include "decode/CDecodeProc.h"
#include "decode/DecodeFormat.h"
#include "decode/DecodeInterpreter.h"
#include "decode/DecodeOpSupport.h"
#include "foundation/UChecksum.h"
#include "foundation/ULog4Cpp.h"
#include "packets/PacketLayerUtils.h"

using namespace DecodeOps;

namespace {

// When FixedField hands the field's value to SetOptionalGlobal: kNone never, kBeforeLabel before
// EmitLabel runs, kAfterLabel after it.
enum class EGlobal { kNone, kBeforeLabel, kAfterLabel };

// Shared body of the fixed-size field ops. It answers kDecodeOutOfData when fewer than size bytes
// remain; otherwise it emits the label, writes one tag over size bytes with the given mask and
// moves the cursor past them.
UInt32 FixedField(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                  CDecodeStream& stream, UInt8 tagClass, UInt8 tagType, UInt8 display,
                  UInt16 size, UInt32 mask, EGlobal global) {
  // Checked before anything is emitted, so a short packet leaves neither label nor tag behind.
  if (!state.BytesLeft(size)) {
    return kDecodeOutOfData;
  }
  // Only the first four bytes are read, big-endian and signed: C0 A8 00 01 gives 0xC0A80001, a
  // negative SInt32. Fields under four bytes give 0, and AT01 and AT03, the only callers with such
  // sizes, pass kNone anyway.
  SInt32 value = size >= 4 ? SInt32(ReadBE32(state.Cursor())) : 0;
  if (global == EGlobal::kBeforeLabel) {
    SetOptionalGlobal(op, globals, value);
  }
  EmitLabel(op, stream);
  if (global == EGlobal::kAfterLabel) {
    SetOptionalGlobal(op, globals, value);
  }
  WriteField(stream, op, state, tagClass, tagType, display, size, mask, 0);
  // The cursor moves only after WriteField, which is given the state while it still points at the
  // field.
  Advance(state, size);
  return kDecodeNoErr;
}

// A packet-record value shown from inline data.
void RecordValue(const CDecodeOp& op, CDecodeStream& stream, UInt8 type, UInt8 display,
                 UInt32 mask, UInt8 flags, UInt32 value) {
  // The value comes from the packet record, not from the packet bytes, so nothing is checked or
  // consumed.
  EmitLabel(op, stream);
  CDecodeTag tag(DECODE_TAG_CLASS_VALUE, type, display, op, 0, 0, mask);
  // The extra display flags are ORed onto those the tag was built with.
  tag.nDisplayFlags = UInt8(tag.nDisplayFlags | flags);
  // INT8 writes one byte; any other type writes two bytes big-endian, so 1514 becomes 05 EA.
  if (type == DECODE_TAG_TYPE_INT8) {
    UInt8 byte = UInt8(value);
    stream.Write(tag, &byte, 1);
  } else {
    UInt8 bytes[2] = {UInt8(value >> 8), UInt8(value)};
    stream.Write(tag, bytes, 2);
  }
}

// True when every byte of the packet was captured: 1514 of 1514 is complete, 96 of 1514 is not.
bool PacketComplete(const DECODE_PACKET& packet) {
  return packet.nActualLength >= packet.nPacketLength;
}

// The IPv4 header of the frame, with the bytes from it to the end of the data; null when
// the network layer is not an IPv4 header.
const UInt8* IPv4Header(const DECODE_PACKET& packet, UInt16& length) {
  // length starts as the bytes captured and its address goes to GetIPHeaderStart.
  length = packet.nActualLength;
  UInt8 tokenRing = packet.nMediaType == kDecodeMediaTokenRing ? 1 : 0;
  UInt8 wireless = packet.nMediaType == kDecodeMedia80211 ? 1 : 0;
  const UInt8* ip = PacketLayerUtils::GetIPHeaderStart(tokenRing, wireless, packet.pData, &length);
  // Rejected when no header was found, when fewer than 20 bytes are left after the call, or when
  // the top nibble of the first byte is not 4.
  if (ip == nullptr || length < 20 || (ip[0] >> 4) != 4) {
    return nullptr;
  }
  return ip;
}

}  // namespace

UInt32 CDecodeProc::IPLG(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  // Four bytes shown in binary display; the global is set before the label.
  return FixedField(op, globals, state, stream, DECODE_TAG_CLASS_ADDRESS,
                    DECODE_TAG_TYPE_ADDR_IPV4, DECODE_DISPLAY_TYPE_BINARY, 4, 0xFFFFFFFF,
                    EGlobal::kBeforeLabel);
}

UInt32 CDecodeProc::IPV6(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  // Sixteen bytes, no global.
  return FixedField(op, globals, state, stream, DECODE_TAG_CLASS_ADDRESS,
                    DECODE_TAG_TYPE_ADDR_IPV6, DECODE_DISPLAY_TYPE_UNSPECIFIED, 16, 0xFFFFFFFF,
                    EGlobal::kNone);
}

UInt32 CDecodeProc::ATLG(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  // Four bytes; the global is set after the label.
  return FixedField(op, globals, state, stream, DECODE_TAG_CLASS_ADDRESS,
                    DECODE_TAG_TYPE_ADDR_ATALK2, DECODE_DISPLAY_TYPE_UNSPECIFIED, 4, 0xFFFFFFFF,
                    EGlobal::kAfterLabel);
}

UInt32 CDecodeProc::AT01(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  UInt8 type = DECODE_TAG_TYPE_ADDR_ATALK1;
  // Value 1 picks ATALK3, 2 picks ATALK4, and any other value ATALK1; the field is always one byte
  // with mask 0xFF.
  if (op.m_nValue == 1) {
    type = DECODE_TAG_TYPE_ADDR_ATALK3;
  } else if (op.m_nValue == 2) {
    type = DECODE_TAG_TYPE_ADDR_ATALK4;
  }
  return FixedField(op, globals, state, stream, DECODE_TAG_CLASS_ADDRESS, type,
                    DECODE_DISPLAY_TYPE_UNSPECIFIED, 1, 0xFF, EGlobal::kNone);
}

UInt32 CDecodeProc::AT03(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  // Three bytes with mask 0xFFFFFF, under the same tag type as ATLG.
  return FixedField(op, globals, state, stream, DECODE_TAG_CLASS_ADDRESS,
                    DECODE_TAG_TYPE_ADDR_ATALK2, DECODE_DISPLAY_TYPE_UNSPECIFIED, 3, 0xFFFFFF,
                    EGlobal::kNone);
}

UInt32 CDecodeProc::ETHR(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  // Six bytes, no global; TRNG differs only in its tag type.
  return FixedField(op, globals, state, stream, DECODE_TAG_CLASS_ADDRESS,
                    DECODE_TAG_TYPE_ADDR_ETHERNET, DECODE_DISPLAY_TYPE_UNSPECIFIED, 6, 0xFFFFFFFF,
                    EGlobal::kNone);
}

UInt32 CDecodeProc::TRNG(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  return FixedField(op, globals, state, stream, DECODE_TAG_CLASS_ADDRESS,
                    DECODE_TAG_TYPE_ADDR_TOKENRING, DECODE_DISPLAY_TYPE_UNSPECIFIED, 6, 0xFFFFFFFF,
                    EGlobal::kNone);
}

UInt32 CDecodeProc::TIME(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  UInt8 type = DECODE_TAG_TYPE_ANSITIME;
  // Value 1 is AFP time, 2 IP time, 3 NTP time, anything else ANSI; every kind is four bytes with
  // the global set after the label.
  switch (op.m_nValue) {
    case 1:
      type = DECODE_TAG_TYPE_AFPTIME;
      break;
    case 2:
      type = DECODE_TAG_TYPE_IPTIME;
      break;
    case 3:
      type = DECODE_TAG_TYPE_NTPTIME;
      break;
    default:
      break;
  }
  return FixedField(op, globals, state, stream, DECODE_TAG_CLASS_TIME, type,
                    DECODE_DISPLAY_TYPE_UNSPECIFIED, 4, 0xFFFFFFFF, EGlobal::kAfterLabel);
}

UInt32 CDecodeProc::OSTP(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  // Four bytes tagged as a value, not as an address.
  return FixedField(op, globals, state, stream, DECODE_TAG_CLASS_VALUE, DECODE_TAG_TYPE_OSTYPE,
                    DECODE_DISPLAY_TYPE_UNSPECIFIED, 4, 0xFFFFFFFF, EGlobal::kAfterLabel);
}

UInt32 CDecodeProc::PRTO(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  // The label goes out before the data check, so an out-of-data result still leaves the label in
  // the stream.
  EmitLabel(op, stream);
  switch (op.m_nValue) {
    // Values 0 and 1 both read a two-byte Ethernet protocol field.
    case 0:
    case 1:
      if (!state.BytesLeft(2)) {
        return kDecodeOutOfData;
      }
      SetOptionalGlobal(op, globals, ReadBE16(state.Cursor()));
      WriteField(stream, op, state, DECODE_TAG_CLASS_PROTOCOL, DECODE_TAG_TYPE_PROTO_ETHERNET, 0,
                 2, 0xFFFF, 0);
      Advance(state, 2);
      break;
    case 2:
      if (!state.BytesLeft(1)) {
        return kDecodeOutOfData;
      }
      SetOptionalGlobal(op, globals, state.Cursor()[0]);
      WriteField(stream, op, state, DECODE_TAG_CLASS_PROTOCOL, DECODE_TAG_TYPE_PROTO_LSAP, 0, 1,
                 0xFF, 0);
      Advance(state, 1);
      break;
    case 3:
      if (!state.BytesLeft(5)) {
        return kDecodeOutOfData;
      }
      // The five-byte SNAP field gives the global its bytes 1 to 4, skipping the first byte.
      SetOptionalGlobal(op, globals, SInt32(ReadBE32(state.Cursor() + 1)));
      WriteField(stream, op, state, DECODE_TAG_CLASS_PROTOCOL, DECODE_TAG_TYPE_PROTO_SNAP, 0, 5,
                 0xFFFFFFFF, 0);
      Advance(state, 5);
      break;
    // Any other value shows the label only and consumes nothing.
    default:
      break;
  }
  // Reached on every path except the out-of-data returns.
  state.SetPrevTest(false);
  return kDecodeNoErr;
}

UInt32 CDecodeProc::PORT(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  EmitLabel(op, stream);
  // Values other than 0 and 1 signal "!(0)" after the label and go on without error, consuming
  // nothing.
  if (op.m_nValue != 0 && op.m_nValue != 1) {
    SignalText_("!(0)");
    return kDecodeNoErr;
  }
  if (!state.BytesLeft(2)) {
    return kDecodeOutOfData;
  }
  SetOptionalGlobal(op, globals, ReadBE16(state.Cursor()));
  // Value 0 is an IP port shown in decimal, value 1 a NetWare port shown in hex.
  if (op.m_nValue == 0) {
    WriteField(stream, op, state, DECODE_TAG_CLASS_PORT, DECODE_TAG_TYPE_IPPORT,
               DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL, 2, 0xFFFF, 0);
  } else {
    WriteField(stream, op, state, DECODE_TAG_CLASS_PORT, DECODE_TAG_TYPE_NWPORT,
               DECODE_DISPLAY_TYPE_HEX, 2, 0xFFFF, 0);
  }
  Advance(state, 2);
  return kDecodeNoErr;
}

// With a global, the IP header the check applies to starts at the offset the global holds
// (0: none), so that every IP header of a frame is checked where the decoders found it,
// behind tags and tunnels too; its datagram must lie within the bytes present, whatever
// the record's packet length. Without one, the frame's first network layer is checked as
// before, its payload only in a complete packet. A stored 0 is a wrong checksum except
// where it means "none": in DDP and in UDP over IPv4.
UInt32 CDecodeProc::CKSM(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  const DECODE_PACKET& packet = *state.m_pPacket;
  // Media outside the range from Ethernet to 802.11 stop the decode with kDecodeErrChecksumMedia.
  if (packet.nMediaType < kDecodeMediaEthernet || packet.nMediaType > kDecodeMedia80211) {
    return kDecodeErrChecksumMedia;
  }
  // The whole captured length counts as work on every run, whatever gets checked.
  state.AddWork(packet.nActualLength);
  UInt16 stored = 0;
  UInt16 computed = 0;
  bool checked = false;
  bool zeroIsNone = false;
  UInt16 length = 0;
  const UInt8* ip = nullptr;
  // Global index 0 means the op names no global.
  const bool atGlobal = op.GetGlobalIndex() != 0;
  if (atGlobal) {
    const SInt32 offset = globals.GetGlobal(op.GetGlobalIndex());
    // A zero, negative or out-of-range offset leaves ip null, so nothing is checked. Offset 14
    // with 74 bytes captured gives a header at byte 14 and 60 bytes to check.
    if (offset > 0 && UInt32(offset) < packet.nActualLength) {
      ip = packet.pData + offset;
      length = UInt16(packet.nActualLength - UInt32(offset));
    }
  } else if (op.m_nValue == 2 || (op.m_nValue == 3 && PacketComplete(packet))) {
    ip = IPv4Header(packet, length);
  }
  // 0 when there is no header, which fails every version test below.
  const UInt8 version = ip != nullptr ? UInt8(ip[0] >> 4) : 0;
  UInt8 kind = 0;
  switch (op.m_nValue) {
    case 1:
      // DDP is checked only in a complete packet, and its stored 0 always means none.
      if (PacketComplete(packet)) {
        length = packet.nActualLength;
        UInt8 tokenRing = packet.nMediaType == kDecodeMediaTokenRing ? 1 : 0;
        UInt8 wireless = packet.nMediaType == kDecodeMedia80211 ? 1 : 0;
        const UInt8* ddp =
            PacketLayerUtils::GetNetworkLayer(tokenRing, wireless, packet.pData, &length);
        checked = ddp != nullptr && UChecksum::CheckDDPChecksum(ddp, length, &stored, &computed);
        zeroIsNone = true;
      }
      break;
    case 2:
      // An impossible header length (below 5 words) has no checksum to compute.
      checked = version == 4 && length >= 20 && (ip[0] & 0x0F) >= 5 &&
                UChecksum::CheckIPHeaderChecksum(ip, length, &stored, &computed);
      break;
    case 3:
      if (version == 4) {
        // The check reports which transport it found in kind, and only UDP treats a stored 0 as
        // none.
        checked = UChecksum::CheckIPDataChecksum(ip, length, &stored, &computed, &kind);
        zeroIsNone = kind == UChecksum::kKindUDP;
      } else if (version == 6 && atGlobal) {
        checked = UChecksum::CheckIPv6DataChecksum(ip, length, &stored, &computed, &kind);
      }
      break;
    default:
      break;
  }
  // Reached only for IPv6 UDP, since IPv4 UDP has already set zeroIsNone.
  if (checked && kind == UChecksum::kKindUDP && !zeroIsNone && stored == 0) {
    // UDP over IPv6 sends a computed 0 as 0xFFFF; a stored 0 is never right there.
    if (computed == 0) {
      computed = 0xFFFF;
    }
  }
  // A tag appears only on a mismatch and shows the computed checksum; a right or unchecked
  // checksum writes nothing, not even the label.
  if (checked && !(stored == 0 && zeroIsNone) && stored != computed) {
    EmitLabel(op, stream);
    CDecodeTag tag(DECODE_TAG_CLASS_VALUE, DECODE_TAG_TYPE_INT16, DECODE_DISPLAY_TYPE_HEX, op, 0,
                   0, 0xFFFF);
    // Value flag 2 drops the radix prefix from the hex display.
    if (op.TestValueFlag2()) {
      tag.nDisplayFlags = UInt8(tag.nDisplayFlags | kDecodeFlagNoRadixPrefix);
    }
    UInt8 bytes[2] = {UInt8(computed >> 8), UInt8(computed)};
    stream.Write(tag, bytes, 2);
  }
  return kDecodeNoErr;
}

UInt32 CDecodeProc::FCSC(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream&) {
  const DECODE_PACKET& packet = *state.m_pPacket;
  UInt32 crc = 0;
  UInt32 actual = packet.nActualLength;
  state.AddWork(actual);
  // An incomplete packet or other media leave crc at 0, and the global still gets that 0.
  if (PacketComplete(packet)) {
    if ((packet.nMediaType == kDecodeMediaEthernet || packet.nMediaType == kDecodeMediaTokenRing) &&
        actual > 4) {
      // Ethernet and Token Ring cover all but the last four bytes: 64 bytes captured give a CRC
      // over 60.
      crc = UChecksum::CRC32(packet.pData, actual - 4);
    } else if (packet.nMediaType == kDecodeMedia80211 && actual >= 9) {
      // 802.11 skips the first four and the last four bytes, so 9 bytes captured give a CRC over
      // the single byte at offset 4.
      crc = UChecksum::CRC32(packet.pData + 4, actual - 8);
    }
  }
  // The result goes only to the global; this op writes nothing to the stream.
  SetOptionalGlobal(op, globals, SInt32(crc));
  return kDecodeNoErr;
}

UInt32 CDecodeProc::PRV1(const CDecodeOp& op, CDecodeGlobalState&, CDecodeState& state,
                         CDecodeStream& stream) {
  const UInt64 stamp = state.m_pPacket->nTimeStamp;
  char time[64];
  char date[64];
  // The 64-bit time stamp is passed as its high and low 32-bit halves, read as microseconds since
  // 1904.
  DcodFormatTimeStampToTime(time, kDecodeTimeFormatMicroseconds1904, UInt32(stamp >> 32),
                            UInt32(stamp));
  DcodFormatTimeStampToDate(date, kDecodeTimeFormatMicroseconds1904, UInt32(stamp >> 32),
                            UInt32(stamp));
  char text[130];
  // The text is the time, one space, then the date.
  int length = std::snprintf(text, sizeof(text), "%s %s", time, date);
  EmitLabel(op, stream);
  CDecodeTag tag(DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_RAW_STRING, DECODE_DISPLAY_TYPE_ASCII,
                 op, 0, 0, 0);
  stream.Write(tag, text, UInt32(length));
  return kDecodeNoErr;
}

UInt32 CDecodeProc::PRV2(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  UInt8 flags = state.m_pPacket->nFlags;
  // The record's flags byte goes to the global and is shown in hex; value flag 2 drops the radix
  // prefix. PRV3 does the same with the status byte.
  SetOptionalGlobal(op, globals, flags);
  RecordValue(op, stream, DECODE_TAG_TYPE_INT8, DECODE_DISPLAY_TYPE_HEX, 0xFF,
              op.TestValueFlag2() ? kDecodeFlagNoRadixPrefix : 0, flags);
  return kDecodeNoErr;
}

UInt32 CDecodeProc::PRV3(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  UInt8 status = state.m_pPacket->nStatus;
  SetOptionalGlobal(op, globals, status);
  RecordValue(op, stream, DECODE_TAG_TYPE_INT8, DECODE_DISPLAY_TYPE_HEX, 0xFF,
              op.TestValueFlag2() ? kDecodeFlagNoRadixPrefix : 0, status);
  return kDecodeNoErr;
}

UInt32 CDecodeProc::PRV4(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  UInt16 length = state.m_pPacket->nPacketLength;
  SetOptionalGlobal(op, globals, length);
  // The record's packet length, shown in unsigned decimal over two bytes.
  RecordValue(op, stream, DECODE_TAG_TYPE_INT16, DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL, 0xFFFF, 0,
              length);
  return kDecodeNoErr;
}

UInt32 CDecodeProc::PRV5(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  const DECODE_PACKET& packet = *state.m_pPacket;
  UInt32 actual = packet.nActualLength;
  // On 802.11 the last four captured bytes are left out of the count once more than three were
  // captured.
  if (packet.nMediaType == kDecodeMedia80211 && actual > 3) {
    actual -= 4;
  }
  // A slice exists only when fewer bytes were captured than the packet held: 100 bytes of 802.11
  // from a 1518-byte packet shows 96, while a complete packet shows no tag and gives the global 0.
  UInt32 slice = actual < packet.nPacketLength ? actual : 0;
  SetOptionalGlobal(op, globals, SInt32(slice));
  if (slice != 0) {
    RecordValue(op, stream, DECODE_TAG_TYPE_INT16, DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL, 0xFFFF, 0,
                slice);
  }
  return kDecodeNoErr;
}

UInt32 CDecodeProc::PRV6(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  // On any medium but Ethernet nothing is read, shown or consumed.
  if (state.m_pPacket->nMediaType != kDecodeMediaEthernet) {
    return kDecodeNoErr;
  }
  if (!state.BytesLeft(2)) {
    return kDecodeOutOfData;
  }
  // Unlike PRV2 to PRV5, these two bytes come from the packet at the cursor and are consumed.
  SetOptionalGlobal(op, globals, ReadBE16(state.Cursor()));
  EmitLabel(op, stream);
  WriteField(stream, op, state, DECODE_TAG_CLASS_VALUE, DECODE_TAG_TYPE_INT16,
             DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL, 2, 0xFFFF, 0);
  Advance(state, 2);
  return kDecodeNoErr;
}

UInt32 CDecodeProc::PRV7(const CDecodeOp&, CDecodeGlobalState&, CDecodeState&, CDecodeStream&) {
  // Does nothing and never fails, like PRV8.
  return kDecodeNoErr;
}

UInt32 CDecodeProc::PRV8(const CDecodeOp&, CDecodeGlobalState&, CDecodeState&, CDecodeStream&) {
  return kDecodeNoErr;
}
