// Text writers of decoded packets: plain text, RTF and XHTML, and the renderer that walks
// a tag stream through one of them.
#pragma once

#include "decode/DecodeLib.h"
#include "foundation/ByteStream.h"
#include "foundation/XString.h"

// Plain text with CR line ends; counts the characters of the current line.
class CTextStream : public CByteStream {
 public:
  CTextStream() = default;
  ~CTextStream() override;

  virtual void WriteHeader();
  virtual void WriteFooter();
  virtual void WriteLinefeed();
  // Escapes the characters the format reserves; plain text has none.
  virtual void ReplaceChars(XString& text);
  virtual void WriteStyleBegin(UInt8 style);
  virtual void WriteStyleEnd(UInt8 style);
  // With flag 0x02, spaces up to column count; otherwise count spaces.
  virtual void WriteSpace(UInt8 count, UInt8 flags);
  // Grows the buffer by half its size at a time.
  bool WriteBytes(const void* data, UInt32 size) override;

  // Gap or column, style markup around the text; the column advances by its length.
  void WriteText(UInt8 style, UInt8 column, UInt8 flags, const char* text);
  // Text that neither carries style nor moves the column.
  void WriteRaw(const char* text) { Write(text); }
  UInt32 GetColumn() const { return m_nColumn; }

 protected:
  UInt32 m_nColumn = 0;
};

class CRichTextStream : public CTextStream {
 public:
  CRichTextStream() = default;
  ~CRichTextStream() override;

  void WriteHeader() override;
  void WriteFooter() override;
  void WriteLinefeed() override;
  // Backslash before \, { and }; Mac Roman letters beyond ASCII as \u escapes.
  void ReplaceChars(XString& text) override;
  void WriteStyleBegin(UInt8 style) override;
  void WriteStyleEnd(UInt8 style) override;
};

class CHtmlTextStream : public CTextStream {
 public:
  CHtmlTextStream() = default;
  ~CHtmlTextStream() override;

  void WriteHeader() override;
  void WriteFooter() override;
  void WriteLinefeed() override;
  // Entities for the XML specials; Mac Roman letters beyond ASCII as UTF-8, which the
  // header declares; control characters, which XML forbids, as ".".
  void ReplaceChars(XString& text) override;
  void WriteStyleBegin(UInt8 style) override;
  void WriteStyleEnd(UInt8 style) override;
};

// The body of DcodInterpretTagStream for formats 1, 2 and 4.
DECODE_RESULT TagStreamToText(CDecodeLibRef* lib, UInt8 format, const DECODE_PACKET* packet,
                              UInt32 options, const DECODE_TAG_STREAM* tags,
                              DECODE_TEXT_STREAM* out);

// A writer of the format (low six bits 1, 2 or 4), or null; the caller deletes it.
CTextStream* MakeTextStream(UInt8 format);
// Hands the writer's text over, NUL appended.
void HandOverText(CTextStream& writer, DECODE_TEXT_STREAM* out);
