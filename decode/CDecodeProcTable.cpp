/*
 * Registers every op of the decoder language with its handler. Each op is named by a
 * four-character code, and the code is packed into a 32-bit key before being handed to
 * AddDecodeProc. The handlers are the CDecodeProc static methods, including those defined with the
 * global and offset ops. The table is a function-local static array, so calling the function again
 * registers the same pairs in the same order.
 */
#include "decode/CDecodeProc.h"
#include "decode/DecodeFiles.h"

void RegisterDecodeProcs(TArrayEx<CDecodeProcEntry>& table) {
  // Pairs an op's four-character code with the handler that runs it.
  struct SOp {
    const char* m_Code;
    DecodeOpProc m_Proc;
  };
  // Codes containing '#' map to handlers whose names end in N, since '#' cannot appear in an
  // identifier, for example "HEX#" to HEXN.
  static const SOp kOps[] = {
      {"LABL", CDecodeProc::LABL}, {"CRLF", CDecodeProc::CRLF}, {"HBIT", CDecodeProc::HBIT},
      {"DBIT", CDecodeProc::DBIT}, {"BBIT", CDecodeProc::BBIT}, {"HBYT", CDecodeProc::HBYT},
      {"DBYT", CDecodeProc::DBYT}, {"BBYT", CDecodeProc::BBYT}, {"HEX#", CDecodeProc::HEXN},
      {"CHR#", CDecodeProc::CHRN}, {"EBC#", CDecodeProc::EBCN}, {"HWRD", CDecodeProc::HWRD},
      {"DWRD", CDecodeProc::DWRD}, {"BWRD", CDecodeProc::BWRD}, {"HLNG", CDecodeProc::HLNG},
      {"DLNG", CDecodeProc::DLNG}, {"BLNG", CDecodeProc::BLNG}, {"D64B", CDecodeProc::D64B},
      {"HGLB", CDecodeProc::HGLB}, {"DGLB", CDecodeProc::DGLB}, {"BGLB", CDecodeProc::BGLB},
      {"IPLG", CDecodeProc::IPLG}, {"IPV6", CDecodeProc::IPV6}, {"ATLG", CDecodeProc::ATLG},
      {"AT01", CDecodeProc::AT01}, {"AT03", CDecodeProc::AT03}, {"ETHR", CDecodeProc::ETHR},
      {"TRNG", CDecodeProc::TRNG}, {"PRTO", CDecodeProc::PRTO}, {"PORT", CDecodeProc::PORT},
      {"TIME", CDecodeProc::TIME}, {"OSTP", CDecodeProc::OSTP}, {"PSTR", CDecodeProc::PSTR},
      {"CSTR", CDecodeProc::CSTR}, {"NBNM", CDecodeProc::NBNM}, {"DUMP", CDecodeProc::DUMP},
      {"BREM", CDecodeProc::BREM}, {"DMPE", CDecodeProc::DMPE}, {"FTPL", CDecodeProc::FTPL},
      {"CKSM", CDecodeProc::CKSM}, {"FCSC", CDecodeProc::FCSC}, {"CEQU", CDecodeProc::CEQU},
      {"CNEQ", CDecodeProc::CNEQ}, {"CGTE", CDecodeProc::CGTE}, {"CLTE", CDecodeProc::CLTE},
      {"CBIT", CDecodeProc::CBIT}, {"CLSE", CDecodeProc::CLSE}, {"CST#", CDecodeProc::CSTN},
      {"LSTE", CDecodeProc::LSTE}, {"LSTS", CDecodeProc::LSTS}, {"LSTZ", CDecodeProc::LSTZ},
      {"TYPE", CDecodeProc::TYPE}, {"TTST", CDecodeProc::TTST}, {"TEQU", CDecodeProc::TEQU},
      {"TNEQ", CDecodeProc::TNEQ}, {"TGTE", CDecodeProc::TGTE}, {"TLTE", CDecodeProc::TLTE},
      {"TBIT", CDecodeProc::TBIT}, {"TLSE", CDecodeProc::TLSE}, {"TNXT", CDecodeProc::TNXT},
      {"TST#", CDecodeProc::TSTN}, {"TSUB", CDecodeProc::TSUB}, {"TRTS", CDecodeProc::TRTS},
      {"SKIP", CDecodeProc::SKIP}, {"MARK", CDecodeProc::MARK}, {"WHOA", CDecodeProc::WHOA},
      {"GBIT", CDecodeProc::GBIT}, {"GBYT", CDecodeProc::GBYT}, {"GWRD", CDecodeProc::GWRD},
      {"GLNG", CDecodeProc::GLNG}, {"SEQU", CDecodeProc::SEQU}, {"SNEQ", CDecodeProc::SNEQ},
      {"SGTE", CDecodeProc::SGTE}, {"SLTE", CDecodeProc::SLTE}, {"SBIT", CDecodeProc::SBIT},
      {"MOVE", CDecodeProc::MOVE}, {"ANDG", CDecodeProc::ANDG}, {"ORRG", CDecodeProc::ORRG},
      {"NOTG", CDecodeProc::NOTG}, {"ADDG", CDecodeProc::ADDG}, {"SUBG", CDecodeProc::SUBG},
      {"MULG", CDecodeProc::MULG}, {"DIVG", CDecodeProc::DIVG}, {"MODG", CDecodeProc::MODG},
      {"INCR", CDecodeProc::INCR}, {"DECR", CDecodeProc::DECR}, {"SCMP", CDecodeProc::SCMP},
      {"PRV1", CDecodeProc::PRV1}, {"PRV2", CDecodeProc::PRV2}, {"PRV3", CDecodeProc::PRV3},
      {"PRV4", CDecodeProc::PRV4}, {"PRV5", CDecodeProc::PRV5}, {"PRV6", CDecodeProc::PRV6},
      {"PRV7", CDecodeProc::PRV7}, {"PRV8", CDecodeProc::PRV8}, {"USER", CDecodeProc::USER},
  };
  // The build fails if an entry is added or dropped without updating the op count.
  static_assert(sizeof(kOps) / sizeof(kOps[0]) == 96, "the decoder language has 96 ops");
  for (const SOp& op : kOps) {
    // The first character goes into the top byte, so "LABL" packs as 'L'<<24 | 'A'<<16 | 'B'<<8 |
    // 'L'. Each character is cast to UInt8 first so that a signed char above 0x7F cannot
    // sign-extend into the higher bytes.
    UInt32 code = (UInt32(UInt8(op.m_Code[0])) << 24) | (UInt32(UInt8(op.m_Code[1])) << 16) |
                  (UInt32(UInt8(op.m_Code[2])) << 8) | UInt32(UInt8(op.m_Code[3]));
    AddDecodeProc(table, code, op.m_Proc);
  }
}
