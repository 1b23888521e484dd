/*
 * Shows a one-column list of equal-height rows, numbered from 1. Items live in an optional LArray
 * (mCellData), which the view deletes when mOwnsStorage is set. Row r covers image pixels
 * (r-1)*mRowHeight to r*mRowHeight, and the image is mRows*mRowHeight tall, so hit-testing,
 * drawing, scrolling and printing all derive from these two fields. Selection is either one row
 * (mSelectedRow, 0 for none) or a bit set (mSelection); InsertRows, RemoveRows and SetListStorage
 * keep the bit set in step with the rows. Each selection change hilites the visible rows at once,
 * flags command status for update and calls the SelectionChanged hook; mouse tracking and arrow
 * keys are built on these calls.
 */
#include "ui/CListView.h"

#include <algorithm>
#include <cstring>

#include <log4cpp/Category.hh>

#include "foundation/ULog4Cpp.h"
#include "platform/hitoolbox/Appearance.h"
#include "platform/hitoolbox/Events.h"
#include "platform/powerplant/LArray.h"
#include "platform/powerplant/LStream.h"
#include "platform/powerplant/UReanimator.h"
#include "platform/ppgui/LFocusBox.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/UDrawingState.h"
#include "platform/ppgui/UEnvironment.h"
#include "platform/ppgui/UKeyFilters.h"
#include "platform/ppgui/UTextTraits.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/Gestalt.h"
#include "ui/CTimeBoxed.h"
#include "ui/IMouseTrackListener.h"
#include "ui/UAlertUtils.h"
#include "ui/UPrintBottleneck.h"

namespace {
log4cpp::Category* gListViewLog = &log4cpp::Category::getInstance("CListView");

// These are the EventRecord modifier bits for the Command and Shift keys.
constexpr UInt16 kCommandKey = 0x0100;
constexpr UInt16 kShiftKey = 0x0200;

// These character codes are compared with the low byte of a key event's message.
constexpr UInt8 kHomeKey = 0x01;
constexpr UInt8 kEnterKey = 0x03;
constexpr UInt8 kEndKey = 0x04;
constexpr UInt8 kPageUpKey = 0x0B;
constexpr UInt8 kPageDownKey = 0x0C;
constexpr UInt8 kReturnKey = 0x0D;
constexpr UInt8 kUpArrowKey = 0x1E;
constexpr UInt8 kDownArrowKey = 0x1F;

// This stream selection-kind value turns on multiple selection; any other value gives single
// selection.
constexpr SInt32 kSelectionMultiple = 2;
// DrawCell fetches an item into a buffer of this size, one Str255.
constexpr UInt32 kCellBufferSize = 256;

constexpr ResIDT kNotAvailableAlert = 10000;
constexpr ResIDT kNotAvailableIcon = 128;

// Only pure white counts, so a tinted background set by the caller is used as it is rather than
// the theme brush.
bool IsWhite(const RGBColor& inColor) {
  return inColor.red == 0xFFFF && inColor.green == 0xFFFF && inColor.blue == 0xFFFF;
}

}  // namespace

// Follows the mouse for one click on a list, with the click's modifiers throughout.
class CListView::MouseTracker : public IMouseTrackListener {
 public:
  MouseTracker(CListView& inList, UInt16 inModifiers) : mList(inList), mModifiers(inModifiers) {}
  // Each tracking step goes back to the list with the modifiers captured at mouse-down, so
  // pressing or releasing a key mid-drag does not change the mode.
  void TrackMouse(Point inLocal) override { mList.DoOneTrackMouse(inLocal, mModifiers); }

 private:
  CListView& mList;
  UInt16 mModifiers;
};

// ---------------------------------------------------------------------------
// Construction

CListView::CListView() {
  gListViewLog->debug("CListView::CListView() this=%p", static_cast<void*>(this));
  // The default view has single selection, 16-pixel rows, no double-click message and text traits
  // 0.
  InitListView(false, 16, 0, 0);
  ResizeImageTo(mFrameSize.width, 0, false);
  // Appearance is read after init; IsThemeBackground depends on it.
  ReadAppearance();
}

CListView::CListView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, bool inMultipleSelection,
                     SInt32 inRowHeight, MessageT inDoubleClickMessage, ResIDT inTextTraitsID)
    : LView(inPaneInfo, inViewInfo) {
  gListViewLog->debug("CListView::CListView(info) this=%p multiple=%d rowHeight=%d message=%d traits=%d",
              static_cast<void*>(this), int(inMultipleSelection), int(inRowHeight), int(inDoubleClickMessage),
              int(inTextTraitsID));
  InitListView(inMultipleSelection, inRowHeight, inDoubleClickMessage, inTextTraitsID);
  ResizeImageTo(mFrameSize.width, 0, false);
  ReadAppearance();
}

CListView::CListView(LStream* inStream) : LView(inStream) {
  // After the view record the stream holds: s32 row height, s32 item size (0 for no storage), s32
  // double-click message, s16 selection kind and s16 text traits ID.
  SInt32 rowHeight = 0, cellSize = 0, message = 0;
  SInt16 selectionKind = 0, traits = 0;
  *inStream >> rowHeight >> cellSize >> message >> selectionKind >> traits;
  gListViewLog->debug("CListView::CListView(LStream*) this=%p rowHeight=%d cellSize=%d message=%d kind=%d traits=%d",
              static_cast<void*>(this), int(rowHeight), int(cellSize), int(message), int(selectionKind), int(traits));
  if (rowHeight <= 0) {
    // Rows of no height would make every row lookup divide by zero.
    Throw_(err_BadStreamData);
  }
  InitListView(selectionKind == kSelectionMultiple, rowHeight, message, traits);
  // A positive item size makes the view create and own an array of items of that size. With 0 the
  // view has no storage until SetListStorage.
  if (cellSize > 0) {
    mCellData = new (std::nothrow) LArray(UInt32(cellSize), nullptr, false);
    ThrowIfNull_(mCellData);
    mOwnsStorage = true;
  }
  ReadAppearance();
}

CListView* CListView::CreateListViewStream(LStream* inStream) { return new CListView(inStream); }

void CListView::InitListView(bool inMultipleSelection, SInt32 inRowHeight, MessageT inDoubleClickMessage,
                             ResIDT inTextTraitsID) {
  gListViewLog->debug("InitListView this=%p multiple=%d rowHeight=%d message=%d traits=%d", static_cast<void*>(this),
              int(inMultipleSelection), int(inRowHeight), int(inDoubleClickMessage), int(inTextTraitsID));
  // InitListView clears mCellData, so storage is created only after this call.
  mCellData = nullptr;
  mOwnsStorage = true;
  mMultipleSelection = inMultipleSelection;
  // A non-positive height falls back to 16, so mRowHeight is never zero for the divisions that use
  // it.
  mRowHeight = inRowHeight > 0 ? inRowHeight : 16;
  mDoubleClickMessage = inDoubleClickMessage;
  mTextTraitsID = inTextTraitsID;
  mSelectedRow = 0;
  mRows = 0;
  mFocusBox = nullptr;
  mClickSwitchesTarget = true;
  mBackColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  mMayDrawOffscreen = true;
  SInt32 version = 0;
  // Offscreen drawing stays allowed only when Gestalt succeeds and returns a version below 0x1000.
  if (Gestalt(gestaltSystemVersion, &version) != noErr || version >= 0x1000) {
    mMayDrawOffscreen = false;
  }
  SetModelKind(FOUR_CHAR_CODE("ctbl"));
  ResizeImageTo(mFrameSize.width, 0, false);
}

void CListView::ReadAppearance() { mHasAppearance = UEnvironment::HasFeature(env_HasAppearance); }

CListView::~CListView() {
  gListViewLog->debug("CListView::~CListView this=%p", static_cast<void*>(this));
  // Storage handed in with inOwned false is left to its owner.
  if (mOwnsStorage) {
    delete mCellData;
  }
  mCellData = nullptr;
  mFocusBox = nullptr;
}

// ---------------------------------------------------------------------------
// Pane overrides

SInt32 CListView::GetValue() const { return mMultipleSelection ? 0 : mSelectedRow; }

void CListView::SavePlace(LStream* outPlace) {
  // The image size is appended after the view's own place data; RestorePlace reads it back in the
  // same order.
  LView::SavePlace(outPlace);
  *outPlace << mImageSize.width << mImageSize.height;
}

void CListView::RestorePlace(LStream* inPlace) {
  LView::RestorePlace(inPlace);
  SInt32 width = 0, height = 0;
  *inPlace >> width >> height;
  ResizeImageTo(width, height, false);
}

Boolean CListView::PointsAreClose(Point inFirstPt, Point inSecondPt) const {
  // Two clicks count as close only if the view's own rule agrees and both hit the same valid row.
  if (!LView::PointsAreClose(inFirstPt, inSecondPt)) {
    return false;
  }
  SPoint32 first, second;
  LocalToImagePoint(inFirstPt, first);
  LocalToImagePoint(inSecondPt, second);
  const SInt32 row = GetCellHitBy(first);
  return IsValidCell(row) && row == GetCellHitBy(second);
}

void CListView::SetLeftHeader(LPane* inHeader) {
  gListViewLog->debug("SetLeftHeader");
  mLeftHeader = inHeader;
}

// ---------------------------------------------------------------------------
// Storage and cells

void CListView::InsertRows(SInt32 inCount, SInt32 inAtRow, const void* inData, UInt32 inDataSize, bool inRefresh) {
  // Zero or negative counts do nothing.
  if (inCount < 1) {
    return;
  }
  SInt32 at;
  if (mCellData != nullptr) {
    // The array decides the actual insert index. Without storage, rows are only counted and the
    // index is capped at mRows.
    at = mCellData->InsertItemsAt(UInt32(inCount), inAtRow, inData, inDataSize);
  } else {
    at = std::min(inAtRow, mRows);
  }
  mRows += inCount;
  if (mMultipleSelection) {
    // The new rows get clear bits, so they start unselected.
    mSelection.InsertBitsAt(inCount, std::max(at, SInt32(1)) - 1, 0);
  }
  AdjustImageSize(false);
  if (inRefresh) {
    // Everything from the insertion point to the end is refreshed, because later rows shift down.
    RefreshCellRange(at, mRows);
  }
}

void CListView::RemoveRows(SInt32 inCount, SInt32 inFromRow, bool inRefresh) {
  // A zero count is a quiet no-op, while a negative count or a start past the end signals and does
  // nothing.
  if (inCount == 0) {
    return;
  }
  if (inCount < 0) {
    SignalText_("CArrayView::RemoveRows - inHowMany is negative");
    return;
  }
  if (inFromRow > mRows) {
    SignalText_("CArrayView::RemoveRows - inFromRow > number of rows");
    return;
  }
  // A start below 1 is taken as row 1.
  if (inFromRow < 1) {
    inFromRow = 1;
  }
  // The count is clipped to the rows that exist. For example, with 10 rows, removing 5 from row 8
  // removes 3.
  const SInt32 count = std::min(inCount, mRows - inFromRow + 1);
  if (mCellData != nullptr) {
    mCellData->RemoveItemsAt(UInt32(count), inFromRow);
  }
  if (inRefresh) {
    // The refresh runs while mRows still counts the removed rows, so the area they leave behind is
    // invalidated too.
    RefreshCellRange(inFromRow, mRows);
  }
  mRows -= count;
  SoftAssert_(mRows >= 0);
  if (mMultipleSelection) {
    mSelection.RemoveBitsAt(count, inFromRow);
  }
  AdjustImageSize(false);
}

void CListView::AdjustImageSize(bool inRefresh) {
  // The product is taken in 64 bits and capped at 0x7FFFFFFF, so many tall rows cannot overflow
  // the image height.
  ResizeImageTo(mFrameSize.width, SInt32(std::min<SInt64>(SInt64(mRows) * mRowHeight, 0x7FFFFFFF)), inRefresh);
}

void CListView::SetListStorage(LArray* inStorage, bool inOwned) {
  // The old array is deleted only if it is owned and differs from the new one; passing the same
  // array again only changes ownership.
  if (mOwnsStorage && mCellData != nullptr && mCellData != inStorage) {
    delete mCellData;
    mRows = 0;
  }
  mCellData = inStorage;
  mOwnsStorage = inOwned;
  if (mCellData != nullptr) {
    mRows = mCellData->GetCount();
    if (mMultipleSelection) {
      // The bit set is emptied and rebuilt with one clear bit per row, so any selection is
      // dropped.
      mSelection.RemoveBitsAt(mSelection.GetCount(), 1);
      mSelection.InsertBitsAt(mRows, 0, 0);
    }
  }
  AdjustImageSize(true);
}

void CListView::SetCellData(SInt32 inRow, const void* inData, UInt32 inDataSize, bool inRefresh) {
  if (mCellData == nullptr) {
    SignalText_("CListView::SetCellData - no cell storage!");
    return;
  }
  // A row past the end is clamped to the last row, so it overwrites the last item. With no rows,
  // IsValidCell stops the call.
  if (inRow > mRows) {
    inRow = mRows;
  }
  if (!IsValidCell(inRow)) {
    return;
  }
  mCellData->AssignItemsAt(1, inRow, inData, inDataSize);
  if (inRefresh) {
    RefreshCell(inRow);
  }
}

bool CListView::GetCellData(SInt32 inRow, void* outBuffer) const {
  if (mCellData == nullptr) {
    SignalText_("CListView::GetCellData - no cell storage!");
    return false;
  }
  return mCellData->FetchItemAt(inRow, outBuffer);
}

bool CListView::GetCellData(SInt32 inRow, void* outBuffer, UInt32& ioSize) const {
  if (mCellData == nullptr) {
    SignalText_("CListView::GetCellData - no cell storage!");
    ioSize = 0;
    return false;
  }
  return mCellData->FetchItemAt(inRow, outBuffer, ioSize);
}

void* CListView::GetCellDataPtr(SInt32 inRow) const {
  if (mCellData == nullptr) {
    SignalText_("CListView::GetCellData - no cell storage!");
    return nullptr;
  }
  return mCellData->GetItemPtr(inRow);
}

// Lock, Unlock and IsLocked pass through to the array; without storage they signal and do nothing.
void CListView::Lock() const {
  if (mCellData == nullptr) {
    SignalText_("CListView::GetCellData - no cell storage!");
    return;
  }
  mCellData->Lock();
}

void CListView::Unlock() const {
  if (mCellData == nullptr) {
    SignalText_("CListView::GetCellData - no cell storage!");
    return;
  }
  mCellData->Unlock();
}

bool CListView::IsLocked() const {
  if (mCellData == nullptr) {
    SignalText_("CListView::GetCellData - no cell storage!");
    return false;
  }
  return mCellData->IsLocked();
}

// ---------------------------------------------------------------------------
// Geometry

SInt32 CListView::GetCellHitBy(const SPoint32& inImagePoint) const {
  // Image v from 1 to mRowHeight is row 1. For example, with height 16, v = 17 gives (17-1)/16 =
  // 1, which is row 2. The subtraction is done in 64 bits so it cannot overflow at the SInt32
  // minimum.
  const SInt32 q = SInt32((SInt64(inImagePoint.v) - 1) / mRowHeight);
  // Points above the image hit no row (not a negative one).
  if (q < 0 || q + 1 > mRows) {
    return 0;
  }
  return q + 1;
}

void CListView::GetImageCellBounds(SInt32 inRow, SInt32& outLeft, SInt32& outTop, SInt32& outRight,
                                   SInt32& outBottom) const {
  if (!IsValidCell(inRow)) {
    outLeft = outTop = outRight = outBottom = 0;
    return;
  }
  outLeft = 0;
  outRight = mImageSize.width;
  // The bounds are in image coordinates: row 3 at height 16 gives top 32 and bottom 48, across the
  // full image width.
  outBottom = inRow * mRowHeight;
  outTop = outBottom - mRowHeight;
}

bool CListView::GetLocalCellRect(SInt32 inRow, Rect& outRect) const {
  outRect = Rect{0, 0, 0, 0};
  if (!IsValidCell(inRow)) {
    return false;
  }
  const SInt32 top = (inRow - 1) * mRowHeight;
  const SInt32 bottom = inRow * mRowHeight;
  // The rect reaches the wider of image and frame, so a row still spans the visible width when the
  // image is narrower.
  const SInt32 right = std::max<SInt32>(mImageSize.width, mFrameSize.width);
  // A row outside the frame gives false and leaves the rect empty.
  if (!ImageRectIntersectsFrame(0, top, right, bottom)) {
    return false;
  }
  Point topLeft;
  ImageToLocalPoint(SPoint32{0, top}, topLeft);
  outRect.left = topLeft.h;
  outRect.top = topLeft.v;
  // Right and bottom are capped at 32767 to fit QuickDraw's 16-bit coordinates.
  outRect.right = SInt16(std::min<SInt32>(topLeft.h + right, 32767));
  outRect.bottom = SInt16(std::min<SInt32>(topLeft.v + mRowHeight, 32767));
  return true;
}

// The hilite rect is the cell rect; selection drawing goes through this call.
bool CListView::GetLocalHiliteRect(SInt32 inRow, Rect& outRect) const { return GetLocalCellRect(inRow, outRect); }

void CListView::FetchIntersectingCells(const Rect& inLocalRect, SInt32& outFirst, SInt32& outLast) {
  SPoint32 topLeft, bottomRight;
  LocalToImagePoint(Point{inLocalRect.top, inLocalRect.left}, topLeft);
  LocalToImagePoint(Point{inLocalRect.bottom, inLocalRect.right}, bottomRight);
  // A corner that hits no row is taken as row 1 (top) or mRows (bottom). With no rows the range
  // ends as 1..0, which the callers' loops skip.
  outFirst = GetCellHitBy(topLeft);
  if (outFirst == 0) {
    outFirst = 1;
  }
  outLast = GetCellHitBy(bottomRight);
  if (outLast == 0) {
    outLast = mRows;
  }
}

void CListView::FetchVisibleCellRange(SInt32& outFirst, SInt32& outLast) {
  Rect frame;
  CalcLocalFrameRect(frame);
  FetchIntersectingCells(frame, outFirst, outLast);
}

void CListView::SetRowHeight(SInt32 inRowHeight) {
  if (inRowHeight <= 0) {
    SignalText_("CArrayView::SetRowHeight - invalid row height!");
    return;
  }
  mRowHeight = inRowHeight;
  AdjustImageSize(true);
  // The vertical scroll unit becomes one row, so the scroller steps by whole rows.
  SetScrollUnit(SPoint32{mScrollUnit.h, inRowHeight});
}

void CListView::ScrollCellIntoFrame(SInt32 inRow) {
  // kLastRow stands for the current last row.
  if (inRow == kLastRow) {
    inRow = mRows;
  }
  // Row 1 passes even when there are no rows; its bounds are then all zero.
  if (!IsValidCell(inRow) && inRow != 1) {
    return;
  }
  SInt32 left, top, right, bottom;
  GetImageCellBounds(inRow, left, top, right, bottom);
  // A row that is already fully inside the frame needs no scroll.
  if (ImagePointIsInFrame(left, top) && ImagePointIsInFrame(right, bottom)) {
    return;
  }
  SPoint32 position;
  GetScrollPosition(position);
  const SInt32 frameTop = position.v;
  const SInt32 frameBottom = position.v + mFrameSize.height;
  SInt32 delta = 0;
  // A row below the frame scrolls until its bottom meets the frame's bottom, and a row above
  // scrolls until its top meets the frame's top. For example, frame 100..200 and row 32..48 give
  // delta -68.
  if (bottom > frameBottom) {
    delta = bottom - frameBottom;
  } else if (top < frameTop) {
    delta = top - frameTop;
  }
  if (delta != 0) {
    // The view is focused before the scroll draws.
    FocusDraw();
    ScrollPinnedImageBy(0, delta, true);
  }
}

LFocusBox* CListView::GetFocusBox() const { return mFocusBox; }

void CListView::SetFocusBox(LFocusBox* inFocusBox) { mFocusBox = inFocusBox; }

MessageT CListView::GetDoubleClickMessage() { return mDoubleClickMessage; }

// ---------------------------------------------------------------------------
// Selection

void CListView::SetSelect(SInt32 inRow, bool inSelected) {
  // SetSelect and GetSelect only change or read the model; nothing is drawn.
  if (mMultipleSelection) {
    inSelected ? mSelection.SetBit(inRow) : mSelection.ClearBit(inRow);
  } else {
    // In single mode, deselecting any row clears the selection, whichever row was passed.
    mSelectedRow = inSelected ? inRow : 0;
  }
}

bool CListView::GetSelect(SInt32 inRow) const {
  return mMultipleSelection ? mSelection.TestBit(inRow) : inRow == mSelectedRow;
}

bool CListView::CellIsSelected(SInt32 inRow) const {
  // Rows past the end are clamped, so with 10 rows, row 12 answers as row 10.
  if (inRow > mRows) {
    inRow = mRows;
  }
  return IsValidCell(inRow) && GetSelect(inRow);
}

SInt32 CListView::GetSelectedCellCount() const {
  if (mMultipleSelection) {
    return mSelection.CountSetBits();
  }
  return mSelectedRow != 0 ? 1 : 0;
}

void CListView::ApplyTextTraits() const { UTextTraits::SetPortTextTraits(mTextTraitsID); }

void CListView::SelectCell(SInt32 inRow) {
  gListViewLog->debug("SelectCell %d", int(inRow));
  if (inRow > mRows) {
    inRow = mRows;
  }
  if (!IsValidCell(inRow) || GetSelect(inRow)) {
    return;
  }
  FocusDraw();
  ApplyTextTraits();
  Rect rect;
  // In single mode the old row is unhilited before the new one is set. Its rect is found only
  // while mSelectedRow is visible.
  if (!mMultipleSelection && GetLocalHiliteRect(mSelectedRow, rect)) {
    HiliteCell(mSelectedRow, rect, false);
  }
  SetSelect(inRow, true);
  if (GetLocalHiliteRect(inRow, rect)) {
    HiliteCell(inRow, rect, true);
  }
  // Command status is flagged for update so menu items follow the new selection.
  LCommander::SetUpdateCommandStatus(true);
  SelectionChanged();
}

// Draws the visible rows of first to last whose selection differs from selected as
// selected (or not); the selection itself is the caller's to change.
void CListView::HiliteVisibleRows(SInt32 inFirst, SInt32 inLast, bool inSelected) {
  FocusDraw();
  ApplyTextTraits();
  SInt32 visibleFirst, visibleLast;
  FetchVisibleCellRange(visibleFirst, visibleLast);
  // Only rows in both the given range and the visible range are drawn, and rows already in the
  // wanted state are skipped. So this must run before the selection bits change.
  for (SInt32 row = std::max(inFirst, visibleFirst); row <= std::min(inLast, visibleLast); ++row) {
    Rect rect;
    if (GetSelect(row) != inSelected && GetLocalHiliteRect(row, rect)) {
      HiliteCell(row, rect, inSelected);
    }
  }
}

void CListView::SelectAllCells() {
  gListViewLog->debug("SelectAllCells");
  // Nothing is done in single mode or when every row is already selected.
  if (!mMultipleSelection || mSelection.CountSetBits() == mRows) {
    return;
  }
  HiliteVisibleRows(1, mRows, true);
  mSelection.SetAllBits();
  LCommander::SetUpdateCommandStatus(true);
  SelectionChanged();
}

void CListView::SelectCellRange(SInt32 inFirst, SInt32 inLast) {
  gListViewLog->debug("SelectCellRange %d %d", int(inFirst), int(inLast));
  SetCellRangeSelected(inFirst, inLast, true);
}

void CListView::SetCellRangeSelected(SInt32 inFirst, SInt32 inLast, bool inSelected) {
  // Row 0 is read as 1 and a last row past the end as mRows. An empty range, or single mode, does
  // nothing.
  if (inFirst == 0) {
    inFirst = 1;
  }
  if (inLast > mRows) {
    inLast = mRows;
  }
  if (inLast < inFirst || !mMultipleSelection) {
    return;
  }
  HiliteVisibleRows(inFirst, inLast, inSelected);
  if (inSelected) {
    mSelection.SetBitRange(inFirst, inLast);
  } else {
    mSelection.ClearBitRange(inFirst, inLast);
  }
  LCommander::SetUpdateCommandStatus(true);
  SelectionChanged();
}

void CListView::UnselectCell(SInt32 inRow) {
  gListViewLog->debug("UnselectCell %d", int(inRow));
  if (inRow > mRows) {
    inRow = mRows;
  }
  if (!IsValidCell(inRow) || !GetSelect(inRow)) {
    return;
  }
  FocusDraw();
  ApplyTextTraits();
  SetSelect(inRow, false);
  Rect rect;
  if (GetLocalHiliteRect(inRow, rect)) {
    HiliteCell(inRow, rect, false);
  }
  LCommander::SetUpdateCommandStatus(true);
  SelectionChanged();
}

void CListView::UnselectAllCells() {
  gListViewLog->debug("UnselectAllCells");
  if (!mMultipleSelection) {
    return;
  }
  SInt32 any = 0;
  // With no bit set it returns early, with no redraw and no SelectionChanged call.
  if (!mSelection.GetFirstSetBit(any)) {
    return;
  }
  HiliteVisibleRows(1, mRows, false);
  mSelection.ClearAllBits();
  LCommander::SetUpdateCommandStatus(true);
  SelectionChanged();
}

void CListView::UnselectCellRange(SInt32 inFirst, SInt32 inLast) {
  gListViewLog->debug("UnselectCellRange %d %d", int(inFirst), int(inLast));
  SetCellRangeSelected(inFirst, inLast, false);
}

void CListView::InvertSelection() {
  gListViewLog->debug("InvertSelection");
  if (!mMultipleSelection) {
    return;
  }
  // Every bit flips and the whole view is refreshed rather than hilited row by row.
  mSelection.ToggleAllBits();
  Refresh();
  LCommander::SetUpdateCommandStatus(true);
  SelectionChanged();
}

// This is a hook for subclasses; the base does nothing.
void CListView::SelectionChanged() {}

bool CListView::GetFirstSelectedCell(SInt32& outRow) const {
  if (mMultipleSelection) {
    return mSelection.GetFirstSetBit(outRow);
  }
  outRow = mSelectedRow;
  return IsValidCell(mSelectedRow);
}

bool CListView::GetLastSelectedCell(SInt32& outRow) const {
  if (mMultipleSelection) {
    return mSelection.GetLastSetBit(outRow);
  }
  outRow = mSelectedRow;
  return IsValidCell(mSelectedRow);
}

bool CListView::GetNextSelectedCell(SInt32& ioRow) const {
  if (mMultipleSelection) {
    // The bit search works on a copy, so ioRow is unchanged on failure.
    SInt32 row = ioRow;
    if (!mSelection.GetNextSetBit(row) || !IsValidCell(row)) {
      return false;
    }
    ioRow = row;
    return true;
  }
  // In single mode the selected row counts as next only if it lies after ioRow; starting from 0
  // finds it.
  if (ioRow < mSelectedRow && IsValidCell(mSelectedRow)) {
    ioRow = mSelectedRow;
    return true;
  }
  return false;
}

bool CListView::GetPrevSelectedCell(SInt32& ioRow) const {
  if (mMultipleSelection) {
    SInt32 row = ioRow;
    if (!mSelection.GetPrevSetBit(row) || !IsValidCell(row)) {
      return false;
    }
    ioRow = row;
    return true;
  }
  // In single mode the selected row counts as previous only if it lies before ioRow.
  if (mSelectedRow < ioRow && IsValidCell(mSelectedRow)) {
    ioRow = mSelectedRow;
    return true;
  }
  return false;
}

bool CListView::GetFirstUnselectedCell(SInt32& outRow) const {
  if (mMultipleSelection) {
    return mSelection.GetFirstClearBit(outRow) && IsValidCell(outRow);
  }
  // In single mode the first unselected row is 1, or 2 when row 1 is the selected one.
  outRow = mSelectedRow == 1 ? 2 : 1;
  return IsValidCell(outRow);
}

bool CListView::GetLastUnselectedCell(SInt32& outRow) const {
  if (mMultipleSelection) {
    return mSelection.GetLastClearBit(outRow) && IsValidCell(outRow);
  }
  // The last unselected row is mRows, or mRows-1 when the last row is selected.
  outRow = mSelectedRow == mRows ? mRows - 1 : mRows;
  return IsValidCell(outRow);
}

bool CListView::GetNextUnselectedCell(SInt32& ioRow) const {
  if (mMultipleSelection) {
    return mSelection.GetNextClearBit(ioRow) && IsValidCell(ioRow);
  }
  // This steps over the selected row. For example, ioRow 3 with row 4 selected gives 5.
  ioRow = ioRow + 1 == mSelectedRow ? ioRow + 2 : ioRow + 1;
  return IsValidCell(ioRow);
}

bool CListView::GetPrevUnselectedCell(SInt32& ioRow) const {
  if (mMultipleSelection) {
    return mSelection.GetPrevClearBit(ioRow) && IsValidCell(ioRow);
  }
  ioRow = ioRow - 1 == mSelectedRow ? ioRow - 2 : ioRow - 1;
  return IsValidCell(ioRow);
}

void CListView::SelectAlone(SInt32 inRow) {
  // If the row is already selected, the rest of a multiple selection is kept too.
  if (GetSelect(inRow)) {
    return;
  }
  if (mMultipleSelection) {
    UnselectAllCells();
  }
  SelectCell(inRow);
}

// ---------------------------------------------------------------------------
// Commands

void CListView::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                                  Str255 outName) {
  switch (inCommand) {
    case cmd_SelectAll:
      // Select All is enabled only in multiple mode with at least one row unselected.
      outEnabled = mMultipleSelection && GetSelectedCellCount() < mRows;
      return;
    case cmd_SelectNone:
      outEnabled = mMultipleSelection && GetSelectedCellCount() > 0;
      return;
    case cmd_InvertSelection:
      outEnabled = mMultipleSelection && mRows > 0;
      return;
    default:
      LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
  }
}

Boolean CListView::ObeyCommand(CommandT inCommand, void* ioParam) {
  switch (inCommand) {
    case cmd_SelectAll:
      SelectAllCells();
      return true;
    case cmd_SelectNone:
      UnselectAllCells();
      return true;
    case cmd_InvertSelection:
      InvertSelection();
      return true;
    case msg_TabSelect:
      // Tab selection is accepted only while the view is enabled.
      return IsEnabled();
    default:
      return LCommander::ObeyCommand(inCommand, ioParam);
  }
}

void CListView::BeTarget() {
  // The focus box is shown or hidden only while the view is visible.
  if (mFocusBox != nullptr && IsVisible()) {
    mFocusBox->Show();
  }
}

void CListView::DontBeTarget() {
  if (mFocusBox != nullptr && IsVisible()) {
    mFocusBox->Hide();
  }
}

// ---------------------------------------------------------------------------
// Mouse

void CListView::ClickSelf(const SMouseDownEvent& inMouseDown) {
  gListViewLog->debug("ClickSelf");
  FocusDraw();
  // A click makes this list the target first, unless mClickSwitchesTarget is off.
  if (mClickSwitchesTarget) {
    SwitchTarget(this);
  }
  SPoint32 image;
  LocalToImagePoint(inMouseDown.whereLocal, image);
  const SInt32 row = GetCellHitBy(image);
  // A click below the rows clears a multiple selection.
  if (IsValidCell(row)) {
    // ClickCell lets subclasses take a row click; false falls back to the default handling.
    if (!ClickCell(row, inMouseDown)) {
      DefaultClickCell(row, inMouseDown);
    }
  } else {
    UnselectAllCells();
  }
}

bool CListView::ClickCell(SInt32, const SMouseDownEvent&) {
  gListViewLog->debug("ClickCell");
  return false;
}

bool CListView::DefaultClickCell(SInt32 inRow, const SMouseDownEvent& inMouseDown) {
  gListViewLog->debug("DefaultClickCell");
  const UInt16 modifiers = inMouseDown.macEvent.modifiers;
  // A repeated click on a selected row without Command or Shift broadcasts the double-click
  // message with a copy of the event, after clearing the last clicked pane.
  if (GetClickCount() >= 2 && CellIsSelected(inRow) && (modifiers & (kCommandKey | kShiftKey)) == 0) {
    SetLastPaneClicked(nullptr);
    SMouseDownEvent copy = inMouseDown;
    BroadcastMessage(mDoubleClickMessage, &copy);
    return true;
  }
  // The first step runs with mFirstTrackStep set, so the anchor and the drag mode are chosen from
  // the clicked row; later steps only change the span.
  mFirstTrackStep = true;
  DoOneTrackMouse(inMouseDown.whereLocal, modifiers);
  mFirstTrackStep = false;
  MouseTracker tracker(*this, modifiers);
  IMouseTrackListener::TrackMouseLoop(tracker);
  // The anchor is reset after tracking ends.
  mDragAnchor = 0;
  return true;
}

void CListView::DoOneTrackMouse(const Point& inLocal, UInt16 inModifiers) { DoOneDefaultTrackMouse(inLocal, inModifiers); }

void CListView::DoOneDefaultTrackMouse(const Point& inLocal, UInt16 inModifiers) {
  FocusDraw();
  Rect portFrame;
  CalcPortFrameRect(portFrame);
  SPoint32 image;
  LocalToImagePoint(inLocal, image);
  const SInt32 row = GetCellHitBy(image);
  const bool command = (inModifiers & kCommandKey) != 0;
  const bool shift = (inModifiers & kShiftKey) != 0;

  if (IsValidCell(row)) {
    // In a Command drag, the anchor row's old state decides whether the dragged span is selected
    // or unselected. For example, if anchor 5 was unselected and the mouse is at 8, rows 5..8
    // become selected.
    if (mMultipleSelection && command) {
      if (mFirstTrackStep) {
        mDragAnchor = row;
        mDragSelects = !GetSelect(row);
      }
      const SInt32 lo = std::min(mDragAnchor, row), hi = std::max(mDragAnchor, row);
      mDragSelects ? SelectCellRange(lo, hi) : UnselectCellRange(lo, hi);
    } else if (mMultipleSelection && shift) {
      // With Shift, the anchor is the first selected row at mouse-down, and the span from it to
      // the mouse becomes the whole selection. With nothing selected, nothing changes.
      if (mFirstTrackStep) {
        mDragAnchor = 0;
        if (!GetNextSelectedCell(mDragAnchor)) {
          mDragAnchor = 0;
        }
      }
      if (mDragAnchor > 0) {
        const SInt32 lo = std::min(mDragAnchor, row), hi = std::max(mDragAnchor, row);
        UnselectCellRange(1, lo - 1);
        UnselectCellRange(hi + 1, mRows);
        SelectCellRange(lo, hi);
      }
    } else if (mMultipleSelection) {
      // A plain click makes the clicked row the only selection. When it is already the single
      // selected row, nothing changes.
      if (GetSelectedCellCount() > 1) {
        UnselectAllCells();
        SelectCell(row);
        SelectionChanged();
      } else {
        SInt32 first = 0;
        const bool any = GetNextSelectedCell(first);
        if (!any || first != row) {
          if (any) {
            UnselectCell(first);
          }
          SelectCell(row);
          SelectionChanged();
        }
      }
    } else if (!GetSelect(row)) {
      SelectCell(row);
      SelectionChanged();
    }
  }

  FocusDraw();
  Point mouse;
  GetMouse(&mouse);
  LocalToPortPoint(mouse);
  // While the mouse is above or below the port frame, each step scrolls by one row, so the list
  // scrolls during the drag.
  if (mouse.v < portFrame.top) {
    if (row >= 1) {
      ScrollPinnedImageBy(0, -mRowHeight, true);
      FocusDraw();
    }
  } else if (mouse.v > portFrame.bottom) {
    if (row <= mRows) {
      ScrollPinnedImageBy(0, mRowHeight, true);
      FocusDraw();
    }
  }
}

// Before a contextual menu, an unselected row under the click becomes the only selection, and a
// selected row keeps the selection as it is. A click off the rows clears a multiple selection.
void CListView::PreCMSelect(const EventRecord& inMacEvent) {
  FocusDraw();
  Point where = inMacEvent.where;
  // The global point goes to port and then local coordinates, and then to image coordinates.
  GlobalToPortPoint(where);
  PortToLocalPoint(where);
  SPoint32 image;
  LocalToImagePoint(where, image);
  const SInt32 row = GetCellHitBy(image);
  if (!IsValidCell(row)) {
    UnselectAllCells();
  } else if (!GetSelect(row)) {
    UnselectAllCells();
    SelectCell(row);
  }
}

// ---------------------------------------------------------------------------
// Keys

Boolean CListView::HandleKeyPress(const EventRecord& inKeyEvent) {
  const UInt8 character = UInt8(inKeyEvent.message & charCodeMask);
  bool handled = false;
  // Navigation keys go to DoNavigationKey, and printing characters without Command go to the
  // type-selection hook. Anything still unhandled goes to LCommander.
  if (UKeyFilters::IsNavigationKey(character)) {
    handled = DoNavigationKey(inKeyEvent);
  } else if (UKeyFilters::IsPrintingChar(character) && (inKeyEvent.modifiers & kCommandKey) == 0) {
    DoTypeSelection(inKeyEvent);
    handled = true;
  }
  if (!handled) {
    handled = LCommander::HandleKeyPress(inKeyEvent);
  }
  // A Return or Enter that nothing else took acts as a double click and is broadcast with no
  // event.
  if (!handled && (character == kReturnKey || character == kEnterKey) && IsTarget()) {
    BroadcastMessage(mDoubleClickMessage, nullptr);
    handled = true;
  }
  return handled;
}

// This is a type-selection hook for subclasses; the base ignores the key.
void CListView::DoTypeSelection(const EventRecord&) {}

bool CListView::DoNavigationKey(const EventRecord& inKeyEvent) {
  const UInt8 character = UInt8(inKeyEvent.message & charCodeMask);
  const bool command = (inKeyEvent.modifiers & kCommandKey) != 0;
  const bool shift = (inKeyEvent.modifiers & kShiftKey) != 0;

  // The selection rule of the arrows for the new row.
  auto select = [&](SInt32 inRow, bool inUp) {
    // Command-Shift extends the selection to the list's end in the direction of the move, and
    // Command or Shift alone adds the new row. With no modifier the new row is selected alone. For
    // example, moving up to row 4 with Command-Shift selects rows 1..4.
    if (mMultipleSelection && command && shift) {
      inUp ? SelectCellRange(1, inRow) : SelectCellRange(inRow, mRows);
    } else if (mMultipleSelection && (command || shift)) {
      if (!GetSelect(inRow)) {
        SelectCell(inRow);
      }
    } else {
      SelectAlone(inRow);
    }
    ScrollCellIntoFrame(inRow);
  };

  switch (character) {
    case kHomeKey:
      // Home and End select the end row alone if it exists, and always scroll to it.
      if (IsValidCell(1)) {
        SelectAlone(1);
      }
      ScrollCellIntoFrame(1);
      return true;
    case kEndKey:
      if (IsValidCell(mRows)) {
        SelectAlone(mRows);
      }
      ScrollCellIntoFrame(mRows);
      return true;
    case kPageUpKey: {
      // Page Up scrolls by whole rows, one fewer than fit in the frame and at least one. For
      // example, frame 100 and row height 16 give (1-100)/16 = -6 rows, or -96 pixels.
      SInt32 n = (1 - mFrameSize.height) / mRowHeight;
      if (n >= 0) {
        n = -1;
      }
      ScrollPinnedImageBy(0, n * mRowHeight, true);
      return true;
    }
    case kPageDownKey: {
      // Page Down is the mirror case: (100-1)/16 = 6 rows down.
      SInt32 n = (mFrameSize.height - 1) / mRowHeight;
      if (n <= 0) {
        n = 1;
      }
      ScrollPinnedImageBy(0, n * mRowHeight, true);
      return true;
    }
    case kUpArrowKey: {
      // Up starts from the first selected row. With none, the last row is selected.
      SInt32 reference = 0;
      if (!GetNextSelectedCell(reference)) {
        SelectCell(kLastRow);
        ScrollCellIntoFrame(kLastRow);
        return true;
      }
      // At row 1 the selection does not move.
      if (reference > 1) {
        select(reference - 1, true);
      }
      return true;
    }
    case kDownArrowKey: {
      // Down starts from the last selected row, found by searching back from kLastRow. With none,
      // row 1 is selected.
      SInt32 reference = kLastRow;
      if (!GetPrevSelectedCell(reference)) {
        SelectCell(1);
        ScrollCellIntoFrame(1);
        return true;
      }
      if (reference < mRows) {
        select(reference + 1, false);
      }
      return true;
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Sorting and searching

bool CListView::IsSorted() const {
  // These sorting and search calls pass through to the array; without storage they signal and
  // return false or 0.
  if (mCellData == nullptr) {
    SignalText_("CListView::IsSorted - no cell storage!");
    return false;
  }
  return mCellData->IsSorted();
}

void CListView::InvalidateSort() {
  if (mCellData == nullptr) {
    SignalText_("CListView::InvalidateSort - no cell storage!");
    return;
  }
  mCellData->InvalidateSort();
}

bool CListView::IsKeptSorted() const {
  if (mCellData == nullptr) {
    SignalText_("CListView::IsKeptSorted - no cell storage!");
    return false;
  }
  return mCellData->IsKeptSorted();
}

void CListView::SetKeepSorted(bool inKeepSorted) {
  if (mCellData == nullptr) {
    SignalText_("CListView::SetKeepSorted - no cell storage!");
    return;
  }
  mCellData->SetKeepSorted(inKeepSorted);
}

void CListView::SetComparator(LComparator* inComparator, bool inOwned) {
  if (mCellData == nullptr) {
    SignalText_("CListView::SetComparator - no cell storage!");
    return;
  }
  mCellData->SetComparator(inComparator, inOwned);
}

SInt32 CListView::FetchIndexOf(const void* inData, UInt32 inSize) const {
  if (mCellData == nullptr) {
    SignalText_("CListView::FetchIndexOf - no cell storage!");
    return 0;
  }
  return mCellData->FetchIndexOf(inData, inSize);
}

SInt32 CListView::FetchIndexOfKey(const void* inKey) const {
  if (mCellData == nullptr) {
    SignalText_("CListView::FetchIndexOfKey - no cell storage!");
    return 0;
  }
  return mCellData->FetchIndexOfKey(inKey);
}

SInt32 CListView::FetchInsertIndexOf(const void* inData, UInt32 inSize) const {
  if (mCellData == nullptr) {
    SignalText_("CListView::FetchInsertIndexOf - no cell storage!");
    return 0;
  }
  return mCellData->FetchInsertIndexOf(inData, inSize);
}

SInt32 CListView::FetchInsertIndexOfKey(const void* inKey) const {
  if (mCellData == nullptr) {
    SignalText_("CListView::FetchInsertIndexOfKey - no cell storage!");
    return 0;
  }
  return mCellData->FetchInsertIndexOfKey(inKey);
}

void CListView::Sort() {
  if (mCellData == nullptr) {
    SignalText_("CListView::Sort - no cell storage!");
    return;
  }
  // A sort that overruns its time box throws XTimesUp. The list then stops keeping itself sorted
  // and is redrawn in whatever order it holds.
  try {
    mCellData->Sort();
  } catch (const CTimeBoxed::XTimesUp&) {
    SortTakesTooLong();
  }
  Refresh();
}

void CListView::SortTakesTooLong() {
  gListViewLog->error("SortTakesTooLong time's up");
  // The sort is invalidated, so IsSorted reports false after an interrupted sort.
  InvalidateSort();
  SetKeepSorted(false);
}

// ---------------------------------------------------------------------------
// Drawing

bool CListView::IsThemeBackground() const { return mHasAppearance && IsWhite(mBackColor); }

void CListView::SetForeAndBackColors(const RGBColor* inForeColor, const RGBColor* inBackColor) {
  if (inBackColor != nullptr) {
    // The background is kept so IsThemeBackground can tell whether it is still white.
    mBackColor = *inBackColor;
  }
  LView::SetForeAndBackColors(inForeColor, inBackColor);
}

void CListView::ApplyForeAndBackColors() const {
  LView::ApplyForeAndBackColors();
  // With Appearance and a white background, the theme's list-view brush replaces it, matched to
  // the port's depth (32 when there is no port).
  if (IsThemeBackground()) {
    CGrafPtr port = GetQDGlobalsThePort();
    const SInt16 depth = port != nullptr ? GetPixDepth(GetPortPixMap(port)) : 32;
    RGBColor back;
    if (GetThemeBrushAsColor(kThemeBrushListViewBackground, depth, port == nullptr || IsPortColor(port), &back) ==
        noErr) {
      RGBBackColor(&back);
    }
  } else {
    RGBBackColor(&mBackColor);
  }
}

void CListView::DrawSeparator(SInt16 inLeft, SInt16 inRight, SInt16 inBottom) const {
  // Separators are drawn only on the theme background, on the row's last pixel line.
  if (!IsThemeBackground()) {
    return;
  }
  CGrafPtr port = GetQDGlobalsThePort();
  const SInt16 depth = port != nullptr ? GetPixDepth(GetPortPixMap(port)) : 32;
  RGBColor pen;
  if (GetThemeBrushAsColor(kThemeBrushListViewSeparator, depth, port == nullptr || IsPortColor(port), &pen) !=
      noErr) {
    return;
  }
  RGBForeColor(&pen);
  MoveTo(inLeft, SInt16(inBottom - 1));
  LineTo(inRight, SInt16(inBottom - 1));
  // After the line, the pen is set back to black and the list colours are applied again.
  ForeColor(blackColor);
  ApplyForeAndBackColors();
}

bool CListView::IsDrawingOffscreen() { return false; }

// Rows are drawn directly into the port: there is no offscreen row buffer on this
// system (it served only systems older than the one the program runs on).
void CListView::PrepareToDraw() {}

void CListView::FinishDraw() {}

void CListView::FinishCreateSelf() {
  // This sets the port's text traits once after creation.
  PrepareToDraw();
  ApplyTextTraits();
  FinishDraw();
}

void CListView::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) {
  // The base resizes without refreshing, then the image width is reset to the new frame width
  // before any refresh.
  LView::ResizeFrameBy(inWidthDelta, inHeightDelta, false);
  AdjustImageSize(false);
  if (FocusDraw()) {
    PrepareToDraw();
    ApplyTextTraits();
    FinishDraw();
  }
  if (inRefresh) {
    Refresh();
  }
}

Rect CListView::CalcDrawArea() {
  FocusDraw();
  // While an update is drawn the port's visible region is the part being updated.
  CGrafPtr port = GetQDGlobalsThePort();
  RgnHandle area = NewRgn();
  RgnHandle clip = NewRgn();
  GetPortVisibleRegion(port, area);
  GetClip(clip);
  // The area is the bounding rect of the visible region cut by the clip; both regions are freed
  // before returning.
  SectRgn(area, clip, area);
  Rect bounds;
  GetRegionBounds(area, &bounds);
  DisposeRgn(clip);
  DisposeRgn(area);
  return bounds;
}

void CListView::DrawSelf() {
  // Only rows meeting the area being drawn are drawn. An empty area leaves first and last at 0, so
  // the loop below draws nothing.
  const Rect bounds = CalcDrawArea();

  Rect frame;
  CalcLocalFrameRect(frame);
  const SInt16 x0 = frame.left;
  const SInt16 width = mFrameSize.width;
  SInt32 first = 0, last = 0;
  if (!EmptyRect(&bounds)) {
    FetchIntersectingCells(bounds, first, last);
  }

  PrepareToDraw();
  ApplyForeAndBackColors();
  ApplyTextTraits();
  FinishDraw();

  for (SInt32 row = first; row >= 1 && row <= last; ++row) {
    Rect rect;
    if (!GetLocalCellRect(row, rect)) {
      continue;
    }
    const bool hilite = GetSelect(row);
    PrepareToDraw();
    ApplyForeAndBackColors();
    if (!IsPrinting()) {
      // When printing, the row is not erased before it is drawn.
      EraseRect(&rect);
    }
    DrawCell(row, rect, hilite);
    // The strip to the right of a cell that ends before the frame's right edge is erased.
    if (x0 + width > rect.right) {
      Rect rest{rect.top, SInt16(rect.right + 1), rect.bottom, SInt16(x0 + width)};
      EraseRect(&rest);
    }
    DrawSeparator(x0, SInt16(x0 + width), rect.bottom);
    FinishDraw();
  }

  // The part of the frame below the last drawn row is erased to the background.
  Rect below = frame;
  Rect lastRect;
  if (GetLocalCellRect(last, lastRect)) {
    below.top = lastRect.bottom;
  }
  if (!EmptyRect(&below)) {
    ApplyForeAndBackColors();
    EraseRect(&below);
  }
}

void CListView::DrawCell(SInt32 inRow, const Rect& inCellRect, bool inHilite) {
  // The item is fetched into a buffer of one Str255 at most, whatever the item size.
  UInt8 buffer[kCellBufferSize] = {};
  UInt32 size = sizeof(buffer);
  // No storage, a failed fetch or an empty item draws nothing.
  if (!GetCellData(inRow, buffer, size) || size == 0) {
    return;
  }
  size = std::min<UInt32>(size, sizeof(buffer));
  // The first byte is a Pascal length capped to the bytes fetched. For example, a 10-byte item
  // whose length byte says 40 draws 9 characters.
  buffer[0] = UInt8(std::min<UInt32>(buffer[0], size - 1));
  // Text starts 4 pixels in from the left and sits 3 pixels above the row's bottom.
  MoveTo(SInt16(inCellRect.left + 4), SInt16(inCellRect.bottom - 3));
  DrawString(buffer);
  Rect hiliteRect;
  if (inHilite && GetLocalHiliteRect(inRow, hiliteRect)) {
    HiliteCell(inRow, hiliteRect, true);
  }
}

void CListView::HiliteCell(SInt32 inRow, const Rect& inHiliteRect, bool inHilite) {
  ApplyForeAndBackColors();
  // Active lists, and any hilite request, invert the rect. Clearing the top bit of the hilite-mode
  // byte makes InvertRect use the highlight colour.
  if (IsActive() || inHilite) {
    LMSetHiliteMode(UInt8(LMGetHiliteMode() & 0x7F));
    InvertRect(&inHiliteRect);
    return;
  }
  CGrafPtr port = GetQDGlobalsThePort();
  const SInt16 oldMode = GetPortPenMode(port);
  // An inactive unhilite draws an outline instead, with the pen mode raised by hilite so the
  // outline uses highlight drawing.
  PenMode(SInt16(oldMode + hilite));
  // In multiple mode each row draws its sides, and draws its top and bottom only where the
  // neighbour is not selected, so a run of selected rows shares one outline.
  if (mMultipleSelection) {
    const SInt16 left = inHiliteRect.left, right = SInt16(inHiliteRect.right - 1);
    const SInt16 top = inHiliteRect.top, bottom = SInt16(inHiliteRect.bottom - 1);
    MoveTo(left, top);
    LineTo(left, bottom);
    MoveTo(right, top);
    LineTo(right, bottom);
    if (!IsValidCell(inRow - 1) || !GetSelect(inRow - 1)) {
      MoveTo(SInt16(left + 1), top);
      LineTo(SInt16(right - 1), top);
    }
    if (!IsValidCell(inRow + 1) || !GetSelect(inRow + 1)) {
      MoveTo(SInt16(left + 1), bottom);
      LineTo(SInt16(right - 1), bottom);
    }
  } else {
    FrameRect(&inHiliteRect);
  }
  PenMode(oldMode);
}

void CListView::DrawCellImmediate(SInt32 inRow) {
  Rect rect;
  // Draws one row now rather than at the next update, but only when the view is exposed and the
  // row visible. The row is hilited only while the view is active.
  if (!FocusExposed() || !GetLocalCellRect(inRow, rect)) {
    return;
  }
  PrepareToDraw();
  ApplyForeAndBackColors();
  EraseRect(&rect);
  ApplyTextTraits();
  DrawCell(inRow, rect, IsActive() && GetSelect(inRow));
  DrawSeparator(rect.left, rect.right, rect.bottom);
  ApplyForeAndBackColors();
  FinishDraw();
}

void CListView::RefreshCell(SInt32 inRow) {
  if (inRow > mRows) {
    inRow = mRows;
  }
  Rect rect;
  if (!IsValidCell(inRow) || !IsVisible() || !GetLocalCellRect(inRow, rect)) {
    return;
  }
  // The local rect is moved into port coordinates and cut to the revealed area before it is
  // invalidated.
  OffsetRect(&rect, SInt16(-mPortOrigin.h), SInt16(-mPortOrigin.v));
  Rect revealed;
  GetRevealedRect(revealed);
  if (SectRect(&rect, &revealed, &rect)) {
    InvalPortRect(rect);
  }
}

void CListView::RefreshCellRange(SInt32 inFirst, SInt32 inLast) {
  if (inFirst == 0) {
    inFirst = 1;
  }
  if (inLast > mRows) {
    inLast = mRows;
  }
  if (inLast < inFirst) {
    return;
  }
  SInt32 visibleFirst, visibleLast;
  FetchVisibleCellRange(visibleFirst, visibleLast);
  if (inLast < visibleFirst || inFirst > visibleLast) {
    return;
  }
  inFirst = std::max(inFirst, visibleFirst);
  inLast = std::min(inLast, visibleLast);
  if (!IsVisible()) {
    return;
  }
  Rect frame, firstRect, lastRect;
  CalcLocalFrameRect(frame);
  if (GetLocalCellRect(inFirst, firstRect)) {
    // The invalidated strip spans from the first row's top to the last row's bottom, within the
    // frame.
    frame.top = std::max(frame.top, firstRect.top);
  }
  if (GetLocalCellRect(inLast, lastRect)) {
    frame.bottom = std::min(frame.bottom, lastRect.bottom);
  }
  OffsetRect(&frame, SInt16(-mPortOrigin.h), SInt16(-mPortOrigin.v));
  Rect revealed;
  GetRevealedRect(revealed);
  if (SectRect(&frame, &revealed, &frame)) {
    InvalPortRect(frame);
  }
}

void CListView::ActivateSelf() {
  FocusDraw();
  // Activation refreshes only the selected visible rows, because HiliteCell draws them differently
  // when inactive.
  if (mMultipleSelection) {
    SInt32 first, last;
    FetchVisibleCellRange(first, last);
    for (SInt32 row = first; row >= 1 && row <= last; ++row) {
      if (GetSelect(row)) {
        RefreshCell(row);
      }
    }
  } else {
    RefreshCell(mSelectedRow);
  }
}

// Deactivation needs the same redraw of selected rows.
void CListView::DeactivateSelf() { ActivateSelf(); }

void CListView::ScrollBits(SInt32 inLeftDelta, SInt32 inTopDelta) {
  StColorPenState savedState;
  WindowRef window = GetMacWindow();
  if (window == nullptr || !FocusExposed()) {
    return;
  }
  // The pending update of the frame moves with the pixels. Window regions are taken
  // and given in the focused (local) coordinates.
  Rect localFrame;
  CalcLocalFrameRect(localFrame);
  RgnHandle frameRgn = NewRgn();
  RectRgn(frameRgn, &localFrame);
  RgnHandle pending = NewRgn();
  // The update region pending inside the frame is validated and then invalidated again, offset by
  // the scroll, so areas awaiting redraw move with the content. For example, scrolling down by 16
  // moves a pending strip 16 pixels up.
  QDGetWindowUpdateRgn(window, pending);
  SectRgn(pending, frameRgn, pending);
  ValidWindowRgn(window, frameRgn);
  OffsetRgn(pending, SInt16(-inLeftDelta), SInt16(-inTopDelta));
  SectRgn(pending, frameRgn, pending);
  InvalWindowRgn(window, pending);

  // R: the revealed rectangle in local coordinates.
  Rect revealed;
  GetRevealedRect(revealed);
  OffsetRect(&revealed, mPortOrigin.h, mPortOrigin.v);
  RgnHandle revealedRgn = NewRgn();
  RectRgn(revealedRgn, &revealed);
  RgnHandle copyRgn = NewRgn();
  CGrafPtr port = GetQDGlobalsThePort();
  // The copy region is the visible part of the revealed rect that is still inside that rect after
  // the shift.
  GetPortVisibleRegion(port, copyRgn);
  SectRgn(copyRgn, revealedRgn, copyRgn);
  OffsetRgn(copyRgn, SInt16(-inLeftDelta), SInt16(-inTopDelta));
  SectRgn(copyRgn, revealedRgn, copyRgn);
  if (!EmptyRgn(copyRgn)) {
    Rect destination = revealed;
    OffsetRect(&destination, SInt16(-inLeftDelta), SInt16(-inTopDelta));
    SectRect(&destination, &revealed, &destination);
    Rect source = destination;
    OffsetRect(&source, SInt16(inLeftDelta), SInt16(inTopDelta));
    // Black foreground and white background keep CopyBits from colourising the copied pixels.
    ForeColor(blackColor);
    BackColor(whiteColor);
    const BitMap* bits = GetPortBitMapForCopyBits(port);
    CopyBits(bits, bits, &source, &destination, srcCopy, copyRgn);
  }
  RgnHandle uncovered = NewRgn();
  // The part of the revealed rect the copy did not fill is invalidated, so it is redrawn.
  DiffRgn(revealedRgn, copyRgn, uncovered);
  InvalWindowRgn(window, uncovered);
  DisposeRgn(uncovered);
  DisposeRgn(copyRgn);
  DisposeRgn(revealedRgn);
  DisposeRgn(pending);
  DisposeRgn(frameRgn);
}

// Selected rows are painted in the system highlight colour, or in a fixed light grey when
// inactive; unselected rows are painted white.
void CListView::HighlightRow(bool inSelected, const Rect& inRect) const {
  if (inSelected) {
    RGBColor highlight;
    LMGetHiliteRGB(&highlight);
    if (!IsActive()) {
      highlight = RGBColor{0xD8D8, 0xD8D8, 0xD8D8};
    }
    RGBForeColor(&highlight);
    PaintRect(&inRect);
    ForeColor(blackColor);
  } else {
    ForeColor(whiteColor);
    PaintRect(&inRect);
  }
}

void CListView::TextBox(const std::string& inText, const RGBColor& inColour, const Rect& inRect, short inJustification,
                        short* outWidth) const {
  Str255 text;
  // The text is cut to 255 bytes, then shortened in the middle to fit the rect's width.
  text[0] = UInt8(std::min<size_t>(inText.size(), 255));
  std::memcpy(text + 1, inText.data(), text[0]);
  const SInt16 available = SInt16(inRect.right - inRect.left);
  TruncString(available, text, truncMiddle);
  const SInt16 width = StringWidth(text);
  SInt16 left = inRect.left;
  // Justification 1 centres, -1 right-aligns and any other value left-aligns. For example, a width
  // of 100 and text 40 wide centred starts 30 pixels in.
  if (inJustification == 1) {
    left = SInt16(inRect.left + (available - width) / 2);
  } else if (inJustification == -1) {
    left = SInt16(inRect.right - width);
  }
  FontInfo info;
  GetFontInfo(&info);
  // The baseline centres the ascent-descent box vertically. For example, rect 0..20, ascent 12 and
  // descent 4 give a baseline at 14.
  const SInt16 baseline = SInt16(inRect.top + (inRect.bottom - inRect.top + info.ascent - info.descent) / 2);
  RGBForeColor(&inColour);
  MoveTo(left, baseline);
  DrawString(text);
  ForeColor(blackColor);
  if (outWidth != nullptr) {
    *outWidth = width;
  }
}

// ---------------------------------------------------------------------------
// Printing

void CListView::CountPanels(UInt32& outHorizPanels, UInt32& outVertPanels) {
  outHorizPanels = 1;
  outVertPanels = 1;
  // With no rows or no superview, everything prints as one page.
  if (mRows <= 0 || mSuperView == nullptr) {
    return;
  }
  // Each page holds one row fewer than the frame fits. For example, frame 100 and rows 16 give 6-1
  // = 5 rows per page, so 12 rows make 3 pages.
  const SInt32 perPage = mFrameSize.height / mRowHeight - 1;
  if (perPage < 1) {
    // The frame must hold two rows: one page then holds everything it can.
    return;
  }
  outVertPanels = UInt32(mRows / perPage + (mRows % perPage != 0 ? 1 : 0));
  if (mFrameSize.width > 0 && mImageSize.width > 0) {
    // The horizontal page count is the image width over the frame width, rounded up.
    outHorizPanels = UInt32((mImageSize.width - 1) / mFrameSize.width + 1);
  }
}

void CListView::PrintPanelSelf(const PanelSpec& inPanel) {
  const SInt32 perPage = mFrameSize.height / mRowHeight - 1;
  if (perPage < 1 || inPanel.vertIndex < 1) {
    return;
  }
  ApplyTextTraits();
  // Page n starts at row (n-1)*perPage+1. For example, page 2 with 5 rows per page covers rows
  // 6..10, capped at mRows.
  const SInt64 firstRow = SInt64(perPage) * (inPanel.vertIndex - 1) + 1;
  const SInt64 lastRow = std::min<SInt64>(firstRow + perPage - 1, mRows);
  if (!(mImageSize.width <= 32767)) {
    SignalText_("!(mImageSize.width <= 32767)");
  }
  Rect frame;
  CalcLocalFrameRect(frame);
  Rect rect = frame;
  // Rows start at the image's horizontal offset from the frame.
  rect.left = SInt16(rect.left + (mImageLocation.h - mFrameLocation.h));
  rect.right = SInt16(std::min<SInt32>(rect.left + std::min<SInt32>(mImageSize.width, 32767), 32767));
  rect.bottom = SInt16(rect.top + mRowHeight);
  SInt16 bottom = frame.top;
  for (SInt64 row = firstRow; row <= lastRow; ++row) {
    DrawCell(SInt32(row), rect, false);
    bottom = rect.bottom;
    OffsetRect(&rect, 0, SInt16(mRowHeight));
  }
  StColorPenState::Normalize();
  // A border is framed around the rows printed on this page.
  Rect border{frame.top, frame.left, bottom, rect.right};
  FrameRect(&border);
}

void CListView::DoPrint() {
  Str255 text;
  // This does not print: it shows an alert with the print strings' "not available" text instead.
  GetIndString(text, UPrintBottleneck::kPrintStrings, UPrintBottleneck::kPrintingNotAvailable);
  UAlertUtils::ShowAlert(kNotAvailableAlert, 0, text, kNotAvailableIcon, -1);
}
