// The decode interpreter: runs decoders over one packet and writes their tags.
#pragma once

#include "decode/DecodeLib.h"
#include "platform/toolbox/MacTypes.h"

class CDecodeGlobalState;
class CDecodeState;
class CDecodeStream;
class CDecodeOp;

// The body of DcodPacketToTagStream.
DECODE_RESULT PacketToTagStreamImp(CDecodeLibRef* lib, const DECODE_PACKET* packet,
                                   UInt32 options, DECODE_TAG_STREAM* out);

// Runs the named decoder and every decoder it jumps to; the result of the last one.
UInt32 ExecuteDecoders(const char* name, CDecodeGlobalState& globals, CDecodeState& state,
                       CDecodeStream& stream);
// Runs one decoder until it ends, fails or jumps.
UInt32 Execute1Decode(const char* name, CDecodeGlobalState& globals, CDecodeState& state,
                      CDecodeStream& stream);
UInt32 ExecuteOp(CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                 CDecodeStream& stream);

// The label tags most ops write before their field, and a line end.
void EmitLabel(const CDecodeOp& op, CDecodeStream& stream);
void EmitEndline(CDecodeStream& stream);

// Entry `entry` (from 1) of the named string list into out (256 characters; longer
// entries are cut); 0, or kDecodeErrStringMissing.
UInt32 GetIndexedString(const char* list, SInt32 entry, char* out);

// Offers the entries of the named list to the client's choose-decoder callback; the
// 0-based choice, or -1.
SInt16 ChooseDecoder(CDecodeGlobalState& globals, const char* list, SInt16 defaultChoice);
