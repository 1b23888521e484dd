// The ops of the decoder language, one static function per op code, and the op table.
#pragma once

#include "decode/CDecodeOp.h"

class CDecodeGlobalState;
class CDecodeState;
class CDecodeStream;

#define DECODE_OP(name) \
  static UInt32 name(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state, CDecodeStream& stream)

class CDecodeProc {
 public:
  // Fields, strings and dumps.
  DECODE_OP(LABL);
  DECODE_OP(CRLF);
  DECODE_OP(HBIT);
  DECODE_OP(DBIT);
  DECODE_OP(BBIT);
  DECODE_OP(HBYT);
  DECODE_OP(DBYT);
  DECODE_OP(BBYT);
  DECODE_OP(HWRD);
  DECODE_OP(DWRD);
  DECODE_OP(BWRD);
  DECODE_OP(HLNG);
  DECODE_OP(DLNG);
  DECODE_OP(BLNG);
  DECODE_OP(D64B);
  DECODE_OP(HGLB);
  DECODE_OP(DGLB);
  DECODE_OP(BGLB);
  // HEX#, CHR# and EBC#: value flag 1 shows the bytes without the line describing them;
  // CHR# with value flag 0 as well shows a dot before them (a label of a name).
  DECODE_OP(HEXN);
  DECODE_OP(CHRN);
  DECODE_OP(EBCN);
  DECODE_OP(PSTR);
  DECODE_OP(CSTR);
  DECODE_OP(NBNM);
  DECODE_OP(DUMP);
  DECODE_OP(DMPE);
  DECODE_OP(FTPL);

  // Addresses, protocols, times, checksums and packet-record values.
  DECODE_OP(IPLG);
  DECODE_OP(IPV6);
  DECODE_OP(ATLG);
  DECODE_OP(AT01);
  DECODE_OP(AT03);
  DECODE_OP(ETHR);
  DECODE_OP(TRNG);
  DECODE_OP(TIME);
  DECODE_OP(OSTP);
  DECODE_OP(PRTO);
  DECODE_OP(PORT);
  DECODE_OP(CKSM);
  DECODE_OP(FCSC);
  DECODE_OP(PRV1);
  DECODE_OP(PRV2);
  DECODE_OP(PRV3);
  DECODE_OP(PRV4);
  DECODE_OP(PRV5);
  DECODE_OP(PRV6);
  DECODE_OP(PRV7);
  DECODE_OP(PRV8);

  // Tests, branches and decoder choice.
  DECODE_OP(CEQU);
  DECODE_OP(CNEQ);
  DECODE_OP(CGTE);
  DECODE_OP(CLTE);
  DECODE_OP(CBIT);
  DECODE_OP(CLSE);
  DECODE_OP(CSTN);
  DECODE_OP(SEQU);
  DECODE_OP(SNEQ);
  DECODE_OP(SGTE);
  DECODE_OP(SLTE);
  DECODE_OP(SBIT);
  DECODE_OP(SCMP);
  DECODE_OP(TEQU);
  DECODE_OP(TNEQ);
  DECODE_OP(TGTE);
  DECODE_OP(TLTE);
  DECODE_OP(TBIT);
  DECODE_OP(TTST);
  DECODE_OP(TLSE);
  DECODE_OP(TNXT);
  DECODE_OP(TSTN);
  DECODE_OP(TSUB);
  DECODE_OP(TRTS);
  DECODE_OP(SKIP);
  DECODE_OP(MARK);
  DECODE_OP(WHOA);
  DECODE_OP(LSTS);
  DECODE_OP(LSTE);
  DECODE_OP(LSTZ);
  DECODE_OP(TYPE);

  // Globals, offsets and the user op.
  DECODE_OP(GBIT);
  DECODE_OP(GBYT);
  DECODE_OP(GWRD);
  DECODE_OP(GLNG);
  DECODE_OP(BREM);
  DECODE_OP(MOVE);
  DECODE_OP(ANDG);
  DECODE_OP(ORRG);
  DECODE_OP(NOTG);
  DECODE_OP(ADDG);
  DECODE_OP(SUBG);
  DECODE_OP(MULG);
  DECODE_OP(DIVG);
  DECODE_OP(MODG);
  // INCR: value flag 1 adds the bytes passed over to the current line's range.
  DECODE_OP(INCR);
  DECODE_OP(DECR);
  DECODE_OP(USER);
};

#undef DECODE_OP

// The four characters of an op code as a number, first character most significant.
constexpr UInt32 DecodeOpCode(const char (&code)[5]) {
  return (UInt32(UInt8(code[0])) << 24) | (UInt32(UInt8(code[1])) << 16) |
         (UInt32(UInt8(code[2])) << 8) | UInt32(UInt8(code[3]));
}

// Appends the 96 ops to the table in registration order.
void RegisterDecodeProcs(TArrayEx<CDecodeProcEntry>& table);
