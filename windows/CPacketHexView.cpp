/*
 * Shows a byte buffer as a hex dump, a row at a time: an offset, three columns per byte, a "| "
 * separator and one character per byte. When editable it also lets the user type hex digits or
 * characters, delete bytes, and cut, copy and paste. SetData and the editing calls change mData,
 * then rebuild the dump text with CalcString and resize the image with AdjustImageSize. DrawSelf
 * puts each character of that text at its own column, so the static helpers OffsetHitBy and
 * SelectionCells map columns to byte offsets with the same arithmetic. The selection is a
 * half-open byte range with an anchor and a focus part, the hex or character column; a hex byte is
 * typed in two keystrokes, tracked by mHalfByteEdited. The character column can map bytes through
 * a 256-byte EBCDIC table from the resources when the decode option asks for it, and
 * decode-manager messages refresh the view when the options change.
 */
#include "windows/CPacketHexView.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include <log4cpp/Category.hh>

#include "decode/CDecodeManager.h"
#include "foundation/ULog4Cpp.h"
#include "packets/CPacket.h"
#include "platform/hitoolbox/Events.h"
#include "platform/powerplant/LStream.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/LClipboard.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/UTextTraits.h"
#include "platform/quickdraw/Quickdraw.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"
#include "platform/toolbox/Timing.h"
#include "ui/IMouseTrackListener.h"

namespace {

log4cpp::Category& PacketHexViewLog() { return log4cpp::Category::getInstance("CPacketHexView"); }

// Copy puts the raw bytes under the first flavor and their rendering as text under the second;
// paste prefers the first.
constexpr ResType kBinaryFlavor = FOUR_CHAR_CODE("bina");
constexpr ResType kTextFlavor = FOUR_CHAR_CODE("TEXT");

// HandleKeyPress tests the four arrows as one range, 0x1C through 0x1F, so they must stay
// contiguous.
constexpr UInt8 kBackspace = 0x08;
constexpr UInt8 kLeftArrow = 0x1C;
constexpr UInt8 kRightArrow = 0x1D;
constexpr UInt8 kUpArrow = 0x1E;
constexpr UInt8 kDownArrow = 0x1F;
constexpr UInt8 kForwardDelete = 0x7F;

// The character column's table, loaded once from the resources; empty when missing.
std::string sEBCDICTable;
// Set only when the resource loaded, so every new view retries a missing table and logs the error
// again.
bool sEBCDICTableInited = false;

void LoadEBCDICTable() {
  if (sEBCDICTableInited) return;
  Handle table = GetResource(CPacketHexView::kEBCDICTableType, CPacketHexView::kEBCDICTableID);
  // A resource shorter than 256 bytes counts as missing; only the first 256 bytes are copied.
  if (table == nullptr || GetHandleSize(table) < 256) {
    PacketHexViewLog().error("Couldn't initialize EBCDIC->ASCII table, resource not found!");
    return;
  }
  sEBCDICTable.assign(*table, 256);
  sEBCDICTableInited = true;
}

// With a table the byte is mapped first, and the mapped byte is tested. Without one, 0x41 shows as
// 'A' and 0x0A as '.'.
char Shown(UInt8 inByte, const char* inEbcdic) {
  const UInt8 c = inEbcdic != nullptr ? UInt8(inEbcdic[inByte]) : inByte;
  return std::isprint(c) ? char(c) : '.';
}

// Accepts either case; -1 for anything else, which HandleKeyPress uses to beep in the hex part.
int HexDigit(UInt8 inKey) {
  if (inKey >= '0' && inKey <= '9') return inKey - '0';
  if (inKey >= 'a' && inKey <= 'f') return inKey - 'a' + 10;
  if (inKey >= 'A' && inKey <= 'F') return inKey - 'A' + 10;
  return -1;
}

}  // namespace

CPacketHexView::CPacketHexView(LStream* inStream) : LView(inStream) {
  SInt16 traits = 0, rowHeight = 0;
  UInt8 bytesPerRow = 16;
  Boolean fixed = false, hexOffsets = true, editable = false;
  *inStream >> traits >> rowHeight >> bytesPerRow >> fixed >> hexOffsets >> editable;
  mTextTraitsID = traits;
  // A zero or negative row height falls back to 12; bytes per row is at least 1 and at most 255,
  // since it is read as a byte.
  mRowHeight = rowHeight > 0 ? rowHeight : 12;
  mBytesPerRow = std::max<long>(1, bytesPerRow);
  mFixedBytesPerRow = fixed;
  mHexOffsets = hexOffsets;
  mEditable = editable;
  mDrawEBCDIC = CDecodeManager::TestOptions(kDecodeOptionEbcdicDumps);
  LoadEBCDICTable();
  if (CDecodeManager* manager = CDecodeManager::GetDecodeManager()) manager->AddListener(this);
  // Run with empty data, the editable view already holds one blank row for the caret.
  RebuildText();
}

CPacketHexView::~CPacketHexView() = default;

void CPacketHexView::FinishCreateSelf() {
  // Row height and character width are measured from the font only when the view can be focused;
  // otherwise the streamed row height and the default width stay.
  if (FocusDraw()) {
    UTextTraits::SetPortTextTraits(mTextTraitsID);
    FontInfo info{};
    GetFontInfo(&info);
    const SInt16 height = SInt16(info.ascent + info.descent + info.leading);
    if (height > 0) mRowHeight = height;
    const SInt16 width = CharWidth('0');
    if (width > 0) mCharWidth = width;
  }
  AdjustImageSize();
  // Only an editable view idles, to blink the caret.
  if (mEditable) StartIdling();
}

// ---- Data ----

void CPacketHexView::SetPacket(const CPacket& inPacket) {
  if (!inPacket.IsValid()) {
    SetData(nullptr, 0);
    return;
  }
  SetData(inPacket.GetPacketData(), long(UInt16(inPacket.GetActualLength())));
}

// Null or a non-positive length leaves the view empty; the bytes are copied, so the caller's
// memory is not kept.
void CPacketHexView::SetData(const void* inBytes, long inLength) {
  mData.clear();
  mHalfByteEdited = false;
  if (inBytes != nullptr && inLength > 0) {
    const auto* bytes = static_cast<const UInt8*>(inBytes);
    mData.assign(bytes, bytes + inLength);
  }
  RebuildText();
  // The selection is reset directly, with no selection message, whenever its end reaches the new
  // length. Selection 4..10 with 10 new bytes becomes 0..0.
  if (mSelectionEnd >= long(mData.size())) {
    mSelectionStart = 0;
    mSelectionEnd = 0;
  }
  AdjustImageSize();
  Refresh();
}

bool CPacketHexView::DrawsEBCDIC() const { return mDrawEBCDIC && sEBCDICTableInited; }

void CPacketHexView::RebuildText() {
  Layout layout;
  layout.bytesPerRow = mBytesPerRow;
  layout.hexOffsets = mHexOffsets;
  // An editable view keeps a blank row after a full last row, so the caret has a place after the
  // last byte.
  layout.blankLastRow = mEditable;
  layout.ebcdic = DrawsEBCDIC() ? sEBCDICTable.data() : nullptr;
  mText = CalcString(mData, layout);
}

void CPacketHexView::OptionsChanged() {
  mDrawEBCDIC = CDecodeManager::TestOptions(kDecodeOptionEbcdicDumps);
  RebuildText();
  Refresh();
}

void CPacketHexView::ListenToMessage(MessageT inMessage, void*) {
  if (inMessage == CDecodeManager::msg_OptionsChanged) OptionsChanged();
}

// ---- The dump ----

long CPacketHexView::RowCount(long inLength, long inBytesPerRow, bool inEditable) {
  if (inBytesPerRow < 1) inBytesPerRow = 1;
  long rows = inLength / inBytesPerRow + (inLength % inBytesPerRow != 0 ? 1 : 0);
  if (inEditable && inLength % inBytesPerRow == 0) ++rows;
  return rows;
}

std::string CPacketHexView::CalcString(std::span<const UInt8> inBytes, const Layout& inLayout) {
  const long perRow = std::max<long>(1, inLayout.bytesPerRow);
  const long length = long(inBytes.size());
  const long rows = RowCount(length, perRow, inLayout.blankLastRow);
  std::string text;
  text.reserve(size_t(rows) * size_t(9 + 4 * perRow));
  char field[16];
  for (long row = 0; row < rows; ++row) {
    const long first = row * perRow;
    // A blank last row gets a count of 0 and shows only its offset and the separator.
    const long count = std::clamp<long>(length - first, 0, perRow);
    // The offset is right-aligned in four places, in hex or decimal, followed by ": ", so hex
    // bytes start at column 6.
    std::snprintf(field, sizeof field, inLayout.hexOffsets ? "%4lX: " : "%4ld: ", first);
    text += field;
    for (long k = 0; k < count; ++k) {
      std::snprintf(field, sizeof field, "%2.2X ", inBytes[size_t(first + k)]);
      text += field;
    }
    // Three spaces for each missing byte keep the separator at column 3b+6 and the characters at
    // column 3b+8 on a short last row.
    text.append(size_t(3 * (perRow - count)), ' ');
    text += "| ";
    for (long k = 0; k < count; ++k) text += Shown(inBytes[size_t(first + k)], inLayout.ebcdic);
    text += '\n';
  }
  return text;
}

// Each byte gives "XX ", so the text ends in a space; a four-byte field holds the three characters
// and the terminator.
std::string CPacketHexView::BinaryToHex(std::span<const UInt8> inBytes) {
  std::string text;
  char group[4];
  for (UInt8 b : inBytes) {
    std::snprintf(group, sizeof group, "%2.2X ", b);
    text += group;
  }
  return text;
}

std::string CPacketHexView::BinaryToASCII(std::span<const UInt8> inBytes, const char* inEbcdic) {
  std::string text;
  for (UInt8 b : inBytes) text += Shown(b, inEbcdic);
  return text;
}

// ---- Geometry ----

long CPacketHexView::OffsetHitBy(SInt32 inColumn, SInt32 inRow, long inBytesPerRow, long inLength,
                                 WhichPart& outPart) {
  const long b = std::max<long>(1, inBytesPerRow);
  long byte = 0;
  if (inColumn <= 6) {
    byte = 0;
    outPart = kHexPart;
  } else if (inColumn > 4 * b + 8) {
    byte = b;
    outPart = kASCIIPart;
  } else if (inColumn > 3 * b + 7) {
    byte = inColumn - 3 * b - 8;
    outPart = kASCIIPart;
  } else {
    byte = (inColumn - 6) / 3;
    outPart = kHexPart;
  }
  const long offset = byte + std::max<SInt32>(0, inRow) * b;
  return std::clamp<long>(offset, 0, inLength);
}

long CPacketHexView::GetOffsetHitBy(const SPoint32& inImagePoint, WhichPart& outPart) const {
  // Both divisors are at least 1, so a zero width or height never divides by zero.
  const SInt32 column = ((inImagePoint.h + 1) * 32 / 33) / std::max<SInt16>(1, mCharWidth);
  const SInt32 row = (inImagePoint.v + 1) / std::max<SInt16>(1, mRowHeight);
  return OffsetHitBy(column, row, mBytesPerRow, GetDataLength(), outPart);
}

// Returns up to three cells in column and row units for [inStart, inEnd): the first row from the
// start, any full rows in between, and the last row. With b=16 in the hex part and 5..40: columns
// 21..53 of row 0, columns 6..53 of row 1, and columns 6..29 of row 2. An empty range or a part
// other than hex or character gives no cells.
std::vector<CPacketHexView::CellRect> CPacketHexView::SelectionCells(long inStart, long inEnd, long inBytesPerRow,
                                                                     WhichPart inPart) {
  std::vector<CellRect> cells;
  if (inEnd <= inStart || (inPart != kHexPart && inPart != kASCIIPart)) return cells;
  const long b = std::max<long>(1, inBytesPerRow);
  const SInt32 first = inPart == kHexPart ? 6 : SInt32(3 * b + 8);
  const SInt32 width = inPart == kHexPart ? 3 : 1;
  // A hex cell stops before its byte's trailing space.
  const SInt32 trim = width > 1 ? 1 : 0;
  const long m = inStart / b;
  const long l = std::max(m, (inEnd - 1) / b);
  long t = l > m ? b : inEnd % b;
  if (t == 0) t = b;
  cells.push_back({SInt32(first + width * (inStart % b)), SInt32(m), SInt32(first + width * t - trim), SInt32(m + 1)});
  if (l > m) {
    if (l > m + 1) cells.push_back({first, SInt32(m + 1), SInt32(first + width * b - trim), SInt32(l)});
    long v = inEnd % b;
    if (v == 0) v = b;
    cells.push_back({first, SInt32(l), SInt32(first + width * v - trim), SInt32(l + 1)});
  }
  return cells;
}

void CPacketHexView::AdjustImageSize() {
  SDimension16 frame;
  GetFrameSize(frame);
  if (!mFixedBytesPerRow && mCharWidth > 0) {
    // A frame narrower than twelve characters still shows one byte per row.
    mBytesPerRow = std::max<long>(1, (frame.width - 8 * mCharWidth) / (4 * mCharWidth));
    // The row width changed, so the text is rebuilt before the height is taken from it.
    RebuildText();
  }
  const long rows = RowCount(GetDataLength(), mBytesPerRow, mEditable);
  // A fixed row may be wider than the frame: the image holds all of it (offset, hex
  // bytes, gap and characters), for a scroller to reach.
  const SInt32 width = mFixedBytesPerRow ? std::max<SInt32>(frame.width, ColumnLeft(SInt32(4 * mBytesPerRow + 8)))
                                         : SInt32(frame.width);
  ResizeImageTo(width, SInt32(rows * mRowHeight), true);
  // A frame grown past the image's edge while scrolled scrolls back.
  ReconcileFrameAndImage(true);
}

void CPacketHexView::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) {
  // The base call does not refresh; this method refreshes once, after the image has been refitted.
  LView::ResizeFrameBy(inWidthDelta, inHeightDelta, false);
  AdjustImageSize();
  if (inRefresh) Refresh();
}

void CPacketHexView::ScrollByteIntoFrame(long inOffset, bool inRefresh) {
  SPoint32 scroll;
  GetScrollPosition(scroll);
  SDimension16 frame;
  GetFrameSize(frame);
  // Scrolls vertically only, and only enough to bring the byte's row inside the frame: up to its
  // top, or down until its bottom meets the frame's bottom.
  const SInt32 y = SInt32(inOffset / std::max<long>(1, mBytesPerRow)) * mRowHeight;
  if (y < scroll.v) {
    ScrollPinnedImageBy(0, y - scroll.v, inRefresh);
  } else if (scroll.v + frame.height < y + mRowHeight) {
    ScrollPinnedImageBy(0, y + mRowHeight - scroll.v - frame.height, inRefresh);
  }
}

void CPacketHexView::GetVisibleRange(long& outFirst, long& outLast) const {
  SPoint32 scroll;
  GetScrollPosition(scroll);
  SDimension16 frame;
  GetFrameSize(frame);
  const SInt32 h = std::max<SInt16>(1, mRowHeight);
  // Both are offsets of row starts, at the top and at the bottom of the frame, and neither is
  // clamped to the data length.
  outFirst = long(scroll.v / h) * mBytesPerRow;
  outLast = long((scroll.v + frame.height) / h) * mBytesPerRow;
}

// ---- Selection ----

void CPacketHexView::SetSelection(long inStart, long inEnd, WhichPart inPart) {
  // A half-entered hex byte is dropped even when the selection ends up unchanged.
  mHalfByteEdited = false;
  const long end = std::clamp<long>(inEnd, 0, GetDataLength());
  // The end is clamped first and the start to it, so SetSelection(10, 4) gives the empty selection
  // 4..4.
  const long start = std::clamp<long>(inStart, 0, end);
  const WhichPart part = inPart == kKeepPart ? mFocusPart : inPart;
  if (start == mSelectionStart && end == mSelectionEnd && part == mFocusPart) return;
  mSelectionStart = start;
  mSelectionEnd = end;
  SetFocusPart(part);
  if (IsVisible()) {
    ScrollByteIntoFrame(start, true);
    Refresh();
  }
  mCaretVisible = true;
  // Each change shows the caret and restarts its blink interval.
  mNextCaretTick = TickCount() + GetCaretTime();
  BroadcastMessage(msg_SelectionChanged, nullptr);
}

// ---- Drawing ----

void CPacketHexView::ActivateSelf() { Refresh(); }
void CPacketHexView::DeactivateSelf() { Refresh(); }

// A part is filled when it has the focus and the view is active; otherwise it is only outlined.
void CPacketHexView::DrawSelection(long inStart, long inEnd, WhichPart inPart, bool inSolid) {
  for (const CellRect& cell : SelectionCells(inStart, inEnd, mBytesPerRow, inPart)) {
    SPoint32 topLeft{ColumnLeft(cell.left), cell.top * mRowHeight};
    SPoint32 botRight{ColumnLeft(cell.right), cell.bottom * mRowHeight};
    Point a, b;
    ImageToLocalPoint(topLeft, a);
    ImageToLocalPoint(botRight, b);
    Rect r{a.v, a.h, b.v, b.h};
    RGBColor fill = inSolid ? RGBColor{0xB400, 0xD4FF, 0xFFFF} : RGBColor{0x6000, 0x8000, 0xC000};
    RGBForeColor(&fill);
    if (inSolid) {
      PaintRect(&r);
    } else {
      FrameRect(&r);
    }
  }
  ForeColor(blackColor);
}

void CPacketHexView::DrawSelf() {
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  UTextTraits::SetPortTextTraits(mTextTraitsID);
  RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
  RGBBackColor(&white);
  EraseRect(&frame);
  ForeColor(blackColor);
  if (mData.empty() && !mEditable) return;
  const bool active = IsActive();
  // With no focus part both columns are filled when active.
  DrawSelection(mSelectionStart, mSelectionEnd, kHexPart, active && mFocusPart != kASCIIPart);
  DrawSelection(mSelectionStart, mSelectionEnd, kASCIIPart, active && mFocusPart != kHexPart);
  // While the first digit of a byte has been typed, the column of its second digit is inverted in
  // place of a caret.
  if (mEditable && mHalfByteEdited && mSelectionStart == mSelectionEnd && active && mFocusPart == kHexPart) {
    // The digit still to be typed: the byte's second hex digit.
    const long b = std::max<long>(1, mBytesPerRow);
    const SInt32 col = SInt32(7 + 3 * (mSelectionStart % b));
    SPoint32 tl{ColumnLeft(col), SInt32(mSelectionStart / b) * mRowHeight};
    SPoint32 br{ColumnLeft(col + 1), tl.v + mRowHeight};
    Point a, c;
    ImageToLocalPoint(tl, a);
    ImageToLocalPoint(br, c);
    Rect r{a.v, a.h, c.v, c.h};
    InvertRect(&r);
  }
  FontInfo info{};
  GetFontInfo(&info);
  // Only the rows inside the frame are drawn.
  SPoint32 scroll;
  GetScrollPosition(scroll);
  const long firstRow = std::max<SInt32>(0, scroll.v / std::max<SInt16>(1, mRowHeight));
  const long lastRow = firstRow + (frame.bottom - frame.top) / std::max<SInt16>(1, mRowHeight) + 1;
  long row = 0;
  size_t lineStart = 0;
  // Lines before the first visible row are scanned but not drawn; the loop stops after the last
  // visible row.
  while (lineStart < mText.size() && row <= lastRow) {
    size_t lineEnd = mText.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = mText.size();
    if (row >= firstRow) {
      SPoint32 origin{0, SInt32(row * mRowHeight + info.ascent)};
      Point local;
      ImageToLocalPoint(origin, local);
      // Each character at its column, so that the columns match the hit test exactly.
      for (size_t i = lineStart; i < lineEnd; ++i) {
        if (mText[i] == ' ') continue;
        MoveTo(SInt16(local.h + ColumnLeft(SInt32(i - lineStart))), local.v);
        DrawText(&mText[i], 0, 1);
      }
    }
    lineStart = lineEnd + 1;
    ++row;
  }
  DrawCaret(mCaretVisible);
}

void CPacketHexView::DrawCaret(bool inShow) {
  // The caret shows only in an editable view with an empty selection, no half-entered byte and a
  // focus part.
  if (!mEditable || mSelectionStart != mSelectionEnd || mHalfByteEdited || mFocusPart == kNoPart) return;
  if (!FocusDraw()) return;
  const long b = std::max<long>(1, mBytesPerRow);
  const SInt32 col = mFocusPart == kHexPart ? SInt32(3 * (mSelectionStart % b) + 6)
                                            : SInt32(3 * b + 8 + mSelectionStart % b);
  const SInt32 top = SInt32(mSelectionStart / b) * mRowHeight;
  SPoint32 a{ColumnLeft(col) - 1, top + 1};
  SPoint32 z{ColumnLeft(col) - 1, top + mRowHeight - 1};
  // When neither end of the caret line is in the frame, nothing is drawn.
  if (!ImagePointIsInFrame(a.h, a.v) && !ImagePointIsInFrame(z.h, z.v)) return;
  Point pa, pz;
  ImageToLocalPoint(a, pa);
  ImageToLocalPoint(z, pz);
  // The hidden phase, or a view that is not the target, draws the line in white, erasing it.
  ForeColor(inShow && IsTarget() ? blackColor : whiteColor);
  MoveTo(pa.h, pa.v);
  LineTo(pz.h, pz.v);
  ForeColor(blackColor);
}

void CPacketHexView::SpendTime(const EventRecord&) {
  const UInt32 now = TickCount();
  if (now < mNextCaretTick) return;
  const UInt32 caret = std::max<UInt32>(1, GetCaretTime());
  // The next blink is set to the next multiple of the caret time: with a caret time of 30 and now
  // 100, it is 120.
  mNextCaretTick = now + caret - now % caret;
  mCaretVisible = !mCaretVisible;
  DrawCaret(mCaretVisible);
}

// ---- Mouse ----

void CPacketHexView::DoOneTrackMouse(Point inLocal, long& ioLastOffset) {
  SPoint32 image;
  LocalToImagePoint(inLocal, image);
  WhichPart part = kNoPart;
  long offset = GetOffsetHitBy(image, part);
  // Mouse steps that stay on the same byte do nothing.
  if (offset == ioLastOffset) return;
  ioLastOffset = offset;
  // A read-only view never changes its selection by mouse; it only reports the clicked offset.
  if (!mEditable) {
    SInt32 clicked = SInt32(offset);
    BroadcastMessage(msg_ByteClicked, &clicked);
  }
  Rect frame;
  if (CalcLocalFrameRect(frame)) {
    // Above or below the frame, the image scrolls one row, and the point is pulled just inside
    // before the hit is taken again.
    if (inLocal.v < frame.top) {
      ScrollPinnedImageBy(0, -mRowHeight, true);
      inLocal.v = SInt16(frame.top + 1);
    } else if (inLocal.v > frame.bottom) {
      ScrollPinnedImageBy(0, mRowHeight, true);
      inLocal.v = SInt16(frame.bottom - 1);
    }
  }
  LocalToImagePoint(inLocal, image);
  offset = GetOffsetHitBy(image, part);
  if (!mEditable) return;
  SetSelection(std::min(mSelectionAnchor, offset), std::max(mSelectionAnchor, offset), kKeepPart);
}

void CPacketHexView::ClickSelf(const SMouseDownEvent& inMouseDown) {
  if (mData.empty() && !mEditable) return;
  SwitchTarget(this);
  SPoint32 image;
  LocalToImagePoint(inMouseDown.whereLocal, image);
  WhichPart part = kNoPart;
  const long offset = GetOffsetHitBy(image, part);
  // With shift the old anchor and focus part stay, so the click extends the selection.
  if ((inMouseDown.macEvent.modifiers & shiftKey) == 0) {
    mSelectionAnchor = offset;
    SetFocusPart(part);
  }
  // -1 matches no offset, so the first step always acts.
  long last = -1;
  DoOneTrackMouse(inMouseDown.whereLocal, last);
  // Every step of the drag that reaches a new byte.
  class MouseTracker : public IMouseTrackListener {
   public:
    MouseTracker(CPacketHexView& inView, long& ioLast) : mView(inView), mLast(ioLast) {}
    void TrackMouse(Point inLocal) override { mView.DoOneTrackMouse(inLocal, mLast); }

   private:
    CPacketHexView& mView;
    long& mLast;
  };
  MouseTracker tracker(*this, last);
  IMouseTrackListener::TrackMouseLoop(tracker);
}

// ---- Editing ----

void CPacketHexView::Changed(bool inRefresh) {
  RebuildText();
  AdjustImageSize();
  if (inRefresh) Refresh();
  // Sent on every change that goes through here, after the text and image are current.
  BroadcastMessage(msg_BytesChanged, nullptr);
}

void CPacketHexView::InsertBytes(long inCount, long inAt, const UInt8* inBytes, bool inRefresh) {
  if (inCount < 1) return;
  const long at = std::clamp<long>(inAt, 0, GetDataLength());
  try {
    // With no bytes given, zeros are inserted; the position is clamped to 0..length.
    if (inBytes != nullptr) {
      mData.insert(mData.begin() + at, inBytes, inBytes + inCount);
    } else {
      mData.insert(mData.begin() + at, size_t(inCount), UInt8(0));
    }
  } catch (const std::bad_alloc&) {
    PacketHexViewLog().error("Insufficient memory to insert into the hex view");
    return;
  }
  Changed(inRefresh);
}

void CPacketHexView::RemoveBytes(long inCount, long inFrom, bool inRefresh) {
  // Nothing happens for a non-positive count or a start outside the data; the count is cut at the
  // data's end.
  if (inCount <= 0 || inFrom < 0 || inFrom >= GetDataLength()) return;
  const long count = std::min(inCount, GetDataLength() - inFrom);
  mData.erase(mData.begin() + inFrom, mData.begin() + inFrom + count);
  Changed(inRefresh);
}

Boolean CPacketHexView::HandleKeyPress(const EventRecord& inKeyEvent) {
  // A read-only view, and any key with command held, go to the base class for menu shortcuts.
  if (!mEditable || (inKeyEvent.modifiers & cmdKey) != 0) return LCommander::HandleKeyPress(inKeyEvent);
  const UInt8 key = UInt8(inKeyEvent.message & charCodeMask);
  if (key == kBackspace) {
    DoDeleteKey(key);
  } else if (key >= kLeftArrow && key <= kDownArrow) {
    DoCursorKey(key, inKeyEvent.modifiers);
  } else if (key == kForwardDelete) {
    DoExtraKey(key);
  } else if (key < 0x20) {
    return LCommander::HandleKeyPress(inKeyEvent);
  } else if ((mFocusPart == kASCIIPart) || (mFocusPart == kHexPart && HexDigit(key) >= 0)) {
    DoInputKey(key);
  } else {
    SysBeep(1);
  }
  return true;
}

void CPacketHexView::DoInputKey(UInt8 inKey) {
  if (!mEditable) ThrowCode_('asrt');
  // A selection is replaced: it is removed and the caret set at its start first.
  if (mSelectionStart != mSelectionEnd) {
    const long start = mSelectionStart;
    RemoveBytes(mSelectionEnd - mSelectionStart, start, false);
    SetSelection(start, start, kKeepPart);
  }
  const long at = mSelectionStart;
  if (mFocusPart == kASCIIPart) {
    InsertBytes(1, at, &inKey, true);
    SetSelection(at + 1, at + 1, kKeepPart);
    return;
  }
  const int digit = HexDigit(inKey);
  if (digit < 0) {
    PacketHexViewLog().error("Invalid Character Input!");
    return;
  }
  // The first digit inserts a byte holding it as the high half and leaves the caret in place.
  // Typing '4' then 'A' at offset 3 inserts 0x40, then makes it 0x4A and moves the caret to 4.
  if (!mHalfByteEdited) {
    const UInt8 byte = UInt8(digit << 4);
    InsertBytes(1, at, &byte, true);
    mHalfByteEdited = true;
    Refresh();
    return;
  }
  mData[size_t(at)] = UInt8((mData[size_t(at)] & 0xF0) | digit);
  mHalfByteEdited = false;
  RebuildText();
  SetSelection(at + 1, at + 1, kKeepPart);
  BroadcastMessage(msg_BytesChanged, nullptr);
  Refresh();
}

void CPacketHexView::DoDeleteKey(UInt8 inKey) {
  if (inKey != kBackspace) ThrowCode_('asrt');
  const long start = mSelectionStart;
  if (mSelectionStart != mSelectionEnd) {
    RemoveBytes(mSelectionEnd - mSelectionStart, start, true);
    SetSelection(start, start, kKeepPart);
  } else if (mHalfByteEdited) {
    mHalfByteEdited = false;
    RemoveBytes(1, start, true);
  } else if (start > 0 && !mData.empty()) {
    RemoveBytes(1, start - 1, true);
    SetSelection(start - 1, start - 1, kKeepPart);
  }
}

void CPacketHexView::DoExtraKey(UInt8 inKey) {
  if (inKey != kForwardDelete) return;
  const long start = mSelectionStart;
  if (mSelectionStart != mSelectionEnd) {
    RemoveBytes(mSelectionEnd - mSelectionStart, start, true);
    SetSelection(start, start, kKeepPart);
  } else {
    // At the end of the data this is a no-op, since RemoveBytes ignores a start at the length.
    RemoveBytes(1, start, true);
  }
}

void CPacketHexView::DoCursorKey(UInt8 inKey, UInt16 inModifiers) {
  const long b = std::max<long>(1, mBytesPerRow);
  // The end that equals the stored anchor stays fixed; the other end moves.
  long anchor = mSelectionStart == mSelectionAnchor ? mSelectionStart : mSelectionEnd;
  long moving = mSelectionStart == mSelectionAnchor ? mSelectionEnd : mSelectionStart;
  // With a half-entered byte, the moves are taken from that byte: left and right select it with
  // shift, up and down move a row from it.
  if (mHalfByteEdited) {
    mHalfByteEdited = false;
    const long s = mSelectionStart;
    switch (inKey) {
      case kLeftArrow: anchor = s + 1; moving = s; break;
      case kRightArrow: anchor = s; moving = s + 1; break;
      case kUpArrow: anchor = s + 1; moving = s - b; break;
      default: anchor = s; moving = s + b; break;
    }
  } else {
    switch (inKey) {
      case kLeftArrow: moving -= 1; break;
      case kRightArrow: moving += 1; break;
      case kUpArrow: moving -= b; break;
      default: moving += b; break;
    }
  }
  anchor = std::clamp<long>(anchor, 0, GetDataLength());
  moving = std::clamp<long>(moving, 0, GetDataLength());
  // Without shift the selection collapses to the moved end. With 16 per row and the caret at 20,
  // Up gives the caret 4.
  if ((inModifiers & shiftKey) == 0) anchor = moving;
  mSelectionAnchor = anchor;
  SetSelection(std::min(anchor, moving), std::max(anchor, moving), kKeepPart);
  Refresh();
}

// ---- Clipboard ----

void CPacketHexView::DoCopy() {
  LClipboard* clipboard = LClipboard::GetClipboard();
  if (clipboard == nullptr || mSelectionEnd <= mSelectionStart) return;
  const std::span<const UInt8> bytes(mData.data() + mSelectionStart, size_t(mSelectionEnd - mSelectionStart));
  clipboard->SetData(kBinaryFlavor, bytes.data(), SInt32(bytes.size()), true);
  // The text form follows the focus: "XX " groups from the hex part, or the shown characters from
  // the character part.
  const std::string text = mFocusPart == kHexPart
                               ? BinaryToHex(bytes)
                               : BinaryToASCII(bytes, DrawsEBCDIC() ? sEBCDICTable.data() : nullptr);
  clipboard->SetData(kTextFlavor, text.data(), SInt32(text.size()), false);
}

void CPacketHexView::DoCut() {
  const long start = mSelectionStart;
  try {
    // When copying fails, nothing is removed.
    DoCopy();
  } catch (...) {
    PacketHexViewLog().error("CPacketHexView - couldn't cut");
    return;
  }
  RemoveBytes(mSelectionEnd - mSelectionStart, start, true);
  SetSelection(start, start, kKeepPart);
}

void CPacketHexView::DoClear() {
  const long start = mSelectionStart;
  RemoveBytes(mSelectionEnd - mSelectionStart, start, true);
  SetSelection(start, start, kKeepPart);
}

void CPacketHexView::DoPaste() {
  LClipboard* clipboard = LClipboard::GetClipboard();
  if (clipboard == nullptr) return;
  Handle data = NewHandle(0);
  if (data == nullptr) {
    SignalText_("!(dataH != 0)");
    return;
  }
  SInt32 size = clipboard->GetData(kBinaryFlavor, data);
  // Text found under the text flavor is inserted as its raw bytes, not read as hex digits.
  if (size <= 0) size = clipboard->GetData(kTextFlavor, data);
  std::vector<UInt8> bytes;
  if (size > 0) bytes.assign(reinterpret_cast<const UInt8*>(*data), reinterpret_cast<const UInt8*>(*data) + size);
  DisposeHandle(data);
  if (bytes.empty()) return;
  long at = mSelectionStart;
  if (mSelectionStart != mSelectionEnd) {
    RemoveBytes(mSelectionEnd - mSelectionStart, at, false);
  }
  // The pasted bytes replace the selection, and the caret goes after them.
  InsertBytes(long(bytes.size()), at, bytes.data(), true);
  at += long(bytes.size());
  SetSelection(at, at, kKeepPart);
}

// ---- Commands ----

void CPacketHexView::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                       UInt16& outMark, Str255 outName) {
  const bool selected = mSelectionEnd > mSelectionStart;
  switch (inCommand) {
    case cmd_Cut:
    case cmd_Clear:
      outEnabled = selected && mEditable;
      return;
    case cmd_Copy:
      outEnabled = selected;
      return;
    case cmd_Paste: {
      outEnabled = false;
      LClipboard* clipboard = LClipboard::GetClipboard();
      if (!mEditable || clipboard == nullptr) return;
      try {
        // A null handle asks only for the size. Binary data enables paste anywhere; text enables
        // it only outside the hex part.
        outEnabled = clipboard->GetData(kBinaryFlavor, nullptr) > 0 ||
                     (mFocusPart != kHexPart && clipboard->GetData(kTextFlavor, nullptr) > 0);
      } catch (...) {
        outEnabled = false;
      }
      return;
    }
    case cmd_SelectAll:
      outEnabled = IsTarget();
      return;
    default:
      LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
  }
}

Boolean CPacketHexView::ObeyCommand(CommandT inCommand, void* ioParam) {
  switch (inCommand) {
    case cmd_Cut:
      DoCut();
      return true;
    case cmd_Copy:
      // Copy is offered to the super commander first; the view copies only when there is none or
      // it declines.
      if (GetSuperCommander() == nullptr || !GetSuperCommander()->ObeyCommand(inCommand, ioParam)) {
        try {
          DoCopy();
        } catch (...) {
          PacketHexViewLog().error("CPacketHexView - couldn't cut");
        }
      }
      return true;
    case cmd_Paste:
      DoPaste();
      return true;
    case cmd_Clear:
      DoClear();
      return true;
    case cmd_SelectAll:
      // Selects every byte and keeps the focus part.
      SetSelection(0, GetDataLength(), kKeepPart);
      return true;
    default:
      return LCommander::ObeyCommand(inCommand, ioParam);
  }
}
