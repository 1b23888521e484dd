/*
 * Shows the rows of a CPacketListModel as a table and turns clicks and menu commands into work on
 * the selected packets: hiding and unhiding, finding, going to a packet, selecting related
 * traffic, and handing addresses, filters and protocol ids on. New rows arrive through
 * InsertPackets, which numbers them in the model and leaves drawing to PaintNewRows. PaintNewRows
 * repaints at most once per kNewRowsPaintTicks and then auto-scrolls. While rows are appended, the
 * image-size update is deferred through mImageBehind and caught up before scrolling, clicks and
 * navigation keys. Cells are drawn by the nested TableRenderer from the model's text and colours.
 * Options live in the model: SyncOptions copies the header's columns into them and StoreOptions
 * writes them to the preferences.
 */
#include "windows/CPacketListView.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "app/CPrefsFile.h"
#include "app/IQuibSetup.h"
#include "capture/CInterface.h"
#include "decode/CDecodeManager.h"
#include "filters/CAddressFilterNode.h"
#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "filters/CPortFilterNode.h"
#include "filters/CProtocolFilterNode.h"
#include "foundation/ULog4Cpp.h"
#include "names/CNameTable.h"
#include "packets/CPacketBuffer.h"
#include "packets/handlers/UPacketCommandBottleneck.h"
#include "platform/ppgui/LEditText.h"
#include "platform/ppgui/LGAColorSwatchControl.h"
#include "platform/ppgui/LMultiPanelView.h"
#include "platform/ppgui/LScrollBar.h"
#include "platform/ppgui/LScrollerView.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/StDialogHandler.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/TextUtils.h"
#include "platform/toolbox/Timing.h"
#include "stats/CEntityTable.h"
#include "statviews/CStatListCommands.h"
#include "statviews/StatListHooks.h"
#include "ui/CheckboxListView.h"
#include "ui/ProgressDialog.h"
#include "ui/UAlertUtils.h"
#include "ui/UKitchenSink.h"
#include "ui/UViewUtils.h"
#include "windows/CPacketWindow.h"
#include "windows/CSelectWindow.h"

namespace {

// getInstance returns the same named category on every call, so every debug message of the view
// goes to one log category.
log4cpp::Category& PacketListViewLog() { return log4cpp::Category::getInstance("CPacketListView"); }

constexpr UInt16 kCheckMarkChar = 18;
constexpr UInt16 kDiamondMarkChar = 19;
constexpr PaneIDT kEditPane = 3;
constexpr PaneIDT kFindKindPane = 3;
constexpr PaneIDT kFindTextPane = 4;
constexpr PaneIDT kFindCasePane = 5;
constexpr PaneIDT kPostSelectHide = 2;
constexpr PaneIDT kPostSelectHideUnselected = 3;
constexpr PaneIDT kPostSelectCount = 4;
constexpr ResIDT kProgressDialogID = 8001;

// Keeps the high byte of each 16-bit channel and packs the three bytes as 0x00BBGGRR, the model's
// colour form; e.g. red 0xFFFF, green 0x8000, blue 0 gives 0x000080FF.
UInt32 FromRGB(const RGBColor& colour) {
  return UInt32(colour.red >> 8) | (UInt32(colour.green >> 8) << 8) | (UInt32(colour.blue >> 8) << 16);
}

// The inverse of FromRGB: multiplying a byte by 257 repeats it in both halves of the channel, so
// 0xFF becomes 0xFFFF and 0x80 becomes 0x8080, and FromRGB(ToRGB(c)) returns the low 24 bits of c.
RGBColor ToRGB(UInt32 colour) {
  return RGBColor{UInt16((colour & 0xFF) * 257), UInt16(((colour >> 8) & 0xFF) * 257),
                  UInt16(((colour >> 16) & 0xFF) * 257)};
}

// Fills a length-prefixed string; text longer than 255 bytes keeps only its first 255, which
// always fits the 256-byte Str255.
void SetPString(Str255 out, const std::string& text) {
  out[0] = UInt8(std::min<size_t>(text.size(), 255));
  std::memcpy(out + 1, text.data(), out[0]);
}

// Reads one item of a string-list resource and returns it as a std::string for SetPString and the
// menu titles.
std::string ListItemText(short list, short item) {
  Str255 text;
  GetIndString(text, list, item);
  return PascalToStdString(text);
}

// Every packet-list message goes through this one alert, with the same fixed alert parameters;
// only the list and item change.
void AlertPacketListItem(short list, short item) {
  Str255 text;
  GetIndString(text, list, item);
  UAlertUtils::ShowAlert(10000, 0, text, 128, -1);
}

// The table is indexed directly by column id, 0 to kColumnCount, by GetColumnDefaultInfo. It is
// built once by the lambda, on the first call.
std::vector<CTableView::ColumnDefaultInfo>& ColumnDefaults() {
  static std::vector<CTableView::ColumnDefaultInfo> sInfo = [] {
    constexpr UInt32 kMovable = 0x20000;
    struct Row {
      SInt16 just;
      UInt16 minWidth;
      UInt16 width;
    };
    // The time and delta columns are wide enough for hours to microseconds.
    const Row rows[] = {{-1, 20, 80},  {0, 60, 150}, {0, 60, 150}, {0, 60, 150}, {-1, 30, 100}, {0, 60, 150},
                        {0, 60, 150},  {0, 60, 150}, {-1, 30, 100}, {0, 20, 40},  {-1, 20, 80},  {0, 30, 100},
                        {0, 30, 112},  {0, 30, 112}, {0, 40, 100},  {0, 20, 80},  {0, 80, 180},  {0, 40, 100}};
    std::vector<CTableView::ColumnDefaultInfo> info;
    // Id 0 is put in front so that rows[k] becomes the entry for id k+1. Unlike the others, it is
    // created without the kMovable flag.
    info.emplace_back(0, 20, 32767, 50, 0, 0);
    // The 18 rows become the entries for ids 1 to 18, so sInfo holds 19 entries and matches the
    // "id > kColumnCount" check. Each of these entries has 32767 in its third slot and carries
    // kMovable.
    for (const Row& r : rows) info.emplace_back(r.just, r.minWidth, 32767, r.width, 0, kMovable);
    return info;
  }();
  return sInfo;
}

}  // namespace

// ---------------------------------------------------------------------------
// Drawing

class CPacketListView::TableRenderer : public CTableView::ITableRenderer {
 public:
  // The renderer fetches the name table once per table, and the packet and row colour once per
  // row. Each cell then only asks the model for its text.
  explicit TableRenderer(CPacketListView& inParent) : mParent(inParent), mModel(inParent.mModel) {}
  void StartTable() override { mNames = mModel.GetNameTable(); }
  void StartRow(long inRow, const Rect&) override {
    // A missing buffer throws before PacketOfRow is reached.
    if (mModel.GetPacketBuffer() == nullptr) ULog4Cpp::ThrowNull("mParent.mPacketBuffer", PP_FAIL_WHERE__);
    // A row without a packet leaves mPacket invalid. DrawCell then draws nothing in any of its
    // cells, and its row colour is 0, which is black.
    mPacket = mModel.PacketOfRow(inRow, mIndex);
    mRowColour = mPacket.IsValid() ? mModel.RowColour(mPacket, mIndex) : 0;
  }
  void DrawCell(CTableView&, long inRow, UInt8 inColumnID, const Rect& inCellRect, bool) override {
    // Without names, as without a packet, the cell is left as painted by the row background.
    if (!mPacket.IsValid() || mNames == nullptr) return;
    UInt32 cellColour = 0;
    const std::string text = mModel.ColumnText(inRow, inColumnID, mIndex, mPacket, *mNames, &cellColour);
    // Colour mode 6 colours each cell by the colour ColumnText gives it. Every other mode paints
    // the whole row in one colour from RowColour.
    const UInt32 colour = mModel.GetOptions().colorMode == 6 ? cellColour : mRowColour;
    // The pointer is never null here, because ids above kColumnCount throw in GetColumnDefaultInfo
    // before an index is taken.
    const ColumnDefaultInfo* info = mParent.GetColumnDefaultInfo(inColumnID);
    // The text keeps the header title's distance from the column's edges.
    Rect box = inCellRect;
    box.left = SInt16(box.left + CTableHeader::kTitleInset);
    box.right = SInt16(box.right - CTableHeader::kTitleInset);
    DrawText(text, ToRGB(colour), box, info->mJustification);
  }

 private:
  // The list's text box, measuring the text once: shortened in the middle only when it
  // does not fit.
  void DrawText(const std::string& inText, const RGBColor& inColour, const Rect& inBox, SInt16 inJustification) {
    // An empty text draws nothing and does not set the colour or the pen.
    if (inText.empty()) return;
    Str255 text;
    SetPString(text, inText);
    const SInt16 available = SInt16(inBox.right - inBox.left);
    SInt16 width = StringWidth(text);
    // Measuring happens a second time only after truncation, so text that fits is measured once.
    if (width > available) {
      TruncString(available, text, truncMiddle);
      width = StringWidth(text);
    }
    SInt16 left = inBox.left;
    // Justification 1 centres the text and -1 right-aligns it; any other value is left-aligned.
    // E.g. with a box 100 wide and text 60 wide, centring starts at left+20 and right alignment
    // starts at left+40.
    if (inJustification == 1) {
      left = SInt16(inBox.left + (available - width) / 2);
    } else if (inJustification == -1) {
      left = SInt16(inBox.right - width);
    }
    // The font metrics are read on the first non-empty cell and reused for the rest of this
    // renderer's cells.
    if (!mHaveFontInfo) {
      GetFontInfo(&mFontInfo);
      mHaveFontInfo = true;
    }
    RGBForeColor(&inColour);
    // The baseline centres the glyphs vertically: top + (height + ascent − descent) / 2. E.g. a
    // box 16 tall with ascent 12 and descent 3 gives 25/2 = 12, so the baseline is top+12.
    MoveTo(left, SInt16(inBox.top + (inBox.bottom - inBox.top + mFontInfo.ascent - mFontInfo.descent) / 2));
    DrawString(text);
  }

  FontInfo mFontInfo{};
  bool mHaveFontInfo = false;
  CPacketListView& mParent;
  const CPacketListModel& mModel;
  CNameTable* mNames = nullptr;
  CPacket mPacket;
  // -1 until StartRow has looked up a row; PacketOfRow overwrites it with the row's buffer index.
  SInt32 mIndex = -1;
  // The colour of the current row in 0x00BBGGRR form, used by every cell of the row unless the
  // colour mode is 6.
  UInt32 mRowColour = 0;
};

// ---------------------------------------------------------------------------
// Construction and context

CPacketListView::CPacketListView(LStream* inStream) : CTableView(inStream) {
  // The rows are the model's; the list inserts and removes them so the selection follows.
  SetListStorage(&mModel.RowStorage(), false);
  // Cells take their header column's rectangle, so that text lines up with the titles.
  SetCellInset(0);
  SetRowsPaintBackground(true);
  PacketListViewLog().debug("__ct()");
}

// Options are stored only when a setup was given. A failure is logged and swallowed, because an
// exception leaving a destructor would end the program.
CPacketListView::~CPacketListView() {
  if (mModel.GetSetup() != nullptr) {
    try {
      StoreOptions();
    } catch (...) {
      PacketListViewLog().debug("~CPacketListView() options not stored");
    }
  }
  // The storage goes with the model, before the list base.
  mCellData = nullptr;
}

void CPacketListView::SetContext(CPacketBuffer* inBuffer, IQuibSetup* inSetup) {
  // The model goes first: it takes the buffer and setup and reads the options again, and the
  // columns below are built from those options.
  mModel.SetContext(inBuffer, inSetup);
  CPrefsFile* prefs = inSetup != nullptr ? inSetup->GetPrefsFile() : nullptr;

  const SPacketListViewOptions& options = mModel.GetOptions();
  const size_t count = options.VisibleColumnCount();
  // Columns are inserted in the stored order, one per visible option slot. Ids above kColumnCount
  // are skipped, and a width that is not positive is passed as -1, as new columns from the options
  // dialog are.
  for (size_t i = 0; i < count; ++i) {
    const UInt8 id = options.columnID[i];
    if (id > kColumnCount) continue;
    InsertColumn(id, options.columnWidth[i] > 0 ? options.columnWidth[i] : SInt16(-1));
  }
  if (CTableHeader* header = GetTableHeader()) {
    // The header is sorted by column 1's property in order 1 and scrolled back to its left edge.
    header->SetSortOrder(ColumnToPropertyID(1), 1);
    header->ScrollImageTo(0, 0, false);
  }
  // Without a buffer, the rows of the previous context go: the call removes GetCount() rows
  // starting at row 1.
  if (inBuffer == nullptr && GetCount() > 0) RemoveRows(GetCount(), 1, true);

  // mPrefs records the registration, so a later SetContext does not add this view as a preferences
  // listener a second time.
  if (prefs != nullptr && mPrefs == nullptr) {
    prefs->AddListener(this);
    mPrefs = prefs;
  }
  // Called after the model has its setup, since ReadResumeTime takes the preferences from the
  // model.
  ReadResumeTime();
  // The name-table listener makes msg_NamesUpdated redraw the list, since cells can show names.
  if (CNameTable* names = inSetup != nullptr ? inSetup->GetNameTable() : nullptr) {
    names->AddListener(this);
    mNames = names;
  }
}

void CPacketListView::ReadResumeTime() {
  // -1 means that a click on the target turns auto-scroll off; any other value is a pause in
  // seconds. The value is reset first, so a missing preference returns to -1.
  mResumeAutoScrollSeconds = -1;
  CPrefsFile* prefs = mModel.GetSetup() != nullptr ? mModel.GetSetup()->GetPrefsFile() : nullptr;
  if (prefs == nullptr) return;
  long on = 0;
  long seconds = 0;
  // Both keys are needed, and the switch must be exactly 1. E.g. switch 1 and time 5 give a
  // 5-second pause, while switch 0 or a missing time leaves -1.
  if (prefs->GetValueByKey("packet list/resume auto-scroll", on) && on == 1 &&
      prefs->GetValueByKey("packet list/resume auto-scroll time", seconds)) {
    mResumeAutoScrollSeconds = seconds;
  }
}

// ---------------------------------------------------------------------------
// Rows

void CPacketListView::InsertPackets(long inCount, long inLastIndex) {
  // A count below 1 inserts nothing and keeps mUnpaintedFrom as it is.
  if (inCount < 1) return;
  const bool wasEmpty = GetCount() == 0;
  const SInt32 firstRow = GetCount() + 1;
  // The new rows take the buffer indexes that follow inLastIndex. E.g. 3 packets after index 9, on
  // a list of 4 rows, become rows 5 to 7 with indexes 10 to 12.
  const SInt32 first = SInt32(inLastIndex + 1);
  // While mAppending is set, AdjustImageSize only marks the image as behind. This keeps the
  // insertion from redrawing the scroll bar for every batch.
  mAppending = true;
  // Every inserted row gets the same first index as its data; NumberRows then gives the rows their
  // consecutive indexes.
  InsertRows(SInt32(inCount), kLastRow, &first, sizeof(first), false);
  mAppending = false;
  mModel.NumberRows(firstRow, SInt32(inCount), first);
  // Drawn by PaintNewRows, once the buffer view has processed them. Rows removed since the
  // last paint (a wrap, a clear) leave a first unpainted row past the rows that are still
  // there: the appended ones are unpainted from their first.
  if (mUnpaintedFrom == 0 || mUnpaintedFrom > firstRow) mUnpaintedFrom = firstRow;
  // The first rows can enable commands that need rows, such as Print, Find and Go To, so the menu
  // status is recomputed.
  if (wasEmpty) LCommander::SetUpdateCommandStatus(true);
}

void CPacketListView::PaintNewRows() {
  // 0 means that no row is waiting to be drawn.
  if (mUnpaintedFrom == 0) return;
  // Rows arriving faster than a person can read them move the list a few times a second,
  // not on every idle turn; the rows themselves are there at once.
  const UInt32 now = TickCount();
  // Casting the unsigned tick difference to SInt32 keeps the comparison right when TickCount wraps
  // around.
  if (SInt32(now - mLastPaintTick) < SInt32(kNewRowsPaintTicks)) return;
  mLastPaintTick = now;
  // The deferred image size is applied first, so that the refresh, the scroll to the last row and
  // the scroll bar all see every appended row.
  CatchUpImage();
  // Only rows that show need drawing; the rest is drawn when scrolled to.
  const SInt32 firstNew = mUnpaintedFrom;
  // mUnpaintedFrom can lie past the last row when rows were removed after it was set; nothing is
  // refreshed then.
  if (mUnpaintedFrom <= GetCount()) RefreshCellRange(mUnpaintedFrom, GetCount());
  mUnpaintedFrom = 0;
  // Runs after the catch-up, so the last row it scrolls to is inside the image.
  AutoScroll();
  // When every row in view is new, the list draws itself at once, alone: drawn through
  // the window's update, all that lies behind it would be drawn first in its place.
  SPoint32 position{};
  GetScrollPosition(position);
  // The top visible row comes from the vertical scroll position; e.g. v = 160 with rows 16 high
  // gives row 11. A zero row height counts as row 1.
  const SInt32 topRow = GetRowHeight() > 0 ? position.v / GetRowHeight() + 1 : 1;
  // firstNew at or above the top row means that every row in view is new.
  if (firstNew <= topRow && IsVisible() && GetMacWindow() != nullptr) {
    Draw(nullptr);
    DontRefresh();
    // So is the scroll bar, whose update would draw the panes behind it first.
    auto* scroller = dynamic_cast<LScrollerView*>(GetSuperView());
    LScrollBar* bar = scroller != nullptr ? scroller->GetVScrollbar() : nullptr;
    if (bar != nullptr && bar->IsVisible()) {
      bar->Draw(nullptr);
      bar->DontRefresh();
    }
  }
}

void CPacketListView::AdjustImageSize(bool inRefresh) {
  // A new image size redraws the scroll bar: appended rows wait for their paint.
  if (mAppending) {
    // Only marks the image as behind; CatchUpImage applies the size later.
    mImageBehind = true;
    return;
  }
  // Any other caller gets the size at once, which also clears a pending catch-up.
  mImageBehind = false;
  CTableView::AdjustImageSize(inRefresh);
}

void CPacketListView::CatchUpImage() {
  // Anything that scrolls or hit-tests calls this first, so it works on an image that includes
  // every row.
  if (mImageBehind) AdjustImageSize(false);
}

void CPacketListView::ScrollCellIntoFrame(SInt32 inRow) {
  // Without the catch-up, a newly appended last row could lie outside the image and could not be
  // scrolled to.
  CatchUpImage();
  CTableView::ScrollCellIntoFrame(inRow);
}

bool CPacketListView::DoNavigationKey(const EventRecord& inKeyEvent) {
  // Arrow and page keys move within the full image, including rows appended since the last paint.
  CatchUpImage();
  return CTableView::DoNavigationKey(inKeyEvent);
}

void CPacketListView::AutoScroll() {
  // Scrolls to the last row only while auto-scroll is on and any pause set by a click has run out.
  // The signed difference keeps the comparison right across tick wrap-around.
  if (mAutoScroll && SInt32(TickCount() - mAutoScrollSuspendedUntil) >= 0) ScrollCellIntoFrame(kLastRow);
}

// ---------------------------------------------------------------------------
// Cell text and colour

CTableView::ColumnDefaultInfo* CPacketListView::GetColumnDefaultInfo(UInt8 inColumnID) {
  // Valid ids are 0 to kColumnCount; a larger id throws std::range_error before the table is
  // indexed.
  if (inColumnID > kColumnCount) throw std::range_error("inColumnID too large");
  return &ColumnDefaults()[inColumnID];
}

std::string CPacketListView::GetTableCellString(long inRow, UInt8 inColumnID) const {
  // The model throws for a row without a packet, and for a missing buffer or name table.
  return mModel.CellText(inRow, inColumnID);
}

RGBColor CPacketListView::GetTableCellColor(long inRow, UInt8 inColumnID) const {
  // The model's 0x00BBGGRR colour is widened to 16-bit channels.
  return ToRGB(mModel.CellColour(inRow, inColumnID));
}

CTableView::ITableRenderer* CPacketListView::CreateTableRenderer() { return new TableRenderer(*this); }

// The ids are in the header's present order, including columns dragged to new places, so row text
// and find kind 3 follow what is on screen.
std::vector<UInt8> CPacketListView::VisibleColumnIDs() const {
  if (GetTableHeader() == nullptr) ULog4Cpp::ThrowNull("tableHeader", PP_FAIL_WHERE__);
  std::vector<UInt8> ids;
  for (const CTableHeader::ColumnInfo& column : CreateColumnInfoVector()) {
    ids.push_back(PropertyToColumnID(column.mPropertyID));
  }
  return ids;
}

// The row's cells in the displayed columns, joined by TABs and ending in a line feed; a row
// without a packet gives an empty string.
std::string CPacketListView::GetCellString(long inRow) { return mModel.RowText(inRow, VisibleColumnIDs()); }

// ---------------------------------------------------------------------------
// Messages, options, clicks

void CPacketListView::ListenToMessage(MessageT inMessage, void*) {
  if (inMessage == CPrefsFile::msg_PrefChanged) {
    // Only the resume settings depend on preferences here. Other options are read from the hub
    // again only by SetContext.
    ReadResumeTime();
  } else if (inMessage == msg_NamesUpdated) {
    Refresh();
  }
}

void CPacketListView::OptionsChanged() {
  // The change is stored later, when the view stops being the target, rather than on every menu
  // choice.
  mOptionsChanged = true;
  Refresh();
}

void CPacketListView::SyncOptions() {
  CTableHeader* header = GetTableHeader();
  if (header == nullptr) ULog4Cpp::ThrowNull("tableHeader", PP_FAIL_WHERE__);
  const std::vector<CTableHeader::ColumnInfo> columns = CreateColumnInfoVector();
  // Too many columns throws before any option is changed.
  if (columns.size() > SPacketListViewOptions::kMaxColumns) throw std::runtime_error("too many columns");
  SPacketListViewOptions& options = mModel.Options();
  // Cleared first, so the slots after the last header column hold id 0.
  options.columnID.fill(0);
  for (size_t i = 0; i < columns.size(); ++i) {
    options.columnID[i] = PropertyToColumnID(columns[i].mPropertyID);
    options.columnWidth[i] = SInt16(columns[i].mWidth);
  }
}

void CPacketListView::StoreOptions() {
  IQuibSetup* setup = mModel.GetSetup();
  // Without a setup or a preferences store there is nowhere to write to, and the header is not
  // synced either.
  if (setup == nullptr || setup->GetPrefsFile() == nullptr) return;
  // The header is copied first, so the stored columns and widths are those on screen.
  if (GetTableHeader() != nullptr) SyncOptions();
  mModel.WriteOptions();
}

void CPacketListView::DontBeTarget() {
  CTableView::DontBeTarget();
  // Options are stored only after a change made through OptionsChanged. The flag is cleared before
  // storing, so a failed store is not tried again on the next loss of target.
  if (!mOptionsChanged) return;
  mOptionsChanged = false;
  try {
    StoreOptions();
  } catch (...) {
    PacketListViewLog().debug("DontBeTarget() options not stored");
  }
}

// Showing the list makes it the target, so its commands and keys reach it.
void CPacketListView::ShowSelf() { SwitchTarget(this); }

void CPacketListView::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) {
  CTableView::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
  // The frame change can alter how much of the image shows, so the image size is recomputed and
  // refreshed.
  AdjustImageSize(true);
}

void CPacketListView::ClickSelf(const SMouseDownEvent& inMouseDown) {
  // The hit test below needs an image that includes rows appended since the last paint.
  CatchUpImage();
  if (IsTarget()) {
    if (mResumeAutoScrollSeconds == -1) {
      mAutoScroll = false;
    } else {
      // The pause is measured in ticks of 1/60 second; e.g. 5 seconds sets the end 300 ticks
      // ahead, and AutoScroll waits until then.
      mAutoScrollSuspendedUntil = TickCount() + UInt32(60 * mResumeAutoScrollSeconds);
    }
  }
  SPoint32 image;
  LocalToImagePoint(inMouseDown.whereLocal, image);
  const SInt32 row = GetCellHitBy(image);
  // When a press on an already selected row of the target moves before release, the base class is
  // not given the click, so the multiple selection is kept.
  if (row != 0 && CellIsSelected(row) && IsTarget() && WaitMouseMoved(inMouseDown.macEvent.where)) return;
  CTableView::ClickSelf(inMouseDown);
}

// ---------------------------------------------------------------------------
// Commands

void CPacketListView::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                        UInt16& outMark, Str255 outName) {
  const bool target = IsTarget();
  const SInt32 selected = GetSelectedCellCount();
  const bool rows = GetCount() > 0;
  // Mode commands are always enabled and show a mark; the mark character is shown only for the
  // active choice.
  auto mark = [&](bool on, UInt16 kind) {
    outEnabled = true;
    outUsesMark = true;
    outMark = on ? kind : 0;
  };
  CInterface* adapter = mModel.GetSetup() != nullptr ? mModel.GetSetup()->GetInterface() : nullptr;
  const CPacketBuffer* buffer = mModel.GetPacketBuffer();
  switch (inCommand) {
    case cmd_Print:
      outEnabled = rows;
      return;
    case cmd_Paste:
      CTableView::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
      return;
    case cmd_PreferLogical:
      return mark(Options().preferLogical != 0, kDiamondMarkChar);
    case cmd_PreferPhysical:
      return mark(Options().preferLogical == 0, kDiamondMarkChar);
    case cmd_ShowNames:
      return mark(Options().showNames != 0, kCheckMarkChar);
    case 'CNon':
    case 'CSrc':
    case 'CDes':
    case 'CPro':
    case 'CFlt':
    case 'CFlg':
    case 'CInd': {
      static constexpr CommandT kModes[] = {'CNon', 'CSrc', 'CDes', 'CPro', 'CFlt', 'CFlg', 'CInd'};
      // "% 7" keeps the index within the seven commands for any stored value; e.g. mode 9 gives
      // index 2, which marks 'CDes'.
      return mark(kModes[Options().colorMode % 7] == inCommand, kDiamondMarkChar);
    }
    case 'TAbs':
      return mark(Options().timeMode == 1, kDiamondMarkChar);
    case 'TSes':
      return mark(Options().timeMode == 2, kDiamondMarkChar);
    case 'TRel':
      return mark(Options().timeMode == 3, kDiamondMarkChar);
    case 'TMic':
      return mark(Options().timePrecision == 1, kDiamondMarkChar);
    case 'TMil':
      return mark(Options().timePrecision == 2, kDiamondMarkChar);
    case 'NDis':
    case 'PCol':
    case 'PTim':
      outEnabled = target;
      return;
    case 'APlg':
      outEnabled = selected > 0 && target;
      return;
    case cmd_AutoScroll:
      // Auto-scroll is offered only while the buffer accepts new packets.
      outEnabled = buffer != nullptr && buffer->IsWriteEnabled();
      outUsesMark = true;
      outMark = mAutoScroll ? kCheckMarkChar : 0;
      // The title is read from the string list on every status check.
      SetPString(outName, ListItemText(2001, 29));
      return;
    case cmd_SelectRelated:
      outEnabled = selected > 0;
      return;
    case cmd_Find:
    case cmd_GoTo:
      outEnabled = rows;
      return;
    case cmd_FindNext:
      outEnabled = rows && mModel.HasFindRequest();
      return;
    case cmd_HideSelected:
      outEnabled = selected > 0 && !mHideLocked && target;
      return;
    case cmd_HideUnselected:
      // Needs at least one unselected row, since otherwise every row would be hidden.
      outEnabled = selected < GetCount() && !mHideLocked && target;
      return;
    case cmd_UnhideAll:
      // A row count below the buffer's packet count means some packets are hidden.
      outEnabled = buffer != nullptr && GetCount() != buffer->GetPacketCount() && !mHideLocked && target;
      return;
    case cmd_ResolveNames:
      outEnabled = selected > 0 && target;
      return;
    case cmd_SendSelected:
      outEnabled = adapter != nullptr && adapter->CanSendNow() && target && selected > 0;
      // The title item depends on whether exactly one row is selected: item 46 for one, 47
      // otherwise.
      SetPString(outName, ListItemText(2001, selected == 1 ? 46 : 47));
      return;
    case cmd_SetSendPacket:
      outEnabled = selected == 1 && target && adapter != nullptr;
      return;
    case cmd_SaveSelected:
      outEnabled = selected > 0;
      SetPString(outName, ListItemText(1103, 1));
      return;
    case cmd_PrintSelected:
      // Unless the list is the target, the status is left to the base class.
      if (!target) break;
      outEnabled = selected > 0;
      SetPString(outName, ListItemText(1105, 1));
      return;
    case cmd_Decode:
      outEnabled = selected > 0;
      return;
    case cmd_SelectPackets:
      outEnabled = target;
      return;
    case cmd_ViewOptions:
      outEnabled = target;
      return;
    case cmd_AddName:
    case cmd_MakeFilter:
      outEnabled = selected > 0 && target;
      return;
    case cmd_ProtocolInfo:
      // Needs the protocol-information hook to be installed, since DoProtocolInfo can only pass
      // the ids on to it.
      outEnabled = selected > 0 && target && StatListHooks::Hooks().protocolInfo != nullptr;
      return;
    case cmd_DecodePass:
      outEnabled = selected > 0 && target;
      return;
    default:
      break;
  }
  CTableView::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

Boolean CPacketListView::ObeyCommand(CommandT inCommand, void* ioParam) {
  // The change is recorded only when the value really changes, so choosing the active mode does
  // not cause a store.
  auto setMode = [&](UInt8& field, UInt8 value) {
    if (field != value) {
      field = value;
      OptionsChanged();
    }
    return true;
  };
  switch (inCommand) {
    case cmd_SelectPackets:
      CSelectWindow::ShowForList(this);
      return true;
    case cmd_Print:
      DoPrint();
      return true;
    case cmd_Paste:
      return true;
    case cmd_PreferLogical:
      Options().preferLogical = 1;
      OptionsChanged();
      return true;
    case cmd_PreferPhysical:
      Options().preferLogical = 0;
      OptionsChanged();
      return true;
    case cmd_ShowNames:
      // A toggle: any non-zero value counts as on and becomes 0.
      Options().showNames = Options().showNames != 0 ? 0 : 1;
      OptionsChanged();
      return true;
    case 'CNon':
      return setMode(Options().colorMode, 0);
    case 'CSrc':
      return setMode(Options().colorMode, 1);
    case 'CDes':
      return setMode(Options().colorMode, 2);
    case 'CPro':
      return setMode(Options().colorMode, 3);
    case 'CFlt':
      return setMode(Options().colorMode, 4);
    case 'CFlg':
      return setMode(Options().colorMode, 5);
    case 'CInd':
      return setMode(Options().colorMode, 6);
    case 'TAbs':
      return setMode(Options().timeMode, 1);
    case 'TSes':
      return setMode(Options().timeMode, 2);
    case 'TRel':
      return setMode(Options().timeMode, 3);
    case 'TMic':
      return setMode(Options().timePrecision, 1);
    case 'TMil':
      return setMode(Options().timePrecision, 2);
    case 'NDis':
    case 'PCol':
    case 'PTim':
    case 'APlg':
      return true;
    case cmd_AutoScroll:
      mAutoScroll = !mAutoScroll;
      if (mAutoScroll) {
        // Turning auto-scroll on cancels any pause set by a click, and jumps to the last row at
        // once.
        mAutoScrollSuspendedUntil = 0;
        ScrollCellIntoFrame(kLastRow);
      }
      return true;
    case cmd_SelectRelated:
      DoSelectRelated();
      return true;
    case cmd_Find:
      DoFindPattern();
      return true;
    case cmd_FindNext:
      DoFindNext();
      return true;
    case cmd_Decode:
      // The packet-buffer view opens the decode windows.
      if (GetSelectedCellCount() > 0) BroadcastMessage(msg_Decode, nullptr);
      return true;
    case cmd_GoTo:
      DoGoTo();
      return true;
    case cmd_HideSelected:
      DoHideSelected();
      return true;
    case cmd_HideUnselected:
      DoHideUnselected();
      return true;
    case cmd_UnhideAll:
      DoUnhideAll();
      return true;
    case cmd_ViewOptions:
      DoViewOptions();
      return true;
    case cmd_AddName:
      DoAddNameItem();
      return true;
    case cmd_MakeFilter:
      DoFilterAdd();
      return true;
    case cmd_ProtocolInfo:
      DoProtocolInfo();
      return true;
    case cmd_DecodePass:
      DoMakeThreads();
      return true;
    case cmd_ResolveNames: {
      CNameTable* names = mModel.GetNameTable();
      if (names == nullptr) return true;
      std::vector<std::pair<CMediaSpec, CMediaSpec>> pairs;
      // Collects distinct logical and physical pairs from both ends of the selected packets. An
      // end without a logical address is skipped. The physical address may stay empty when the
      // packet has none. E.g. ten packets from one host give one ResolveName call for that host.
      for (CPacket& packet : CreateSelectedPacketVector()) {
        for (bool source : {true, false}) {
          CMediaSpec logical;
          CMediaSpec physical;
          const bool have = source ? packet.GetSrcLogical(logical) : packet.GetDestLogical(logical);
          if (!have) continue;
          if (source) {
            packet.GetSrcPhysical(physical);
          } else {
            packet.GetDestPhysical(physical);
          }
          const bool seen = std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) {
            return p.first == logical && p.second == physical;
          });
          if (!seen) pairs.emplace_back(logical, physical);
        }
      }
      for (auto& [logical, physical] : pairs) names->ResolveName(logical, physical);
      return true;
    }
    case cmd_SendSelected: {
      CInterface* adapter = mModel.GetSetup() != nullptr ? mModel.GetSetup()->GetInterface() : nullptr;
      // Checked again here because the command can arrive without a status check, for example from
      // the post-select dialog path.
      if (adapter == nullptr || GetSelectedCellCount() == 0 || !IsTarget()) return true;
      std::vector<CPacket> packets = CreateSelectedPacketVector();
      UPacketCommandBottleneck::SendSelected(packets, *adapter);
      return true;
    }
    case cmd_SetSendPacket: {
      CInterface* adapter = mModel.GetSetup() != nullptr ? mModel.GetSetup()->GetInterface() : nullptr;
      std::vector<CPacket> packets = CreateSelectedPacketVector();
      if (adapter != nullptr && IsTarget() && !packets.empty()) {
        // Only the first selected packet is used, in selection order.
        UPacketCommandBottleneck::SetSendPacket(packets.front(), *adapter);
      }
      return true;
    }
    case cmd_SaveSelected:
      AlertPacketListItem(130, 2);
      return true;
    case cmd_PrintSelected:
      // Unless the list is the target, the command goes to the base class.
      if (!IsTarget()) break;
      AlertPacketListItem(130, 3);
      return true;
    default:
      break;
  }
  return CTableView::ObeyCommand(inCommand, ioParam);
}

std::vector<CPacket> CPacketListView::CreateSelectedPacketVector() {
  std::vector<CPacket> packets;
  SInt32 row = 0;
  // Returns an empty vector when nothing is selected.
  if (!GetFirstSelectedCell(row)) return packets;
  do {
    SInt32 index = -1;
    CPacket packet = mModel.PacketOfRow(row, index);
    // Rows without a packet are skipped, so the vector can be shorter than the selection.
    if (packet.IsValid()) packets.push_back(packet);
  } while (GetNextSelectedCell(row));
  return packets;
}

// ---------------------------------------------------------------------------
// Select related

void CPacketListView::DoSelectRelated() {
  // The selected rows are copied before the selection is cleared, since SelectRelated then
  // rebuilds it from scratch.
  std::vector<SInt32> rows;
  SInt32 row = 0;
  if (GetFirstSelectedCell(row)) {
    do {
      rows.push_back(row);
    } while (GetNextSelectedCell(row));
  }
  UnselectAllCells();
  long total = 0;
  for (SInt32 r : rows) {
    SInt32 index = -1;
    CPacket packet = mModel.PacketOfRow(r, index);
    if (!packet.IsValid()) continue;
    CMediaSpec source;
    CMediaSpec destination;
    CMediaSpec protocol;
    CMediaSpec sourcePort;
    CMediaSpec destinationPort;
    // The logical address is preferred; the physical one is the fallback when the packet has no
    // logical address.
    if (!packet.GetSrcLogical(source)) packet.GetSrcPhysical(source);
    if (!packet.GetDestLogical(destination)) packet.GetDestPhysical(destination);
    packet.GetProtocol(protocol);
    packet.GetSrcPort(sourcePort);
    packet.GetDestPort(destinationPort);
    // total counts only rows newly selected. A row already chosen by an earlier packet's filter is
    // not counted twice.
    total += SelectRelated(&source, &destination, &protocol, &sourcePort, &destinationPort);
  }
  DoPostSelect(total);
}

long CPacketListView::SelectRelated(const CMediaSpec* inSource, const CMediaSpec* inDestination,
                                    const CMediaSpec* inProtocol, const CMediaSpec* inSourcePort,
                                    const CMediaSpec* inDestinationPort) {
  auto valid = [](const CMediaSpec* spec) { return spec != nullptr && spec->IsValid(); };
  // A pair node of the two values; with only one valid, both are that one and the
  // second matches anything.
  auto pair = [&](const CMediaSpec* a, const CMediaSpec* b, auto* node) {
    // When only b is valid, first is taken from b, so the node matches that one address or port in
    // either position.
    TMediaSpec first = valid(a) ? *a : *b;
    TMediaSpec second = valid(a) && valid(b) ? TMediaSpec(*b) : first;
    if (!(valid(a) && valid(b))) second.fMask = 0;
    node->SetData(first, second, true, true);
    return node;
  };
  CFilter filter;
  CFilterNode* root = nullptr;
  // Nodes are chained with AddAndNode onto the previous one, so a packet must pass the address,
  // protocol and port tests together.
  CFilterNode* last = nullptr;
  auto add = [&](CFilterNode* node) {
    if (root == nullptr) {
      root = node;
    } else {
      last->AddAndNode(node);
    }
    last = node;
  };
  if (valid(inSource) || valid(inDestination)) add(pair(inSource, inDestination, new CAddressFilterNode));
  if (valid(inProtocol)) {
    auto* node = new CProtocolFilterNode;
    node->SetData(*inProtocol);
    add(node);
  }
  if (valid(inSourcePort) || valid(inDestinationPort)) add(pair(inSourcePort, inDestinationPort, new CPortFilterNode));
  // With no valid value there is nothing to match, so nothing is selected and 0 is returned.
  if (root == nullptr) {
    PacketListViewLog().debug("!(rootNode != 0)");
    return 0;
  }
  // The filter, a local, takes its root node from here and is used only for this one selection
  // pass.
  filter.SetRootNode(root);
  return SelectRelated(filter);
}

long CPacketListView::SelectRelated(const CFilter& inFilter) {
  long count = 0;
  // RowsPassing gives the rows in row order. Only rows not yet selected are selected and counted.
  for (SInt32 row : mModel.RowsPassing(inFilter)) {
    if (!CellIsSelected(row)) {
      SelectCell(row);
      ++count;
    }
  }
  return count;
}

void CPacketListView::DoPostSelect(long inCount) {
  StDialogHandler handler(kPostSelectDialogID, this);
  LWindow* dialog = handler.GetDialog();
  if (dialog == nullptr) ULog4Cpp::ThrowNull("window", PP_FAIL_WHERE__);
  UKitchenSink::DuckTheDock(*dialog);
  UKitchenSink::SetDescriptorForPaneID(*dialog, kPostSelectCount,
                                       std::to_string(inCount) + (inCount == 1 ? " packet selected" : " packets selected"));
  // Hiding is offered only when something was selected and hiding is not locked.
  if (inCount <= 0 || mHideLocked) {
    UViewUtils::EnableDisablePaneByID(dialog, kPostSelectHide, false);
    UViewUtils::EnableDisablePaneByID(dialog, kPostSelectHideUnselected, false);
  }
  SInt32 first = 0;
  // The first selected row is scrolled into view before the dialog shows, so the result is visible
  // behind it.
  if (GetFirstSelectedCell(first)) ScrollCellIntoFrame(first);
  dialog->Show();
  while (true) {
    const MessageT message = handler.DoDialog();
    if (message == msg_OK || message == msg_Cancel) return;
    if (message == cmd_HideSelected || message == cmd_HideUnselected) {
      // The hide buttons send the commands' ids, which go through ObeyCommand like the menu items.
      ObeyCommand(message, nullptr);
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Hiding

void CPacketListView::HideRuns(bool inSelected) {
  // inSelected true hides the selected rows; false hides the unselected ones.
  auto matches = [&](SInt32 row) { return CellIsSelected(row) == inSelected; };
  SInt32 row = 1;
  // Each run of matching rows is marked and removed as one block. row is not advanced after a
  // removal, because the rows that follow move up into it. E.g. with rows 2, 3 and 5 of 6
  // selected, rows 2–3 go first; old row 5 is then row 3 and goes next.
  while (row <= GetCount()) {
    if (!matches(row)) {
      ++row;
      continue;
    }
    SInt32 end = row;
    while (end + 1 <= GetCount() && matches(end + 1)) ++end;
    // The packets are marked before their rows go, since MarkRowsHidden finds them through those
    // rows' buffer indexes.
    mModel.MarkRowsHidden(row, end);
    RemoveRows(end - row + 1, row, false);
  }
  // The image is adjusted once, after all the removals.
  AdjustImageSize(false);
  Refresh();
  BroadcastMessage(msg_Hidden, this);
}

void CPacketListView::DoHideSelected() { HideRuns(true); }

void CPacketListView::DoHideUnselected() { HideRuns(false); }

void CPacketListView::DoUnhideAll() {
  // The selection is cleared first, since every row is renumbered below.
  UnselectAllCells();
  if (CPacketBuffer* buffer = mModel.GetPacketBuffer()) {
    const SInt32 count = buffer->GetPacketCount();
    // The row count is brought to the buffer's count, then rows 1 to count take indexes 0 to
    // count−1. E.g. 10 packets and 7 rows add 3 rows and renumber all 10.
    if (GetCount() != count) {
      if (GetCount() < count) {
        const SInt32 zero = 0;
        InsertRows(count - GetCount(), kLastRow, &zero, sizeof(zero), false);
      } else {
        // With more rows than packets, the rows from count+1 to the end are removed.
        RemoveRows(GetCount() - count, count + 1, false);
      }
      mModel.NumberRows(1, count, 0);
    }
    // Clearing the marks matches the rule that only hidden packets carry the mark, now that every
    // packet has a row.
    mModel.ClearHiddenMarks();
  }
  BroadcastMessage(msg_Unhidden, this);
  AdjustImageSize(false);
  Refresh();
}

// ---------------------------------------------------------------------------
// Finding and going to a packet

bool CPacketListView::DoFindNext() {
  // Without a request, the find dialog opens instead and false is returned.
  if (!mModel.HasFindRequest()) {
    DoFindPattern();
    return false;
  }
  SInt32 start = 1;
  // With exactly one row selected, the search starts just below it; e.g. row 7 starts the search
  // at 8. Any other selection starts at row 1.
  if (GetSelectedCellCount() == 1) {
    SInt32 selected = 0;
    GetFirstSelectedCell(selected);
    start = selected + 1;
  }
  // The row text is of the columns in view.
  const std::vector<UInt8> columns = mModel.GetFindKind() == 3 ? VisibleColumnIDs() : std::vector<UInt8>();
  StProgressDialog progress(kProgressDialogID, 30);
  Str255 caption;
  GetIndString(caption, 2001, 37);
  progress.SetCaption(caption);
  progress.SetRange(0, (unsigned long)(std::max<SInt32>(GetCount(), 0)));
  const SInt32 row =
      mModel.FindRow(start, columns, [&](SInt32 at) { progress.SetValue((unsigned long)(at)); });
  if (row != 0) {
    UnselectAllCells();
    SelectCell(row);
    ScrollCellIntoFrame(row);
    return true;
  }
  // A failed search leaves the selection as it was and shows an alert.
  AlertPacketListItem(2001, 36);
  return false;
}

SInt32 CPacketListView::DoMakeThreads() {
  std::vector<SInt32> rows;
  // Walks the selection from row 0 and copies the rows before any decoding starts.
  for (SInt32 row = 0; GetNextSelectedCell(row);) rows.push_back(row);
  if (rows.empty()) return 0;
  StProgressDialog progress(kProgressDialogID, 0);
  Str255 caption;
  GetIndString(caption, 2001, 34);
  progress.SetCaption(caption);
  progress.SetRange(1, (unsigned long)(rows.size()));
  SInt32 decoded = 0;
  for (SInt32 row : rows) {
    // The bar shows the number of packets decoded so far, not the row's position.
    progress.SetValue((unsigned long)(decoded));
    SInt32 index = -1;
    CPacket packet = mModel.PacketOfRow(row, index);
    if (!packet.IsValid()) continue;
    DECODE_TAG_STREAM stream{};
    // A result of 0 counts as decoded. The tag stream is freed at once, since only the count is
    // kept.
    if (CDecodeManager::PacketToTagStream(packet, &stream, 0) == 0) {
      CDecodeManager::FreeTagStream(&stream);
      ++decoded;
    }
  }
  return decoded;
}

void CPacketListView::DoFindPattern() {
  StDialogHandler handler(kFindDialogID, GetTopCommander());
  LWindow* dialog = handler.GetDialog();
  if (dialog == nullptr) {
    PacketListViewLog().debug("!(theWindow != 0)");
    return;
  }
  UKitchenSink::DuckTheDock(*dialog);
  const UInt8 findKind = mModel.GetFindKind();
  const std::vector<UInt8>& pattern = mModel.GetFindPattern();
  // Only kinds 1 to 4 set the pop-up; any other kind leaves the dialog's own default.
  if (findKind >= 1 && findKind <= 4) dialog->SetValueForPaneID(kFindKindPane, findKind);
  const std::string shown =
      findKind == 2 ? CPacketListModel::BinaryToHex(pattern) : std::string(pattern.begin(), pattern.end());
  UKitchenSink::SetDescriptorForPaneID(*dialog, kFindTextPane, shown);
  dialog->SetValueForPaneID(kFindCasePane, mModel.GetMatchCase() ? 1 : 0);
  dialog->Show();
  while (true) {
    const MessageT message = handler.DoDialog();
    if (message == msg_Cancel) {
      // Cancel clears the stored request, so Find Next is disabled afterwards.
      mModel.ClearFindRequest();
      return;
    }
    if (message == cmd_FindNext) {
      // Find Next inside the dialog searches with the stored request and keeps the dialog open.
      if (mModel.HasFindRequest()) DoFindNext();
      continue;
    }
    if (message != msg_OK) continue;
    const UInt8 kind = UInt8(dialog->GetValueForPaneID(kFindKindPane));
    const bool matchCase = dialog->GetValueForPaneID(kFindCasePane) == 1;
    const std::string text = UKitchenSink::GetDescriptorForPaneID(*dialog, kFindTextPane);
    // An empty pattern is refused with an alert, and the dialog stays open.
    if (text.empty()) {
      AlertPacketListItem(7000, 22);
      continue;
    }
    std::vector<UInt8> bytes(text.begin(), text.end());
    // Kind 2 parses the text as hexadecimal; text that does not parse is refused with an alert.
    if (kind == 2 && !CPacketListModel::HexToBinary(text, bytes)) {
      AlertPacketListItem(2000, 46);
      continue;
    }
    mModel.SetFindRequest(kind, bytes, matchCase);
    // The selection is cleared so that DoFindNext starts at row 1, since its start follows a
    // single selected row.
    UnselectAllCells();
    DoFindNext();
    return;
  }
}

void CPacketListView::DoGoTo() {
  StDialogHandler handler(kGoToDialogID, GetTopCommander());
  LWindow* dialog = handler.GetDialog();
  if (dialog == nullptr) return;
  UKitchenSink::DuckTheDock(*dialog);
  SInt32 first = 0;
  long number = 1;
  // The field starts at the packet number of the first selected row, or at 1 when nothing is
  // selected or there is no buffer.
  if (GetFirstSelectedCell(first) && mModel.GetPacketBuffer() != nullptr) {
    number = mModel.GetPacketBuffer()->PacketIndexToPacketNumber(RowToIndex(first));
  }
  auto* field = dynamic_cast<LEditText*>(dialog->FindPaneByID(kEditPane));
  if (field == nullptr) {
    PacketListViewLog().debug("!(pEditField != 0)");
    return;
  }
  field->SetValue(SInt32(number));
  field->SelectAll();
  SwitchTarget(field);
  dialog->Show();
  while (true) {
    const MessageT message = handler.DoDialog();
    if (message == msg_Cancel) return;
    if (message != msg_OK) continue;
    // A number with no visible row, such as that of a hidden packet, gives 0; the alert then shows
    // and the dialog stays open.
    const long row = PacketNumberToCellIndex(field->GetValue());
    if (row == 0) {
      AlertPacketListItem(2000, 38);
      continue;
    }
    // An already selected row keeps the whole selection.
    if (!CellIsSelected(SInt32(row))) {
      UnselectAllCells();
      SelectCell(SInt32(row));
    }
    ScrollCellIntoFrame(SInt32(row));
    // The decode window is opened for the row that was found.
    CPacketWindow::DecodePacketInNewWindow(this, this, row, mModel.GetSetup());
    return;
  }
}

// ---------------------------------------------------------------------------
// The options dialog

void CPacketListView::ScrollColumnIntoView(UInt8 inColumnID) {
  SInt32 left = 0;
  SInt32 width = -1;
  // left sums the widths of the columns before the target in header order; a column not in the
  // header leaves width -1 and nothing scrolls.
  for (const CTableHeader::ColumnInfo& column : CreateColumnInfoVector()) {
    if (PropertyToColumnID(column.mPropertyID) == inColumnID) {
      width = column.mWidth;
      break;
    }
    left += column.mWidth;
  }
  if (width < 0) return;
  SPoint32 position{};
  GetScrollPosition(position);
  SDimension16 frame{};
  GetFrameSize(frame);
  SInt32 h = position.h;
  // E.g. widths 80, 150 and 150 with the third as the target give left 230 and width 150. With a
  // 300-wide frame at h 0, the right edge 380 pushes h to 80. The left-edge test runs last, so a
  // column wider than the frame shows its left edge.
  if (left + width > h + frame.width) h = left + width - frame.width;
  if (left < h) h = left;
  if (h != position.h) ScrollPinnedImageTo(h, position.v, true);
}


void CPacketListView::DoViewOptions() {
  StDialogHandler handler(kOptionsDialogID, this);
  LWindow* dialog = handler.GetDialog();
  if (dialog == nullptr) {
    PacketListViewLog().debug("!(theWindow != 0)");
    return;
  }
  UKitchenSink::DuckTheDock(*dialog);
  auto* panels = dynamic_cast<LMultiPanelView*>(dialog->FindPaneByID(kOptionsPanels));
  if (panels == nullptr) {
    PacketListViewLog().debug("!(mpv != 0)");
    return;
  }
  // All panels are built before their fields are filled, so panes on panels not yet shown can be
  // found by id.
  panels->CreateAllPanels();
  for (size_t i = 0; i < 6; ++i) {
    const char mark = Options().flagChar[i];
    // A flag character of 0 is shown as an empty field.
    UKitchenSink::SetDescriptorForPaneID(*dialog, kOptionsFlagChars[i], mark != 0 ? std::string(1, mark) : "");
  }
  auto* errorSwatch = dynamic_cast<LGAColorSwatchControl*>(dialog->FindPaneByID(kOptionsErrorColour));
  auto* triggerSwatch = dynamic_cast<LGAColorSwatchControl*>(dialog->FindPaneByID(kOptionsTriggerColour));
  if (errorSwatch != nullptr) errorSwatch->SetSwatchColor(ToRGB(Options().flagColor[1]));
  if (triggerSwatch != nullptr) triggerSwatch->SetSwatchColor(ToRGB(Options().flagColor[5]));
  auto* columns = dynamic_cast<CCheckboxListView*>(dialog->FindPaneByID(kOptionsColumns));
  if (columns == nullptr) {
    PacketListViewLog().debug("!(listView != 0)");
    return;
  }
  // The header is copied into the options first, so that shown() and the checkboxes reflect the
  // columns on screen.
  if (GetTableHeader() != nullptr) SyncOptions();
  auto shown = [&](UInt8 id) {
    const auto end = Options().columnID.begin() + long(Options().VisibleColumnCount());
    return std::find(Options().columnID.begin(), end, id) != end;
  };
  for (UInt8 id = 1; id <= kColumnCount; ++id) {
    Str255 title;
    GetIndString(title, 1401, id);
    UInt8 item[32] = {};
    // Each checkbox row holds a 32-byte length-prefixed title, so longer titles keep only their
    // first 31 characters.
    item[0] = std::min<UInt8>(title[0], 31);
    std::memcpy(item + 1, title + 1, item[0]);
    columns->InsertRows(1, CListView::kLastRow, item, sizeof item, false);
    columns->SetCheckboxChecked(shown(id), id, 0);
  }
  dialog->Show();
  std::array<char, 6> marks{};
  while (true) {
    const MessageT message = handler.DoDialog();
    if (message == msg_Cancel) return;
    if (message != msg_OK) continue;
    bool single = true;
    // Every flag field must hold exactly one character. Once one fails, single stays false and no
    // later mark is copied. The dialog then stays open after the alert.
    for (size_t i = 0; i < 6; ++i) {
      const std::string text = UKitchenSink::GetDescriptorForPaneID(*dialog, kOptionsFlagChars[i]);
      single = single && text.size() == 1;
      if (single) marks[i] = text[0];
    }
    if (!single) {
      AlertPacketListItem(2000, 30);
      continue;
    }
    // At least one column must stay checked.
    if (columns->GetCheckedCellCount() == 0) {
      AlertPacketListItem(2000, 50);
      continue;
    }
    break;
  }
  UInt8 firstAdded = 0;
  // Columns are compared with the options as synced before the dialog: ticked and absent ones are
  // inserted at the default width, and unticked present ones are removed.
  for (UInt8 id = 1; id <= kColumnCount; ++id) {
    const bool ticked = columns->IsCheckboxChecked(id, 0);
    if (ticked && !shown(id)) {
      InsertColumn(id, -1);
      if (firstAdded == 0) firstAdded = id;
    } else if (!ticked && shown(id)) {
      RemoveColumn(id);
    }
  }
  // Only the first added column, in id order, is scrolled into view.
  if (firstAdded != 0) ScrollColumnIntoView(firstAdded);
  for (size_t i = 0; i < 6; ++i) Options().flagChar[i] = marks[i];
  RGBColor colour{};
  if (errorSwatch != nullptr) {
    errorSwatch->GetSwatchColor(colour);
    Options().flagColor[1] = FromRGB(colour);
  }
  if (triggerSwatch != nullptr) {
    triggerSwatch->GetSwatchColor(colour);
    Options().flagColor[5] = FromRGB(colour);
  }
  Refresh();
  // The options are stored at once, and the flag is cleared so that losing the target does not
  // store them again.
  StoreOptions();
  mOptionsChanged = false;
}

// ---------------------------------------------------------------------------
// Passing packets on: names, filters, protocol information

void CPacketListView::DoAddNameItem() {
  CNameTable* names = mModel.GetNameTable();
  if (names == nullptr) return;
  // Source logical, source physical, destination logical, destination physical, with
  // the title item of each.
  using Getter = bool (CPacket::*)(CMediaSpec&);
  // Each address getter is paired with the title item passed to Insert for that kind of address.
  static constexpr std::pair<Getter, UInt8> kAddresses[] = {{&CPacket::GetSrcLogical, 2},
                                                            {&CPacket::GetSrcPhysical, 3},
                                                            {&CPacket::GetDestLogical, 4},
                                                            {&CPacket::GetDestPhysical, 5}};
  std::vector<CMediaSpec> offered;
  for (CPacket& packet : CreateSelectedPacketVector()) {
    for (const auto& [get, title] : kAddresses) {
      CMediaSpec spec;
      // Addresses the packet lacks, or that are invalid, are skipped.
      if (!(packet.*get)(spec) || !spec.IsValid()) continue;
      // offered spans all the selected packets, so each distinct address is inserted once, under
      // the title of the first getter that gave it.
      if (std::find(offered.begin(), offered.end(), spec) != offered.end()) continue;
      offered.push_back(spec);
      names->Insert(spec, title);
    }
  }
}

void CPacketListView::DoFilterAdd() {
  // The setup's filter manager is used, or the current one when there is none; without either,
  // nothing happens.
  CFilterManager* manager = mModel.GetSetup() != nullptr ? mModel.GetSetup()->GetFilterManager() : nullptr;
  if (manager == nullptr) manager = CFilterManager::GetCurManager();
  if (manager == nullptr) return;
  // Over ten rows asks first.
  if (!StatListCommands::ConfirmMakeFilters(GetSelectedCellCount())) return;
  for (CPacket& packet : CreateSelectedPacketVector()) {
    CMediaSpec source;
    CMediaSpec destination;
    // Logical addresses are used only when both ends have one and logical is preferred. Otherwise
    // both specs are reset and filled from the physical addresses, so the two ends never mix
    // kinds.
    const bool logical =
        Options().preferLogical != 0 && packet.GetSrcLogical(source) && packet.GetDestLogical(destination);
    if (!logical) {
      source = CMediaSpec();
      destination = CMediaSpec();
      packet.GetSrcPhysical(source);
      packet.GetDestPhysical(destination);
    }
    CMediaSpec sourcePort;
    CMediaSpec destinationPort;
    CMediaSpec protocol;
    packet.GetSrcPort(sourcePort);
    packet.GetDestPort(destinationPort);
    packet.GetProtocol(protocol);
    // Invalid specs are passed as null, which leaves that part out of the conversation filter.
    auto present = [](CMediaSpec& spec) { return spec.IsValid() ? &spec : nullptr; };
    const FILTER_ID id = manager->MakeFilterFromConversation(present(source), present(destination), present(sourcePort),
                                                             present(destinationPort), present(protocol), true);
    // A filter that could not be made is skipped, and the next packet is still tried.
    if (id == kFilterID_Invalid) continue;
    const long answer = manager->EditFilter(id, true);
    // Each new filter is opened for editing. Any answer other than OK deletes it, and 'Abrt' also
    // stops the remaining packets.
    if (answer != msg_OK) manager->DeleteFilter(id);
    if (answer == 'Abrt') return;
  }
}

void CPacketListView::DoProtocolInfo() {
  std::vector<unsigned short> ids;
  for (CPacket& packet : CreateSelectedPacketVector()) {
    CMediaSpec protocol;
    // Only protocols of the tierkey type give an id. Duplicates are kept, in selection order.
    if (packet.GetProtocol(protocol) && protocol.fType == kMediaSpecType_Tierkey) {
      ids.push_back(CEntityTable::GetTierkeyID(protocol));
    }
  }
  // Without an installed hook nothing happens. With one, it is called even when no id was
  // collected, with a count of 0.
  if (auto info = StatListHooks::Hooks().protocolInfo) info(long(ids.size()), ids.data());
}
