/*
 * Turns one packet's decoded tag stream into the rows of a tree list, then measures, draws,
 * selects and copies those rows. A Builder reads the tags in order and gathers each tag's text as
 * words on a CDecodeListItem. Each end-line tag closes the row. The first row with text becomes
 * the root. A row whose last tag had the layer style becomes a top-level layer heading, and later
 * rows become its children. Text too long for one row spills onto continuation rows. Each row's
 * width is noted as it is added so that AdjustImageSize can widen the image, and NoteRowWidth and
 * DrawTableRow place words with the same WordLeft. Each row's packet offset and size tie it to
 * packet bytes for selection broadcasts and offset lookups.
 */
#include "decode/ui/CDecodeTreeView.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <log4cpp/Category.hh>

#include "decode/CDecodeManager.h"
#include "decode/CDecodeTag.h"
#include "decode/DecodeFormat.h"
#include "foundation/ULog4Cpp.h"
#include "platform/hitoolbox/Events.h"
#include "platform/powerplant/LException.h"
#include "packets/CPacket.h"
#include "platform/ppgui/LClipboard.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/quickdraw/Icons.h"
#include "platform/quickdraw/Quickdraw.h"

namespace {

log4cpp::Category& Log() { return log4cpp::Category::getInstance("CDecodeTreeView"); }

// The line GetItemText lays words into; a word ending past column 1023 makes it throw.
constexpr size_t kLineLength = 1024;
constexpr ResType kTextFlavor = FOUR_CHAR_CODE("TEXT");

// Only printable ASCII is shown as itself; every other byte is shown as '.'.
bool IsPrintable(UInt8 c) { return c >= 0x20 && c <= 0x7E; }

// Row geometry: the row's inset, the indent per depth, the icon's place after them and
// the text's after the icon's left edge; a word is drawn in a box of kWordBox pixels.
constexpr SInt16 kRowInset = 12;
// A depth-1 row at left 0 puts its icon at 0 + 12 + 20 + 18 = 50 and its text at 70.
constexpr SInt16 kDepthIndent = 20;
constexpr SInt16 kIconIndent = 18;
constexpr SInt16 kTextAfterIcon = 20;
constexpr SInt16 kWordBox = 4000;
// The image reaches this far past the widest row's end.
constexpr SInt32 kRightMargin = 12;

// The icon's left edge for a row; a depth-0 row at left 0 gives 30.
SInt16 IconLeft(SInt16 inRowLeft, SInt16 inDepth) {
  return SInt16(inRowLeft + kRowInset + inDepth * kDepthIndent + kIconIndent);
}

// The width a word takes as CListView::TextBox draws it: its first 255 characters,
// shortened to fit the box.
SInt16 DrawnWidth(const std::string& inText) {
  // A Pascal string whose length byte caps the copy at 255 characters.
  Str255 text;
  text[0] = UInt8(std::min<size_t>(inText.size(), 255));
  std::memcpy(text + 1, inText.data(), text[0]);
  // Shortens the string in the middle until it fits kWordBox pixels, as the drawn box would.
  TruncString(kWordBox, text, truncMiddle);
  return StringWidth(text);
}

// A STRING tag as the tree shows it: hexadecimal, ASCII and EBCDIC only.
std::string StringText(const DECODE_TAG& tag, const UInt8* inlineData, const DECODE_PACKET& packet) {
  // Inline bytes carried by the tag come first; otherwise the packet's bytes are used, clipped to
  // nActualLength. Offset 60, size 10 and 64 bytes present give 4 bytes.
  const UInt8* bytes = nullptr;
  UInt32 size = 0;
  if (tag.nTagLength != 0 && inlineData != nullptr) {
    bytes = inlineData;
    size = tag.nTagLength;
  } else if (packet.pData != nullptr && tag.nDataOffset < packet.nActualLength) {
    bytes = packet.pData + tag.nDataOffset;
    size = std::min<UInt32>(tag.nDataSize, UInt32(packet.nActualLength - tag.nDataOffset));
  }
  // A C string loses its last byte (the terminator) and a Pascal string its length byte; a size of
  // 0 stays 0.
  if (tag.nTagType == DECODE_TAG_TYPE_CSTRING && size > 0) {
    --size;
  } else if (tag.nTagType == DECODE_TAG_TYPE_PSTRING && size > 0) {
    ++bytes;
    --size;
  }
  // An empty text adds no word to the row (AddTag skips it).
  if (bytes == nullptr || size == 0) return "";
  const bool clearBit7 = (tag.nDisplayFlags & kDecodeFlagClearBit7) != 0;
  std::string text;
  switch (tag.nDisplayType) {
    case DECODE_DISPLAY_TYPE_HEX: {
      // Each byte becomes two uppercase digits, so bytes 0A FF give "0x0AFF", or "0AFF" without
      // the prefix.
      if ((tag.nDisplayFlags & kDecodeFlagNoRadixPrefix) == 0) text = "0x";
      char digits[3];
      for (UInt32 i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%2.2X", bytes[i]);
        text += digits;
      }
      return text;
    }
    case DECODE_DISPLAY_TYPE_ASCII:
    case DECODE_DISPLAY_TYPE_EBCDIC:
      // EBCDIC bytes are converted before bit 7 is cleared, so for ASCII display 0xC1 with
      // kDecodeFlagClearBit7 shows as 'A'.
      for (UInt32 i = 0; i < size; ++i) {
        UInt8 c = tag.nDisplayType == DECODE_DISPLAY_TYPE_EBCDIC ? EbcdicToAscii(bytes[i]) : bytes[i];
        if (clearBit7) c &= 0x7F;
        text += IsPrintable(c) ? char(c) : '.';
      }
      return text;
    default:
      return "";
  }
}

// Integer tags take their width from the tag type and are formatted by FormatValueImp. INT64 and
// OSTYPE tags are handled apart, and any other type gives an empty text.
std::string ValueText(const DECODE_TAG& tag, const UInt8* inlineData, const DECODE_PACKET& packet) {
  UInt32 size = 0;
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
      // All the digits of a 64-bit field.
      return DecodeTagText::Int64Text(tag, inlineData, &packet);
    case DECODE_TAG_TYPE_OSTYPE: {
      std::string text;
      // Four packet bytes shown as characters; the text stays empty when PacketBytes returns no
      // bytes.
      if (const UInt8* b = DecodeTagText::PacketBytes(&packet, tag.nDataOffset, 4)) {
        for (int i = 0; i < 4; ++i) text += IsPrintable(b[i]) ? char(b[i]) : '.';
      }
      return text;
    }
    default:
      return "";
  }
  UInt32 value = 0, mask = 0;
  // A failed read gives an empty text, so the tag adds no word, though AddTag still counts its
  // bytes in the row's range.
  if (!DecodeTagText::ReadInteger(tag, inlineData, &packet, size, true, value, mask)) return "";
  char buffer[64] = "";
  FormatValueImp(buffer, SInt32(value), mask, UInt8(size), tag.nDisplayType, tag.nDisplayFlags);
  return buffer;
}

// A port is read as two bytes from the packet only, with no inline data, and formatted like a
// 16-bit value.
std::string PortText(const DECODE_TAG& tag, const DECODE_PACKET& packet) {
  UInt32 value = 0, mask = 0;
  // Byte-swapped when the field is little-endian.
  if (!DecodeTagText::ReadInteger(tag, nullptr, &packet, 2, true, value, mask)) return "";
  char buffer[64] = "";
  FormatValueImp(buffer, SInt32(value), mask, 2, tag.nDisplayType, tag.nDisplayFlags);
  return buffer;
}

// The text of one tag; DATADUMP tags are handled by the builder.
std::string TagText(const DECODE_TAG& tag, const UInt8* inlineData, const DECODE_PACKET& packet) {
  // Classes not listed give an empty text. DATADUMP tags never reach this switch.
  switch (tag.nTagClass) {
    case DECODE_TAG_CLASS_STRING:
      return StringText(tag, inlineData, packet);
    case DECODE_TAG_CLASS_VALUE:
      return ValueText(tag, inlineData, packet);
    case DECODE_TAG_CLASS_PROTOCOL:
      return DecodeTagText::ProtocolText(tag, &packet);
    case DECODE_TAG_CLASS_ADDRESS:
      return DecodeTagText::AddressText(tag, &packet);
    case DECODE_TAG_CLASS_TIME:
      return DecodeTagText::TimeText(tag, inlineData, &packet, ':', false);
    case DECODE_TAG_CLASS_PORT:
      return PortText(tag, packet);
    default:
      return "";
  }
}

// 0 means the row keeps its icon; AddTag changes the icon only for a nonzero result.
SInt16 AddressIcon(UInt8 inType) {
  switch (inType) {
    case DECODE_TAG_TYPE_ADDR_ETHERNET:
    case DECODE_TAG_TYPE_ADDR_TOKENRING:
      return CDecodeListItem::kIconHardwareAddress;
    case DECODE_TAG_TYPE_ADDR_IPV4:
    case DECODE_TAG_TYPE_ADDR_IPV6:
    case DECODE_TAG_TYPE_ADDR_ATALK1:
    case DECODE_TAG_TYPE_ADDR_ATALK2:
    case DECODE_TAG_TYPE_ADDR_ATALK3:
    case DECODE_TAG_TYPE_ADDR_ATALK4:
      return CDecodeListItem::kIconNetworkAddress;
    default:
      return 0;
  }
}

}  // namespace

// ---- CDecodeListItem ----

CDecodeListItem::~CDecodeListItem() = default;

// A word with column 2 or less, no absolute flag and the last word's style joins that word: column
// 0 glues the text on, and 1 or 2 add one space. Any other text starts a new word. A relative
// column is stored as a character position: after "IP" at column 0, a column of 3 puts the new
// word at 0 + 2 + 3 = 5. The first word is always at column 0.
void CDecodeListItem::AddText(const char* inText, UInt8 inStyle, UInt8 inColumn, UInt8 inFlags) {
  if (inText == nullptr) return;
  const bool absolute = (inFlags & kDecodeFlagAbsoluteColumn) != 0;
  if (inColumn <= 2 && !absolute && !mWords.empty() && mWords.back().style == inStyle) {
    if (inColumn != 0) mWords.back().text += ' ';
    mWords.back().text += inText;
    return;
  }
  Word word;
  word.text = inText;
  word.style = inStyle;
  word.absolute = absolute;
  if (mWords.empty()) {
    word.column = 0;
  } else if (!absolute) {
    word.column = SInt32(inColumn) + mWords.back().column + SInt32(mWords.back().text.size());
  } else {
    word.column = inColumn;
  }
  mWords.push_back(std::move(word));
}

// Turns a word's column into pixels. An absolute column is 8 pixels per column from startX, so
// column 60 from startX 30 lands at 510, and it is pushed to at least 8 pixels past the word
// before it. A relative word follows the previous end directly, 8 pixels later or 16 pixels later.
// The result is capped at 32000 so that it fits an SInt16.
SInt16 CDecodeListItem::WordLeft(const Word& inWord, const Word* inPrevious, SInt16 inStartX,
                                 std::optional<SInt16> inPreviousEnd) {
  const SInt32 previousEnd = inPreviousEnd.value_or(inStartX);
  SInt32 left = previousEnd;
  if (inWord.absolute) {
    // The gap keeps a column from running into the word before it; the first word has none.
    left = inStartX + inWord.column * 8;
    if (inPreviousEnd) left = std::max<SInt32>(left, previousEnd + 8);
  } else {
    // A relative word's column counts on from the end of the word before it: the gap the
    // decoder asked for is what lies between them (0: none, 1: a space, more: a wide gap).
    const SInt32 gap = inPrevious != nullptr
                           ? inWord.column - (inPrevious->column + SInt32(inPrevious->text.size()))
                           : inWord.column;
    if (gap == 1) {
      left = previousEnd + 8;
    } else if (gap > 1) {
      left = previousEnd + 16;
    }
  }
  return SInt16(std::min<SInt32>(left, 32000));
}

// Lays each word at its character column in a line of spaces, where a later word overwrites any
// overlap. The line is then cut after the furthest word end, so "IP" at 0 and "v4" at 3 give "IP
// v4".
std::string CDecodeListItem::GetItemText() const {
  std::string line(kLineLength, ' ');
  size_t end = 0;
  for (const Word& word : mWords) {
    const size_t wordEnd = size_t(word.column) + word.text.size();
    if (wordEnd > kLineLength - 1) throw std::runtime_error("decode item text too long");
    line.replace(size_t(word.column), word.text.size(), word.text);
    end = std::max(end, wordEnd);
  }
  line.resize(end);
  return line;
}

// ---- Building the rows ----

class CDecodeTreeView::Builder {
 public:
  // Holds references only, so the view and the packet must outlive Run.
  Builder(CDecodeTreeView& inView, const DECODE_PACKET& inPacket) : mView(inView), mPacket(inPacket) {}

  // Each end-line closes the current row and starts an empty one. Pending continuation pieces are
  // dropped there too, including those of a row that FinishLine discarded for having no text.
  void Run(const DECODE_TAG_STREAM& inStream) {
    mCurrent = std::make_unique<CDecodeListItem>();
    CDecodeTagReader reader(inStream.pData, inStream.nLength);
    DECODE_TAG tag{};
    const UInt8* inlineData = nullptr;
    while (reader.Next(tag, inlineData)) {
      if (tag.nTagClass == DECODE_TAG_CLASS_ENDLINE) {
        FinishLine();
        mCurrent = std::make_unique<CDecodeListItem>();
        mWraps.clear();
      } else {
        AddTag(tag, inlineData);
      }
      // Set after the tag is handled, so that at an end-line FinishLine sees the style of the tag
      // before it.
      mPreviousStyle = tag.nStyle;
    }
    // A stream that does not end in an end-line still yields its last row.
    FinishLastLine();
  }

 private:
  // A DATADUMP tag sets the row's byte range outright. Any other tag adds its size to the range,
  // and sets the offset and mask while the offset is still 0.
  void AddTag(const DECODE_TAG& tag, const UInt8* inlineData) {
    std::string text;
    UInt8 column = tag.nColumn;
    if (tag.nTagClass == DECODE_TAG_CLASS_DATADUMP) {
      // The op's label (usually "Data:") comes before the dump; only a bare dump gets its own.
      const bool labelled = !mCurrent->GetWordVector().empty();
      char buffer[48];
      // 32 bytes give "Data: (32 bytes)" when the dump is first on the row, and "(32 bytes)" after
      // a label.
      std::snprintf(buffer, sizeof buffer, labelled ? "(%u bytes)" : "Data: (%u bytes)", unsigned(tag.nDataSize));
      text = buffer;
      // A column of at least 1 puts a space or a gap between the label and the count.
      if (labelled) column = std::max<UInt8>(column, 1);
      mCurrent->SetDataOffset(tag.nDataOffset);
      mCurrent->SetDataSize(tag.nDataSize);
    } else {
      text = TagText(tag, inlineData, mPacket);
      if (mCurrent->GetDataOffset() == 0) {
        mCurrent->SetDataOffset(tag.nDataOffset);
        mCurrent->SetDataMask(tag.nDataMask);
      }
      mCurrent->SetDataSize(mCurrent->GetDataSize() + tag.nDataSize);
    }
    if (tag.nTagClass == DECODE_TAG_CLASS_ADDRESS) {
      if (const SInt16 icon = AddressIcon(tag.nTagType)) mCurrent->SetIconID(icon);
    }
    if (!text.empty()) AddWrapped(text, tag.nStyle, column, tag.nDisplayFlags);
    // Protocol, address and port tags may get a looked-up name as a message-style word at column
    // 2. Nothing is added when the packet lacks the bytes, the lookup returns 0 or the name is
    // empty.
    if (tag.nTagClass == DECODE_TAG_CLASS_PROTOCOL || tag.nTagClass == DECODE_TAG_CLASS_ADDRESS ||
        tag.nTagClass == DECODE_TAG_CLASS_PORT) {
      const UInt8* bytes = DecodeTagText::PacketBytes(&mPacket, tag.nDataOffset, DecodeTagText::LookupSize(tag));
      char name[256] = "";
      UInt32 colour = 0;
      if (bytes != nullptr && CDecodeManager::NameLookup(tag.nTagClass, tag.nTagType, bytes, &colour, name) != 0 &&
          name[0] != 0) {
        mCurrent->AddText(name, kDecodeStyleMessage, 2, 0);
      }
    }
  }

  // A text longer than the wrap length keeps its first part on the line; the rest goes
  // on continuation rows under the same column.
  void AddWrapped(const std::string& inText, UInt8 inStyle, UInt8 inColumn, UInt8 inFlags) {
    // The first kWrapLength characters go on the row, and each further kWrapLength-sized piece
    // becomes one continuation row, so a text of 2.5 times the length leaves two pieces.
    const size_t wrap = CDecodeTreeView::kWrapLength;
    // The word count taken before AddText shows whether the text merged into the last word (count
    // unchanged) or started a new one.
    const size_t count = mCurrent->GetWordVector().size();
    mCurrent->AddText(inText.substr(0, wrap).c_str(), inStyle, inColumn, inFlags);
    if (inText.size() <= wrap) return;
    const std::vector<CDecodeListItem::Word>& words = mCurrent->GetWordVector();
    // When the text joined the last word, it starts inside that word.
    const CDecodeListItem::Word& last = words.back();
    SInt32 column = last.column;
    // When the text merged, it begins inside the last word. If "Name:" at column 0 took a space
    // and a 40-character piece with a wrap of 40, the word is 46 long and the text begins at
    // column 6.
    if (words.size() == count) column += SInt32(last.text.size() - std::min(last.text.size(), wrap));
    // Continuation rows start where the text starts, but never far right.
    column = std::clamp<SInt32>(column, 0, 80);
    for (size_t at = wrap; at < inText.size(); at += wrap) {
      mWraps.push_back({inText.substr(at, wrap), inStyle, column, true});
    }
  }

  // Top-level rows are siblings of the root, so the root must already exist; ThrowNull is raised
  // otherwise.
  void AppendTopLevel(CDecodeListItem* inItem) {
    CTreeListItem* root = mView.GetRootItem();
    if (root == nullptr) ULog4Cpp::ThrowNull("root", __func__, "CDecodeTreeView", __LINE__);
    root->AddSibling(inItem);
    mView.NoteRowWidth(*inItem);
  }

  // Adds the row as a child of the current layer heading.
  void AppendToLayerRow(CDecodeListItem* inItem) {
    mLayer->AddChild(inItem);
    mView.NoteRowWidth(*inItem);
  }

  // With the byte-ranges option and a nonzero size, the row gets its offset text at absolute
  // column 60, with values capped at 16 bits. A layer's first child marks it as having children
  // and expanded, so layers start open. The row goes in first and its continuation rows follow.
  void AppendToLayer(std::unique_ptr<CDecodeListItem> inItem) {
    const UInt32 offset = inItem->GetDataOffset(), size = inItem->GetDataSize(), mask = inItem->GetDataMask();
    if (CDecodeManager::TestOptions(kDecodeOptionByteRanges) && size != 0) {
      char range[64] = "";
      FormatOffsetImp(range, UInt16(std::min<UInt32>(offset, 0xFFFF)), UInt16(std::min<UInt32>(size, 0xFFFF)), mask);
      inItem->AddText(range, kDecodeStyleOffset, 60, kDecodeFlagAbsoluteColumn);
    }
    if (!mLayer->TestFlag(CTreeListItem::kHasChildren)) {
      mLayer->SetFlag(CTreeListItem::kHasChildren | CTreeListItem::kExpanded);
    }
    CDecodeListItem* item = inItem.release();
    AppendToLayerRow(item);
    AppendWraps(item, [&](CDecodeListItem* wrap) { AppendToLayerRow(wrap); });
  }

  template <class F>
  void AppendWraps(const CDecodeListItem* inLine, F inAppend) {
    for (const CDecodeListItem::Word& piece : mWraps) {
      auto wrap = std::make_unique<CDecodeListItem>();
      wrap->AddText(piece.text.c_str(), piece.style, UInt8(piece.column), kDecodeFlagAbsoluteColumn);
      wrap->SetDataOffset(inLine->GetDataOffset());
      wrap->SetDataSize(inLine->GetDataSize());
      wrap->SetDataMask(inLine->GetDataMask());
      inAppend(wrap.release());
    }
    mWraps.clear();
  }

  // A row without text is dropped, and Run replaces it. The first row with text becomes the root
  // with the plain icon, and its continuation rows become the root's siblings. Before any layer
  // exists, and for a new layer heading, rows go to the top level. A heading gets the layer icon
  // and becomes the parent of the rows after it, and every other row goes under the current layer.
  void FinishLine() {
    if (!mCurrent->HasText()) return;
    if (mView.GetRootItem() == nullptr) {
      mCurrent->SetIconID(CDecodeListItem::kIconPlain);
      CDecodeListItem* item = mCurrent.release();
      mView.SetRootItem(item);
      mView.NoteRowWidth(*item);
      AppendWraps(item, [&](CDecodeListItem* wrap) { AppendTopLevel(wrap); });
      return;
    }
    if (mLayer == nullptr || mPreviousStyle == kDecodeStyleLayer) {
      const bool heading = mPreviousStyle == kDecodeStyleLayer;
      if (heading) mCurrent->SetIconID(CDecodeListItem::kIconLayer);
      CDecodeListItem* item = mCurrent.release();
      AppendTopLevel(item);
      if (heading) mLayer = item;
      AppendWraps(item, [&](CDecodeListItem* wrap) { AppendTopLevel(wrap); });
      return;
    }
    AppendToLayer(std::move(mCurrent));
  }

  // The last row never becomes a heading. Without a layer it goes to the top level with the plain
  // icon. A stream whose only text comes without an end-line therefore throws here, and SetPacket
  // logs the exception.
  void FinishLastLine() {
    if (!mCurrent || !mCurrent->HasText()) return;
    if (mLayer != nullptr) {
      AppendToLayer(std::move(mCurrent));
      return;
    }
    mCurrent->SetIconID(CDecodeListItem::kIconPlain);
    if (mView.GetRootItem() == nullptr) ULog4Cpp::ThrowNull("root", __func__, "CDecodeTreeView", __LINE__);
    CDecodeListItem* item = mCurrent.release();
    AppendTopLevel(item);
    AppendWraps(item, [&](CDecodeListItem* wrap) { AppendTopLevel(wrap); });
  }

  CDecodeTreeView& mView;
  const DECODE_PACKET& mPacket;
  std::unique_ptr<CDecodeListItem> mCurrent;
  // Not owned; the tree owns the heading row.
  CDecodeListItem* mLayer = nullptr;
  UInt8 mPreviousStyle = 0;
  // Continuation pieces of the current row, waiting until the row itself is placed.
  std::vector<CDecodeListItem::Word> mWraps;
};

// ---- CDecodeTreeView ----

CDecodeTreeView::CDecodeTreeView(LStream* inStream) : CTreeListView(inStream) { mIndentStep = 20; }

CDecodeTreeView::~CDecodeTreeView() = default;

// The root is detached and the visible list rebuilt before the rows are deleted, so the list holds
// no pointer to a deleted row.
void CDecodeTreeView::DeleteRows() {
  mWidestRow = 0;
  CTreeListItem* old = GetRootItem();
  SetRootItem(nullptr);
  BuildVisibleList(0);
  if (old != nullptr) CTreeListItem::DeleteGeneration(old);
}

void CDecodeTreeView::Reset() {
  DeleteRows();
  AdjustImageSize(true);
}

// Builds the library's packet record from the captured packet, then lays out rows as for a
// DECODE_PACKET.
void CDecodeTreeView::SetPacket(const CPacket& inPacket, const DECODE_TAG_STREAM& inStream) {
  DECODE_PACKET packet{};
  CDecodeManager::MakeDecodePacket(inPacket, &packet);
  SetPacket(packet, inStream);
}

void CDecodeTreeView::SetPacket(const DECODE_PACKET& inPacket, const DECODE_TAG_STREAM& inStream) {
  DeleteRows();
  // Rows are measured in the tree's font as they are added.
  FocusDraw();
  ApplyTextTraits();
  // A failed build is only logged; rows built before the throw stay and are shown.
  try {
    Builder(*this, inPacket).Run(inStream);
  } catch (const LException& e) {
    Log().debug("LException squelched in SetPacket: %ld", long(e.GetErrorCode()));
  } catch (const std::exception& e) {
    Log().debug("exception squelched in SetPacket: %s", e.what());
  } catch (...) {
    Log().debug("unknown exception squelched in SetPacket");
  }
  BuildVisibleList(0);
  AdjustImageSize(true);
  Refresh();
}

// Null for a row that is not a CDecodeListItem.
CDecodeListItem* CDecodeTreeView::GetDecodeItem(long inRow) const { return dynamic_cast<CDecodeListItem*>(GetItem(inRow)); }

// Returns the first row, counting from 1, whose range [offset, offset + size) holds the offset, or
// 0 when none does. A row at 14 with 20 bytes holds 14 to 33, and a row with size 0 never matches.
long CDecodeTreeView::GetCellNumberFromOffset(UInt16 inOffset) const {
  const long rows = GetCount();
  for (long row = 1; row <= rows; ++row) {
    const CDecodeListItem* item = GetDecodeItem(row);
    if (item == nullptr) continue;
    const UInt32 start = item->GetDataOffset();
    if (start <= inOffset && inOffset < start + item->GetDataSize()) return row;
  }
  return 0;
}

// Broadcasts the first selected row's byte range as start and end. A row with no bytes but with
// children, such as a layer heading, uses the union of its children's ranges instead, skipping
// children with offset 0 or size 0. Children at 14–34 and 34–54 give {14, 54}.
void CDecodeTreeView::SelectionChanged() {
  CTreeListView::SelectionChanged();
  SInt32 row = 0;
  if (!GetFirstSelectedCell(row)) return;
  const CDecodeListItem* item = GetDecodeItem(row);
  if (item == nullptr) return;
  UInt32 start = item->GetDataOffset();
  UInt32 end = start + item->GetDataSize();
  if (item->GetDataSize() == 0 && item->GetChild() != nullptr) {
    const auto* first = dynamic_cast<const CDecodeListItem*>(item->GetChild());
    if (first != nullptr) {
      start = first->GetDataOffset();
      end = start + first->GetDataSize();
    }
    for (const CTreeListItem* c = item->GetChild(); c != nullptr; c = c->GetSibling()) {
      const auto* child = dynamic_cast<const CDecodeListItem*>(c);
      if (child == nullptr || child->GetDataOffset() == 0 || child->GetDataSize() == 0) continue;
      start = std::min(start, child->GetDataOffset());
      end = std::max(end, child->GetDataOffset() + child->GetDataSize());
    }
  }
  SInt16 range[2] = {SInt16(start), SInt16(end)};
  BroadcastMessage(msg_SelectionChanged, range);
}

// Copies the selected rows' text, with each row followed by a return, and the last return replaced
// by a NUL.
void CDecodeTreeView::DoCopy() {
  SInt32 row = 0;
  if (!GetFirstSelectedCell(row)) return;
  std::string text;
  do {
    if (const CDecodeListItem* item = GetDecodeItem(row)) text += item->GetItemText();
    text += '\r';
  } while (GetNextSelectedCell(row));
  text.back() = '\0';
  if (LClipboard* clipboard = LClipboard::GetClipboard()) {
    clipboard->SetData(kTextFlavor, text.data(), SInt32(text.size()), true);
  }
}

void CDecodeTreeView::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                        UInt16& outMark, Str255 outName) {
  if (inCommand == cmd_Copy) {
    SInt32 row = 0;
    // Copy is enabled only while a row is selected.
    outEnabled = GetFirstSelectedCell(row);
    return;
  }
  CTreeListView::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

Boolean CDecodeTreeView::ObeyCommand(CommandT inCommand, void* ioParam) {
  if (inCommand == cmd_Copy) {
    DoCopy();
    return true;
  }
  return CTreeListView::ObeyCommand(inCommand, ioParam);
}

Boolean CDecodeTreeView::HandleKeyPress(const EventRecord& inKeyEvent) {
  const UInt8 key = UInt8(inKeyEvent.message & charCodeMask);
  // Command with the left or right arrow goes to LCommander, past the tree list's own key
  // handling.
  if ((inKeyEvent.modifiers & cmdKey) != 0 && (key == 0x1C || key == 0x1D)) {
    return LCommander::HandleKeyPress(inKeyEvent);
  }
  return CTreeListView::HandleKeyPress(inKeyEvent);
}

// Follows DrawTableRow's placement for a row at left 0, using DrawnWidth in place of TextBox's
// measured width, and keeps the widest right edge seen. A row without words counts as its text
// start.
void CDecodeTreeView::NoteRowWidth(const CDecodeListItem& inItem) {
  const SInt16 startX = SInt16(IconLeft(0, inItem.GetDepth()) + kTextAfterIcon);
  SInt32 right = startX;
  std::optional<SInt16> previousEnd;
  const CDecodeListItem::Word* previous = nullptr;
  for (const CDecodeListItem::Word& word : inItem.GetWordVector()) {
    const SInt16 left = CDecodeListItem::WordLeft(word, previous, startX, previousEnd);
    right = std::min<SInt32>(left + DrawnWidth(word.text), 32000);
    previousEnd = SInt16(right);
    previous = &word;
  }
  mWidestRow = std::max(mWidestRow, right);
}

void CDecodeTreeView::AdjustImageSize(bool inRefresh) {
  SDimension16 frame;
  GetFrameSize(frame);
  // At least the frame and 1000 pixels; wider where a row runs further, so that the
  // horizontal bar reaches the end of every row.
  const SInt32 width = std::max<SInt32>({frame.width, 1000, mWidestRow > 0 ? mWidestRow + kRightMargin : 0});
  ResizeImageTo(width, GetCount() * GetRowHeight(), inRefresh);
  // An image that no longer reaches the frame's edge while scrolled (a narrower decode, a
  // wider frame) scrolls back.
  ReconcileFrameAndImage(true);
}

// Styles 0 to 7 pick a colour from the table; any other style is drawn black.
RGBColor CDecodeTreeView::StyleColor(UInt8 inStyle) {
  static const RGBColor kColours[8] = {
      {0x0000, 0x0000, 0x0000},  // plain
      {0x0000, 0x0000, 0x9999},  // layer
      {0x0000, 0x6666, 0x8888},  // data
      {0x0000, 0x8888, 0x1111},  // header
      {0x9999, 0x0000, 0x0000},  // message
      {0x7777, 0x7777, 0x0000},  // dump
      {0x9999, 0x2222, 0x9999},  // debug
      {0x5555, 0x5555, 0x5555},  // offset
  };
  return kColours[inStyle < 8 ? inStyle : 0];
}

// Erases the row to white, highlights it and draws the disclosure triangle past the inset. It then
// centres a 16-pixel icon and draws each word in its style's colour at WordLeft's position. Each
// word's end comes from the width TextBox reports, so the next word follows the text as actually
// drawn.
void CDecodeTreeView::DrawTableRow(long inRow, const Rect& inRowRect, UInt8 inSelected,
                                   const std::vector<CTableHeader::ColumnInfo>&, ITableRenderer*) {
  const CDecodeListItem* item = GetDecodeItem(inRow);
  if (item == nullptr) return;
  RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
  RGBBackColor(&white);
  EraseRect(&inRowRect);
  Rect r = inRowRect;
  r.left = SInt16(r.left + kRowInset);
  HighlightRow(inSelected != 0, inRowRect);
  DrawTriangle(inRow, r);
  const SInt16 middle = SInt16((inRowRect.top + inRowRect.bottom) / 2);
  const SInt16 iconLeft = IconLeft(inRowRect.left, item->GetDepth());
  Rect icon{SInt16(middle - 8), iconLeft, SInt16(middle + 8), SInt16(iconLeft + 16)};
  PlotIconID(&icon, kAlignNone, kTransformNone, item->GetIconID());
  const SInt16 startX = SInt16(iconLeft + kTextAfterIcon);
  std::optional<SInt16> previousEnd;
  const CDecodeListItem::Word* previous = nullptr;
  for (const CDecodeListItem::Word& word : item->GetWordVector()) {
    const SInt16 left = CDecodeListItem::WordLeft(word, previous, startX, previousEnd);
    previous = &word;
    const Rect text{SInt16(middle - 8), left, SInt16(inRowRect.bottom - 2),
                    SInt16(std::min<SInt32>(left + kWordBox, 32000))};
    short width = 0;
    TextBox(word.text, StyleColor(word.style), text, 0, &width);
    previousEnd = SInt16(left + width);
  }
}
