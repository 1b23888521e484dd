// Fuzz target: any text as a decoder file. It is indexed and checked, its decoders run
// over two frames (the entry decoders through the library's entry points, with a user-op
// callback, and up to eight others directly), and the results are rendered. Nothing may
// crash, read outside the file's text or the frames, or run without end; a decoder that
// loops runs to the interpreter's limit, so give libFuzzer a -timeout of a minute.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decode/CDecodeGlobalState.h"
#include "decode/CDecodeState.h"
#include "decode/CDecodeTag.h"
#include "decode/DecodeFiles.h"
#include "decode/DecodeInterpreter.h"
#include "decode/DecodeLib.h"

namespace {

const std::vector<std::vector<UInt8>>& Frames() {
  static const std::vector<std::vector<UInt8>> kFrames = [] {
    std::vector<std::vector<UInt8>> frames;
    // A DNS query over UDP over IPv4.
    const char* hex =
        "ffffffffffff00112233445508004500003c1c46000040110000c0a80001c0a800350035003500280000"
        "1a2b0100000100000000000003777777076578616d706c6503636f6d00000100010000000000000000";
    std::vector<UInt8> dns;
    for (std::size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2) {
      dns.push_back(UInt8(std::strtoul(std::string(hex + i, 2).c_str(), nullptr, 16)));
    }
    frames.push_back(dns);
    std::vector<UInt8> ramp(300);
    for (std::size_t i = 0; i < ramp.size(); ++i) {
      ramp[i] = UInt8(i * 7);
    }
    frames.push_back(ramp);
    return frames;
  }();
  return kFrames;
}

UInt32 UserOp(const CDecodeOp& op, DECODE_USER_STATE* state, DECODE_TAG_STREAM* out) {
  state->nOffset = UInt16(state->nOffset + (op.m_nValue & 3));
  CDecodeStream tags;
  tags.Write(CDecodeTag(DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_RAW_STRING, DECODE_DISPLAY_TYPE_ASCII),
             "user", 4);
  out->nLength = tags.GetLength();
  out->pData = static_cast<UInt8*>(tags.AcquireData());
  return (op.m_nValue & 0x100) != 0 ? kDecodeEndOfDecoder : kDecodeNoErr;
}

SInt16 ChooseSecond(SInt16 count, const char*, SInt16) { return count > 1 ? 1 : -1; }

void Render(CDecodeLibRef* lib, const DECODE_PACKET& packet, const DECODE_TAG_STREAM& tags) {
  for (UInt8 format : {kDecodeTextPlain, kDecodeTextRTF, kDecodeTextTagDump, kDecodeTextXHTML}) {
    DECODE_TEXT_STREAM text{};
    DcodInterpretTagStream(lib, UInt8(format | kDecodeTextWithHeader), &packet,
                           kDecodeOptionByteRanges | kDecodeOptionEbcdicDumps, &tags, &text);
    DcodFreeTextStream(&text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256 * 1024) {
    return 0;
  }
  UnloadDecodeFiles();
  AddDecodeFileText("fuzz.dcd", reinterpret_cast<const char*>(data), UInt32(size));
  CDecodeLibRef* lib = nullptr;
  if (DcodLoadDecoders(nullptr, &lib) != kDecodeNoErr) {
    std::abort();
  }
  DECODE_CALLBACKS callbacks{};
  DcodGetCallbacks(lib, &callbacks);
  callbacks.pUserOpProc = UserOp;
  callbacks.pChooseDecoderProc = ChooseSecond;
  DcodSetCallbacks(lib, &callbacks);

  for (const std::vector<UInt8>& frame : Frames()) {
    DECODE_PACKET packet{};
    packet.nMediaType = kDecodeMediaEthernet;
    packet.nTimeFormat = kDecodeTimeFormatMicroseconds1904;
    packet.nPacketLength = UInt16(frame.size());
    packet.nActualLength = UInt16(frame.size());
    packet.pData = frame.data();
    // A decoder that loops runs up to the interpreter's limit each time: few runs an input.
    UInt32 options = frame.size() == Frames()[0].size()
                         ? UInt32(kDecodeOptionAskAtChoice)
                         : UInt32(kDecodeOptionGenericOnly | kDecodeOptionSendDecoders);
    {
      DECODE_TAG_STREAM tags{};
      if (DcodPacketToTagStream(lib, &packet, options, &tags) == kDecodeNoErr) {
        Render(lib, packet, tags);
        DcodFreeTagStream(&tags);
      }
    }
    // Every decoder of the file as an entry point, over the first frame.
    if (frame.size() != Frames()[0].size()) {
      continue;
    }
    for (UInt32 i = 0; i < gDecodeLocationArray.GetCount() && i < 8; ++i) {
      const CDecodePos* pos = gDecodeLocationArray.GetItem(SInt32(i));
      const CDecodeFile* file = GetDecodeFile(pos->m_nFile);
      std::string name(file->m_pText + pos->m_nNameOffset, pos->m_nNameLength);
      CDecodeState state(kDecodeOptionAskAtChoice, &packet);
      CDecodeStream stream;
      ExecuteDecoders(name.c_str(), lib->m_State, state, stream);
    }
  }
  for (UInt32 entry = 0; entry < 4; ++entry) {
    for (UInt32 i = 0; i < gStringLocationArray.GetCount() && i < 8; ++i) {
      const CDecodePos* pos = gStringLocationArray.GetItem(SInt32(i));
      const CDecodeFile* file = GetDecodeFile(pos->m_nFile);
      std::string name(file->m_pText + pos->m_nNameOffset, pos->m_nNameLength);
      char out[256];
      GetIndexedString(name.c_str(), SInt32(entry), out);
    }
  }
  DcodUnloadDecoders(lib);
  return 0;
}
