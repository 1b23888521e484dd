// The parser of decoder files: indexes a file's sections and parses one op at a time.
#pragma once

#include "decode/CDecodeOp.h"
#include "decode/DecodeLib.h"
#include "foundation/ArrayEx.h"
#include "foundation/Parser.h"

class CDecodeFileParser : public XParser {
 public:
  CDecodeFileParser() = default;
  ~CDecodeFileParser() override;

  // Parses the file's text from start to its end; false (signalled) for a null file.
  bool SetDataSource(CDecodeFile* inFile, UInt32 fileIndex, UInt32 start);
  void SetDataOutput(TArrayEx<CDecodePos>* decoders, TArrayEx<CDecodePos>* stringLists);

  // Indexes the file: its version and every section header.
  bool DoParse();
  // Parses the op at the cursor: 0, with the section's parse offset moved past the op,
  // kDecodeEndOfDecoder at the end of the decoder, kDecodeErrSyntax for a malformed
  // field (its offset in GetErrorOffset()).
  DECODE_RESULT DoParse1Op(CDecodePos& pos, CDecodeOp& op);

  bool ParseVersion(UInt32& outVersion);
  // The section name up to its ';' (cut to 255 characters); false when no ';' follows.
  bool ParseDecoderName(UInt32& outOffset, UInt32& outLength);
  void ParseComment();
  // Skips to the next ';' and past it; false when none follows.
  bool ParseLine();
  bool ParseOpCode(UInt32& outCode);

  UInt32 GetOffset() const { return UInt32(m_szSourceCurrent - m_pText); }
  UInt32 GetErrorOffset() const { return m_nErrorOffset; }
  // The last op parsed had a label longer than 255 characters, which was cut.
  bool LabelWasCut() const { return m_bLabelCut; }
  // Things worth telling the author of the file, met while indexing: {offset, text}.
  struct SNote {
    UInt32 m_nOffset;
    const char* m_szText;
  };
  const SNote* GetNotes(UInt32& count) const {
    count = m_nNoteCount;
    return m_Notes;
  }

 private:
  bool AtKeyword() const;
  void SkipSpacesAndComments();
  void AddNote(UInt32 offset, const char* text);

  CDecodeFile* m_pSource = nullptr;
  const char* m_pText = nullptr;
  UInt32 m_nFileIndex = 0;
  TArrayEx<CDecodePos>* m_pDecodePosArray = nullptr;
  TArrayEx<CDecodePos>* m_pStringPosArray = nullptr;
  UInt32 m_nErrorOffset = 0;
  bool m_bLabelCut = false;
  static constexpr UInt32 kMaxNotes = 8;
  SNote m_Notes[kMaxNotes] = {};
  UInt32 m_nNoteCount = 0;
};
