/*
 * Hosts a packet buffer's list and statistics panels, and feeds them from the buffer during idle
 * time. SetContext attaches the buffer and setup, creates the statistics context and name
 * resolver, hands the context to the list and statistics panels, and starts idling. From then on,
 * each SpendTime turn adds rows for packets new in the buffer, runs the unprocessed rows through
 * statistics and resolver within a tick budget, paints the new rows and paces the count figures.
 * Clear, wrap, hide and unhide messages reset mProcessedCount and mLastInsertedIndex, the counters
 * that tie list rows to processing. Saving writes a capture buffer to a packet file, either at
 * once or queued while saves are held, and records what was saved so later packets count as
 * unsaved.
 */
#include "windows/CPacketBufferView.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/IQuibSetup.h"
#include "filters/CFilter.h"
#include "foundation/TimeStamp.h"
#include "foundation/UFileAlerts.h"
#include "foundation/ULog4Cpp.h"
#include "names/SilentResolver.h"
#include "notify/CNotificationSetup.h"
#include "notify/ui/CMessageLogView.h"
#include "packets/CHandlePacketBuffer.h"
#include "packets/CPacketBuffer.h"
#include "packets/PacketFile.h"
#include "platform/files/Files.h"
#include "platform/hitoolbox/Menus.h"
#include "platform/powerplant/LFile.h"
#include "platform/ppgui/LMultiPanelView.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/TextUtils.h"
#include "platform/toolbox/Timing.h"
#include "plugins/CPluginManager.h"
#include "plugins/IPlugin.h"
#include "stats/CStatContext.h"
#include "stats/CStats.h"
#include "stats/CSummaryStats.h"
#include "ui/CTableHeader.h"
#include "ui/UAlertUtils.h"
#include "ui/UFileDialogs.h"
#include "windows/CPacketListView.h"
#include "windows/CPacketWindow.h"

namespace {

// getInstance returns the same named category on every call.
log4cpp::Category& PacketBufferViewLog() { return log4cpp::Category::getInstance("CPacketBufferView"); }

// Ticks each idle turn may spend processing packets; kSummaryPeriodTicks is the shortest gap
// between summary updates.
constexpr long kIdleTickBudget = 6;
constexpr UInt32 kSummaryPeriodTicks = 30;

}  // namespace

// A changing value is shown at most once per kNewRowsPaintTicks, but a value that stopped changing
// is shown on the next call, even before the deadline. Example: 5 is shown at once (nothing is
// timed yet), 6 and 7 arriving within the period are held, and a second call with 7 finds it still
// and shows it. The signed difference keeps the deadline test correct across TickCount wraparound.
bool CPacketBufferView::PacedFigure::Due(UInt64 inValue, UInt32 inNow) {
  const bool still = inValue == mLast;
  mLast = inValue;
  if (inValue == mShown) return false;
  if (!still && mTimed && SInt32(inNow - mNextTick) < 0) return false;
  mShown = inValue;
  mNextTick = inNow + CPacketListView::kNewRowsPaintTicks;
  mTimed = true;
  return true;
}

CPacketBufferView::CPacketBufferView(LStream* inStream) : LView(inStream) {}

// Idling stops first so that no SpendTime turn reaches members being torn down. The resolver and
// the statistics context are created with new in SetContext and deleted here.
CPacketBufferView::~CPacketBufferView() {
  StopIdling();
  // The log view outlives the log it shows (a subview, deleted after the members).
  if (mMessageLogView != nullptr) mMessageLogView->SetMessageLog(nullptr);
  delete mSilentResolver;
  delete mStatContext;
}

// The panel view and the packet list are required and throw if missing. The statistics panels,
// message log and counter panes are optional and stay null when absent. Every panel is created up
// front so that the statistics holders can be found below.
void CPacketBufferView::FinishCreateSelf() {
  LView::FinishCreateSelf();
  mMultiPanelView = dynamic_cast<LMultiPanelView*>(FindPaneByID(kPanelsPane));
  if (mMultiPanelView == nullptr) {
    PacketBufferViewLog().debug("!(mMultiPanelView != 0)");
    ULog4Cpp::ThrowNull("mMultiPanelView", PP_FAIL_WHERE__);
  }
  mMultiPanelView->CreateAllPanels();
  // The statistics panels come from layouts of their own size: each fills the panel area.
  SDimension16 area;
  mMultiPanelView->GetFrameSize(area);
  // Panel 1 keeps its layout; each panel from 2 on is moved to the origin and sized to the panel
  // view's frame.
  for (UInt16 i = 2; i <= mMultiPanelView->GetPanelCount(); ++i) {
    if (LView* panel = mMultiPanelView->GetPanel(i)) {
      panel->PlaceInSuperFrameAt(0, 0, false);
      panel->ResizeFrameTo(area.width, area.height, false);
    }
  }
  // The selector broadcasts to the panel view, which switches panels, and to this view.
  if (auto* selector = dynamic_cast<LBroadcaster*>(FindPaneByID(kSelectorPane))) {
    selector->AddListener(mMultiPanelView);
    selector->AddListener(this);
  }
  mPacketListView = dynamic_cast<CPacketListView*>(FindPaneByID(kPacketListPane));
  if (mPacketListView == nullptr) ULog4Cpp::ThrowNull("mPacketListView", PP_FAIL_WHERE__);
  mPacketListView->SetTableHeader(dynamic_cast<CTableHeader*>(FindPaneByID(kTableHeaderPane)));
  mPacketListView->AddListener(this);
  // A missing statistics panel stays null, and SetContext skips it.
  for (size_t i = 0; i < kStatisticsPanes.size(); ++i) {
    mStatisticsViews[i] = dynamic_cast<IStatisticsContextHolder*>(FindPaneByID(kStatisticsPanes[i]));
    if (mStatisticsViews[i] == nullptr) {
      PacketBufferViewLog().debug("no statistics panel " + std::to_string(kStatisticsPanes[i]));
    }
  }
  mMessageLogView = dynamic_cast<CMessageLogView*>(FindPaneByID(kMessageLogPane));
  if (mMessageLogView == nullptr) {
    PacketBufferViewLog().debug("!(messageLogView != 0)");
  } else {
    mMessageLogView->SetMessageLog(&mMessageLog);
  }
  // The count panes are looked up from the topmost superview, not from this view's own subpanes.
  if (LView* super = GetSuperView()) {
    // The counters live in the enclosing window.
    LView* top = super;
    while (top->GetSuperView() != nullptr) top = top->GetSuperView();
    mPacketCountPane = top->FindPaneByID(kPacketCountPane);
    mProcessedCountPane = top->FindPaneByID(kProcessedCountPane);
  }
}

// The buffer and setup are stored before the plug-in manager check, so they stay set even if that
// check throws. The statistics context and resolver are created on the first call only, and the
// context is reset only when a buffer is given. This view is added as the manager's listener only
// when the manager differs from the last one, so repeated calls do not register it twice.
void CPacketBufferView::SetContext(CPacketBuffer* inBuffer, IQuibSetup* inSetup) {
  if (mStatContext != nullptr) PacketBufferViewLog().debug("!(mStatContext == 0)");
  mPacketBuffer = inBuffer;
  mQuibSetup = inSetup;
  CPluginManager* plugins = inSetup != nullptr ? inSetup->GetPluginManager() : nullptr;
  if (plugins == nullptr) ULog4Cpp::ThrowNull("pluginManager", PP_FAIL_WHERE__);
  if (mStatContext == nullptr) mStatContext = new CStatContext(*plugins, 1250000);
  if (inBuffer != nullptr) mStatContext->Reset(this, inBuffer->GetMediaType(), inBuffer->GetPhysMedium(), nullptr);
  if (mPacketListView != nullptr) mPacketListView->SetContext(inBuffer, inSetup);
  for (IStatisticsContextHolder* holder : mStatisticsViews) {
    if (holder != nullptr) holder->SetContext(mStatContext, inSetup);
  }
  if (mPluginManager != plugins) {
    mPluginManager = plugins;
    plugins->AddListener(this);
  }
  if (mSilentResolver == nullptr) mSilentResolver = new CSilentResolver(inSetup->GetNameTable(), false);
  StartIdling();
}

void CPacketBufferView::SetStartTime(UInt64 inTime) {
  if (mStatContext != nullptr) mStatContext->SetStartTime(inTime);
}

// Rows are added for the packets past mLastInsertedIndex: with 120 packets in the buffer and the
// index at 99, 20 rows are inserted and the index becomes 119. A negative difference inserts
// nothing but still updates the listed number.
void CPacketBufferView::SpendTime(const EventRecord&) {
  if (mPacketListView == nullptr) return;
  if (mPacketBuffer != nullptr) {
    const SInt32 newCount = mPacketBuffer->GetPacketCount() - (mLastInsertedIndex + 1);
    if (newCount > 0) {
      mPacketListView->InsertPackets(newCount, mLastInsertedIndex);
      mLastInsertedIndex += newCount;
    }
    if (newCount != 0) mListedNumber = mPacketBuffer->GetLastPacketNumber();
  }
  // The plug-ins get the new packets before their rows are drawn: a row drawn first would
  // ask its plug-in text of a plug-in that has not seen the packet, and keep the empty answer.
  ProcessPackets(kIdleTickBudget);
  // While capturing, a turn that leaves no row uncounted is a turn without packets: the
  // time-sampled statistics (the history's intervals) follow the wall clock, as the
  // global ones do, and not only the stamps of the packets that happen to come.
  if (mCapturing && mStatContext != nullptr && SInt32(mProcessedCount) >= mPacketListView->GetCount()) {
    mStatContext->ProcessNoPackets(this);
  }
  mPacketListView->PaintNewRows();
  ShowFigures();
  const UInt32 now = TickCount();
  // The signed difference keeps the summary period correct across TickCount wraparound; summaries
  // then run at most once every 30 ticks.
  if (SInt32(now - mNextSummaryTick) > 0) {
    mNextSummaryTick = now + kSummaryPeriodTicks;
    UpdateSummaryStats();
  }
}

// List rows are 1-based, so row mProcessedCount + 1 is the next one to process, mapped to its
// buffer index. A budget of -1 removes the time limit. An invalid packet is still counted so the
// loop moves on. The stop time is set to the stamp of the last valid packet, and only if that
// stamp is nonzero.
void CPacketBufferView::ProcessPackets(long inTickBudget) {
  if (mPacketListView == nullptr || mPacketBuffer == nullptr || mStatContext == nullptr) return;
  const SInt32 rows = mPacketListView->GetCount();
  if (SInt32(mProcessedCount) >= rows) return;
  const UInt32 deadline = TickCount() + UInt32(inTickBudget);
  UInt64 lastStamp = 0;
  while (SInt32(mProcessedCount) < rows && (inTickBudget == -1 || SInt32(TickCount() - deadline) < 0)) {
    const SInt32 index = mPacketListView->RowToIndex(SInt32(mProcessedCount + 1));
    CPacket packet = mPacketBuffer->GetPacket(index, false);
    if (!packet.IsValid()) {
      PacketBufferViewLog().debug("!(thePacket.IsValid())");
    } else {
      ProcessPacket(packet);
      lastStamp = packet.GetTimeStamp();
    }
    ++mProcessedCount;
  }
  if (lastStamp != 0) mStatContext->SetStopTime(lastStamp);
}

// The processed figure adds the buffer's rollover to the rows processed: a rollover of 1000 with
// 250 processed shows 1250.
void CPacketBufferView::ShowFigures() {
  // Each figure drawn is text shaped and drawn anew: at the pace of the rows, not of the
  // idle turns.
  const UInt32 now = TickCount();
  if (mPacketCountPane != nullptr && mListedFigure.Due(UInt32(mListedNumber), now)) {
    mPacketCountPane->SetValue(mListedNumber);
  }
  if (mProcessedCountPane != nullptr && mPacketBuffer != nullptr) {
    const SInt32 processed = SInt32(UInt32(mPacketBuffer->GetRollover()) + mProcessedCount);
    if (mProcessedFigure.Due(UInt32(processed), now)) mProcessedCountPane->SetValue(processed);
  }
}

// Each packet goes to the statistics first, then to the resolver if there is one.
void CPacketBufferView::ProcessPacket(CPacket& inPacket) {
  mStatContext->ProcessPacket(inPacket, this);
  if (mSilentResolver != nullptr) mSilentResolver->ProcessPacket(inPacket);
}

void CPacketBufferView::UpdateSummaryStats() {
  if (mStatContext == nullptr) return;
  mStatContext->UpdateSummary(this);
  // While capturing, the stop time follows the current time between packets.
  if (mCapturing) mStatContext->SetStopTime(CTimeStamp::GetTimeStamp());
}

// By default the first and last buffer indexes give the time span. With inUseListRows, the list's
// first and last rows are mapped to buffer indexes instead, and a missing row or a negative index
// means no span. Each end without a valid packet stays kTimeNotSet. The statistics context is
// required and throws after the span is logged.
void CPacketBufferView::SetTimeByFirstLastPacket(bool inUseListRows) {
  if (mPacketBuffer == nullptr) ULog4Cpp::ThrowNull("mPacketBuffer", PP_FAIL_WHERE__);
  // Buffer indexes start at 0 again after a wrap, whatever the packet numbers.
  SInt32 first = 0;
  SInt32 last = mPacketBuffer->GetPacketCount() - 1;
  bool any = mPacketBuffer->GetPacketCount() > 0;
  if (any && inUseListRows) {
    if (mPacketListView == nullptr) ULog4Cpp::ThrowNull("mPacketListView", PP_FAIL_WHERE__);
    const SInt32 rows = mPacketListView->GetCount();
    first = mPacketListView->RowToIndex(1);
    last = mPacketListView->RowToIndex(rows);
    any = rows > 0 && first >= 0 && last >= 0;
  }
  PacketBufferViewLog().debug("SetTimeByFirstLastPacket() startPacketIndex=" + std::to_string(first) +
              " endPacketIndex=" + std::to_string(last));
  UInt64 start = CPacketBuffer::kTimeNotSet;
  UInt64 stop = CPacketBuffer::kTimeNotSet;
  if (any) {
    const CPacket a = mPacketBuffer->GetPacket(first, false);
    const CPacket b = mPacketBuffer->GetPacket(last, false);
    if (a.IsValid()) start = a.GetTimeStamp();
    if (b.IsValid()) stop = b.GetTimeStamp();
  }
  if (mStatContext == nullptr) ULog4Cpp::ThrowNull("mStatContext", PP_FAIL_WHERE__);
  mStatContext->SetStartTime(start);
  mStatContext->SetStopTime(stop);
}

void CPacketBufferView::ResetStatistics() {
  if (mStatContext != nullptr && mPacketBuffer != nullptr) {
    mStatContext->Reset(this, mPacketBuffer->GetMediaType(), mPacketBuffer->GetPhysMedium(), nullptr);
  }
}

// Removes every row from row 1 on, then scrolls back to the top.
void CPacketBufferView::RemoveAllRows() {
  if (mPacketListView == nullptr) return;
  mPacketListView->RemoveRows(mPacketListView->GetCount(), 1, true);
  mPacketListView->ScrollCellIntoFrame(1);
}

// Both the selector's value and the panel view are set, since setting the value alone is not
// relied on to switch the panel.
void CPacketBufferView::SwitchToView(long inPanel) {
  SetValueForPaneID(kSelectorPane, SInt32(inPanel));
  SInt32 panel = SInt32(inPanel);
  if (mMultiPanelView != nullptr) mMultiPanelView->ListenToMessage(mMultiPanelView->GetSwitchMessage(), &panel);
  Refresh();
}

void CPacketBufferView::ListenToMessage(MessageT inMessage, void*) {
  switch (inMessage) {
    // The statistics and log are rebuilt from the rows now listed: the span comes from the list,
    // and a zero processed count makes the next idle turns process every row again. The rows and
    // mLastInsertedIndex stay as they are.
    case CPacketListView::msg_Hidden:
    case CPacketListView::msg_Unhidden:
      ResetStatistics();
      mMessageLog.ClearAll();
      if (mPacketBuffer != nullptr && mStatContext != nullptr) SetTimeByFirstLastPacket(true);
      mProcessedCount = 0;
      return;
    case msg_Clear:
      // Clearing also marks the buffer unsaved and drops every row.
      mSaved = false;
      ResetStatistics();
      mProcessedCount = 0;
      mLastInsertedIndex = -1;
      // The window shows 0 in both at once, also when no row was listed since.
      mListedNumber = 0;
      mListedFigure.Shown(0);
      mProcessedFigure.Shown(0);
      if (mPacketCountPane != nullptr) mPacketCountPane->SetValue(0);
      if (mProcessedCountPane != nullptr) mProcessedCountPane->SetValue(0);
      RemoveAllRows();
      return;
    case msg_Wrap:
      // The rows still waiting are processed with no time limit before they are dropped, so the
      // statistics include them.
      ProcessPackets(-1);
      mProcessedCount = 0;
      mLastInsertedIndex = -1;
      RemoveAllRows();
      return;
    case CPacketListView::msg_Decode:
      DoCommandDecodeSelection();
      return;
    case msg_PluginSettings:
      // Every packet's plug-in ID is reset to kIDInvalid, and the list is redrawn.
      if (mPacketBuffer != nullptr) {
        for (SInt32 i = 0; i < mPacketBuffer->GetPacketCount(); ++i) {
          if (SPacketMetaData* meta = mPacketBuffer->GetMetaData(i)) meta->fPluginID = IPlugin::kIDInvalid;
        }
      }
      if (mPacketListView != nullptr) mPacketListView->Refresh();
      return;
    default:
      return;
  }
}

// True only for synthetic commands built from kApplyPluginMenu items.
bool CPacketBufferView::IsApplyPluginCommand(CommandT inCommand) const {
  ResIDT menu = 0;
  SInt16 item = 0;
  return LCommander::IsSyntheticCommand(inCommand, menu, item) && menu == kApplyPluginMenu;
}

// The plug-in is named by the text of the menu item. The selected rows are mapped to buffer
// indexes in selection order and passed together, and the count applied out of those selected is
// then reported in an alert. Nothing happens with no selection.
void CPacketBufferView::DoApplyPluginCommand(CommandT inCommand) {
  ResIDT menu = 0;
  SInt16 item = 0;
  if (!LCommander::IsSyntheticCommand(inCommand, menu, item) || menu != kApplyPluginMenu) {
    ULog4Cpp::Throw('asrt', "DoApplyPluginCommand", "CPacketBufferView", __LINE__);
  }
  if (mQuibSetup == nullptr) ULog4Cpp::ThrowNull("mQuibSetup", PP_FAIL_WHERE__);
  CPluginManager* manager = mQuibSetup->GetPluginManager();
  if (manager == nullptr) ULog4Cpp::ThrowNull("pluginManager", PP_FAIL_WHERE__);
  Str255 name;
  GetMenuItemText(GetMenuHandle(menu), MenuItemIndex(item), name);
  const SInt32 n = mPacketListView->GetSelectedCellCount();
  if (n < 1) return;
  std::vector<SInt32> indexes;
  SInt32 row = 0;
  if (mPacketListView->GetFirstSelectedCell(row)) {
    do {
      indexes.push_back(mPacketListView->RowToIndex(row));
    } while (mPacketListView->GetNextSelectedCell(row));
  }
  UInt32 applied = 0;
  manager->ApplyPlugin(this, name, mPacketBuffer, SInt32(indexes.size()), indexes.data(), applied);
  mPacketListView->Refresh();
  UAlertUtils::Error(std::to_string(applied) + " of " + std::to_string(n) + " packets applied.");
}

// Save As needs at least one row, Select Filtered is enabled while 'Selc' is disabled, and an
// apply-plug-in item needs a known, enabled plug-in of that name. Every other command is left to
// LCommander.
void CPacketBufferView::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                          UInt16& outMark, Str255 outName) {
  if (inCommand == cmd_SaveAs) {
    outEnabled = mPacketListView != nullptr && mPacketListView->GetCount() > 0;
    return;
  }
  if (inCommand == cmd_SelectFiltered || inCommand == FOUR_CHAR_CODE("Selc")) {
    outEnabled = inCommand == cmd_SelectFiltered;
    return;
  }
  if (IsApplyPluginCommand(inCommand)) {
    ResIDT menu = 0;
    SInt16 item = 0;
    LCommander::IsSyntheticCommand(inCommand, menu, item);
    Str255 name;
    GetMenuItemText(GetMenuHandle(menu), MenuItemIndex(item), name);
    IPlugin* plugin = mPluginManager != nullptr ? mPluginManager->NameToPlugin(name) : nullptr;
    outEnabled = plugin != nullptr && plugin->GetEnabled();
    return;
  }
  LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

Boolean CPacketBufferView::ObeyCommand(CommandT inCommand, void* ioParam) {
  if (inCommand == cmd_SaveAs) {
    DoSaveAs();
    return true;
  }
  if (inCommand == cmd_SelectFiltered) {
    // ioParam carries the filter. Without a filter or a list, the command counts as handled but
    // does nothing; otherwise it switches to panel 1 and selects only the related packets.
    const auto* filter = static_cast<const CFilter*>(ioParam);
    if (filter == nullptr || mPacketListView == nullptr) return true;
    SetValueForPaneID(kSelectorPane, 1);
    SInt32 panel = 1;
    if (mMultiPanelView != nullptr) mMultiPanelView->ListenToMessage(mMultiPanelView->GetSwitchMessage(), &panel);
    mPacketListView->UnselectAllCells();
    mPacketListView->SelectRelated(*filter);
    Refresh();
    mPacketListView->DoPostSelect(mPacketListView->GetSelectedCellCount());
    return true;
  }
  if (IsApplyPluginCommand(inCommand)) {
    DoApplyPluginCommand(inCommand);
    return true;
  }
  return LCommander::ObeyCommand(inCommand, ioParam);
}

// Only a capture buffer is written; any other buffer leaves err at paramErr and returns false.
// Unfinished earlier writes give fBsyErr. On success, the packets seen and the count are recorded
// for HasUnsavedPackets, the setup is told the file was used, and the mAfterSave hook runs if set.
bool CPacketBufferView::SaveBuffer(const FSSpec& inFile, OSErr* outError) {
  OSErr err = paramErr;
  if (auto* capture = dynamic_cast<CHandlePacketBuffer*>(mPacketBuffer)) {
    // The buffer is written beside the file and takes its name once complete: a save that
    // fails leaves no file of its own, and the file that was there as it was. The full
    // buffer's save to the save file must end first; a disk that does not answer does not
    // hold the window longer than the bound.
    if (!EndWritesBeforeSave()) {
      err = fBsyErr;
    } else {
      LFile file(inFile);
      err = capture->WriteToFile(file, 0x7FFFFFFF, false);
    }
    if (err != noErr) PacketBufferViewLog().info("saving the buffer failed: " + std::to_string(err));
  }
  if (outError != nullptr) *outError = err;
  if (err != noErr) return false;
  mSaved = true;
  mSavedSeen = mPacketBuffer->GetPacketsSeen();
  mSavedCount = mPacketBuffer->GetPacketCount();
  if (mQuibSetup != nullptr) mQuibSetup->FileUsed(inFile);
  if (mAfterSave) mAfterSave(inFile);
  return true;
}

// An empty buffer never counts as unsaved. Otherwise the buffer is unsaved until a save, or once
// it has changed since: a save at 500 seen and 500 stored becomes unsaved when the seen count
// reaches 510, even if wrapping keeps the stored count at 500.
bool CPacketBufferView::HasUnsavedPackets() const {
  if (mPacketBuffer == nullptr || mPacketBuffer->GetPacketCount() == 0) return false;
  return !mSaved || mSavedSeen != mPacketBuffer->GetPacketsSeen() || mSavedCount != mPacketBuffer->GetPacketCount();
}

void CPacketBufferView::DoSaveAs() {
  // A capture buffer is written whole as a packet file; a file's packets are already
  // in their file.
  if (dynamic_cast<CHandlePacketBuffer*>(mPacketBuffer) == nullptr) {
    Str255 text;
    GetIndString(text, 130, 2);
    UAlertUtils::ShowAlert(10000, 0, text, 128, -1);
    return;
  }
  // The save dialog proposes "Packets.pkt"; cancelling it ends Save As.
  FSSpec file{};
  bool replacing = false;
  Str255 name;
  const std::string kName = "Packets.pkt";
  name[0] = UInt8(kName.size());
  std::memcpy(name + 1, kName.data(), kName.size());
  if (!AskPacketFile(name, file, replacing)) return;
  // While saves are held, the chosen file is queued for ReleaseSaves.
  if (mSavesHeld) {
    // Every file the user chose is written; a few at most.
    mWaitingSaveFiles.push_back(file);
    PacketBufferViewLog().info("Save As waits for the packets stamped before Stop");
    return;
  }
  SaveBufferOrSayWhy(file);
}

bool CPacketBufferView::AskPacketFile(ConstStringPtr inName, FSSpec& outFile, bool& outReplacing) {
  return UFileDialogs::AskSaveFile(inName, FOUR_CHAR_CODE("eDmP"), outFile, outReplacing, 0,
                                   "The packets were not saved");
}

// A mBeforeSave hook replaces the default wait. Otherwise a capture buffer waits at most
// kWriteWaitBound for its writes, and any other buffer passes at once.
bool CPacketBufferView::EndWritesBeforeSave() {
  if (mBeforeSave) return mBeforeSave();
  auto* capture = dynamic_cast<CHandlePacketBuffer*>(mPacketBuffer);
  return capture == nullptr || capture->WaitForWrite(CHandlePacketBuffer::kWriteWaitBound);
}

// The hold is lifted and the queue emptied before saving, so each queued file is saved once, and a
// Save As started meanwhile saves directly.
void CPacketBufferView::ReleaseSaves() {
  mSavesHeld = false;
  for (const FSSpec& file : std::exchange(mWaitingSaveFiles, {})) SaveBufferOrSayWhy(file);
}

// A capture buffer still being written gets a message naming the file; any other failure gets the
// general save-failed text with its error code.
void CPacketBufferView::SaveBufferOrSayWhy(const FSSpec& inFile) {
  auto* capture = dynamic_cast<CHandlePacketBuffer*>(mPacketBuffer);
  if (capture != nullptr && !EndWritesBeforeSave()) {
    UAlertUtils::Error("\u201C" + NameForDisplay(FSpGetDiskName(&inFile)) +
                       "\u201D was not saved: the buffer is still being written to its save file. Save it "
                       "again when that save has ended.");
    return;
  }
  OSErr err = noErr;
  if (!SaveBuffer(inFile, &err)) UAlertUtils::Error(UFileAlerts::SaveFailedText(inFile, err));
}

// Notifications go through the setup's notification handling when there is one; otherwise they
// land in this view's own message log.
void CPacketBufferView::HandleNotify(UInt8 inSeverity, const char* inShortText, const char* inLongText) {
  CNotificationSetup* setup = mQuibSetup != nullptr ? mQuibSetup->GetNotificationSetup() : nullptr;
  if (setup != nullptr) {
    setup->DoNotify(inSeverity, inShortText, inLongText, this);
  } else {
    LogMessage(inShortText, inLongText, inSeverity);
  }
}

// Passed straight to the summary statistics; the result is always 0.
SInt16 CPacketBufferView::HandleSummaryModifyEntry(const char* inLabel, const char* inGroup, UInt32 inType,
                                                   const void* inValue) {
  if (mStatContext != nullptr) mStatContext->GetSummaryStats()->ModifyEntry(inLabel, inGroup, inType, inValue);
  return 0;
}

// The group is ignored. A found value is copied whole, so outValue must hold a full SSummaryValue;
// the flag is always set to 0, and without a context nothing is found.
bool CPacketBufferView::HandleSummaryGetEntry(const char* inLabel, const char*, UInt32* outType, void* outValue,
                                              UInt8* outFlag) {
  if (mStatContext == nullptr) return false;
  SSummaryValue value{};
  const bool found = mStatContext->GetSummaryStats()->GetEntry(inLabel, nullptr, outType, &value);
  if (found && outValue != nullptr) std::memcpy(outValue, &value, sizeof(value));
  if (outFlag != nullptr) *outFlag = 0;
  return found;
}

void CPacketBufferView::LogMessage(const char* inShortText, const char* inLongText, UInt8 inSeverity) {
  mMessageLog.LogMessage(inShortText, inLongText, inSeverity);
}

// Above kMaxDecodeWindows selected packets, an alert asks first, and Cancel opens nothing.
// Otherwise, or after confirming, the first kMaxDecodeWindows selected rows are collected in
// selection order. Any exception while opening stops the remaining windows and shows an alert.
void CPacketBufferView::DoCommandDecodeSelection() {
  if (mPacketListView == nullptr) return;
  const long count = mPacketListView->GetSelectedCellCount();
  if (count > kMaxDecodeWindows) {
    char text[128];
    std::snprintf(text, sizeof text, "%ld packets are selected.  Only the first %ld will be displayed.", count,
                  kMaxDecodeWindows);
    Str255 message;
    message[0] = UInt8(std::strlen(text));
    std::memcpy(message + 1, text, message[0]);
    if (UAlertUtils::ShowAlert(10001, 0, message, 128, -1) == msg_Cancel) return;
  }
  std::vector<SInt32> rows;
  SInt32 row = 0;
  if (mPacketListView->GetFirstSelectedCell(row)) {
    do {
      rows.push_back(row);
    } while (long(rows.size()) < kMaxDecodeWindows && mPacketListView->GetNextSelectedCell(row));
  }
  try {
    // The windows belong to the list, so that they close with it and never step through
    // a list that is gone.
    for (SInt32 selected : rows) {
      CPacketWindow::DecodePacketInNewWindow(mPacketListView, mPacketListView, selected, mQuibSetup);
    }
  } catch (...) {
    Str255 text;
    GetIndString(text, 2000, 52);
    UAlertUtils::ShowAlert(10000, 0, text, 128, -1);
  }
}
