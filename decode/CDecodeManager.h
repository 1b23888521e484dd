// The application's side of the decoder library: one manager per process holds the
// library handle and the user's decode options and turns packets into decode text.
// Everything is reached through static functions; without a manager they answer -1
// (or no options).
#pragma once

#include "decode/DecodeLib.h"
#include "platform/toolbox/MacTypes.h"

class CPacket;

class CDecodeManager {
 public:
  // Becomes the process's manager over a loaded library (not owned; may be null, in
  // which case every decode answers the library's bad-argument code).
  explicit CDecodeManager(CDecodeLibRef* inLibrary, UInt32 inOptions = 0);
  virtual ~CDecodeManager();
  CDecodeManager(const CDecodeManager&) = delete;
  CDecodeManager& operator=(const CDecodeManager&) = delete;

  static CDecodeManager* GetDecodeManager() { return s_DecodeManager; }

  // Decodes the packet and renders the decode as text of the format into outStream;
  // 0 on success, -1 without a manager, the library's code otherwise. The caller frees
  // the stream with FreeTextStream whatever the result.
  static SInt32 PacketToText(const CPacket& inPacket, UInt8 inFormat, DECODE_TEXT_STREAM* outStream,
                             UInt32 inOptions);
  static SInt32 PacketToText(const DECODE_PACKET* inPacket, UInt8 inFormat, DECODE_TEXT_STREAM* outStream,
                             UInt32 inOptions);
  static SInt32 FreeTextStream(DECODE_TEXT_STREAM* ioStream);
  // The current option bits; 0 without a manager.
  static UInt32 GetOptions();

  static void MakeDecodePacket(const CPacket& inPacket, DECODE_PACKET* outPacket);

 private:
  static CDecodeManager* s_DecodeManager;

  CDecodeLibRef* m_LibRef;
  UInt32 m_Options;
};
