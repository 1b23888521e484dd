// Fuzz target: any frame through the stock decoders, then through every text format.
// The first input byte chooses the decode options, the second the medium, a slice and
// the text options; the rest is the frame. Every decode must succeed, and nothing reads
// outside the frame (the sanitizers check). The stock decoders must not go round without
// reading further: the interpreter stops such a decode with a note, and that note is a
// finding (the bounds on work, lines and call depth are ends a large frame may meet).
// DecodePacketSeeds.py writes the generated seeds: DNS queries of thousands of compressed
// questions, which must decode to the end of the frame, one with a name that points back
// to its own start.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decode/CDecodeTag.h"
#include "decode/DecodeLib.h"
#include "platform/files/Files.h"

namespace {

CDecodeLibRef* Library() {
  static CDecodeLibRef* sLib = [] {
    FSSpec folder{};
    Boolean isDirectory = false;
    const char* path = SKELVAR_BUNDLE_DIR "/decoders";
    CDecodeLibRef* lib = nullptr;
    if (FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path), &folder, &isDirectory) != 0 ||
        DcodLoadDecoders(&folder, &lib) != kDecodeNoErr) {
      std::abort();
    }
    UInt32 files = 0;
    DcodCountDecodeFiles(lib, &files);
    if (files == 0) {
      std::abort();
    }
    return lib;
  }();
  return sLib;
}

// Whether the decode ends in the note of a stop by the bound on ops without progress: a
// message-style text, the last tag of the stream.
bool WentRound(const DECODE_TAG_STREAM& tags) {
  CDecodeTagReader reader(tags.pData, tags.nLength);
  DECODE_TAG tag{};
  DECODE_TAG last{};
  const UInt8* data = nullptr;
  const UInt8* lastData = nullptr;
  while (reader.Next(tag, data)) {
    last = tag;
    lastData = data;
  }
  static const char kNote[] = "the decoders went round without reading further";
  const std::size_t length = sizeof kNote - 1;
  return last.nTagClass == DECODE_TAG_CLASS_STRING && last.nStyle == kDecodeStyleMessage &&
         lastData != nullptr && last.nTagLength >= length &&
         std::memcmp(lastData + last.nTagLength - length, kNote, length) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 65535 + 2) {
    return 0;
  }
  CDecodeLibRef* lib = Library();
  const UInt32 options = data[0] & 0x1F;
  const UInt8 control = data[1];
  std::vector<UInt8> frame(data + 2, data + size);

  DECODE_PACKET packet{};
  packet.nMediaType = UInt8(1 + (control & 0x03) % 3);
  packet.nTimeFormat = kDecodeTimeFormatMicroseconds1904;
  packet.nFlags = control;
  packet.nActualLength = UInt16(frame.size());
  // Bit 2 makes the frame a slice of a longer one.
  packet.nPacketLength = UInt16((control & 0x04) != 0 ? (frame.size() + 100) & 0xFFFF : frame.size());
  packet.nTimeStamp = 3795591937ull * 1000000ull;
  packet.pData = frame.data();

  DECODE_TAG_STREAM tags{};
  DECODE_RESULT result = DcodPacketToTagStream(lib, &packet, options, &tags);
  // Only Ethernet has stock decoders; the others must fail cleanly with "not found".
  if (packet.nMediaType == kDecodeMediaEthernet ? result != kDecodeNoErr
                                                : result != kDecodeErrNotFound) {
    std::abort();
  }
  if (result != kDecodeNoErr) {
    return 0;
  }
  if (WentRound(tags)) {
    std::abort();
  }
  for (UInt8 format : {kDecodeTextPlain, kDecodeTextRTF, kDecodeTextTagDump, kDecodeTextXHTML}) {
    DECODE_TEXT_STREAM text{};
    UInt8 full = UInt8(format | kDecodeTextWithHeader | kDecodeTextWithFooter);
    if (DcodInterpretTagStream(lib, full, &packet, options | (control & 0x06), &tags, &text) !=
        kDecodeNoErr) {
      std::abort();
    }
    DcodFreeTextStream(&text);
  }
  DcodFreeTagStream(&tags);
  return 0;
}
