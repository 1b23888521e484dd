/*
 * Exposes the decode library through C entry points, each forwarding to a helper here or to the
 * loader, interpreter or formatting code. Every call that takes a library handle checks it with
 * CDecodeLibRef::IsValid first and returns kDecodeErrBadArgument otherwise. The Free calls release
 * pData with std::free, then null the pointer and zero the length, so a second Free does nothing.
 * Text is produced from a tag stream by DcodInterpretTagStream, and the header and footer that
 * bracket it come from DcodFormatTextHeader and DcodFormatTextFooter.
 */
#include "decode/DecodeLib.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "decode/CDecodeGlobalState.h"
#include "decode/CTextStream.h"
#include "decode/DecodeFiles.h"
#include "decode/DecodeFormat.h"
#include "decode/DecodeInterpreter.h"

namespace {

UInt32 GetLibVersionImp() { return kDecodeLibVersion; }

DECODE_RESULT UnloadDecodersImp(CDecodeLibRef* lib) {
  if (!CDecodeLibRef::IsValid(lib)) {
    return kDecodeErrBadArgument;
  }
  // UnloadDecodeFiles takes no library; the handle is deleted afterwards and must not be passed to
  // any call again.
  UnloadDecodeFiles();
  delete lib;
  return kDecodeNoErr;
}

DECODE_RESULT ResetStateImp(CDecodeLibRef* lib) {
  if (!CDecodeLibRef::IsValid(lib)) {
    return kDecodeErrBadArgument;
  }
  // m_State is the global state handed to the decoders for every packet, so this resets what they
  // carry from one packet to the next.
  lib->m_State.Reset();
  return kDecodeNoErr;
}

DECODE_RESULT AllocTagStreamImp(DECODE_TAG_STREAM* stream, UInt32 size) {
  if (stream == nullptr) {
    return kDecodeErrBadArgument;
  }
  // A size of 0 still gets a 1-byte zeroed buffer, so pData is never null on success; nLength is
  // left as the caller set it.
  stream->pData = static_cast<UInt8*>(std::calloc(size > 0 ? size : 1, 1));
  if (stream->pData == nullptr) {
    // Running out of memory throws an int instead of returning an error code.
    throw -1;
  }
  stream->szDecoderName[0] = 0;
  return kDecodeNoErr;
}

DECODE_RESULT FreeTagStreamImp(DECODE_TAG_STREAM* stream) {
  if (stream == nullptr) {
    return kDecodeErrBadArgument;
  }
  // With a null pData nothing changes, nLength included.
  if (stream->pData != nullptr) {
    std::free(stream->pData);
    stream->pData = nullptr;
    stream->nLength = 0;
  }
  return kDecodeNoErr;
}

DECODE_RESULT FreeTextStreamImp(DECODE_TEXT_STREAM* stream) {
  if (stream == nullptr) {
    return kDecodeErrBadArgument;
  }
  if (stream->pData != nullptr) {
    std::free(stream->pData);
    stream->pData = nullptr;
    stream->nLength = 0;
  }
  return kDecodeNoErr;
}

DECODE_RESULT InterpretTagStreamImp(CDecodeLibRef* lib, UInt8 format, const DECODE_PACKET* packet,
                                    UInt32 options, const DECODE_TAG_STREAM* tags,
                                    DECODE_TEXT_STREAM* out) {
  // Only the bits under kDecodeTextFormatMask choose the renderer; the text renderers get the
  // whole format value, and the tag dump ignores packet and options.
  switch (format & kDecodeTextFormatMask) {
    case kDecodeTextTagDump:
      return TagStreamToTagText(lib, tags, out);
    case kDecodeTextPlain:
    case kDecodeTextRTF:
    case kDecodeTextXHTML:
      return TagStreamToText(lib, format, packet, options, tags, out);
    default:
      return kDecodeErrBadArgument;
  }
}

DECODE_RESULT FormatTextPartImp(UInt8 format, DECODE_TEXT_STREAM* out, bool header) {
  if (out == nullptr) {
    return kDecodeErrBadArgument;
  }
  // MakeTextStream gives null for an unknown format; the writer is deleted when this returns,
  // after HandOverText has filled out.
  std::unique_ptr<CTextStream> writer(MakeTextStream(format));
  if (writer == nullptr) {
    return kDecodeErrBadArgument;
  }
  if (header) {
    writer->WriteHeader();
  } else {
    writer->WriteFooter();
  }
  HandOverText(*writer, out);
  return kDecodeNoErr;
}

DECODE_RESULT GetCallbacksImp(CDecodeLibRef* lib, DECODE_CALLBACKS* out) {
  if (!CDecodeLibRef::IsValid(lib) || out == nullptr) {
    return kDecodeErrBadArgument;
  }
  // All three callbacks are copied as they are; a null one was never set or was cleared.
  out->pNameLookupProc = lib->m_pNameLookupProc;
  out->pChooseDecoderProc = lib->m_pChooseDecoderProc;
  out->pUserOpProc = lib->m_pUserOpProc;
  return kDecodeNoErr;
}

DECODE_RESULT SetCallbacksImp(CDecodeLibRef* lib, DECODE_CALLBACKS* callbacks) {
  if (!CDecodeLibRef::IsValid(lib) || callbacks == nullptr) {
    return kDecodeErrBadArgument;
  }
  // A null member clears that callback; ChooseDecoder then uses DefaultChooseDecoderProc.
  lib->m_pNameLookupProc = callbacks->pNameLookupProc;
  lib->m_pChooseDecoderProc = callbacks->pChooseDecoderProc;
  lib->m_pUserOpProc = callbacks->pUserOpProc;
  return kDecodeNoErr;
}

DECODE_RESULT CountDecodeFilesImp(CDecodeLibRef* lib, UInt32* out) {
  if (!CDecodeLibRef::IsValid(lib) || out == nullptr) {
    return kDecodeErrBadArgument;
  }
  *out = gFileMapArray.GetCount();
  return kDecodeNoErr;
}

DECODE_RESULT GetDecodeFileInfoImp(CDecodeLibRef* lib, UInt32 index, DECODE_FILE_INFO* out) {
  if (!CDecodeLibRef::IsValid(lib) || out == nullptr) {
    return kDecodeErrBadArgument;
  }
  // The index reaches the global file list, not one kept by lib; an index past the end gives
  // kDecodeErrNotFound.
  const CDecodeFile* file = GetDecodeFile(index);
  if (file == nullptr) {
    return kDecodeErrNotFound;
  }
  out->nVersion = file->m_nVersion;
  out->nSize = file->m_nSize;
  // The name is cut to fit szName and always terminated.
  std::memcpy(out->szName, file->m_szName, sizeof(out->szName));
  out->szName[sizeof(out->szName) - 1] = 0;
  return kDecodeNoErr;
}

}  // namespace

extern "C" {

// C-linkage wrappers, each only forwarding its arguments and result.
UInt32 DcodGetLibVersion() { return GetLibVersionImp(); }

DECODE_RESULT DcodLoadDecoders(const FSSpec* folder, CDecodeLibRef** out) {
  return LoadDecodersImp(folder, out);
}

DECODE_RESULT DcodUnloadDecoders(CDecodeLibRef* lib) { return UnloadDecodersImp(lib); }

DECODE_RESULT DcodResetState(CDecodeLibRef* lib) { return ResetStateImp(lib); }

DECODE_RESULT DcodPacketToTagStream(CDecodeLibRef* lib, const DECODE_PACKET* packet,
                                    UInt32 options, DECODE_TAG_STREAM* out) {
  return PacketToTagStreamImp(lib, packet, options, out);
}

DECODE_RESULT DcodAllocTagStream(DECODE_TAG_STREAM* stream, UInt32 size) {
  return AllocTagStreamImp(stream, size);
}

DECODE_RESULT DcodFreeTagStream(DECODE_TAG_STREAM* stream) { return FreeTagStreamImp(stream); }

DECODE_RESULT DcodInterpretTagStream(CDecodeLibRef* lib, UInt8 format,
                                     const DECODE_PACKET* packet, UInt32 options,
                                     const DECODE_TAG_STREAM* tags, DECODE_TEXT_STREAM* out) {
  return InterpretTagStreamImp(lib, format, packet, options, tags, out);
}

DECODE_RESULT DcodFormatTextHeader(UInt8 format, DECODE_TEXT_STREAM* out) {
  return FormatTextPartImp(format, out, true);
}

DECODE_RESULT DcodFormatTextFooter(UInt8 format, DECODE_TEXT_STREAM* out) {
  return FormatTextPartImp(format, out, false);
}

DECODE_RESULT DcodFreeTextStream(DECODE_TEXT_STREAM* stream) { return FreeTextStreamImp(stream); }

DECODE_RESULT DcodFormatValue(char* out, SInt32 value, UInt32 mask, UInt8 size,
                              UInt8 displayType, UInt8 displayFlags) {
  return FormatValueImp(out, value, mask, size, displayType, displayFlags);
}

DECODE_RESULT DcodFormatOffset(char* out, UInt16 offset, UInt16 size, UInt32 mask) {
  return FormatOffsetImp(out, offset, size, mask);
}

DECODE_RESULT DcodFormatTimeStampToTime(char* out, UInt8 timeFormat, UInt32 high, UInt32 low) {
  return FormatTimeStampToTimeImp(out, timeFormat, high, low);
}

DECODE_RESULT DcodFormatTimeStampToDate(char* out, UInt8 timeFormat, UInt32 high, UInt32 low) {
  return FormatTimeStampToDateImp(out, timeFormat, high, low);
}

DECODE_RESULT DcodGetCallbacks(CDecodeLibRef* lib, DECODE_CALLBACKS* out) {
  return GetCallbacksImp(lib, out);
}

DECODE_RESULT DcodSetCallbacks(CDecodeLibRef* lib, DECODE_CALLBACKS* callbacks) {
  return SetCallbacksImp(lib, callbacks);
}

DECODE_RESULT DcodCountDecodeFiles(CDecodeLibRef* lib, UInt32* out) {
  return CountDecodeFilesImp(lib, out);
}

DECODE_RESULT DcodGetDecodeFileInfo(CDecodeLibRef* lib, UInt32 index, DECODE_FILE_INFO* out) {
  return GetDecodeFileInfoImp(lib, index, out);
}

}  // extern "C"
