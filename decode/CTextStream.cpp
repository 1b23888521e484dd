/*
 * Renders a decode tag stream as plain text, RTF or XHTML. TagStreamToText reads tags with
 * CDecodeTagReader, turns each tag class into text, and passes it to a CTextStream picked by
 * MakeTextStream. The subclasses override only the header, footer, line break, character escaping
 * and style hooks. The writer tracks m_nColumn so that tags can be placed at a column. While a
 * line is built, its byte offset, size and mask are gathered across tags, and at each ENDLINE they
 * are printed as a range if the byte-range option is set. HandOverText then terminates the buffer
 * and passes it to the caller.
 */
#include "decode/CTextStream.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "decode/CDecodeGlobalState.h"
#include "decode/CDecodeTag.h"
#include "decode/DecodeFormat.h"
#include "platform/toolbox/TextUtils.h"

namespace {

// Printable ASCII only; bytes 0x7F and above count as not printable.
bool IsPrintable(UInt8 c) { return c >= 0x20 && c <= 0x7E; }

// The characters of a STRING tag, before escaping; empty when no byte is shown.
std::string StringText(const DECODE_TAG& tag, const UInt8* inlineData, const DECODE_PACKET* packet,
                       bool& isHex) {
  isHex = false;
  const UInt8* bytes = nullptr;
  UInt32 size = 0;
  // Inline data wins over packet bytes. Packet bytes are clipped at the packet's end: offset 10
  // and size 8 in a 14-byte packet give 4 bytes.
  if (tag.nTagLength != 0 && inlineData != nullptr) {
    bytes = inlineData;
    size = tag.nTagLength;
  } else if (packet != nullptr && packet->pData != nullptr &&
             tag.nDataOffset < packet->nActualLength) {
    bytes = packet->pData + tag.nDataOffset;
    size = tag.nDataSize;
    if (size > UInt32(packet->nActualLength - tag.nDataOffset)) {
      size = packet->nActualLength - tag.nDataOffset;
    }
  }
  // A C string drops its last byte, the terminator. A Pascal string skips its first byte, the
  // length; the size still comes from the tag, not from that byte.
  if (tag.nTagType == DECODE_TAG_TYPE_CSTRING && size > 0) {
    --size;
  } else if (tag.nTagType == DECODE_TAG_TYPE_PSTRING && size > 0) {
    ++bytes;
    --size;
  }
  if (bytes == nullptr || size == 0) {
    return "";
  }
  bool clearBit7 = (tag.nDisplayFlags & kDecodeFlagClearBit7) != 0;
  std::string text;
  switch (tag.nDisplayType) {
    case DECODE_DISPLAY_TYPE_HEX: {
      // Hex text holds only digits and the prefix, so the caller leaves it unescaped.
      isHex = true;
      if ((tag.nDisplayFlags & kDecodeFlagNoRadixPrefix) == 0) {
        text = "0x";
      }
      char digits[3];
      for (UInt32 i = 0; i < size; ++i) {
        // Two uppercase digits per byte: 0x0A gives "0A", and digits has room for both plus the
        // NUL.
        std::snprintf(digits, sizeof(digits), "%2.2X", bytes[i]);
        text += digits;
      }
      break;
    }
    case DECODE_DISPLAY_TYPE_EBCDIC:
      for (UInt32 i = 0; i < size; ++i) {
        UInt8 c = EbcdicToAscii(bytes[i]);
        if (clearBit7) {
          c &= 0x7F;
        }
        text += IsPrintable(c) ? char(c) : '.';
      }
      break;
    case DECODE_DISPLAY_TYPE_UNICODE:
      // Only the even-offset byte of each pair is shown, and an odd trailing byte is dropped: 5
      // bytes give two characters, from bytes 0 and 2.
      for (UInt32 i = 0; i + 1 < size; i += 2) {
        text += IsPrintable(bytes[i]) ? char(bytes[i]) : '.';
      }
      break;
    default:
      for (UInt32 i = 0; i < size; ++i) {
        UInt8 c = clearBit7 ? UInt8(bytes[i] & 0x7F) : bytes[i];
        text += IsPrintable(c) ? char(c) : '.';
      }
      break;
  }
  return text;
}


// Runs the writer's ReplaceChars over the text. The plain writer's ReplaceChars does nothing, so
// plain text comes back unchanged.
std::string Escaped(CTextStream& writer, const std::string& text) {
  XString escaped(text.c_str());
  writer.ReplaceChars(escaped);
  return std::string(static_cast<const char*>(escaped));
}

// Control characters, which no format shows, become ".".
void AppendVisible(std::string& out, char c) {
  UInt8 byte = UInt8(c);
  out += (byte < 0x20 || byte == 0x7F) ? '.' : c;
}

}  // namespace

CTextStream::~CTextStream() = default;

void CTextStream::WriteHeader() {}
void CTextStream::WriteFooter() {}

// A plain-text line ends with a carriage return, and the next text is placed from column 0.
void CTextStream::WriteLinefeed() {
  Write("\r");
  m_nColumn = 0;
}

void CTextStream::ReplaceChars(XString&) {}
void CTextStream::WriteStyleBegin(UInt8) {}
void CTextStream::WriteStyleEnd(UInt8) {}

// With the absolute flag, spaces fill only up to the column: column 5 and count 12 give 7 spaces,
// and a position already past the column gives none. Without the flag, count spaces are always
// written. Every space written also advances m_nColumn.
void CTextStream::WriteSpace(UInt8 count, UInt8 flags) {
  UInt32 spaces = count;
  if ((flags & kDecodeFlagAbsoluteColumn) != 0) {
    spaces = m_nColumn < count ? count - m_nColumn : 0;
  }
  static const char kSpaces[] = "                                                                ";
  while (spaces > 0) {
    UInt32 chunk = spaces < sizeof(kSpaces) - 1 ? spaces : UInt32(sizeof(kSpaces) - 1);
    WriteBytes(kSpaces, chunk);
    spaces -= chunk;
    m_nColumn += chunk;
  }
}

// Grows the buffer by half its current length at a time, like CDecodeStream::WriteBytes.
bool CTextStream::WriteBytes(const void* data, UInt32 size) {
  if (GetLength() / 2 > GetChunkSize()) {
    SetChunkSize(GetLength() / 2);
  }
  return CByteStream::WriteBytes(data, size);
}

// Only the visible text advances the column; style markup written around it does not shift later
// columns.
void CTextStream::WriteText(UInt8 style, UInt8 column, UInt8 flags, const char* text) {
  WriteSpace(column, flags);
  WriteStyleBegin(style);
  Write(text);
  WriteStyleEnd(style);
  m_nColumn += UInt32(std::strlen(text));
}

CRichTextStream::~CRichTextStream() = default;

// The colour table's entries are what the \cfN codes in WriteStyleBegin select, counted from the
// empty default entry as 0.
void CRichTextStream::WriteHeader() {
  Write("{\\rtf1\\ansi\\deff0\r\n"
        "{\\fonttbl{\\f0\\fmodern\\fcharset0\\fprq1 Courier New;}}"
        "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red0\\green255\\blue0;"
        "\\red0\\green0\\blue255;\\red255\\green0\\blue255;\\red255\\green0\\blue0;"
        "\\red128\\green128\\blue0;}\\f0\\fs18 ");
}

void CRichTextStream::WriteFooter() { Write("}"); }

// The base class writes "\r" and resets the column; the plain style is reselected before \par so
// that the new paragraph starts unstyled.
void CRichTextStream::WriteLinefeed() {
  CTextStream::WriteLinefeed();
  WriteStyleBegin(0);
  Write("\\par ");
}

void CRichTextStream::ReplaceChars(XString& text) {
  std::string out;
  for (const char* p = text; *p != 0; ++p) {
    UInt8 c = UInt8(*p);
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += char(c);
    } else if (c >= 0x80) {
      char escape[16];
      std::snprintf(escape, sizeof(escape), "\\u%d?", int(SInt16(MacRomanToUnicode(c))));
      out += escape;
    } else {
      AppendVisible(out, char(c));
    }
  }
  text = out.c_str();
}

void CRichTextStream::WriteStyleBegin(UInt8 style) {
  // Indexed by style number. Style 5, the dump style, writes nothing and keeps the current
  // formatting; styles 8 and above also write nothing.
  static const char* const kStyles[8] = {
      "\\plain\\cf1\\fs18 ",     "\\plain\\ul\\b\\cf4\\fs18 ", "\\plain\\b\\cf6\\fs18 ",
      "\\plain\\cf3\\fs18 ",     "\\plain\\i\\cf7\\fs16 ",    "",
      "\\plain\\i\\cf5\\fs18 ", "\\plain\\cf4\\fs16 "};
  if (style < 8) {
    Write(kStyles[style]);
  }
}

void CRichTextStream::WriteStyleEnd(UInt8) {}

CHtmlTextStream::~CHtmlTextStream() = default;

// The CSS class names match kClasses in CHtmlTextStream::WriteStyleBegin, in the order of the
// style numbers.
void CHtmlTextStream::WriteHeader() {
  Write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"DTD/xhtml1-strict.dtd\">\n"
        "<html>\n"
        "<head>\n"
        "\t<meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\"/>\n"
        "\t<style type=\"text/css\">\n"
        "\t.plain   { color : black  ; background-color : white; }\n"
        "\t.layer   { color : #000099; background-color : white; }\n"
        "\t.data    { color : #006688; background-color : white; }\n"
        "\t.header  { color : #008811; background-color : white; }\n"
        "\t.message { color : #990000; background-color : white; }\n"
        "\t.dump    { color : #777700; background-color : white; }\n"
        "\t.debug   { color : #992299; background-color : white; }\n"
        "\t.offset  { color : #555555; background-color : white; }\n"
        "\t</style>\n"
        "\t<title>Decoded Packet</title>\n"
        "</head>\n"
        "<body>\n"
        "<pre>\n");
}

void CHtmlTextStream::WriteFooter() { Write("</pre>\n</body>\n</html>\n"); }

void CHtmlTextStream::WriteLinefeed() {
  Write("\n");
  m_nColumn = 0;
}

// HTML special characters become entities. A byte of 0x80 or above is read as Mac Roman and
// encoded as UTF-8 in two bytes below U+0800 and in three above; for example U+00E9 becomes C3 A9.
void CHtmlTextStream::ReplaceChars(XString& text) {
  std::string out;
  for (const char* p = text; *p != 0; ++p) {
    UInt8 c = UInt8(*p);
    switch (c) {
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        if (c >= 0x80) {
          char32_t u = MacRomanToUnicode(c);
          if (u < 0x800) {
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
          } else {
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
          }
        } else {
          AppendVisible(out, char(c));
        }
        break;
    }
  }
  text = out.c_str();
}

void CHtmlTextStream::WriteStyleBegin(UInt8 style) {
  static const char* const kClasses[8] = {"plain", "layer", "data",  "header",
                                          "message", "dump", "debug", "offset"};
  if (style < 8) {
    Write("<span class=\"");
    Write(kClasses[style]);
    Write("\">");
  }
}

void CHtmlTextStream::WriteStyleEnd(UInt8) { Write("</span>"); }

// The caller owns the new writer. A format outside the three known kinds gives null, which
// TagStreamToText reports as kDecodeErrBadArgument.
CTextStream* MakeTextStream(UInt8 format) {
  switch (format & kDecodeTextFormatMask) {
    case kDecodeTextPlain:
      return new CTextStream;
    case kDecodeTextRTF:
      return new CRichTextStream;
    case kDecodeTextXHTML:
      return new CHtmlTextStream;
    default:
      return nullptr;
  }
}

// The appended NUL makes pData a C string, and nLength counts that NUL.
void HandOverText(CTextStream& writer, DECODE_TEXT_STREAM* out) {
  const char nul = 0;
  writer.WriteBytes(&nul, 1);
  out->nLength = writer.GetLength();
  out->pData = static_cast<char*>(writer.AcquireData());
}

DECODE_RESULT TagStreamToText(CDecodeLibRef* lib, UInt8 format, const DECODE_PACKET* packet,
                              UInt32 options, const DECODE_TAG_STREAM* tags,
                              DECODE_TEXT_STREAM* out) {
  if (!CDecodeLibRef::IsValid(lib) || packet == nullptr || tags == nullptr || out == nullptr) {
    return kDecodeErrBadArgument;
  }
  std::unique_ptr<CTextStream> writer(MakeTextStream(format));
  if (writer == nullptr) {
    return kDecodeErrBadArgument;
  }
  // The first chunk is 4096 bytes; WriteBytes enlarges later chunks as the text grows.
  writer->SetChunkSize(4096);
  if ((format & kDecodeTextWithHeader) != 0) {
    writer->WriteHeader();
  }
  const bool ranges = (options & kDecodeOptionByteRanges) != 0;
  const bool ebcdicDumps = (options & kDecodeOptionEbcdicDumps) != 0;
  UInt32 lineOffset = 0;
  UInt32 lineSize = 0;
  UInt32 lineMask = 0;

  // Prints a line's byte range at 2 spaces in plain style. On 802.11 media, offsets of 4 or more
  // are shown 4 lower; offset and size are capped at 0xFFFF.
  auto writeRange = [&](UInt32 offset, UInt32 size, UInt32 mask) {
    if (packet->nMediaType == kDecodeMedia80211 && offset >= 4) {
      offset -= 4;
    }
    char text[64] = "";
    FormatOffsetImp(text, UInt16(offset > 0xFFFF ? 0xFFFF : offset),
                    UInt16(size > 0xFFFF ? 0xFFFF : size), mask);
    writer->WriteText(0, 2, 0, text);
  };

  CDecodeTagReader reader(tags->pData, tags->nLength);
  DECODE_TAG tag{};
  const UInt8* inlineData = nullptr;
  while (reader.Next(tag, inlineData)) {
    // Dump-style tags produce no text and are left out of the line's range.
    if (tag.nStyle == kDecodeStyleDump) {
      continue;
    }
    std::string text;
    switch (tag.nTagClass) {
      // Prints the range gathered for the finished line, then clears it so that the next tag
      // starts a new one.
      case DECODE_TAG_CLASS_ENDLINE:
        if (lineSize != 0 && ranges) {
          writeRange(lineOffset, lineSize, lineMask);
        }
        lineOffset = 0;
        lineSize = 0;
        lineMask = 0;
        writer->WriteLinefeed();
        break;
      case DECODE_TAG_CLASS_STRING: {
        bool isHex = false;
        text = StringText(tag, inlineData, packet, isHex);
        if (!isHex) {
          text = Escaped(*writer, text);
        }
        break;
      }
      case DECODE_TAG_CLASS_VALUE: {
        UInt32 size = 0;
        // The integer types set a size for the ReadInteger step below. INT64 and OSTYPE produce
        // their text here and leave size 0, which skips that step.
        switch (tag.nTagType) {
          case DECODE_TAG_TYPE_INT8:
            size = 1;
            break;
          case DECODE_TAG_TYPE_INT16:
            size = 2;
            break;
          case DECODE_TAG_TYPE_INT32:
            size = 4;
            break;
          case DECODE_TAG_TYPE_INT64:
            text = DecodeTagText::Int64Text(tag, inlineData, packet);
            break;
          case DECODE_TAG_TYPE_OSTYPE:
            if (const UInt8* b = DecodeTagText::PacketBytes(packet, tag.nDataOffset, 4)) {
              for (int i = 0; i < 4; ++i) {
                // Bytes of 0x80 and above are kept so that ReplaceChars can convert them for RTF
                // and XHTML.
                text += IsPrintable(b[i]) || b[i] >= 0x80 ? char(b[i]) : '.';
              }
              text = Escaped(*writer, text);
            }
            break;
          default:
            break;
        }
        UInt32 value = 0;
        UInt32 mask = 0;
        if (size > 0 && DecodeTagText::ReadInteger(tag, inlineData, packet, size, true, value, mask)) {
          char buffer[48];
          FormatValueImp(buffer, SInt32(value), mask, UInt8(size), tag.nDisplayType,
                         tag.nDisplayFlags);
          text = buffer;
        }
        break;
      }
      case DECODE_TAG_CLASS_PROTOCOL:
        text = DecodeTagText::ProtocolText(tag, packet);
        break;
      case DECODE_TAG_CLASS_ADDRESS:
        text = DecodeTagText::AddressText(tag, packet);
        break;
      case DECODE_TAG_CLASS_TIME:
        text = DecodeTagText::TimeText(tag, inlineData, packet, '.', true);
        break;
      case DECODE_TAG_CLASS_PORT: {
        UInt32 value = 0;
        UInt32 mask = 0;
        if (DecodeTagText::ReadInteger(tag, nullptr, packet, 2, false, value, mask)) {
          char buffer[48];
          FormatValueImp(buffer, SInt32(value), mask, 2, tag.nDisplayType, tag.nDisplayFlags);
          text = buffer;
        }
        break;
      }
      // Shows the dumped bytes, clipped to the packet, 16 per line: 40 bytes give 3 lines, the
      // last holding 8 bytes. The character column of the last line is padded with 8 spaces so
      // that its hex starts where the full lines' hex does. Ranges are printed here only for full
      // lines; the last line's range is left in lineOffset and lineSize for the next ENDLINE or
      // the end of the stream.
      case DECODE_TAG_CLASS_DATADUMP: {
        UInt32 start = tag.nDataOffset;
        UInt32 size = tag.nDataSize;
        UInt32 actual = packet->pData != nullptr ? packet->nActualLength : 0;
        if (start >= actual) {
          size = 0;
        } else if (size > actual - start) {
          size = actual - start;
        }
        UInt32 lines = (size + 15) / 16;
        if (lines > 0) {
          writer->WriteLinefeed();
        }
        for (UInt32 line = 1; line <= lines; ++line) {
          UInt32 first = start + 16 * (line - 1);
          UInt32 count = line < lines ? 16 : size - 16 * (lines - 1);
          lineOffset = first;
          lineSize = count;
          std::string hex;
          std::string chars;
          char digits[4];
          for (UInt32 i = 0; i < count; ++i) {
            UInt8 b = packet->pData[first + i];
            std::snprintf(digits, sizeof(digits), i == 0 ? "%2.2X" : " %2.2X", b);
            hex += digits;
            // EBCDIC dumps are converted without the printable filter; the escaping below then
            // turns control characters into '.' for RTF and XHTML.
            UInt8 shown = ebcdicDumps ? EbcdicToAscii(b) : (IsPrintable(b) ? b : UInt8('.'));
            chars += char(shown);
          }
          if (line == lines) {
            chars.append(16 - count, ' ');
          }
          writer->WriteRaw(("  " + Escaped(*writer, chars) + "  " + hex).c_str());
          if (line < lines) {
            if (ranges) {
              UInt32 shownOffset = first;
              if (packet->nMediaType == kDecodeMedia80211 && shownOffset >= 4) {
                shownOffset -= 4;
              }
              char range[64] = "";
              FormatOffsetImp(range, UInt16(shownOffset), UInt16(count), 0);
              writer->WriteText(0, 2, 0, range);
            }
            lineMask = 0;
            writer->WriteLinefeed();
          }
        }
        // Skips the common steps below, so the dump tag's own nDataSize is not added to the line's
        // range.
        continue;
      }
      default:
        break;
    }
    if (!text.empty()) {
      writer->WriteText(tag.nStyle, tag.nColumn, tag.nDisplayFlags, text.c_str());
    }
    // The first tag of a line that sets a nonzero offset fixes the line's start and mask.
    if (lineOffset == 0) {
      lineOffset = tag.nDataOffset;
      lineMask = tag.nDataMask;
    }
    // The range size is the sum of the tags' sizes, not the distance from the first byte to the
    // last.
    lineSize += tag.nDataSize;
    if (tag.nTagClass == DECODE_TAG_CLASS_PROTOCOL || tag.nTagClass == DECODE_TAG_CLASS_ADDRESS ||
        tag.nTagClass == DECODE_TAG_CLASS_PORT) {
      // For protocol, address and port tags, the library's lookup callback may supply a name for
      // the field's bytes. The name is cut to 255 characters and printed in message style, 2
      // spaces after the value.
      const UInt8* field = DecodeTagText::PacketBytes(packet, tag.nDataOffset, DecodeTagText::LookupSize(tag));
      DecodeNameLookupProc lookup = lib->m_pNameLookupProc;
      if (field != nullptr && lookup != nullptr) {
        char name[512] = "";
        UInt32 colour = 0;
        if (lookup(tag.nTagClass, tag.nTagType, field, &colour, name) != 0) {
          name[255] = 0;
          writer->WriteText(kDecodeStyleMessage, 2, 0, Escaped(*writer, name).c_str());
        }
      }
    }
  }
  // Flushes the last line's range when the stream does not end with an ENDLINE tag.
  if (lineSize != 0 && ranges) {
    writeRange(lineOffset, lineSize, lineMask);
  }
  if ((format & kDecodeTextWithFooter) != 0) {
    writer->WriteFooter();
  }
  HandOverText(*writer, out);
  return kDecodeNoErr;
}
