#include "decode/CDecodeManager.h"

#include <cstring>

#include <log4cpp/Category.hh>

#include "foundation/ULog4Cpp.h"
#include "packets/CPacket.h"

namespace {
log4cpp::Category* gLog = &log4cpp::Category::getInstance("CDecodeManager");
}  // namespace

CDecodeManager* CDecodeManager::s_DecodeManager = nullptr;

CDecodeManager::CDecodeManager(CDecodeLibRef* inLibrary, UInt32 inOptions)
    : m_LibRef(inLibrary), m_Options(inOptions) {
  SoftAssert_(s_DecodeManager == nullptr);
  s_DecodeManager = this;
}

CDecodeManager::~CDecodeManager() {
  if (s_DecodeManager == this) {
    s_DecodeManager = nullptr;
  }
}

void CDecodeManager::MakeDecodePacket(const CPacket& inPacket, DECODE_PACKET* outPacket) {
  if (outPacket == nullptr) {
    SignalText_("outPacket is null");
    return;
  }
  std::memset(outPacket, 0, sizeof(*outPacket));
  switch (inPacket.GetMediaType()) {
    case kMediaType_TokenRing:
      outPacket->nMediaType = kDecodeMediaTokenRing;
      break;
    case kMediaType_Ethernet:
      outPacket->nMediaType = kDecodeMediaEthernet;
      break;
    default:
      outPacket->nMediaType = 0;
      break;
  }
  outPacket->nTimeFormat = kDecodeTimeFormatMicroseconds1904;
  if (!inPacket.IsValid()) {
    return;
  }
  outPacket->nFlags = inPacket.GetFlags();
  outPacket->nStatus = inPacket.GetStatus();
  outPacket->nPacketLength = inPacket.GetPacketLength();
  outPacket->nActualLength = inPacket.GetActualLength();
  outPacket->nTimeStamp = inPacket.GetTimeStamp();
  outPacket->pData = inPacket.GetPacketData();
}

SInt32 CDecodeManager::PacketToText(const CPacket& inPacket, UInt8 inFormat, DECODE_TEXT_STREAM* outStream,
                                    UInt32 inOptions) {
  gLog->debug("PacketToText");
  DECODE_PACKET packet;
  MakeDecodePacket(inPacket, &packet);
  return PacketToText(&packet, inFormat, outStream, inOptions);
}

SInt32 CDecodeManager::PacketToText(const DECODE_PACKET* inPacket, UInt8 inFormat, DECODE_TEXT_STREAM* outStream,
                                    UInt32 inOptions) {
  if (s_DecodeManager == nullptr) {
    return -1;
  }
  if (inPacket == nullptr || outStream == nullptr) {
    SignalText_("PacketToText: null packet or stream");
    return SInt32(kDecodeErrBadArgument);
  }
  DECODE_TAG_STREAM tags{};
  const DECODE_RESULT decoded = DcodPacketToTagStream(s_DecodeManager->m_LibRef, inPacket, inOptions, &tags);
  if (decoded != kDecodeNoErr) {
    DcodFreeTagStream(&tags);
    return SInt32(decoded);
  }
  const DECODE_RESULT rendered =
      DcodInterpretTagStream(s_DecodeManager->m_LibRef, inFormat, inPacket, inOptions, &tags, outStream);
  DcodFreeTagStream(&tags);
  return SInt32(rendered);
}

SInt32 CDecodeManager::FreeTextStream(DECODE_TEXT_STREAM* ioStream) {
  if (s_DecodeManager == nullptr) {
    return -1;
  }
  if (ioStream == nullptr) {
    SignalText_("FreeTextStream: null stream");
    return SInt32(kDecodeErrBadArgument);
  }
  return SInt32(DcodFreeTextStream(ioStream));
}

UInt32 CDecodeManager::GetOptions() { return s_DecodeManager != nullptr ? s_DecodeManager->m_Options : 0; }
