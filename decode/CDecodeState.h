// The cursor of one packet decode.
#pragma once

#include "decode/DecodeLib.h"
#include "platform/toolbox/MacTypes.h"

class CDecodeOp;
struct CDecodePos;

class CDecodeState {
 public:
  // Bounds on one packet's decode, so that no decoder file can make it run for ever. An
  // op counts one, one more for every 16 bytes it walks and for every 2 bytes it shows.
  // Between two reads of bytes the cursor had not reached before, at most
  // kMaxOpsWithoutProgress may run: that stops loops that consume nothing, while a loop
  // that reads on every turn runs to the end of the packet. The whole decode, and the
  // tags it writes, are held to budgets that grow with the packet's length.
  static constexpr UInt32 kMaxOpsWithoutProgress = 1u << 20;
  static constexpr UInt32 kMaxOpsPerByte = 256;
  static constexpr UInt32 kMaxCallDepth = 64;
  static constexpr UInt32 kMaxTagBytes = 4u << 20;
  static constexpr UInt32 kMaxTagBytesPerByte = 256;
  // Choice points that ask the user in one packet; later ones decide as if declined.
  static constexpr UInt32 kMaxChoicesAsked = 8;

  CDecodeState(UInt32 options, const DECODE_PACKET* packet);

  UInt16 ActualLength() const { return m_pPacket->nActualLength; }
  const UInt8* Data() const { return m_pPacket->pData; }
  // True when the packet holds n more bytes at the cursor.
  bool BytesLeft(SInt32 n) const {
    return m_bOverrun ? n <= 0 : SInt32(m_pPacket->nActualLength) >= SInt32(m_nOffset) + n;
  }
  // Bytes from the cursor to the end of the data; 0 when the cursor is past it.
  UInt32 Remaining() const {
    return !m_bOverrun && m_nOffset < m_pPacket->nActualLength
               ? UInt32(m_pPacket->nActualLength - m_nOffset)
               : 0;
  }
  // The cursor is past the end of the data.
  bool PastEnd() const { return m_bOverrun || m_nOffset > m_pPacket->nActualLength; }
  const UInt8* Cursor() const { return m_pPacket->pData + m_nOffset; }
  void AdjustOffsetBy(SInt16 n) {
    m_nOffset = UInt16(m_nOffset + n);
    m_nBitOffset = 0;
    m_bOverrun = false;
  }
  void SetPrevTest(bool value) { m_bPrevTest = value; }
  // Ops that walk many bytes count as more than one op toward the limit, and bytes that
  // a renderer will show count more, so that no decode can ask for endless text.
  void AddWork(UInt32 bytes) { m_nOpsRun += bytes / 16; }
  void AddShown(UInt32 bytes) { m_nOpsRun += bytes / 2; }
  UInt32 MaxOps() const { return kMaxOpsWithoutProgress + kMaxOpsPerByte * ActualLength(); }
  UInt32 MaxTagBytes() const { return kMaxTagBytes + kMaxTagBytesPerByte * ActualLength(); }
  // Restarts the count of ops without progress when the cursor stands beyond every bit
  // it reached before.
  void NoteProgress() {
    const UInt32 position = UInt32(m_nOffset) * 8 + (m_nBitOffset & 7);
    if (!m_bOverrun && position > m_nFurthest) {
      m_nFurthest = position;
      m_nOpsAtProgress = m_nOpsRun;
    }
  }

  UInt32 m_nOptions;
  const DECODE_PACKET* m_pPacket;
  UInt16 m_nOffset = 0;
  UInt8 m_nBitOffset = 0;
  bool m_bPrevTest = false;
  bool m_bChoiceDeclined = false;
  SInt32 m_nListCount = 0;
  CDecodeOp* m_pCurOp = nullptr;
  CDecodePos* m_pCurDecoder = nullptr;
  CDecodePos* m_pOpDecoder = nullptr;
  CDecodePos* m_pListDecoder = nullptr;
  char m_szNextDecoder[256] = {};
  UInt32 m_nSkip = 0;
  char m_szChosenDecoder[256] = {};

  // A move went beyond the largest offset: the cursor stands past the end even where
  // the offset cannot show it.
  bool m_bOverrun = false;

  // Work done so far for this packet.
  UInt32 m_nOpsRun = 0;
  UInt32 m_nOpsAtProgress = 0;
  UInt32 m_nFurthest = 0;  // in bits from the start of the data
  UInt32 m_nCallDepth = 0;
  // Which bound stopped the decode, if one did.
  enum class EStop : UInt8 { kNone, kNoProgress, kWork, kTagBytes, kCallDepth };
  EStop m_nStop = EStop::kNone;
  UInt32 m_nChoicesAsked = 0;
};
