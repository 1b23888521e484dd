#include "windows/CPacketListView.h"

#include <algorithm>
#include <cctype>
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
#include "filters/FilterCompiler.h"
#include "filters/FilterInterpreter.h"
#include "foundation/ByteStream.h"
#include "foundation/TimeStamp.h"
#include "foundation/ULog4Cpp.h"
#include "names/CNameTable.h"
#include "packets/CPacketBuffer.h"
#include "packets/handlers/UPacketCommandBottleneck.h"
#include "platform/powerplant/LArray.h"
#include "platform/ppgui/LEditText.h"
#include "platform/ppgui/LGAColorSwatchControl.h"
#include "platform/ppgui/LMultiPanelView.h"
#include "platform/ppgui/LScrollBar.h"
#include "platform/ppgui/LScrollerView.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/StDialogHandler.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/Timing.h"
#include "plugins/CPluginManager.h"
#include "plugins/IPlugin.h"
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

constexpr UInt8 kFlagOrder[7][2] = {{0x80, 0}, {0x02, 1}, {0x04, 2}, {0x08, 6}, {0x10, 4}, {0x20, 3}, {0x40, 5}};

UInt32 FromRGB(const RGBColor& colour) {
  return UInt32(colour.red >> 8) | (UInt32(colour.green >> 8) << 8) | (UInt32(colour.blue >> 8) << 16);
}

RGBColor ToRGB(UInt32 colour) {
  return RGBColor{UInt16((colour & 0xFF) * 257), UInt16(((colour >> 8) & 0xFF) * 257),
                  UInt16(((colour >> 16) & 0xFF) * 257)};
}

std::string TextOfPString(const unsigned char* text) {
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void SetPString(Str255 out, const std::string& text) {
  out[0] = UInt8(std::min<size_t>(text.size(), 255));
  std::memcpy(out + 1, text.data(), out[0]);
}

std::string ListItemText(short list, short item) {
  Str255 text;
  GetIndString(text, list, item);
  return TextOfPString(text);
}

void AlertPacketListItem(short list, short item) {
  Str255 text;
  GetIndString(text, list, item);
  UAlertUtils::ShowAlert(10000, 0, text, 128, -1);
}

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
    info.emplace_back(0, 20, 32767, 50, 0, 0);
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
  explicit TableRenderer(CPacketListView& inParent) : mParent(inParent) {}
  void StartTable() override { mNames = mParent.mQuibSetup != nullptr ? mParent.mQuibSetup->GetNameTable() : nullptr; }
  void StartRow(long inRow, const Rect&) override {
    if (mParent.mPacketBuffer == nullptr) ULog4Cpp::ThrowNull("mParent.mPacketBuffer", PP_FAIL_WHERE__);
    mPacket = mParent.PacketOfRow(inRow, mIndex);
    mRowColour = mPacket.IsValid() ? mParent.CalcCellColor(mPacket, mIndex) : 0;
  }
  void DrawCell(CTableView&, long inRow, UInt8 inColumnID, const Rect& inCellRect, bool) override {
    if (!mPacket.IsValid() || mNames == nullptr) return;
    UInt32 cellColour = 0;
    const std::string text = mParent.GetColumnString(inRow, inColumnID, mIndex, mPacket, *mNames, &cellColour);
    const UInt32 colour = mParent.mOptions.colorMode == 6 ? cellColour : mRowColour;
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
    if (inText.empty()) return;
    Str255 text;
    SetPString(text, inText);
    const SInt16 available = SInt16(inBox.right - inBox.left);
    SInt16 width = StringWidth(text);
    if (width > available) {
      TruncString(available, text, truncMiddle);
      width = StringWidth(text);
    }
    SInt16 left = inBox.left;
    if (inJustification == 1) {
      left = SInt16(inBox.left + (available - width) / 2);
    } else if (inJustification == -1) {
      left = SInt16(inBox.right - width);
    }
    if (!mHaveFontInfo) {
      GetFontInfo(&mFontInfo);
      mHaveFontInfo = true;
    }
    RGBForeColor(&inColour);
    MoveTo(left, SInt16(inBox.top + (inBox.bottom - inBox.top + mFontInfo.ascent - mFontInfo.descent) / 2));
    DrawString(text);
  }

  FontInfo mFontInfo{};
  bool mHaveFontInfo = false;
  CPacketListView& mParent;
  CNameTable* mNames = nullptr;
  CPacket mPacket;
  SInt32 mIndex = -1;
  UInt32 mRowColour = 0;
};

// ---------------------------------------------------------------------------
// Construction and context

CPacketListView::CPacketListView(LStream* inStream) : CTableView(inStream) {
  mRowStorage = new LArray(sizeof(SInt32));
  SetListStorage(mRowStorage, true);
  // Cells take their header column's rectangle, so that text lines up with the titles.
  SetCellInset(0);
  SetRowsPaintBackground(true);
  mOptions.InitOptions();
  PacketListViewLog().debug("__ct()");
}

CPacketListView::~CPacketListView() {
  if (mQuibSetup != nullptr) {
    try {
      StoreOptions();
    } catch (...) {
      PacketListViewLog().debug("~CPacketListView() options not stored");
    }
  }
}

void CPacketListView::SetContext(CPacketBuffer* inBuffer, IQuibSetup* inSetup) {
  mOptions.InitOptions();
  CPrefsFile* prefs = inSetup != nullptr ? inSetup->GetPrefsFile() : nullptr;
  if (prefs != nullptr) {
    try {
      Handle h = nullptr;
      if (prefs->ReadPreferences(SPacketListViewOptions::kResType, SPacketListViewOptions::kResID, &h) == noErr &&
          h != nullptr) {
        mOptions.Decode(std::span<const UInt8>(reinterpret_cast<const UInt8*>(*h), size_t(GetHandleSize(h))));
        DisposeHandle(h);
      }
    } catch (...) {
      mOptions.InitOptions();
    }
  }
  mPacketBuffer = inBuffer;
  mQuibSetup = inSetup;

  const size_t count = mOptions.VisibleColumnCount();
  for (size_t i = 0; i < count; ++i) {
    const UInt8 id = mOptions.columnID[i];
    if (id > kColumnCount) continue;
    InsertColumn(id, mOptions.columnWidth[i] > 0 ? mOptions.columnWidth[i] : SInt16(-1));
  }
  if (CTableHeader* header = GetTableHeader()) {
    header->SetSortOrder(ColumnToPropertyID(1), 1);
    header->ScrollImageTo(0, 0, false);
  }
  if (inBuffer == nullptr && GetCount() > 0) RemoveRows(GetCount(), 1, true);

  if (prefs != nullptr && mPrefs == nullptr) {
    prefs->AddListener(this);
    mPrefs = prefs;
  }
  ReadResumeTime();
  if (CNameTable* names = inSetup != nullptr ? inSetup->GetNameTable() : nullptr) {
    names->AddListener(this);
    mNames = names;
  }
}

void CPacketListView::ReadResumeTime() {
  mResumeAutoScrollSeconds = -1;
  CPrefsFile* prefs = mQuibSetup != nullptr ? mQuibSetup->GetPrefsFile() : nullptr;
  if (prefs == nullptr) return;
  long on = 0;
  long seconds = 0;
  if (prefs->GetValueByKey("packet list/resume auto-scroll", on) && on == 1 &&
      prefs->GetValueByKey("packet list/resume auto-scroll time", seconds)) {
    mResumeAutoScrollSeconds = seconds;
  }
}

// ---------------------------------------------------------------------------
// Rows

void CPacketListView::InsertPackets(long inCount, long inLastIndex) {
  if (inCount < 1) return;
  const bool wasEmpty = GetCount() == 0;
  const SInt32 firstRow = GetCount() + 1;
  const SInt32 first = SInt32(inLastIndex + 1);
  mAppending = true;
  InsertRows(SInt32(inCount), kLastRow, &first, sizeof(first), false);
  mAppending = false;
  auto* items = static_cast<SInt32*>(mRowStorage->GetItemPtr(firstRow));
  for (long i = 0; i < inCount; ++i) items[i] = SInt32(inLastIndex + 1 + i);
  if (mUnpaintedFrom == 0) mUnpaintedFrom = firstRow;
  PaintNewRows();
  if (wasEmpty) LCommander::SetUpdateCommandStatus(true);
}

void CPacketListView::PaintNewRows() {
  if (mUnpaintedFrom == 0) return;
  // Rows arriving faster than a person can read them move the list a few times a second,
  // not on every idle turn; the rows themselves are there at once.
  const UInt32 now = TickCount();
  if (SInt32(now - mLastPaintTick) < SInt32(kNewRowsPaintTicks)) return;
  mLastPaintTick = now;
  CatchUpImage();
  // Only rows that show need drawing; the rest is drawn when scrolled to.
  const SInt32 firstNew = mUnpaintedFrom;
  if (mUnpaintedFrom <= GetCount()) RefreshCellRange(mUnpaintedFrom, GetCount());
  mUnpaintedFrom = 0;
  AutoScroll();
  // When every row in view is new, the list draws itself at once, alone: drawn through
  // the window's update, all that lies behind it would be drawn first in its place.
  SPoint32 position{};
  GetScrollPosition(position);
  const SInt32 topRow = GetRowHeight() > 0 ? position.v / GetRowHeight() + 1 : 1;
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
    mImageBehind = true;
    return;
  }
  mImageBehind = false;
  CTableView::AdjustImageSize(inRefresh);
}

void CPacketListView::CatchUpImage() {
  if (mImageBehind) AdjustImageSize(false);
}

void CPacketListView::ScrollCellIntoFrame(SInt32 inRow) {
  CatchUpImage();
  CTableView::ScrollCellIntoFrame(inRow);
}

bool CPacketListView::DoNavigationKey(const EventRecord& inKeyEvent) {
  CatchUpImage();
  return CTableView::DoNavigationKey(inKeyEvent);
}

void CPacketListView::AutoScroll() {
  if (mAutoScroll && SInt32(TickCount() - mAutoScrollSuspendedUntil) >= 0) ScrollCellIntoFrame(kLastRow);
}

SInt32 CPacketListView::RowToIndex(SInt32 inRow) const {
  if (!IsValidCell(inRow)) return -1;
  return *static_cast<const SInt32*>(mRowStorage->GetItemPtr(inRow));
}

CPacket CPacketListView::PacketOfRow(long inRow, SInt32& outIndex) const {
  outIndex = RowToIndex(SInt32(inRow));
  if (outIndex < 0 || mPacketBuffer == nullptr) return CPacket();
  return mPacketBuffer->GetPacket(outIndex, false);
}

long CPacketListView::PacketNumberToCellIndex(long inNumber) {
  const SInt32 rows = GetCount();
  if (rows == 0 || mPacketBuffer == nullptr) return 0;
  const SInt32 target = mPacketBuffer->PacketNumberToPacketIndex(SInt32(inNumber));
  // Items increase strictly along the rows: bisection.
  SInt32 lo = 1;
  SInt32 hi = rows;
  while (lo <= hi) {
    const SInt32 mid = lo + (hi - lo) / 2;
    const SInt32 item = RowToIndex(mid);
    if (item == target) return mid;
    if (item < target) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return 0;
}

long CPacketListView::GetNextCell(long inNumber) {
  if (mPacketBuffer == nullptr) return 0;
  const SInt32 target = mPacketBuffer->PacketNumberToPacketIndex(SInt32(inNumber + 1));
  // The first row whose item is at least the target.
  SInt32 lo = 1;
  SInt32 hi = GetCount() + 1;
  while (lo < hi) {
    const SInt32 mid = lo + (hi - lo) / 2;
    if (RowToIndex(mid) < target) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo <= GetCount() ? lo : 0;
}

long CPacketListView::GetPreviousCell(long inNumber) {
  if (mPacketBuffer == nullptr) return 0;
  const SInt32 target = mPacketBuffer->PacketNumberToPacketIndex(SInt32(inNumber - 1));
  // The last row whose item is at most the target.
  SInt32 lo = 0;
  SInt32 hi = GetCount();
  while (lo < hi) {
    const SInt32 mid = lo + (hi - lo + 1) / 2;
    if (RowToIndex(mid) <= target) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

// ---------------------------------------------------------------------------
// Cell text and colour

CTableView::ColumnDefaultInfo* CPacketListView::GetColumnDefaultInfo(UInt8 inColumnID) {
  if (inColumnID > kColumnCount) throw std::range_error("inColumnID too large");
  return &ColumnDefaults()[inColumnID];
}

std::string CPacketListView::AddressText(const CMediaSpec& inSpec, CNameTable& inNames, UInt32* outColour) const {
  char text[CNameTable::kNameBufferSize] = {};
  if (mOptions.showNames != 0) {
    UInt32 colour = 0;
    inNames.SpecToNameWithPrefix(inSpec, text, &colour);
    if (outColour != nullptr) *outColour = colour;
  } else {
    inNames.SpecToStringWithPrefix(inSpec, text);
  }
  return text;
}

std::string CPacketListView::GetColumnString(long inRow, UInt8 inColumnID, SInt32 inBufferIndex, CPacket& inPacket,
                                             CNameTable& inNames, UInt32* outColour) {
  if (outColour != nullptr) *outColour = 0;
  CMediaSpec spec;
  auto address = [&](bool have) { return have ? AddressText(spec, inNames, outColour) : std::string(); };
  const UInt8 precision = mOptions.timePrecision == 1 ? 1 : 0;
  Str255 text;
  auto deltaToPrevious = [&]() -> std::string {
    if (inRow <= 1) return {};
    SInt32 prevIndex = -1;
    const CPacket prev = PacketOfRow(inRow - 1, prevIndex);
    if (!prev.IsValid()) return {};
    const UInt64 a = CTimeStamp::Round(inPacket.GetTimeStamp(), precision);
    const UInt64 b = CTimeStamp::Round(prev.GetTimeStamp(), precision);
    CTimeStamp::DeltaTimeStampToString(std::max(a, b), std::min(a, b), precision, text);
    return TextOfPString(text);
  };

  switch (inColumnID) {
    case 1:
      return std::to_string(mPacketBuffer != nullptr ? mPacketBuffer->PacketIndexToPacketNumber(inBufferIndex)
                                                     : inBufferIndex + 1);
    case 2:
      return address((mOptions.preferLogical != 0 && inPacket.GetSrcLogical(spec)) || inPacket.GetSrcPhysical(spec));
    case 3:
      return address(inPacket.GetSrcLogical(spec));
    case 4:
      return address(inPacket.GetSrcPhysical(spec));
    case 5:
      return address(inPacket.GetSrcPort(spec));
    case 6:
      return address((mOptions.preferLogical != 0 && inPacket.GetDestLogical(spec)) ||
                     inPacket.GetDestPhysical(spec));
    case 7:
      return address(inPacket.GetDestLogical(spec));
    case 8:
      return address(inPacket.GetDestPhysical(spec));
    case 9:
      return address(inPacket.GetDestPort(spec));
    case 10: {
      // A flag whose mark is 0 adds nothing.
      std::string marks;
      const UInt8 flags = inPacket.GetFlags();
      for (const auto& [bit, slot] : kFlagOrder) {
        if ((flags & bit) != 0 && mOptions.flagChar[slot] != 0) marks += mOptions.flagChar[slot];
      }
      return marks;
    }
    case 11:
      return std::to_string(inPacket.GetPacketLength());
    case 12:
      CTimeStamp::TimeStampToDateString(inPacket.GetTimeStamp(), text);
      return TextOfPString(text);
    case 13:
      switch (mOptions.timeMode) {
        case 1:
          CTimeStamp::TimeStampToTimeString(inPacket.GetTimeStamp(), precision, text);
          return TextOfPString(text);
        case 2: {
          const UInt64 start = mPacketBuffer != nullptr ? mPacketBuffer->GetStartTime() : 0;
          const UInt64 stamp = inPacket.GetTimeStamp();
          if (start == CPacketBuffer::kTimeNotSet) return {};
          CTimeStamp::DeltaTimeStampToString(std::max(stamp, start), std::min(stamp, start), precision, text);
          return TextOfPString(text);
        }
        case 3:
          return deltaToPrevious();
        default:
          return {};
      }
    case 14:
      return deltaToPrevious();
    case 15: {
      SPacketMetaData* meta = mPacketBuffer != nullptr ? mPacketBuffer->GetMetaData(inBufferIndex) : nullptr;
      CFilterManager* filters = mQuibSetup != nullptr ? mQuibSetup->GetFilterManager() : nullptr;
      CFilter* filter = nullptr;
      if (meta == nullptr || filters == nullptr || !filters->FilterIDToFilter(meta->fFilterID, filter) ||
          filter == nullptr) {
        return {};
      }
      return filter->GetName();
    }
    case 16:
      return address(inPacket.GetProtocol(spec));
    case 17:
    case 18: {
      CPluginManager* manager = mQuibSetup != nullptr ? mQuibSetup->GetPluginManager() : nullptr;
      CPluginClient* client = mQuibSetup != nullptr ? mQuibSetup->GetPluginClient() : nullptr;
      if (manager == nullptr) ULog4Cpp::ThrowNull("manager", PP_FAIL_WHERE__);
      if (client == nullptr) ULog4Cpp::ThrowNull("client", PP_FAIL_WHERE__);
      if (inColumnID == 17) return manager->GetPluginPacketString(mPacketBuffer, inBufferIndex, *client);
      SPacketMetaData* meta = mPacketBuffer->GetMetaData(inBufferIndex);
      if (meta == nullptr) ULog4Cpp::ThrowNull("mdPtr", PP_FAIL_WHERE__);
      if (meta->fPluginID == IPlugin::kIDInvalid) manager->GetPluginPacketString(mPacketBuffer, inBufferIndex, *client);
      if (meta->fPluginID == IPlugin::kIDNone || meta->fPluginID == IPlugin::kIDInvalid) return {};
      IPlugin* plugin = manager->IDToPlugin(meta->fPluginID);
      return plugin != nullptr ? plugin->GetName() : std::string();
    }
    default:
      return {};
  }
}

UInt32 CPacketListView::NameColour(const CMediaSpec& inSpec) const {
  CNameTable* names = mQuibSetup != nullptr ? mQuibSetup->GetNameTable() : nullptr;
  if (names == nullptr) return 0;
  char text[CNameTable::kNameBufferSize];
  UInt32 colour = 0;
  names->SpecToName(inSpec, text, &colour);
  return colour;
}

UInt32 CPacketListView::CalcCellColor(CPacket& inPacket, SInt32 inBufferIndex) {
  CMediaSpec spec;
  const bool logical = mOptions.preferLogical != 0;
  switch (mOptions.colorMode) {
    case 1:
      return ((logical && inPacket.GetSrcLogical(spec)) || inPacket.GetSrcPhysical(spec)) ? NameColour(spec) : 0;
    case 2:
      return ((logical && inPacket.GetDestLogical(spec)) || inPacket.GetDestPhysical(spec)) ? NameColour(spec) : 0;
    case 3:
      return inPacket.GetProtocol(spec) ? NameColour(spec) : 0;
    case 4: {
      SPacketMetaData* meta = mPacketBuffer != nullptr ? mPacketBuffer->GetMetaData(inBufferIndex) : nullptr;
      CFilterManager* filters = mQuibSetup != nullptr ? mQuibSetup->GetFilterManager() : nullptr;
      CFilter* filter = nullptr;
      if (meta != nullptr && filters != nullptr && filters->FilterIDToFilter(meta->fFilterID, filter) &&
          filter != nullptr) {
        return filter->GetColor();
      }
      return 0;
    }
    case 5: {
      const UInt8 flags = inPacket.GetFlags();
      if ((flags & kPacketFlags_Error) != 0) return mOptions.flagColor[1];
      if ((flags & 0x40) != 0) return mOptions.flagColor[5];
      return 0;
    }
    default:
      return 0;
  }
}

std::string CPacketListView::GetTableCellString(long inRow, UInt8 inColumnID) const {
  auto* self = const_cast<CPacketListView*>(this);
  const SInt32 index = RowToIndex(SInt32(inRow));
  if (index < 0) throw std::range_error("inListViewCellIndex");
  if (mPacketBuffer == nullptr) ULog4Cpp::ThrowNull("mPacketBuffer", PP_FAIL_WHERE__);
  CPacket packet = mPacketBuffer->GetPacket(index, false);
  if (!packet.IsValid()) throw std::runtime_error("packet invalid");
  CNameTable* names = mQuibSetup != nullptr ? mQuibSetup->GetNameTable() : nullptr;
  if (names == nullptr) ULog4Cpp::ThrowNull("nameTable", PP_FAIL_WHERE__);
  return self->GetColumnString(inRow, inColumnID, index, packet, *names, nullptr);
}

RGBColor CPacketListView::GetTableCellColor(long inRow, UInt8 inColumnID) const {
  auto* self = const_cast<CPacketListView*>(this);
  const SInt32 index = RowToIndex(SInt32(inRow));
  if (index < 0) throw std::range_error("inListViewCellIndex");
  if (mPacketBuffer == nullptr) ULog4Cpp::ThrowNull("mPacketBuffer", PP_FAIL_WHERE__);
  CPacket packet = mPacketBuffer->GetPacket(index, false);
  if (!packet.IsValid()) throw std::runtime_error("packet invalid");
  CNameTable* names = mQuibSetup != nullptr ? mQuibSetup->GetNameTable() : nullptr;
  if (names == nullptr) ULog4Cpp::ThrowNull("nameTable", PP_FAIL_WHERE__);
  UInt32 colour = 0;
  self->GetColumnString(inRow, inColumnID, index, packet, *names, &colour);
  return ToRGB(colour);
}

CTableView::ITableRenderer* CPacketListView::CreateTableRenderer() { return new TableRenderer(*this); }

std::string CPacketListView::GetCellString(long inRow) {
  SInt32 index = -1;
  CPacket packet = PacketOfRow(inRow, index);
  if (!packet.IsValid()) return {};
  CNameTable* names = mQuibSetup != nullptr ? mQuibSetup->GetNameTable() : nullptr;
  if (names == nullptr) ULog4Cpp::ThrowNull("nameTable", PP_FAIL_WHERE__);
  if (GetTableHeader() == nullptr) ULog4Cpp::ThrowNull("tableHeader", PP_FAIL_WHERE__);
  std::string line;
  bool first = true;
  for (const CTableHeader::ColumnInfo& column : CreateColumnInfoVector()) {
    if (!first) line += '\t';
    first = false;
    line += GetColumnString(inRow, PropertyToColumnID(column.mPropertyID), index, packet, *names, nullptr);
  }
  return line + '\n';
}

// ---------------------------------------------------------------------------
// Messages, options, clicks

void CPacketListView::ListenToMessage(MessageT inMessage, void*) {
  if (inMessage == CPrefsFile::msg_PrefChanged) {
    ReadResumeTime();
  } else if (inMessage == msg_NamesUpdated) {
    Refresh();
  }
}

void CPacketListView::OptionsChanged() {
  mOptionsChanged = true;
  Refresh();
}

void CPacketListView::SyncOptions() {
  CTableHeader* header = GetTableHeader();
  if (header == nullptr) ULog4Cpp::ThrowNull("tableHeader", PP_FAIL_WHERE__);
  const std::vector<CTableHeader::ColumnInfo> columns = CreateColumnInfoVector();
  if (columns.size() > SPacketListViewOptions::kMaxColumns) throw std::runtime_error("too many columns");
  mOptions.columnID.fill(0);
  for (size_t i = 0; i < columns.size(); ++i) {
    mOptions.columnID[i] = PropertyToColumnID(columns[i].mPropertyID);
    mOptions.columnWidth[i] = SInt16(columns[i].mWidth);
  }
}

void CPacketListView::StoreOptions() {
  CPrefsFile* prefs = mQuibSetup != nullptr ? mQuibSetup->GetPrefsFile() : nullptr;
  if (prefs == nullptr) return;
  if (GetTableHeader() != nullptr) SyncOptions();
  const auto bytes = mOptions.Encode();
  Handle h = NewHandle(Size(bytes.size()));
  if (h == nullptr) ULog4Cpp::ThrowNull("resH", PP_FAIL_WHERE__);
  std::memcpy(*h, bytes.data(), bytes.size());
  prefs->WritePreferences(SPacketListViewOptions::kResType, SPacketListViewOptions::kResID, h);
  DisposeHandle(h);
}

void CPacketListView::DontBeTarget() {
  CTableView::DontBeTarget();
  if (!mOptionsChanged) return;
  mOptionsChanged = false;
  try {
    StoreOptions();
  } catch (...) {
    PacketListViewLog().debug("DontBeTarget() options not stored");
  }
}

void CPacketListView::ShowSelf() { SwitchTarget(this); }

void CPacketListView::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) {
  CTableView::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
  AdjustImageSize(true);
}

void CPacketListView::ClickSelf(const SMouseDownEvent& inMouseDown) {
  CatchUpImage();
  if (IsTarget()) {
    if (mResumeAutoScrollSeconds == -1) {
      mAutoScroll = false;
    } else {
      mAutoScrollSuspendedUntil = TickCount() + UInt32(60 * mResumeAutoScrollSeconds);
    }
  }
  SPoint32 image;
  LocalToImagePoint(inMouseDown.whereLocal, image);
  const SInt32 row = GetCellHitBy(image);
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
  auto mark = [&](bool on, UInt16 kind) {
    outEnabled = true;
    outUsesMark = true;
    outMark = on ? kind : 0;
  };
  CInterface* adapter = mQuibSetup != nullptr ? mQuibSetup->GetInterface() : nullptr;
  switch (inCommand) {
    case cmd_Print:
      outEnabled = rows;
      return;
    case cmd_Paste:
      CTableView::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
      return;
    case cmd_PreferLogical:
      return mark(mOptions.preferLogical != 0, kDiamondMarkChar);
    case cmd_PreferPhysical:
      return mark(mOptions.preferLogical == 0, kDiamondMarkChar);
    case cmd_ShowNames:
      return mark(mOptions.showNames != 0, kCheckMarkChar);
    case 'CNon':
    case 'CSrc':
    case 'CDes':
    case 'CPro':
    case 'CFlt':
    case 'CFlg':
    case 'CInd': {
      static constexpr CommandT kModes[] = {'CNon', 'CSrc', 'CDes', 'CPro', 'CFlt', 'CFlg', 'CInd'};
      return mark(kModes[mOptions.colorMode % 7] == inCommand, kDiamondMarkChar);
    }
    case 'TAbs':
      return mark(mOptions.timeMode == 1, kDiamondMarkChar);
    case 'TSes':
      return mark(mOptions.timeMode == 2, kDiamondMarkChar);
    case 'TRel':
      return mark(mOptions.timeMode == 3, kDiamondMarkChar);
    case 'TMic':
      return mark(mOptions.timePrecision == 1, kDiamondMarkChar);
    case 'TMil':
      return mark(mOptions.timePrecision == 2, kDiamondMarkChar);
    case 'NDis':
    case 'PCol':
    case 'PTim':
      outEnabled = target;
      return;
    case 'APlg':
      outEnabled = selected > 0 && target;
      return;
    case cmd_AutoScroll:
      outEnabled = mPacketBuffer != nullptr && mPacketBuffer->IsWriteEnabled();
      outUsesMark = true;
      outMark = mAutoScroll ? kCheckMarkChar : 0;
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
      outEnabled = rows && !mFindPattern.empty() && mFindKind != 0;
      return;
    case cmd_HideSelected:
      outEnabled = selected > 0 && !mHideLocked && target;
      return;
    case cmd_HideUnselected:
      outEnabled = selected < GetCount() && !mHideLocked && target;
      return;
    case cmd_UnhideAll:
      outEnabled = mPacketBuffer != nullptr && GetCount() != mPacketBuffer->GetPacketCount() && !mHideLocked && target;
      return;
    case cmd_ResolveNames:
      outEnabled = selected > 0 && target;
      return;
    case cmd_SendSelected:
      outEnabled = adapter != nullptr && target && selected > 0;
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
      mOptions.preferLogical = 1;
      OptionsChanged();
      return true;
    case cmd_PreferPhysical:
      mOptions.preferLogical = 0;
      OptionsChanged();
      return true;
    case cmd_ShowNames:
      mOptions.showNames = mOptions.showNames != 0 ? 0 : 1;
      OptionsChanged();
      return true;
    case 'CNon':
      return setMode(mOptions.colorMode, 0);
    case 'CSrc':
      return setMode(mOptions.colorMode, 1);
    case 'CDes':
      return setMode(mOptions.colorMode, 2);
    case 'CPro':
      return setMode(mOptions.colorMode, 3);
    case 'CFlt':
      return setMode(mOptions.colorMode, 4);
    case 'CFlg':
      return setMode(mOptions.colorMode, 5);
    case 'CInd':
      return setMode(mOptions.colorMode, 6);
    case 'TAbs':
      return setMode(mOptions.timeMode, 1);
    case 'TSes':
      return setMode(mOptions.timeMode, 2);
    case 'TRel':
      return setMode(mOptions.timeMode, 3);
    case 'TMic':
      return setMode(mOptions.timePrecision, 1);
    case 'TMil':
      return setMode(mOptions.timePrecision, 2);
    case 'NDis':
    case 'PCol':
    case 'PTim':
    case 'APlg':
      return true;
    case cmd_AutoScroll:
      mAutoScroll = !mAutoScroll;
      if (mAutoScroll) {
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
      CNameTable* names = mQuibSetup != nullptr ? mQuibSetup->GetNameTable() : nullptr;
      if (names == nullptr) return true;
      std::vector<std::pair<CMediaSpec, CMediaSpec>> pairs;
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
      CInterface* adapter = mQuibSetup != nullptr ? mQuibSetup->GetInterface() : nullptr;
      if (adapter == nullptr || GetSelectedCellCount() == 0 || !IsTarget()) return true;
      std::vector<CPacket> packets = CreateSelectedPacketVector();
      UPacketCommandBottleneck::SendSelected(packets, *adapter);
      return true;
    }
    case cmd_SetSendPacket: {
      CInterface* adapter = mQuibSetup != nullptr ? mQuibSetup->GetInterface() : nullptr;
      std::vector<CPacket> packets = CreateSelectedPacketVector();
      if (adapter != nullptr && IsTarget() && !packets.empty()) {
        UPacketCommandBottleneck::SetSendPacket(packets.front(), *adapter);
      }
      return true;
    }
    case cmd_SaveSelected:
      AlertPacketListItem(130, 2);
      return true;
    case cmd_PrintSelected:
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
  if (!GetFirstSelectedCell(row)) return packets;
  do {
    SInt32 index = -1;
    CPacket packet = PacketOfRow(row, index);
    if (packet.IsValid()) packets.push_back(packet);
  } while (GetNextSelectedCell(row));
  return packets;
}

// ---------------------------------------------------------------------------
// Select related

void CPacketListView::DoSelectRelated() {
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
    CPacket packet = PacketOfRow(r, index);
    if (!packet.IsValid()) continue;
    CMediaSpec source;
    CMediaSpec destination;
    CMediaSpec protocol;
    CMediaSpec sourcePort;
    CMediaSpec destinationPort;
    if (!packet.GetSrcLogical(source)) packet.GetSrcPhysical(source);
    if (!packet.GetDestLogical(destination)) packet.GetDestPhysical(destination);
    packet.GetProtocol(protocol);
    packet.GetSrcPort(sourcePort);
    packet.GetDestPort(destinationPort);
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
    TMediaSpec first = valid(a) ? *a : *b;
    TMediaSpec second = valid(a) && valid(b) ? TMediaSpec(*b) : first;
    if (!(valid(a) && valid(b))) second.fMask = 0;
    node->SetData(first, second, true, true);
    return node;
  };
  CFilter filter;
  CFilterNode* root = nullptr;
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
  if (root == nullptr) {
    PacketListViewLog().debug("!(rootNode != 0)");
    return 0;
  }
  filter.SetRootNode(root);
  return SelectRelated(filter);
}

long CPacketListView::SelectRelated(const CFilter& inFilter) {
  CByteStream program;
  FilterCompile(inFilter.GetRootNode(), program);
  CPluginClient* client = mQuibSetup != nullptr ? mQuibSetup->GetPluginClient() : nullptr;
  long count = 0;
  for (SInt32 row = 1; row <= GetCount(); ++row) {
    SInt32 index = -1;
    CPacket packet = PacketOfRow(row, index);
    if (!packet.IsValid()) continue;
    UInt16 slice = packet.GetActualLength();
    if (FilterCompare(packet, client, slice, program) == 0) continue;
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
  if (inCount <= 0 || mHideLocked) {
    UViewUtils::EnableDisablePaneByID(dialog, kPostSelectHide, false);
    UViewUtils::EnableDisablePaneByID(dialog, kPostSelectHideUnselected, false);
  }
  SInt32 first = 0;
  if (GetFirstSelectedCell(first)) ScrollCellIntoFrame(first);
  dialog->Show();
  while (true) {
    const MessageT message = handler.DoDialog();
    if (message == msg_OK || message == msg_Cancel) return;
    if (message == cmd_HideSelected || message == cmd_HideUnselected) {
      ObeyCommand(message, nullptr);
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Hiding

void CPacketListView::HideRuns(bool inSelected) {
  auto matches = [&](SInt32 row) { return CellIsSelected(row) == inSelected; };
  SInt32 row = 1;
  while (row <= GetCount()) {
    if (!matches(row)) {
      ++row;
      continue;
    }
    SInt32 end = row;
    while (end + 1 <= GetCount() && matches(end + 1)) ++end;
    for (SInt32 r = row; r <= end; ++r) {
      SInt32 index = -1;
      CPacket packet = PacketOfRow(r, index);
      if (packet.IsValid()) packet.SetStatus(kPacketStatus_Hidden);
    }
    RemoveRows(end - row + 1, row, false);
  }
  AdjustImageSize(false);
  Refresh();
  BroadcastMessage(msg_Hidden, this);
}

void CPacketListView::DoHideSelected() { HideRuns(true); }

void CPacketListView::DoHideUnselected() { HideRuns(false); }

void CPacketListView::DoUnhideAll() {
  UnselectAllCells();
  if (mPacketBuffer != nullptr) {
    const SInt32 count = mPacketBuffer->GetPacketCount();
    if (GetCount() != count) {
      if (GetCount() < count) {
        const SInt32 zero = 0;
        InsertRows(count - GetCount(), kLastRow, &zero, sizeof(zero), false);
      } else {
        RemoveRows(GetCount() - count, count + 1, false);
      }
      auto* items = count > 0 ? static_cast<SInt32*>(mRowStorage->GetItemPtr(1)) : nullptr;
      for (SInt32 n = 0; n < count; ++n) items[n] = n;
    }
    for (SInt32 n = 0; n < count; ++n) {
      CPacket packet = mPacketBuffer->GetPacket(n, false);
      if (packet.IsValid()) packet.ClearStatus(kPacketStatus_Hidden);
    }
  }
  BroadcastMessage(msg_Unhidden, this);
  AdjustImageSize(false);
  Refresh();
}

// ---------------------------------------------------------------------------
// Finding and going to a packet

long CPacketListView::FindPattern(const UInt8* inPattern, size_t inPatternLength, const UInt8* inData,
                                  size_t inDataLength, bool inMatchCase, long inStart) {
  if (inPattern == nullptr || inPatternLength == 0 || inData == nullptr || inDataLength == 0) return -1;
  if (inStart < 0 || size_t(inStart) >= inDataLength || inDataLength - size_t(inStart) < inPatternLength) return -1;
  auto same = [&](UInt8 a, UInt8 b) { return inMatchCase ? a == b : std::tolower(a) == std::tolower(b); };
  for (size_t at = size_t(inStart); at + inPatternLength <= inDataLength; ++at) {
    size_t i = 0;
    while (i < inPatternLength && same(inData[at + i], inPattern[i])) ++i;
    if (i == inPatternLength) return long(at);
  }
  return -1;
}

bool CPacketListView::HexToBinary(const std::string& inText, std::vector<UInt8>& outBytes) {
  outBytes.clear();
  size_t at = 0;
  if (inText.compare(0, 2, "0x") == 0 || inText.compare(0, 2, "0X") == 0) {
    at = 2;
  } else if (!inText.empty() && inText[0] == '$') {
    at = 1;
  }
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  while (at < inText.size()) {
    const char c = inText[at];
    if (c == ' ' || c == '-' || c == ':') {
      ++at;
      continue;
    }
    const int high = digit(c);
    if (high < 0) return false;
    if (at + 1 == inText.size()) {
      outBytes.push_back(UInt8(high));
      break;
    }
    const int low = digit(inText[at + 1]);
    if (low < 0) return false;
    outBytes.push_back(UInt8(high * 16 + low));
    at += 2;
  }
  return !outBytes.empty();
}

std::string CPacketListView::BinaryToHex(const std::vector<UInt8>& inBytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < inBytes.size(); ++i) {
    if (i > 0) text += ' ';
    text += kDigits[inBytes[i] >> 4];
    text += kDigits[inBytes[i] & 0xF];
  }
  return text;
}

void CPacketListView::SetFindRequest(UInt8 inKind, const std::vector<UInt8>& inPattern, bool inMatchCase) {
  mFindKind = inKind;
  mFindPattern.assign(inPattern.begin(), inPattern.begin() + std::min<size_t>(inPattern.size(), 255));
  mMatchCase = inMatchCase;
}

bool CPacketListView::DoFindNext() {
  if (mFindPattern.empty() || mFindKind == 0) {
    DoFindPattern();
    return false;
  }
  SInt32 start = 1;
  if (GetSelectedCellCount() == 1) {
    SInt32 selected = 0;
    GetFirstSelectedCell(selected);
    start = selected + 1;
  }
  auto inText = [&](const std::string& text) {
    return FindPattern(mFindPattern.data(), mFindPattern.size(), reinterpret_cast<const UInt8*>(text.data()),
                       text.size(), mMatchCase, 0) >= 0;
  };
  StProgressDialog progress(kProgressDialogID, 30);
  Str255 caption;
  GetIndString(caption, 2001, 37);
  progress.SetCaption(caption);
  progress.SetRange(0, (unsigned long)(std::max<SInt32>(GetCount(), 0)));
  for (SInt32 row = start; row <= GetCount(); ++row) {
    progress.SetValue((unsigned long)(row));
    bool found = false;
    if (mFindKind == 1 || mFindKind == 2) {
      SInt32 index = -1;
      CPacket packet = PacketOfRow(row, index);
      found = packet.IsValid() && FindPattern(mFindPattern.data(), mFindPattern.size(), packet.GetPacketData(),
                                              packet.GetActualLength(), mMatchCase, 0) >= 0;
    } else if (mFindKind == 3) {
      found = inText(GetCellString(row));
    } else if (mFindKind == 4) {
      SInt32 index = -1;
      CPacket packet = PacketOfRow(row, index);
      if (packet.IsValid()) {
        DECODE_TEXT_STREAM stream{};
        if (CDecodeManager::PacketToText(packet, kDecodeTextPlain, &stream, CDecodeManager::GetOptions()) == 0 &&
            stream.pData != nullptr) {
          found = inText(std::string(stream.pData, ::strnlen(stream.pData, stream.nLength)));
        }
        CDecodeManager::FreeTextStream(&stream);
      }
    }
    if (found) {
      UnselectAllCells();
      SelectCell(row);
      ScrollCellIntoFrame(row);
      return true;
    }
  }
  AlertPacketListItem(2001, 36);
  return false;
}

SInt32 CPacketListView::DoMakeThreads() {
  std::vector<SInt32> rows;
  for (SInt32 row = 0; GetNextSelectedCell(row);) rows.push_back(row);
  if (rows.empty()) return 0;
  StProgressDialog progress(kProgressDialogID, 0);
  Str255 caption;
  GetIndString(caption, 2001, 34);
  progress.SetCaption(caption);
  progress.SetRange(1, (unsigned long)(rows.size()));
  SInt32 decoded = 0;
  for (SInt32 row : rows) {
    progress.SetValue((unsigned long)(decoded));
    SInt32 index = -1;
    CPacket packet = PacketOfRow(row, index);
    if (!packet.IsValid()) continue;
    DECODE_TAG_STREAM stream{};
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
  if (mFindKind >= 1 && mFindKind <= 4) dialog->SetValueForPaneID(kFindKindPane, mFindKind);
  const std::string shown = mFindKind == 2 ? BinaryToHex(mFindPattern) : std::string(mFindPattern.begin(), mFindPattern.end());
  UKitchenSink::SetDescriptorForPaneID(*dialog, kFindTextPane, shown);
  dialog->SetValueForPaneID(kFindCasePane, mMatchCase ? 1 : 0);
  dialog->Show();
  while (true) {
    const MessageT message = handler.DoDialog();
    if (message == msg_Cancel) {
      mFindKind = 0;
      mFindPattern.clear();
      return;
    }
    if (message == cmd_FindNext) {
      if (!mFindPattern.empty() && mFindKind != 0) DoFindNext();
      continue;
    }
    if (message != msg_OK) continue;
    const UInt8 kind = UInt8(dialog->GetValueForPaneID(kFindKindPane));
    const bool matchCase = dialog->GetValueForPaneID(kFindCasePane) == 1;
    const std::string text = UKitchenSink::GetDescriptorForPaneID(*dialog, kFindTextPane);
    if (text.empty()) {
      AlertPacketListItem(7000, 22);
      continue;
    }
    std::vector<UInt8> bytes(text.begin(), text.end());
    if (kind == 2 && !HexToBinary(text, bytes)) {
      AlertPacketListItem(2000, 46);
      continue;
    }
    SetFindRequest(kind, bytes, matchCase);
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
  if (GetFirstSelectedCell(first) && mPacketBuffer != nullptr) {
    number = mPacketBuffer->PacketIndexToPacketNumber(RowToIndex(first));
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
    const long row = PacketNumberToCellIndex(field->GetValue());
    if (row == 0) {
      AlertPacketListItem(2000, 38);
      continue;
    }
    if (!CellIsSelected(SInt32(row))) {
      UnselectAllCells();
      SelectCell(SInt32(row));
    }
    ScrollCellIntoFrame(SInt32(row));
    CPacketWindow::DecodePacketInNewWindow(this, this, row, mQuibSetup);
    return;
  }
}

// ---------------------------------------------------------------------------
// The options dialog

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
  panels->CreateAllPanels();
  for (size_t i = 0; i < 6; ++i) {
    const char mark = mOptions.flagChar[i];
    UKitchenSink::SetDescriptorForPaneID(*dialog, kOptionsFlagChars[i], mark != 0 ? std::string(1, mark) : "");
  }
  auto* errorSwatch = dynamic_cast<LGAColorSwatchControl*>(dialog->FindPaneByID(kOptionsErrorColour));
  auto* triggerSwatch = dynamic_cast<LGAColorSwatchControl*>(dialog->FindPaneByID(kOptionsTriggerColour));
  if (errorSwatch != nullptr) errorSwatch->SetSwatchColor(ToRGB(mOptions.flagColor[1]));
  if (triggerSwatch != nullptr) triggerSwatch->SetSwatchColor(ToRGB(mOptions.flagColor[5]));
  auto* columns = dynamic_cast<CCheckboxListView*>(dialog->FindPaneByID(kOptionsColumns));
  if (columns == nullptr) {
    PacketListViewLog().debug("!(listView != 0)");
    return;
  }
  if (GetTableHeader() != nullptr) SyncOptions();
  auto shown = [&](UInt8 id) {
    const auto end = mOptions.columnID.begin() + long(mOptions.VisibleColumnCount());
    return std::find(mOptions.columnID.begin(), end, id) != end;
  };
  for (UInt8 id = 1; id <= kColumnCount; ++id) {
    Str255 title;
    GetIndString(title, 1401, id);
    UInt8 item[32] = {};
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
    for (size_t i = 0; i < 6; ++i) {
      const std::string text = UKitchenSink::GetDescriptorForPaneID(*dialog, kOptionsFlagChars[i]);
      single = single && text.size() == 1;
      if (single) marks[i] = text[0];
    }
    if (!single) {
      AlertPacketListItem(2000, 30);
      continue;
    }
    if (columns->GetCheckedCellCount() == 0) {
      AlertPacketListItem(2000, 50);
      continue;
    }
    break;
  }
  for (UInt8 id = 1; id <= kColumnCount; ++id) {
    const bool ticked = columns->IsCheckboxChecked(id, 0);
    if (ticked && !shown(id)) {
      InsertColumn(id, -1);
    } else if (!ticked && shown(id)) {
      RemoveColumn(id);
    }
  }
  for (size_t i = 0; i < 6; ++i) mOptions.flagChar[i] = marks[i];
  RGBColor colour{};
  if (errorSwatch != nullptr) {
    errorSwatch->GetSwatchColor(colour);
    mOptions.flagColor[1] = FromRGB(colour);
  }
  if (triggerSwatch != nullptr) {
    triggerSwatch->GetSwatchColor(colour);
    mOptions.flagColor[5] = FromRGB(colour);
  }
  Refresh();
  StoreOptions();
  mOptionsChanged = false;
}

// ---------------------------------------------------------------------------
// Passing packets on: names, filters, protocol information

void CPacketListView::DoAddNameItem() {
  CNameTable* names = mQuibSetup != nullptr ? mQuibSetup->GetNameTable() : nullptr;
  if (names == nullptr) return;
  // Source logical, source physical, destination logical, destination physical, with
  // the title item of each.
  using Getter = bool (CPacket::*)(CMediaSpec&);
  static constexpr std::pair<Getter, UInt8> kAddresses[] = {{&CPacket::GetSrcLogical, 2},
                                                            {&CPacket::GetSrcPhysical, 3},
                                                            {&CPacket::GetDestLogical, 4},
                                                            {&CPacket::GetDestPhysical, 5}};
  std::vector<CMediaSpec> offered;
  for (CPacket& packet : CreateSelectedPacketVector()) {
    for (const auto& [get, title] : kAddresses) {
      CMediaSpec spec;
      if (!(packet.*get)(spec) || !spec.IsValid()) continue;
      if (std::find(offered.begin(), offered.end(), spec) != offered.end()) continue;
      offered.push_back(spec);
      names->Insert(spec, title);
    }
  }
}

void CPacketListView::DoFilterAdd() {
  CFilterManager* manager = mQuibSetup != nullptr ? mQuibSetup->GetFilterManager() : nullptr;
  if (manager == nullptr) manager = CFilterManager::GetCurManager();
  if (manager == nullptr) return;
  // Over ten rows asks first.
  if (!StatListCommands::ConfirmMakeFilters(GetSelectedCellCount())) return;
  for (CPacket& packet : CreateSelectedPacketVector()) {
    CMediaSpec source;
    CMediaSpec destination;
    const bool logical = mOptions.preferLogical != 0 && packet.GetSrcLogical(source) && packet.GetDestLogical(destination);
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
    auto present = [](CMediaSpec& spec) { return spec.IsValid() ? &spec : nullptr; };
    const FILTER_ID id = manager->MakeFilterFromConversation(present(source), present(destination), present(sourcePort),
                                                             present(destinationPort), present(protocol), true);
    if (id == kFilterID_Invalid) continue;
    const long answer = manager->EditFilter(id, true);
    if (answer != msg_OK) manager->DeleteFilter(id);
    if (answer == 'Abrt') return;
  }
}

void CPacketListView::DoProtocolInfo() {
  std::vector<unsigned short> ids;
  for (CPacket& packet : CreateSelectedPacketVector()) {
    CMediaSpec protocol;
    if (packet.GetProtocol(protocol) && protocol.fType == kMediaSpecType_Tierkey) {
      ids.push_back(CEntityTable::GetTierkeyID(protocol));
    }
  }
  if (auto info = StatListHooks::Hooks().protocolInfo) info(long(ids.size()), ids.data());
}
