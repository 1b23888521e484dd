#include "windows/CCaptureWindow.h"

#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "app/CPrefsFile.h"
#include "app/IQuibSetup.h"
#include "capture/CInterface.h"
#include "filters/CFilterManager.h"
#include "filters/CFilterPack.h"
#include "foundation/ByteStream.h"
#include "foundation/StringUtils.h"
#include "foundation/TimeStamp.h"
#include "foundation/UFileAlerts.h"
#include "foundation/UFileLocator.h"
#include "foundation/ULog4Cpp.h"
#include "notify/CNotificationSetup.h"
#include "notify/CTrigger.h"
#include "notify/ui/CTriggerEventDialog.h"
#include "packets/CHandlePacketBuffer.h"
#include "packets/CPacketBuffer.h"
#include "packets/PacketFile.h"
#include "packets/handlers/CCapturePacketHandler.h"
#include "packets/sink/PacketHandler.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/LFile.h"
#include "platform/powerplant/UReanimator.h"
#include "platform/ppgui/LApplication.h"
#include "platform/ppgui/LProgressBar.h"
#include "platform/ppgui/StDialogHandler.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/TextUtils.h"
#include "platform/toolbox/Timing.h"
#include "plugins/CPluginManager.h"
#include "stats/CSummaryStats.h"
#include "ui/ModifierAttachment.h"
#include "ui/UAlertUtils.h"
#include "ui/UKitchenSink.h"
#include "ui/UViewUtils.h"
#include "windows/CCaptureFilterChecklist.h"
#include "windows/CPacketBufferView.h"
#include "windows/CPacketListView.h"
#include "windows/UWindowPlacement.h"

namespace {

log4cpp::Category& CaptureWindowLog() { return log4cpp::Category::getInstance("CCaptureWindow"); }

constexpr UInt32 kGaugePeriodTicks = 12;
constexpr UInt16 kMarkCheck = 18;
constexpr UInt16 kMarkDiamond = 19;
constexpr UInt16 kShiftKey = 0x0200;
constexpr SInt16 kCollapsedHeight = 101;
constexpr const char* kAskOnNewKey = "ask buffer options on new";
constexpr const char* kDefaultSizeKey = "default buffer size";
constexpr const char* kAskDiscardKey = "ask discard";
// The question before unsaved packets are dropped: Save (900), Cancel (901), Don't Save.
constexpr short kDiscardAlertID = 10004;

// Now, to the microsecond, as packets are stamped.
UInt64 PreciseTimeStamp() {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  return CTimeStamp::TimevalToTimestamp(now);
}

// Buffer-options dialog panes.
constexpr PaneIDT kSizePane = 3;
// The largest buffer, in bytes: its size is a signed 32-bit number.
constexpr SInt64 kMaxBufferBytes = std::numeric_limits<SInt32>::max();
constexpr PaneIDT kSlicePane = 4;
constexpr PaneIDT kSliceLengthPane = 5;
constexpr PaneIDT kContinuousPane = 6;
constexpr PaneIDT kSaveToDiskPane = 7;
constexpr PaneIDT kFileNamePane = 8;
constexpr PaneIDT kFileLimitPane = 10;
constexpr PaneIDT kAskOnNewPane = 11;
constexpr MessageT msg_ChooseFile = FOUR_CHAR_CODE("File");

// Trigger dialogs.
constexpr PaneIDT kUseStartPane = 10;
constexpr PaneIDT kUseStopPane = 20;
constexpr MessageT msg_UseStart = 502010;
constexpr MessageT msg_UseStop = 502020;
constexpr MessageT msg_StartEvent = 502011;
constexpr MessageT msg_StopEvent = 502021;
constexpr MessageT msg_StartAction = 502012;
constexpr MessageT msg_StopAction = 502022;
constexpr PaneIDT kActionStartStop = 502203;
constexpr PaneIDT kActionNotify = 502201;
constexpr PaneIDT kActionSeverity = 502202;
constexpr PaneIDT kActionChoice = 502204;
constexpr PaneIDT kActionChoiceA = 502205;
constexpr PaneIDT kActionChoiceB = 502206;

std::string FromPString(const unsigned char* text) { return std::string(reinterpret_cast<const char*>(text + 1), text[0]); }

std::string ListString(short list, short item) {
  Str255 text;
  GetIndString(text, list, item);
  return FromPString(text);
}

void AlertItem(short list, short item) {
  Str255 text;
  GetIndString(text, list, item);
  UAlertUtils::ShowAlert(10000, 0, text, 128, -1);
}

std::string FourChars(MessageT message) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char((message >> shift) & 0xFF);
    text += (c >= 32 && c < 127) ? c : '.';
  }
  return text;
}

}  // namespace

CCaptureWindow::CCaptureWindow(LStream* inStream) : LWindow(inStream) {}

CCaptureWindow::~CCaptureWindow() {
  *mAlive = false;
  StopIdling();
  delete mStartTrigger;
  delete mStopTrigger;
}

bool CCaptureWindow::ShowDialogBeforeNew(IQuibSetup& inSetup) {
  CPrefsFile* prefs = inSetup.GetPrefsFile();
  bool ask = true;
  if (prefs == nullptr || !prefs->GetValueByKey(kAskOnNewKey, ask)) return true;
  return ask;
}

LWindow* CCaptureWindow::BuildWindow(LCommander* inSuper, CPacketHandler* inHandler, CPacketBuffer* inBuffer,
                                     IQuibSetup* inSetup) {
  if (inSetup == nullptr) ULog4Cpp::ThrowNull("inQuibSetup", PP_FAIL_WHERE__);
  std::unique_ptr<LWindow> made(LWindow::CreateWindow(kPPobID, inSuper));
  auto* window = dynamic_cast<CCaptureWindow*>(made.get());
  if (window == nullptr) ULog4Cpp::ThrowNull("theWindow", PP_FAIL_WHERE__);
  UKitchenSink::DuckTheDock(*window);
  UWindowPlacement::Stagger(*window);
  window->mQuibSetup = inSetup;
  window->SetBufferAndHandler(inBuffer, inHandler);
  // Until it is handed over, a window that goes lets go of the caller's buffer and handler first.
  try {
    const bool accepted =
        (!ShowDialogBeforeNew(*inSetup) && inBuffer != nullptr && inBuffer->GetBufferSize() != 0) ||
        window->DoBufferOptions();
    if (!accepted) {
      window->SetBufferAndHandler(nullptr, nullptr);
      return nullptr;
    }
    ++sCaptureCount;
    Str255 title;
    window->GetDescriptor(title);
    const std::string named = FromPString(title) + " " + std::to_string(sCaptureCount);
    Str255 newTitle;
    newTitle[0] = UInt8(std::min<size_t>(named.size(), 255));
    std::memcpy(newTitle + 1, named.data(), newTitle[0]);
    window->SetDescriptor(newTitle);
    window->DoClearAllPackets();
  } catch (...) {
    window->SetBufferAndHandler(nullptr, nullptr);
    throw;
  }
  made.release();
  return window;
}

void CCaptureWindow::FinishCreateSelf() {
  LWindow::FinishCreateSelf();
  GetMinMaxSize(mOpenMinMaxSize);
  mPacketBufferView = dynamic_cast<CPacketBufferView*>(FindPaneByID(kPacketBufferView));
  if (mPacketBufferView == nullptr) ULog4Cpp::ThrowNull("mPacketBufferView", PP_FAIL_WHERE__);
  SetLatentSub(mPacketBufferView);
  AddListener(mPacketBufferView);
  mPacketBufferView->SetBeforeSave([this] { return EndSavesBeforeSaveAs(); });
  mPacketBufferView->SetAfterSave([this](const FSSpec& inFile) { TellWhatASaveLacks(inFile); });

  mFilterChecklist = dynamic_cast<CCaptureFilterChecklist*>(FindPaneByID(kFilterChecklist));
  if (mFilterChecklist == nullptr) ULog4Cpp::ThrowNull("mFilterChecklist", PP_FAIL_WHERE__);
  mFilterChecklist->AddListener(this);

  mProgressBar = dynamic_cast<LProgressBar*>(FindPaneByID(kGauge));
  if (mProgressBar == nullptr) ULog4Cpp::ThrowNull("mProgressBar", PP_FAIL_WHERE__);
  UKitchenSink::FattenProgressBar(*this, kGauge);
  SetProgressBarAnimation(false);

  UViewUtils::LinkListenerToControlByID(this, this, kStartStopButton);
  UViewUtils::LinkListenerToControlByID(this, this, kDetailsSwitch);
  UReanimator::LinkListenerToControls(this, this, kPPobID);
  if (auto* broadcaster = dynamic_cast<LBroadcaster*>(FindPaneByID(kFilterControls))) broadcaster->AddListener(this);
}

void CCaptureWindow::SetBufferAndHandler(CPacketBuffer* inBuffer, CPacketHandler* inHandler) {
  if (mQuibSetup == nullptr) SignalText_("!(mQuibSetup != 0)");
  // Let go of (the window goes with its capture session), a stopped capture that still
  // waits ends short: what its adapter still holds never reaches it.
  if (mFinishing && !IsCapturing() && inHandler != mHandler) EndFinishingCutShort(kWindowGoes);
  EndFinishing();
  if (inBuffer != mBuffer && !FinishSave(true)) LetGoOfSave();
  if (mHandler != nullptr) {
    if (mHandler->IsCapturing()) mHandler->StopCapture();
    if (auto* broadcaster = dynamic_cast<LBroadcaster*>(mHandler)) broadcaster->RemoveListener(this);
  }
  mBuffer = inBuffer;
  mHandler = inHandler;
  if (mBuffer != nullptr && mPacketBufferView != nullptr) mPacketBufferView->SetContext(mBuffer, mQuibSetup);
  if (mHandler != nullptr) {
    if (auto* broadcaster = dynamic_cast<LBroadcaster*>(mHandler)) broadcaster->AddListener(this);
  }
  if (mFilterChecklist != nullptr) {
    mFilterChecklist->SetFilterManager(mBuffer != nullptr && mQuibSetup != nullptr ? mQuibSetup->GetFilterManager()
                                                                                    : nullptr);
  }
  if (mBuffer == nullptr) StopIdling();
}

bool CCaptureWindow::IsCapturing() const { return mHandler != nullptr && mHandler->IsCapturing(); }

bool CCaptureWindow::IsUsingFilter(UInt16 inFilterID) const {
  return mHandler != nullptr && mHandler->IsUsingFilter(inFilterID);
}

std::string CCaptureWindow::GetActionString() const {
  auto* capture = dynamic_cast<CCapturePacketHandler*>(mHandler);
  // After a stop, until the packets still on its way have come: a click starts once they
  // have, a second takes that back.
  if (!IsCapturing() && (mWaiting == kStartWaits || mWaiting == kResumeWaits)) return ListString(1102, 6);
  if (!IsCapturing() && (IsFinishing() || mWaiting != kNothingWaits)) return ListString(1102, 5);
  if (IsCapturing()) {
    const bool waiting = mStartTrigger != nullptr && capture != nullptr && !capture->IsReceiving();
    return ListString(1102, waiting ? 4 : 2);
  }
  return ListString(1102, mStartTrigger != nullptr ? 3 : 1);
}

bool CCaptureWindow::AsksBeforeDiscarding() const {
  CPrefsFile* prefs = mQuibSetup != nullptr ? mQuibSetup->GetPrefsFile() : nullptr;
  // On unless the user turned it off.
  long ask = 1;
  if (prefs != nullptr && !prefs->GetValueByKey(kAskDiscardKey, ask)) ask = 1;
  return ask != 0;
}

bool CCaptureWindow::ConfirmDiscard(ConfirmDiscardReason inReason) {
  if (AsksBeforeDiscarding() && mBuffer != nullptr && mPacketBufferView != nullptr &&
      mPacketBufferView->HasUnsavedPackets()) {
    // The question comes over the window it is about: the title and count it names are
    // those the user sees behind it.
    Select();
  } else {
    return true;
  }
  const SInt32 count = mBuffer->GetPacketCount();
  const char* before = inReason == kClosing    ? "the window closes?"
                       : inReason == kQuitting ? "quitting?"
                                               : "they are discarded?";
  // A capture that runs behind the question (a clear, a close or a new size asked during
  // it) adds to the count while the user answers: the question says so.
  const char* running = IsCapturing() ? " The capture is running: packets that arrive before you answer are "
                                        "saved or discarded with them."
                                      : "";
  const std::string text = "Save the " + std::to_string(count) + (count == 1 ? " packet" : " packets") +
                           " of \u201C" + GetTitleUTF8() + "\u201D before " + before + running +
                           " Packets not saved are lost.";
  switch (UAlertUtils::ShowAlert(kDiscardAlertID, text)) {
    case UAlertUtils::kAlertFirstChoice:
      return SaveBeforeDiscarding();
    case UAlertUtils::kAlertCancel:
      return false;
    default:  // Don't Save
      return true;
  }
}

bool CCaptureWindow::SaveBeforeDiscarding() {
  FSSpec file{};
  bool replacing = false;
  Str255 name;
  const std::string suggested = "Packets.pkt";
  name[0] = UInt8(suggested.size());
  std::memcpy(name + 1, suggested.data(), suggested.size());
  if (!CPacketBufferView::AskPacketFile(name, file, replacing)) return false;
  OSErr err = noErr;
  if (!mPacketBufferView->SaveBuffer(file, &err)) {
    UAlertUtils::Error(UFileAlerts::SaveFailedText(file, err));
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Capture

void CCaptureWindow::DoStartStopCapture() {
  if (IsCapturing()) {
    DoStopCapture();
  } else if (mWaiting == kStartWaits || mWaiting == kResumeWaits) {
    // A second click takes back the start that waits.
    mWaiting = kNothingWaits;
    CaptureWindowLog().info("the start that waited for the packets stamped before Stop was cancelled");
  } else {
    DoStartCapture();
  }
  UpdateButtonTitle();
}

void CCaptureWindow::DoStartCapture() {
  if (mHandler == nullptr || mBuffer == nullptr) return;
  const bool resume = (CModifierAttachment::GetModifiers() & kShiftKey) != 0;
  // The stopped capture's packets still on their way go into it first, its saves are
  // written and its lost count is final.
  if (IsFinishing()) {
    Wait(resume ? kResumeWaits : kStartWaits);
    return;
  }
  StartCaptureNow(resume);
}

void CCaptureWindow::StartCaptureNow(bool inResume) {
  if (mHandler == nullptr || mBuffer == nullptr) return;
  const bool resume = inResume;
  // After the adapter's capture failed, Start collects again (a new capture tool). An
  // adapter that cannot start (its device still gone) says so before the buffer is
  // emptied: the packets stay.
  if (CInterface* adapter = mQuibSetup != nullptr ? mQuibSetup->GetInterface() : nullptr) {
    try {
      adapter->ResumeIfEnded();
    } catch (const LException& e) {
      if (e.GetErrorCode() != userCanceledErr) UAlertUtils::Error(e.what());
      return;
    } catch (const std::exception& e) {
      UAlertUtils::Error(e.what());
      return;
    }
  }
  if (!resume) {
    if (mHasShownData && !ConfirmDiscard(kEmptying)) return;
    if (!FinishSave(true)) {
      TellSaveRunning();
      return;
    }
    // What the tool still holds of the stopped capture is lost with its packets.
    if (IsGivenUpWaitOn()) EndFinishingCutShort(kNewCapture);
    DoClearAllPackets();
    mPacketBufferView->SetStartTime(CTimeStamp::GetTimeStamp());
  }
  if (auto* handleBuffer = dynamic_cast<CHandlePacketBuffer*>(mBuffer)) {
    // Continuous capture goes on into overflow blocks while a full buffer waits to be
    // saved and wrapped.
    if (!handleBuffer->SetOverflow(mContinuous)) {
      CaptureWindowLog().warn(
          "no memory for an overflow block: packets that come while a full buffer waits "
          "to be saved are lost");
    }
  }
  CInterface* adapter = mQuibSetup != nullptr ? mQuibSetup->GetInterface() : nullptr;
  // A late packet of the last stop given up on is counted for the resumed capture, and
  // the drops up to that stop once the adapter tells them.
  const bool countLate = resume && IsGivenUpWaitOn();
  if (countLate) {
    SettleStartDrops();
    // The span's drops at its start (when still untold) and up to its stop wait for the
    // adapter to tell them, behind those of earlier spans.
    if (adapter != nullptr && adapter == mFinishAdapter && adapter == mDropAdapter && adapter->TellsDroppedThrough() &&
        (mStartAdapter == nullptr || mStartAdapter == adapter)) {
      mUntoldSpans.push_back(SUntoldSpan{adapter, mStartAdapter != nullptr, mStartStamp, mDropsAtStart,
                                         mStartDropsAside, mStopStamp, mDropsAtStop});
      // The span's record counts them, the end of the wait not.
      mFinishAdapter = nullptr;
    } else if (mStartAdapter != nullptr) {
      // Drops set aside at the span's start that cannot be told any more.
      mLostUnknown = true;
    }
    mStartAdapter = nullptr;
    mStartDropsAside = 0;
    EndFinishingCutShort(kResumed);
  }
  mLostAtStart = LostCount();
  mLossLogged = false;
  mLostLogDue = false;
  StartIdling();
  const UInt64 startStamp = PreciseTimeStamp();
  mHandler->StartCapture();
  if (auto* capture = dynamic_cast<CCapturePacketHandler*>(mHandler);
      capture != nullptr && adapter != nullptr && adapter->StampsAsPacketsCome()) {
    capture->KeepOutBefore(startStamp);
    if (countLate) capture->CountLatePacketsLost(mStopStamp);
  }
  // The adapter's count as the capture starts: what it drops from now on is this
  // capture's, even when it has counted more before the window's next idle turn.
  CountAdapterDrops();
  // Drops of frames stamped before the start that the adapter has yet to tell (its tool
  // held up) are not this capture's: they are set aside until it can say how many.
  mStartAdapter = nullptr;
  mStartDropsAside = 0;
  if (adapter != nullptr && adapter->StampsAsPacketsCome() && adapter->TellsDroppedThrough() &&
      !adapter->HasFlushedThrough(startStamp)) {
    adapter->FlushThrough(startStamp);
    mStartAdapter = adapter;
    mStartStamp = startStamp;
    mDropsAtStart = mAdapterDropsRead;
  }
  if (CPacketListView* list = mPacketBufferView->GetPacketListView()) list->LockHide();
  mPacketBufferView->GetMessageLog()->ClearAll();
  mPacketBufferView->StartCapture();
  SetProgressBarAnimation(true);
  if (CNotificationSetup* notify = mQuibSetup != nullptr ? mQuibSetup->GetNotificationSetup() : nullptr) {
    notify->DoNotify(0, resume ? "Resume Capture" : "Start Capture", nullptr, mPacketBufferView);
  }
  if (CPluginManager* plugins = mQuibSetup != nullptr ? mQuibSetup->GetPluginManager() : nullptr) {
    plugins->StartCapture(mPacketBufferView);
  }
}

void CCaptureWindow::DoStopCapture() {
  if (mHandler == nullptr) return;
  CountAdapterDrops();
  timeval stopTime{};
  ::gettimeofday(&stopTime, nullptr);
  const UInt64 stopStamp = CTimeStamp::TimevalToTimestamp(stopTime);
  mHandler->StopCapture();
  BeginFinishing(stopStamp);
  mDropsAtStop = mAdapterDropsRead;
  mLostLogDue = true;
  char stopText[32];
  std::snprintf(stopText, sizeof stopText, "%lld.%06ld", (long long)stopTime.tv_sec, (long)stopTime.tv_usec);
  CaptureWindowLog().debug(std::string("capture stopped at ") + stopText + " s: later packets are not this capture's");
  if (CPacketListView* list = mPacketBufferView->GetPacketListView()) list->UnlockHide();
  // The gauge goes on while the packets still on their way come.
  SetProgressBarAnimation(IsFinishing());
  if (CNotificationSetup* notify = mQuibSetup != nullptr ? mQuibSetup->GetNotificationSetup() : nullptr) {
    notify->DoNotify(0, "Stop Capture", nullptr, mPacketBufferView);
  }
  if (CPluginManager* plugins = mQuibSetup != nullptr ? mQuibSetup->GetPluginManager() : nullptr) {
    plugins->StopCapture(mPacketBufferView);
  }
  mPacketBufferView->StopCapture();
  // With packets still on their way the count is final once they have come.
  if (!mFinishing) LogCaptureLost();
  ShowLost(TickCount());
  mStartReported = mStartTrigger == nullptr;
  mStopReported = mStopTrigger == nullptr;
}

void CCaptureWindow::DoClearAllPackets() {
  // Packets of the stopped capture that come late go into it first, and a Save As that
  // waits for them writes them.
  if (IsFinishing()) {
    Wait(kClearWaits);
    return;
  }
  // A full buffer being saved is saved and wrapped first.
  if (!FinishSave(true)) {
    TellSaveRunning();
    return;
  }
  // Once the wait was given up, those that still come would fill the emptied buffer
  // again: the wait ends, and what the tool still holds is the cleared capture's loss.
  if (IsGivenUpWaitOn()) {
    EndFinishingCutShort(kCleared);
  } else {
    EndFinishing();
  }
  // The adapter's drops up to now go with what is emptied.
  CountAdapterDrops();
  mLastPacketCount = 0;
  mAdapterLost = 0;
  mStartAdapter = nullptr;
  mStartDropsAside = 0;
  mLostUnknown = false;
  mUntoldSpans.clear();
  BroadcastMessage(CPacketBufferView::msg_Clear, this);
  if (mBuffer != nullptr) mBuffer->ResetBuffer(true);
  mPacketBufferView->GetMessageLog()->ClearAll();
  mHasShownData = false;
  mPacketsSeenFigure.Shown(0);
  ClearDisplay();
  DrawLost(0);
}

void CCaptureWindow::AskAndClearAllPackets() {
  // The packets of the stopped capture still on their way come first: the question counts
  // them too.
  if (IsFinishing()) {
    Wait(kClearWaits);
    return;
  }
  // A running capture goes on behind the question and into the emptied buffer: what it
  // has added by the answer is saved or discarded with the rest.
  if (!ConfirmDiscard(kEmptying)) return;
  DoClearAllPackets();
}

void CCaptureWindow::ClearDisplay() {
  for (PaneIDT pane : {PaneIDT(6), PaneIDT(9), PaneIDT(10), PaneIDT(11), kLostCaption, PaneIDT(206),
                       PaneIDT(207), PaneIDT(306), PaneIDT(403)}) {
    if (FindPaneByID(pane) != nullptr) SetValueForPaneID(pane, 0);
  }
  if (FindPaneByID(kFillCaption) != nullptr) UKitchenSink::SetDescriptorForPaneID(*this, kFillCaption, "0.0%");
}

void CCaptureWindow::UpdateButtonTitle() {
  if (FindPaneByID(kStartStopButton) != nullptr) {
    UKitchenSink::SetDescriptorForPaneID(*this, kStartStopButton, GetActionString());
  }
}

void CCaptureWindow::UpdateFilterCaption(long inCheckedCount) {
  std::string text;
  if (inCheckedCount == 0) {
    text = ListString(5006, 1);
  } else if (inCheckedCount == 1) {
    text = ListString(5006, 2);
  } else {
    text = ListString(5006, 4) + std::to_string(inCheckedCount) + ListString(5006, 3);
  }
  if (FindPaneByID(kFilterCaption) != nullptr) UKitchenSink::SetDescriptorForPaneID(*this, kFilterCaption, text);
}

void CCaptureWindow::FilterPackChanged() {
  UpdateFilterCaption(mFilterChecklist->GetCheckedCellCount());
  mFilterChecklist->Refresh();
}

void CCaptureWindow::SetProgressBarAnimation(bool inOn) const {
  if (mProgressBar == nullptr) return;
  UInt8 on = inOn ? 1 : 0;
  mProgressBar->SetDataTag(0, FOUR_CHAR_CODE("anim"), sizeof(on), &on);
}

// ---------------------------------------------------------------------------
// Idle time

void CCaptureWindow::SpendTime(const EventRecord&) {
  // The adapter's capture failed (the user has been told): this window stops capturing.
  if (IsCapturing() && mQuibSetup != nullptr && mQuibSetup->GetInterface() != nullptr &&
      mQuibSetup->GetInterface()->HasEndedByItself()) {
    DoStopCapture();
    UpdateButtonTitle();
    LCommander::SetUpdateCommandStatus(true);
  }
  if (mBuffer == nullptr) return;
  const UInt32 now = TickCount();
  CountAdapterDrops();
  if (mFinishing && CheckFinishing()) return;  // the window went
  if (SInt32(now - mNextGaugeTick) >= 0) {
    mNextGaugeTick = now + kGaugePeriodTicks;
    const UInt32 count = UInt32(mBuffer->GetPacketCount());
    if (count != mLastPacketCount) {
      mLastPacketCount = count;
      const SInt32 size = mBuffer->GetBufferSize();
      const SInt32 used = mBuffer->IsBufferFull() ? size : mBuffer->GetBufferUsed();
      const UInt32 perMille = size > 0 ? UInt32(float(used) / float(size) * 1000.0f) : 0;
      UKitchenSink::SetDescriptorForPaneID(
          *this, kFillCaption, std::to_string(perMille / 10) + "." + std::to_string(perMille % 10) + "%");
      mProgressBar->SetMaxValue(size);
      mProgressBar->SetValue(used);
      mHasShownData = true;
    }
  }
  // Every packet seen is kept or lost: those the adapter lost on the way in were seen too.
  const UInt64 seen = mBuffer->GetPacketsSeen() + mAdapterLost;
  if (mPacketsSeenFigure.Due(seen, now)) {
    UKitchenSink::SetDescriptorForPaneID(*this, kPacketsSeenCaption, std::to_string(seen));
  }
  ShowLost(now);
  if (IsCapturing() && !mLossLogged && LostCount() > mLostAtStart) {
    mLossLogged = true;
    CaptureWindowLog().warn("packets are being lost: they come while the buffer has no room");
  }
  if (IsSaving()) FinishSave(false);
  if (mBuffer->IsBufferFull() && !IsSaving() && (IsCapturing() || HasPacketsPastFullBuffer())) {
    HandleFullBuffer();
  }
  if (IsCapturing()) CheckTriggers();
}

bool CCaptureWindow::IsSaving() const {
  auto* handleBuffer = dynamic_cast<CHandlePacketBuffer*>(mBuffer);
  return handleBuffer != nullptr && handleBuffer->HasWrite();
}

bool CCaptureWindow::HasPacketsPastFullBuffer() const {
  // After a stop a continuous capture's full buffer is still saved or wrapped as while
  // capturing, as long as packets wait behind it: none of them stays hidden.
  auto* handleBuffer = dynamic_cast<CHandlePacketBuffer*>(mBuffer);
  return mContinuous && handleBuffer != nullptr && handleBuffer->GetOverflowCount() > 0;
}

void CCaptureWindow::HandleFullBuffer() {
  if (!mContinuous) {
    ObeyCommand(cmd_StartStop, nullptr);
    LCommander::SetUpdateCommandStatus(true);
    return;
  }
  if (mSaveToDisk) {
    auto* handleBuffer = dynamic_cast<CHandlePacketBuffer*>(mBuffer);
    if (handleBuffer == nullptr) {
      SignalText_("!(handleBuffer != 0)");
      return;
    }
    // Writing and syncing a large buffer takes long: it runs on a thread of its own while
    // the capture goes on into the overflow blocks, and the buffer wraps once it is done.
    mSaveReplaces = mReplaceSaveFile;
    mSaveStartTick = TickCount();
    handleBuffer->StartWriteToFile(mSaveFileSpec, SInt64(mSaveFileLimit), !mReplaceSaveFile);
    return;
  }
  // The view counts every row before the buffer is emptied.
  BroadcastMessage(CPacketBufferView::msg_Wrap, this);
  mBuffer->WrapBuffer();
}

bool CCaptureWindow::EndSavesBeforeSaveAs() {
  // A save that has ended is taken up and the buffer wrapped: its packets are in the save
  // file, not in the window.
  if (!FinishSave(true)) return false;
  // After a stop, the full buffers that packets wait behind are saved first, as the idle
  // turns would save them.
  while (mSaveToDisk && mBuffer != nullptr && !IsCapturing() && mBuffer->IsBufferFull() &&
         HasPacketsPastFullBuffer()) {
    HandleFullBuffer();
    if (!FinishSave(true)) return false;
  }
  return true;
}

void CCaptureWindow::TellWhatASaveLacks(const FSSpec& inFile) {
  // Written while the wait is given up on, the file lacks what the tool still holds (the
  // give-up's own alert tells of the saves it lets go).
  if (!IsGivenUpWaitOn() || mReleasingSavesAtGiveUp) return;
  const std::string text = "The capture tool still holds packets stamped before Stop (" +
                           TimeOfDay(mStopStamp) + "): \u201C" + NameForDisplay(FSpGetDiskName(&inFile)) +
                           "\u201D may lack them. The window counts those that come later as lost.";
  CaptureWindowLog().warn(text);
  mStallAlertUp = true;
  const std::shared_ptr<bool> alive = mAlive;
  UAlertUtils::Error(text, this);
  if (*alive) mStallAlertUp = false;
}

void CCaptureWindow::WaitForSave() {
  if (auto* handleBuffer = dynamic_cast<CHandlePacketBuffer*>(mBuffer)) handleBuffer->WaitForWrite();
  FinishSave(false);
}

bool CCaptureWindow::FinishSave(bool inWait) {
  auto* handleBuffer = dynamic_cast<CHandlePacketBuffer*>(mBuffer);
  if (handleBuffer == nullptr || !handleBuffer->HasWrite()) return true;
  if (inWait) handleBuffer->WaitForWrite(CHandlePacketBuffer::kWriteWaitBound);
  OSErr result = noErr;
  if (!handleBuffer->TakeWriteResult(result)) {
    // A save that takes long (a disk that does not answer) says so where the fill shows.
    const UInt32 boundTicks = UInt32(CHandlePacketBuffer::kWriteWaitBound.count() * 60 / 1000);
    if (!mSaveShownRunning && TickCount() - mSaveStartTick >= boundTicks && FindPaneByID(kFillCaption) != nullptr) {
      mSaveShownRunning = true;
      UKitchenSink::SetDescriptorForPaneID(*this, kFillCaption, "Saving\xC9");
    }
    return false;
  }
  if (std::exchange(mSaveShownRunning, false)) mLastPacketCount = ~UInt32(0);  // the fill shows again
  // The file was replaced by this save; a file chosen for replacing while it ran is
  // replaced by the next.
  const bool replaced = std::exchange(mSaveReplaces, false);
  if (result != noErr) {
    StopForSave(result);
    return true;
  }
  if (replaced) mReplaceSaveFile = false;
  BroadcastMessage(CPacketBufferView::msg_Wrap, this);
  mBuffer->WrapBuffer();
  return true;
}

std::string CCaptureWindow::LostAfterFullBufferText(UInt64 inCount) {
  if (inCount == 0) return std::string();
  return " The " + std::to_string(inCount) + " packets that came after the full buffer were not kept.";
}

void CCaptureWindow::LetGoOfSave() {
  auto* handleBuffer = dynamic_cast<CHandlePacketBuffer*>(mBuffer);
  if (handleBuffer == nullptr || !handleBuffer->HasWrite() || FinishSave(false)) return;
  // The buffer is emptied under the view: it counts its rows and lets go of them first.
  BroadcastMessage(CPacketBufferView::msg_Wrap, this);
  const UInt64 lostBefore = handleBuffer->GetLostCount();
  bool running = false;
  if (!handleBuffer->LetGoOfWrite(&running)) {
    // It ended well just now: its packets were written, and the view has let go of them.
    mBuffer->WrapBuffer();
    return;
  }
  mSaveReplaces = false;
  mSaveShownRunning = false;
  if (!running) {
    // It failed just now: the application tells of it, with the packets not saved.
    const UInt64 discarded = handleBuffer->GetLostCount() - lostBefore;
    if (discarded != 0) {
      CaptureWindowLog().warn("the full buffer's save to \"" + NameForDisplay(FSpGetDiskName(&mSaveFileSpec)) +
                              "\" failed as it was let go of;" + LostAfterFullBufferText(discarded));
    }
    return;
  }
  const std::string text = "The full buffer's save to \u201C" +
                           NameForDisplay(FSpGetDiskName(&mSaveFileSpec)) +
                           "\u201D did not finish: the disk did not answer within a second. The save goes on "
                           "by itself; Quit waits for it to end or cuts it." +
                           LostAfterFullBufferText(handleBuffer->GetLostCount() - lostBefore);
  CaptureWindowLog().warn(text);
  UAlertUtils::Error(text);
}

void CCaptureWindow::TellSaveRunning() {
  UAlertUtils::Error("The buffer is still being saved to \u201C" +
                     NameForDisplay(FSpGetDiskName(&mSaveFileSpec)) +
                     "\u201D and cannot be emptied until the save ends.");
}

void CCaptureWindow::StopForSave(OSErr inResult) {
  // The capture may have been stopped while the save ran.
  if (IsCapturing()) ObeyCommand(cmd_StartStop, nullptr);
  // The full buffer stays in the window; what came after it is not kept.
  auto* handleBuffer = dynamic_cast<CHandlePacketBuffer*>(mBuffer);
  const SInt32 discarded = handleBuffer != nullptr ? handleBuffer->DiscardOverflow() : 0;
  // Packets stamped before the stop that still come find the buffer full: lost, and seen.
  if (handleBuffer != nullptr) handleBuffer->SetOverflow(false);
  DrawLost(TotalLostCount());
  const std::string name = "\u201C" + NameForDisplay(FSpGetDiskName(&mSaveFileSpec)) + "\u201D";
  std::string text;
  if (inResult != CHandlePacketBuffer::kFileFullErr) {
    text = "The full buffer could not be saved to " + name + " (" + TextToUTF8(UFileAlerts::Reason(inResult)) + "). Capture stopped.";
  } else if (SInt64(mSaveFileLimit) >= kMaxPacketFileLength) {
    text = "The save file " + name + " has reached 4 GB, the most a packet file can hold. Capture stopped.";
  } else {
    text = "The save file " + name + " has reached its limit of " + std::to_string(mSaveFileLimit / 1048576) +
           " MB. Capture stopped.";
  }
  text.append(LostAfterFullBufferText(UInt64(discarded)));
  CaptureWindowLog().warn(text);
  UAlertUtils::Error(text);
}

UInt64 CCaptureWindow::LostCount() const {
  auto* handleBuffer = dynamic_cast<CHandlePacketBuffer*>(mBuffer);
  return handleBuffer != nullptr ? handleBuffer->GetLostCount() : 0;
}

void CCaptureWindow::ShowLost(UInt32 inNow) {
  const UInt64 lost = TotalLostCount();
  // A change from or to a lower bound is shown at once.
  if (!mLostFigure.Due(lost, inNow) && IsLostLowerBound() == mLostUnknownShown) return;
  DrawLost(lost);
  // The capture's summary says it too, once there is a loss.
  if (lost != 0 && mPacketBufferView != nullptr) {
    mPacketBufferView->HandleSummaryModifyEntry(kLostSummaryLabel, "General",
                                                kSummarySize_UInt64 | kSummaryType_Packets, &lost);
  }
}

void CCaptureWindow::DrawLost(UInt64 inLost) {
  mLostFigure.Shown(inLost);
  mLostUnknownShown = IsLostLowerBound();
  if (FindPaneByID(kLostCaption) != nullptr) {
    UKitchenSink::SetDescriptorForPaneID(*this, kLostCaption, std::to_string(inLost) + (mLostUnknownShown ? "+" : ""));
  }
}

void CCaptureWindow::CountAdapterDrops() {
  const CInterface* adapter = mQuibSetup != nullptr ? mQuibSetup->GetInterface() : nullptr;
  const UInt64 dropped = adapter != nullptr ? adapter->GetDroppedPacketCount() : 0;
  // While the window waits after a stop, an adapter that can tell which of its drops came
  // before the stop says so once it has flushed; one that cannot has them counted here.
  const bool counting = IsCapturing() || (mFinishing && adapter != nullptr && !adapter->TellsDroppedThrough());
  // A new adapter, or a capture that begins, starts from the count as it stands.
  if (counting && mCountingDrops && adapter == mDropAdapter && dropped > mAdapterDropsRead) {
    (mStartAdapter != nullptr ? mStartDropsAside : mAdapterLost) += dropped - mAdapterDropsRead;
  }
  mCountingDrops = counting;
  mDropAdapter = adapter;
  mAdapterDropsRead = dropped;
  SettleStartDrops();
  SettleUntoldSpans();
  if (auto* capture = dynamic_cast<CCapturePacketHandler*>(mHandler)) mAdapterLost += capture->TakeLateLost();
}

void CCaptureWindow::SettleStartDrops() {
  if (mStartAdapter == nullptr) return;
  const CInterface* adapter = mQuibSetup != nullptr ? mQuibSetup->GetInterface() : nullptr;
  // A flush cut short, or another adapter, cannot tell which came before the start: any
  // of them may have, and none counts.
  UInt64 before = mStartDropsAside;
  if (adapter == mStartAdapter && adapter->HasFlushedThrough(mStartStamp)) {
    const UInt64 through = adapter->GetDroppedThrough(mStartStamp);
    before = through > mDropsAtStart ? through - mDropsAtStart : 0;
  } else if (adapter == mStartAdapter && !adapter->IsFlushCutShort(mStartStamp)) {
    return;
  } else {
    mLostUnknown = true;
  }
  mAdapterLost += mStartDropsAside - std::min(before, mStartDropsAside);
  // Those not read by the stop are not the stop's to count either.
  mDropsAtStop += before - std::min(before, mStartDropsAside);
  mStartDropsAside = 0;
  mStartAdapter = nullptr;
}

void CCaptureWindow::SettleUntoldSpans() {
  const CInterface* adapter = mQuibSetup != nullptr ? mQuibSetup->GetInterface() : nullptr;
  // The adapter tells in the order it was asked: the oldest span first.
  while (!mUntoldSpans.empty()) {
    SUntoldSpan& span = mUntoldSpans.front();
    bool known = adapter == span.adapter;
    if (known && span.startUntold) {
      if (adapter->HasFlushedThrough(span.startStamp)) {
        // Those read in the span that came before its start are not its own; those read
        // only after its stop are taken from what it counts up to the stop.
        const UInt64 through = adapter->GetDroppedThrough(span.startStamp);
        const UInt64 before = through > span.dropsAtStart ? through - span.dropsAtStart : 0;
        mAdapterLost += span.aside - std::min(before, span.aside);
        span.dropsAtStop += before - std::min(before, span.aside);
        span.startUntold = false;
      } else if (!adapter->IsFlushCutShort(span.startStamp)) {
        return;
      } else {
        known = false;
      }
    }
    if (known && adapter->HasFlushedThrough(span.stopStamp)) {
      const UInt64 through = adapter->GetDroppedThrough(span.stopStamp);
      if (through > span.dropsAtStop) mAdapterLost += through - span.dropsAtStop;
    } else if (known && !adapter->IsFlushCutShort(span.stopStamp)) {
      return;
    } else {
      // Its tool ended, or another adapter was chosen, before it told them; with its start
      // untold, what was read in the span may be of frames before it and counts not at all.
      mLostUnknown = true;
      CaptureWindowLog().warn("the drops before the stop at " + TimeOfDay(span.stopStamp) +
                              " cannot be counted: the resumed capture's Lost is a lower bound");
    }
    mUntoldSpans.pop_front();
  }
}

void CCaptureWindow::BeginFinishing(UInt64 inStopStamp) {
  EndFinishing();
  auto* capture = dynamic_cast<CCapturePacketHandler*>(mHandler);
  CInterface* adapter = mQuibSetup != nullptr ? mQuibSetup->GetInterface() : nullptr;
  if (capture == nullptr || adapter == nullptr || adapter->HasFlushedThrough(inStopStamp)) return;
  capture->KeepLatePackets(inStopStamp);
  adapter->FlushThrough(inStopStamp);
  mFinishing = true;
  mFinishAdapter = adapter;
  mStopStamp = inStopStamp;
  mFinishGivenUp = false;
  mSaveLetGoAtGiveUp = false;
  // A save of the buffer meanwhile is to hold the late packets too.
  mPacketBufferView->HoldSaves();
  StartIdling();
}

bool CCaptureWindow::CheckFinishing() {
  const CInterface* adapter = mQuibSetup != nullptr ? mQuibSetup->GetInterface() : nullptr;
  const bool replaced = adapter != mFinishAdapter || adapter == nullptr;
  // Given up on or not: the packets still held are never counted.
  if (!IsCapturing() && (replaced || adapter->IsFlushCutShort(mStopStamp))) {
    EndFinishingCutShort(replaced ? kAdapterChosen : kToolEnded);
    return RunWaitingAction();
  }
  if (replaced || adapter->HasFlushedThrough(mStopStamp) || IsCapturing()) {
    EndFinishing();
    return RunWaitingAction();
  }
  if (!mFinishGivenUp && adapter->IsFlushStalled(mStopStamp)) {
    mFinishGivenUp = true;
    SetProgressBarAnimation(false);
    UpdateButtonTitle();
    if (auto* capture = dynamic_cast<CCapturePacketHandler*>(mHandler)) capture->GiveUpLatePackets();
    CaptureWindowLog().warn("the capture tool has stopped handing over packets: those stamped before Stop "
                            "that still come are counted as lost");
    // Nothing more will be kept: a save waiting for the late packets may go, and says
    // what it cannot hold.
    const bool saving = mPacketBufferView->IsSaveWaiting();
    mReleasingSavesAtGiveUp = true;
    mPacketBufferView->ReleaseSaves();
    mReleasingSavesAtGiveUp = false;
    mSaveLetGoAtGiveUp = saving;
    if (saving) {
      // The alert says what holds while the wait stays given up: an end of the wait that
      // comes while it is up withdraws it.
      mStallAlertUp = true;
      const std::shared_ptr<bool> alive = mAlive;
      UAlertUtils::Error(
          "The capture tool has handed over nothing for 5 seconds: the saved file lacks the "
          "packets stamped before Stop that it still holds. The window counts those that "
          "come later as lost.",
          this);
      if (!*alive) return true;
      mStallAlertUp = false;
    }
    // What waited for the finishing goes now, and ends the wait with what it lacks.
    if (mWaiting != kNothingWaits) return RunWaitingAction();
  }
  return false;
}

void CCaptureWindow::Wait(WaitingAction inAction) {
  // A close or a quit stays what happens; the quit covers a close.
  if ((mWaiting == kCloseWaits && inAction != kQuitWaits) || mWaiting == kQuitWaits) return;
  mWaiting = inAction;
  CaptureWindowLog().info("waiting for the packets stamped before Stop that are still on their way");
  UpdateButtonTitle();
  LCommander::SetUpdateCommandStatus(true);
}

bool CCaptureWindow::RunWaitingAction() {
  const WaitingAction action = std::exchange(mWaiting, kNothingWaits);
  switch (action) {
    case kNothingWaits:
      return false;
    case kStartWaits:
    case kResumeWaits:
      StartCaptureNow(action == kResumeWaits);
      break;
    case kClearWaits:
      AskAndClearAllPackets();
      break;
    case kCloseWaits:
      if (CloseNow()) return true;
      break;
    case kQuitWaits:
      if (LApplication* application = LApplication::GetApplication()) application->SendAEQuit();
      break;
  }
  UpdateButtonTitle();
  LCommander::SetUpdateCommandStatus(true);
  return false;
}

void CCaptureWindow::LogCaptureLost() {
  if (!std::exchange(mLostLogDue, false)) return;
  const UInt64 lost = TotalLostCount();
  // A capture that lacks packets it cannot count says so, whatever it counted.
  if (lost == 0 && !IsLostLowerBound()) return;
  CaptureWindowLog().warn(std::string(IsLostLowerBound() ? "at least " : "") + std::to_string(lost) +
                          " packets of this capture were lost" + (IsLostLowerBound() ? " (more not known)" : "") +
                          ": " +
                          std::to_string(LostCount()) + " came while the buffer had no room, " +
                          std::to_string(mAdapterLost) + " were lost on their way to it");
}

void CCaptureWindow::EndFinishingCutShort(CutShortCause inCause) {
  // What the adapter dropped after the stop is not counted: which of those came before
  // the stop can no longer be told, and while its tool was held most came after it. Lost
  // keeps what is known missing from the capture's span and says it is a lower bound (a
  // resumed capture until the adapter tells the drops up to the stop).
  if (inCause != kResumed) mLostUnknown = true;
  const bool saving =
      mSaveLetGoAtGiveUp || (mPacketBufferView != nullptr && mPacketBufferView->IsSaveWaiting());
  // A Start would begin a new capture under the alert that this one ended short.
  const bool startTakenBack = mWaiting == kStartWaits || mWaiting == kResumeWaits;
  if (startTakenBack) mWaiting = kNothingWaits;
  const auto timeOfDay = &TimeOfDay;
  std::string from;
  if (mBuffer != nullptr && mBuffer->GetPacketCount() > 0) {
    const UInt64 last = mBuffer->GetPacket(mBuffer->GetPacketCount() - 1, false).GetTimeStamp();
    if (last != 0 && last <= mStopStamp) from = " after " + timeOfDay(last);
  }
  // One alert (at most 255 characters): what is lost and from when, then what it touched.
  const char* cause = inCause == kAdapterChosen ? "Another adapter was chosen"
                      : inCause == kToolEnded  ? "The capture tool ended"
                      : inCause == kNewCapture ? "A new capture started"
                      : inCause == kResumed    ? "The capture resumed"
                      : inCause == kCleared    ? "The packets were cleared"
                                               : "The window went";
  std::string text = std::string(cause) + " before every packet stamped before Stop (" + timeOfDay(mStopStamp) +
                     ") had come: those" + from +
                     (inCause == kResumed ? " that the capture tool still holds are counted as lost as they come."
                                          : " are lost and cannot be counted.");
  if (saving) text += " The saved file lacks them too.";
  if (startTakenBack) text += " The waiting Start was taken back.";
  CaptureWindowLog().warn(text);
  // The alert of the give-up, if up, goes with the wait.
  EndFinishing();
  if (inCause != kToolEnded && inCause != kAdapterChosen) return;
  DrawLost(TotalLostCount());
  UAlertUtils::Error(text);
}

std::string CCaptureWindow::TimeOfDay(UInt64 inStamp) {
  // The stamps count from local midnight of a day.
  const UInt64 ms = inStamp / 1000 % 86400000;
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", unsigned(ms / 3600000), unsigned(ms / 60000 % 60),
                unsigned(ms / 1000 % 60), unsigned(ms % 1000));
  return std::string(text);
}

void CCaptureWindow::EndFinishing() {
  if (!mFinishing) return;
  // An alert that says the wait goes on given up is no longer true, however it ended.
  if (std::exchange(mStallAlertUp, false)) UAlertUtils::Withdraw(this);
  SettleStartDrops();
  // The drops the adapter counted up to the stop, once it can tell them.
  if (const CInterface* adapter = mQuibSetup != nullptr ? mQuibSetup->GetInterface() : nullptr;
      adapter != nullptr && adapter == mFinishAdapter && adapter == mDropAdapter && adapter->TellsDroppedThrough() &&
      adapter->HasFlushedThrough(mStopStamp)) {
    const UInt64 through = adapter->GetDroppedThrough(mStopStamp);
    if (through > mDropsAtStop) mAdapterLost += through - mDropsAtStop;
  }
  mFinishing = false;
  mFinishGivenUp = false;
  mSaveLetGoAtGiveUp = false;
  mFinishAdapter = nullptr;
  auto* capture = dynamic_cast<CCapturePacketHandler*>(mHandler);
  if (capture != nullptr) mAdapterLost += capture->TakeLateLost();
  if (capture != nullptr && !capture->IsCapturing()) capture->EndLatePackets();
  if (mPacketBufferView != nullptr) mPacketBufferView->ReleaseSaves();
  LogCaptureLost();
  if (!IsCapturing()) SetProgressBarAnimation(false);
  UpdateButtonTitle();
  LCommander::SetUpdateCommandStatus(true);
}

void CCaptureWindow::CheckTriggers() {
  auto* capture = dynamic_cast<CCapturePacketHandler*>(mHandler);
  if (capture == nullptr) return;
  if (!mStartReported && capture->StartTriggerTriggered()) {
    mStartReported = true;
    if (mStartTrigger != nullptr) {
      if (mStartTrigger->TestFlag(CTrigger::kAction_Notify)) {
        mPacketBufferView->HandleNotify(mStartTrigger->GetSeverity(), "Start Trigger", "Start Trigger");
      }
      UpdateButtonTitle();
      LCommander::SetUpdateCommandStatus(true);
    }
  }
  if (!mStopReported && capture->StopTriggerTriggered()) {
    mStopReported = true;
    if (mStopTrigger != nullptr && mStopTrigger->TestFlag(CTrigger::kAction_Notify)) {
      mPacketBufferView->HandleNotify(mStopTrigger->GetSeverity(), "Stop Trigger", "Stop Trigger");
    }
    if (mStopTrigger != nullptr && mStopTrigger->TestFlag(CTrigger::kAction_StartStop) && IsCapturing()) {
      ObeyCommand(cmd_StartStop, nullptr);
    }
    UpdateButtonTitle();
    LCommander::SetUpdateCommandStatus(true);
  }
}

// ---------------------------------------------------------------------------
// Messages and commands

void CCaptureWindow::ListenToMessage(MessageT inMessage, void* ioParam) {
  CaptureWindowLog().debug("ListenToMessage() inMessage=" + std::to_string(inMessage) + " (" + FourChars(inMessage) + ")");
  switch (inMessage) {
    case msg_FilterChecked: {
      if (mHandler == nullptr || ioParam == nullptr) return;
      const long row = *static_cast<long*>(ioParam);
      const UInt16 id = mFilterChecklist->RowToFilterID(row);
      if (mFilterChecklist->IsCheckboxChecked(row, 0)) {
        // One entry per filter: a single uncheck must take it out again.
        if (!mHandler->IsUsingFilter(id)) mHandler->AddFilter(id);
        mHandler->EnableFiltering();
      } else {
        if (mFilterChecklist->GetCheckedCellCount() == 0) mHandler->DisableFiltering();
        mHandler->RemoveFilter(id);
      }
      FilterPackChanged();
      return;
    }
    case msg_UncheckAll:
      if (mHandler == nullptr) return;
      for (long row = 1; row <= mFilterChecklist->GetCount(); ++row) {
        StopListening();
        mHandler->DisableFiltering();
        if (mFilterChecklist->IsCheckboxChecked(row, 0)) {
          mFilterChecklist->SetCheckboxChecked(false, row, 0);
          mHandler->RemoveFilter(mFilterChecklist->RowToFilterID(row));
        }
        StartListening();
      }
      FilterPackChanged();
      return;
    case msg_EditFilter: {
      SInt32 row = 0;
      CFilterManager* manager = mQuibSetup != nullptr ? mQuibSetup->GetFilterManager() : nullptr;
      if (manager != nullptr && mFilterChecklist->GetFirstSelectedCell(row)) {
        manager->EditFilter(mFilterChecklist->RowToFilterID(row), false);
      }
      return;
    }
    case msg_StartStop:
      ObeyCommand(cmd_StartStop, nullptr);
      return;
    case msg_Details:
      ShowDetails(GetValueForPaneID(kDetailsSwitch) != 0);
      return;
    case msg_ReceivingStopped:
      UpdateButtonTitle();
      LCommander::SetUpdateCommandStatus(true);
      return;
    default:
      return;
  }
}

void CCaptureWindow::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                       UInt16& outMark, Str255 outName) {
  auto setName = [&](const std::string& text) {
    outName[0] = UInt8(std::min<size_t>(text.size(), 255));
    std::memcpy(outName + 1, text.data(), outName[0]);
  };
  switch (inCommand) {
    case cmd_BufferOptions:
      // Not while the stopped capture waits for its late packets: they go into this buffer.
      outEnabled = dynamic_cast<CHandlePacketBuffer*>(mBuffer) != nullptr && !IsCapturing() && !IsFinishing();
      return;
    case cmd_StartStop:
      outEnabled = mHandler != nullptr;
      setName(GetActionString());
      return;
    case cmd_Triggers:
      outEnabled = !IsCapturing();
      outUsesMark = true;
      outMark = (mStartTrigger != nullptr || mStopTrigger != nullptr) ? kMarkDiamond : 0;
      return;
    case cmd_ClearPackets:
      outEnabled = mBuffer != nullptr && mBuffer->GetPacketsSeen() != 0;
      setName(ListString(2001, 39));
      return;
    case cmd_ShowDetails:
      outEnabled = true;
      outUsesMark = true;
      outMark = GetValueForPaneID(kDetailsSwitch) != 0 ? kMarkCheck : 0;
      return;
    case cmd_CountMatching:
    case cmd_DumpFilterPack:
      outEnabled = true;
      return;
    default:
      LWindow::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
  }
}

Boolean CCaptureWindow::ObeyCommand(CommandT inCommand, void* ioParam) {
  switch (inCommand) {
    case cmd_BufferOptions:
      if (!IsFinishing()) DoBufferOptions();
      return true;
    case cmd_StartStop:
      DoStartStopCapture();
      return true;
    case cmd_Triggers:
      DoTriggerOptions();
      return true;
    case cmd_ClearPackets:
      AskAndClearAllPackets();
      return true;
    case cmd_ShowDetails:
      // The switch broadcasts msg_Details, which shows or hides the details.
      SetValueForPaneID(kDetailsSwitch, GetValueForPaneID(kDetailsSwitch) != 0 ? 0 : 1);
      return true;
    case cmd_CountMatching:
      CountMatchingPackets();
      DumpFilterPack();
      return true;
    case cmd_DumpFilterPack:
      DumpFilterPack();
      return true;
    default:
      return LWindow::ObeyCommand(inCommand, ioParam);
  }
}

void CCaptureWindow::CountMatchingPackets() {
  long matched = 0;
  if (mBuffer != nullptr && mHandler != nullptr) {
    CPluginClient* client = mQuibSetup != nullptr ? mQuibSetup->GetPluginClient() : nullptr;
    for (SInt32 i = 0; i < mBuffer->GetPacketCount(); ++i) {
      CPacket packet = mBuffer->GetPacket(i, false);
      if (!packet.IsValid()) continue;
      UInt16 slice = 0;
      if (mHandler->FilterPacket(&packet, client, slice) != 0) ++matched;
    }
  }
  char text[64];
  std::snprintf(text, sizeof text, "%ld packets matched.", matched);
  UAlertUtils::Error(text);
}

void CCaptureWindow::DumpFilterPack() {
  if (mHandler == nullptr) return;
  const std::string path = UFileLocator::LogFilePath("filterpack.txt");
  FILE* file = std::fopen(path.c_str(), "w+");
  if (file == nullptr) return;
  CByteStream dump;
  mHandler->GetFilterPack().Dump(dump);
  std::fwrite(dump.GetData(), 1, dump.GetLength(), file);
  std::fclose(file);
}

// ---------------------------------------------------------------------------
// Window behaviour

namespace {

// The save file's name as the buffer options show it (Mac Roman): a name that is not
// UTF-8 by its display form, not with question marks.
std::string SaveFileShown(const FSSpec& inFile) {
  if (inFile.name[0] == 0) return {};
  std::string shown;
  UTF8ToMacRoman(NameForDisplay(FSpGetDiskName(&inFile)), shown, '?');
  return shown;
}

// Sets the window's height while the panes bound to its bottom keep their places and
// heights. Shrunk with the window to the collapsed height, their frames would be cut to
// no height and come back too tall; held, folding and opening give back the same layout.
void ResizeHeightHoldingPanes(LWindow& ioWindow, SInt16 inHeight) {
  std::vector<std::pair<LPane*, SBooleanRect>> held;
  for (LPane* pane : ioWindow.GetSubPanes()) {
    SBooleanRect binding;
    pane->GetFrameBinding(binding);
    if (!binding.bottom) continue;
    held.emplace_back(pane, binding);
    binding.bottom = false;
    pane->SetFrameBinding(binding);
  }
  SDimension16 size;
  ioWindow.GetFrameSize(size);
  ioWindow.ResizeWindowTo(size.width, inHeight);
  for (const auto& [pane, binding] : held) pane->SetFrameBinding(binding);
}

}  // namespace

void CCaptureWindow::ShowDetails(bool inShow) {
  Rect limits;
  GetMinMaxSize(limits);
  SDimension16 size;
  GetFrameSize(size);
  if (inShow) {
    // The open window's height limits, as its layout gave them.
    limits.top = mOpenMinMaxSize.top;
    limits.bottom = mOpenMinMaxSize.bottom;
    SetMinMaxSize(limits);
    ResizeHeightHoldingPanes(*this, mExpandedHeight > 0 ? mExpandedHeight : SInt16(500));
    // Opened low on the screen it would reach past the bottom: it stays on the desktop,
    // moved up first and made shorter only where the desktop is not tall enough.
    Rect bounds, onDesktop;
    GetGlobalBounds(bounds);
    CalcBoundsOnDesktop(bounds, onDesktop);
    if (!(onDesktop == bounds)) DoSetBounds(onDesktop);
    UViewUtils::ShowHidePaneByID(this, kPacketBufferView, true);
  } else {
    UViewUtils::ShowHidePaneByID(this, kPacketBufferView, false);
    mExpandedHeight = size.height;
    limits.top = kCollapsedHeight;
    limits.bottom = kCollapsedHeight;
    SetMinMaxSize(limits);
    ResizeHeightHoldingPanes(*this, kCollapsedHeight);
  }
}

void CCaptureWindow::DoSetZoom(Boolean inZoomOut) {
  if (GetValueForPaneID(kDetailsSwitch) != 0) {
    LWindow::DoSetZoom(inZoomOut);
    return;
  }
  SDimension16 before;
  GetFrameSize(before);
  LWindow::DoSetZoom(inZoomOut);
  SDimension16 after;
  GetFrameSize(after);
  ResizeWindowTo(after.width, before.height);
}

void CCaptureWindow::BeTarget() {
  if (mPacketBufferView != nullptr) mPacketBufferView->RestoreTarget();
}

void CCaptureWindow::AttemptClose() {
  // The packets of the stopped capture still on their way come first, and a Save As that
  // waits for them writes them.
  if (IsFinishing()) {
    Wait(kCloseWaits);
    return;
  }
  CloseNow();
}

bool CCaptureWindow::CloseNow() {
  if (!ConfirmDiscard(kClosing)) return false;
  if (LCommander* super = GetSuperCommander(); super != nullptr && !super->AllowSubRemoval(this)) return false;
  // The late packets given up on that the tool still holds are lost with the window.
  if (mFinishing && mFinishGivenUp && !IsCapturing()) EndFinishingCutShort(kWindowGoes);
  EndFinishing();
  SendSelfAE('core', 'clos', false);
  delete this;
  return true;
}

Boolean CCaptureWindow::AttemptQuitSelf(SInt32 inSaveOption) {
  // The question names the packets that are saved or discarded: no capture adds to them
  // behind it. A quit cancelled leaves the captures stopped, their packets kept.
  if (AsksBeforeDiscarding()) StopCapturesBeforeQuitting();
  if (IsFinishing()) {
    Wait(kQuitWaits);
    return false;
  }
  // Packets not saved go with the program: the user is asked first, and Cancel, or a save
  // cancelled or failed, keeps the program running. While another window waits, the quit
  // waits with it and comes again: the question comes then, once.
  if (!AnotherWindowFinishes() && !ConfirmDiscard(kQuitting)) return false;
  // A wait given up on ends short once the quit goes ahead and the window goes with its
  // capture session (SetBufferAndHandler), not here: another window may yet cancel the quit.
  return LWindow::AttemptQuitSelf(inSaveOption);
}

void CCaptureWindow::StopCapturesBeforeQuitting() {
  LCommander* super = GetSuperCommander();
  if (super == nullptr) return;
  // Every window's: one asked before this would otherwise stop only at its own turn, and
  // ask then after a wait for its late packets that asks the windows before it again.
  const std::vector<LCommander*> subs = super->GetSubCommanders();
  for (LCommander* sub : subs) {
    auto* window = dynamic_cast<CCaptureWindow*>(sub);
    if (window == nullptr || !window->IsCapturing()) continue;
    CaptureWindowLog().info("the capture stops for the quit's question");
    window->DoStopCapture();
    window->UpdateButtonTitle();
    LCommander::SetUpdateCommandStatus(true);
  }
}

bool CCaptureWindow::AnotherWindowFinishes() const {
  const LCommander* super = GetSuperCommander();
  if (super == nullptr) return false;
  for (LCommander* sub : super->GetSubCommanders()) {
    if (auto* other = dynamic_cast<CCaptureWindow*>(sub); other != nullptr && other != this && other->IsFinishing()) {
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Buffer options

void CCaptureWindow::SetSaveOptions(bool inContinuous, bool inSaveToDisk, const FSSpec& inFile, UInt32 inLimit,
                                    bool inReplaceFile) {
  mContinuous = inContinuous;
  mSaveToDisk = inSaveToDisk;
  mSaveFileSpec = inFile;
  mSaveFileLimit = inLimit;
  mReplaceSaveFile = inReplaceFile;
  mSaveReplaces = false;
}

void CCaptureWindow::BufferOptionsEnableContinuous(LView& inDialog) {
  UKitchenSink::EnableIfChecked(inDialog, kContinuousPane, kSaveToDiskPane);
  BufferOptionsEnableSaveToDisk(inDialog);
}

void CCaptureWindow::BufferOptionsEnableSaveToDisk(LView& inDialog) {
  const bool on = inDialog.GetValueForPaneID(kContinuousPane) != 0 && inDialog.GetValueForPaneID(kSaveToDiskPane) != 0;
  UKitchenSink::EnableIf(inDialog, on, 20, kFileNamePane, 9, 21);
  UKitchenSink::EnableIf(inDialog, on, kFileLimitPane, 22);
}

bool CCaptureWindow::DoBufferOptions() {
  CPrefsFile* prefs = mQuibSetup != nullptr ? mQuibSetup->GetPrefsFile() : nullptr;
  SInt32 size = mBuffer != nullptr ? mBuffer->GetBufferSize() : 0;
  if (size == 0) {
    unsigned long stored = 0;
    size = (prefs != nullptr && prefs->GetValueByKey(kDefaultSizeKey, stored)) ? SInt32(std::min(stored, 0x7FFFFFFFul))
                                                                               : 2097152;
  }
  const UInt16 slice = mBuffer != nullptr ? mBuffer->GetSlicing() : 0;
  const SInt32 openedKB = mBuffer != nullptr ? mBuffer->GetBufferSize() / 1024 : 0;

  StDialogHandler handler(kBufferOptionsID, this);
  LWindow* dialog = handler.GetDialog();
  if (dialog == nullptr) ULog4Cpp::ThrowNull("dialog", PP_FAIL_WHERE__);
  UKitchenSink::DuckTheDock(*dialog);
  if (size / 1024 != 0) dialog->SetValueForPaneID(kSizePane, size / 1024);
  dialog->SetValueForPaneID(kFileLimitPane, SInt32(mSaveFileLimit / 1048576));
  bool askOnNew = true;
  if (prefs == nullptr || !prefs->GetValueByKey(kAskOnNewKey, askOnNew)) askOnNew = true;
  dialog->SetValueForPaneID(kAskOnNewPane, askOnNew ? 1 : 0);
  dialog->SetValueForPaneID(kSliceLengthPane, slice != 0 ? slice : 64);
  dialog->SetValueForPaneID(kSlicePane, slice != 0 ? 1 : 0);
  dialog->SetValueForPaneID(kSaveToDiskPane, mSaveToDisk ? 1 : 0);
  dialog->SetValueForPaneID(kContinuousPane, mContinuous ? 1 : 0);
  BufferOptionsEnableContinuous(*dialog);
  FSSpec file = mSaveFileSpec;
  bool replaceFile = false;
  bool fileChosen = false;
  UKitchenSink::SetDescriptorForPaneID(*dialog, kFileNamePane, SaveFileShown(file));
  dialog->Show();
  dialog->Select();

  bool accepted = false;
  while (true) {
    const MessageT message = handler.DoDialog();
    if (message == kContinuousPane || message == kSaveToDiskPane) {
      BufferOptionsEnableContinuous(*dialog);
      continue;
    }
    if (message == msg_ChooseFile) {
      FSSpec chosen{};
      bool replacing = false;
      if (CPacketBufferView::AskPacketFile(file.name, chosen, replacing)) {
        // A file confirmed for replacing is replaced by the first save, once that save
        // has been written; until then it stays as it is.
        file = chosen;
        replaceFile = replacing;
        fileChosen = true;
        UKitchenSink::SetDescriptorForPaneID(*dialog, kFileNamePane, SaveFileShown(file));
      }
      continue;
    }
    if (message == msg_Cancel) break;
    if (message != msg_OK) continue;

    UInt16 newSlice = 0;
    if (dialog->GetValueForPaneID(kSlicePane) == 1) {
      const SInt32 length = dialog->GetValueForPaneID(kSliceLengthPane);
      if (length > 1518) {
        AlertItem(2000, 23);
        continue;
      }
      if (length < 14) {
        AlertItem(2000, 43);
        continue;
      }
      newSlice = UInt16(length);
    }
    const SInt32 kilobytes = dialog->GetValueForPaneID(kSizePane);
    if (kilobytes < 10) {
      AlertItem(2000, 26);
      continue;
    }
    // Reckoned in 64 bits: a size the buffer cannot hold is refused, never wrapped.
    const SInt64 bytes = SInt64(kilobytes) * 1024;
    if (bytes > kMaxBufferBytes) {
      UAlertUtils::Error("The buffer can be at most " + std::to_string(kMaxBufferBytes / 1024) + " KB.");
      continue;
    }
    bool stay = false;
    if (kilobytes != openedKB && mBuffer != nullptr) {
      if (mHasShownData && !ConfirmDiscard(kEmptying)) continue;
      if (!FinishSave(true)) {
        TellSaveRunning();
        continue;
      }
      BroadcastMessage(CPacketBufferView::msg_Clear, this);
      auto* handleBuffer = dynamic_cast<CHandlePacketBuffer*>(mBuffer);
      if (handleBuffer == nullptr || handleBuffer->ResizeBuffer(SInt32(bytes)) != noErr) {
        dialog->SetValueForPaneID(kSizePane, size / 1024);
        AlertItem(2000, 1);
        stay = true;
      }
    }
    const bool continuous = dialog->GetValueForPaneID(kContinuousPane) == 1;
    const bool saveToDisk = dialog->GetValueForPaneID(kSaveToDiskPane) == 1;
    if (continuous && saveToDisk && file.name[0] == 0) {
      AlertItem(2000, 45);
      continue;
    }
    // Megabytes beyond what a packet file can hold are capped at that.
    mSaveFileLimit = UInt32(std::clamp<SInt64>(SInt64(dialog->GetValueForPaneID(kFileLimitPane)) * 1048576, 0,
                                               kMaxPacketFileLength));
    mContinuous = continuous;
    if (mBuffer != nullptr) mBuffer->SetSlicing(newSlice);
    mSaveFileSpec = file;
    if (fileChosen) {
      // A new choice: the save that may be running was for the choice before.
      mReplaceSaveFile = replaceFile;
      mSaveReplaces = false;
    }
    mSaveToDisk = saveToDisk;
    if (stay) continue;
    accepted = true;
    break;
  }
  if (accepted && prefs != nullptr) {
    prefs->SetValueByKey(kAskOnNewKey, bool(dialog->GetValueForPaneID(kAskOnNewPane) == 1));
    if (mBuffer != nullptr) prefs->SetValueByKey(kDefaultSizeKey, (unsigned long)mBuffer->GetBufferSize());
  }
  if (mBuffer != nullptr) {
    mProgressBar->SetMaxValue(mBuffer->GetBufferSize());
    mProgressBar->SetValue(mBuffer->GetBufferUsed());
  }
  return accepted;
}

// ---------------------------------------------------------------------------
// Triggers

bool CCaptureWindow::ValidTrigger(const CTrigger& inTrigger) const {
  if (!inTrigger.TestFlag(CTrigger::kAction_StartStop | CTrigger::kAction_Notify)) return false;
  if (!inTrigger.IsTimeTrigger() && !inTrigger.IsFilterTrigger()) return false;
  if (inTrigger.IsFilterTrigger() && inTrigger.GetFilterPack().GetFilterList().GetCount() == 0) return false;
  if (!(inTrigger.IsTimeTrigger() && inTrigger.GetUseDate())) return true;
  return inTrigger.GetTime() > CTimeStamp::GetTimeStamp();
}

void CCaptureWindow::SetTriggers(const CTrigger* inStart, const CTrigger* inStop) {
  delete mStartTrigger;
  delete mStopTrigger;
  mStartTrigger = inStart != nullptr ? new CTrigger(*inStart) : nullptr;
  mStopTrigger = inStop != nullptr ? new CTrigger(*inStop) : nullptr;
  if (auto* capture = dynamic_cast<CCapturePacketHandler*>(mHandler)) {
    capture->SetStartTrigger(mStartTrigger);
    capture->SetStopTrigger(mStopTrigger);
  }
  mStartReported = mStartTrigger == nullptr;
  mStopReported = mStopTrigger == nullptr;
  UpdateButtonTitle();
  UViewUtils::ShowHidePaneByID(this, kStopTriggerIndicator, mStopTrigger != nullptr);
}

void CCaptureWindow::DoTriggerOptions() {
  if (IsCapturing()) {
    SignalText_("Can't edit triggers while capturing!");
    return;
  }
  StDialogHandler handler(kTriggerOptionsID, this);
  LWindow* dialog = handler.GetDialog();
  if (dialog == nullptr) ULog4Cpp::ThrowNull("dialog", PP_FAIL_WHERE__);
  UKitchenSink::DuckTheDock(*dialog);
  CTrigger start;
  CTrigger stop;
  start.SetActionFlagSet(CTrigger::kAction_StartStop | CTrigger::kAction_Notify);
  stop.SetActionFlagSet(CTrigger::kAction_StartStop | CTrigger::kAction_Notify);
  if (mStartTrigger != nullptr) start = *mStartTrigger;
  if (mStopTrigger != nullptr) stop = *mStopTrigger;
  dialog->SetValueForPaneID(kUseStartPane, mStartTrigger != nullptr ? 1 : 0);
  dialog->SetValueForPaneID(kUseStopPane, mStopTrigger != nullptr ? 1 : 0);
  auto enable = [&]() {
    UKitchenSink::EnableIfChecked(*dialog, kUseStartPane, 11);
    UKitchenSink::EnableIfChecked(*dialog, kUseStartPane, 12);
    UKitchenSink::EnableIfChecked(*dialog, kUseStopPane, 21);
    UKitchenSink::EnableIfChecked(*dialog, kUseStopPane, 22);
  };
  enable();
  dialog->Show();
  while (true) {
    const MessageT message = handler.DoDialog();
    if (message == msg_UseStart || message == msg_UseStop) {
      enable();
    } else if (message == msg_StartEvent) {
      CTriggerEventDialog::EditTrigger(start, CTrigger::kStartTrigger, this);
    } else if (message == msg_StopEvent) {
      CTriggerEventDialog::EditTrigger(stop, CTrigger::kStopTrigger, this);
    } else if (message == msg_StartAction) {
      EditTriggerAction(start, CTrigger::kStartTrigger);
    } else if (message == msg_StopAction) {
      EditTriggerAction(stop, CTrigger::kStopTrigger);
    } else if (message == msg_Cancel) {
      break;
    } else if (message == msg_OK) {
      const bool useStart = dialog->GetValueForPaneID(kUseStartPane) != 0;
      const bool useStop = dialog->GetValueForPaneID(kUseStopPane) != 0;
      if (useStart && !ValidTrigger(start)) {
        AlertItem(2000, 47);
        continue;
      }
      if (useStop && !ValidTrigger(stop)) {
        AlertItem(2000, 48);
        continue;
      }
      SetTriggers(useStart ? &start : nullptr, useStop ? &stop : nullptr);
      break;
    }
  }
  UpdateButtonTitle();
  UViewUtils::ShowHidePaneByID(this, kStopTriggerIndicator, mStopTrigger != nullptr);
}

bool CCaptureWindow::EditTriggerAction(CTrigger& ioTrigger, int inWhich) {
  StDialogHandler handler(kTriggerActionID, this);
  LWindow* dialog = handler.GetDialog();
  if (dialog == nullptr) ULog4Cpp::ThrowNull("dialog", PP_FAIL_WHERE__);
  UKitchenSink::DuckTheDock(*dialog);
  const std::string label = ListString(2001, inWhich == CTrigger::kStartTrigger ? 21 : 22);
  Str255 title;
  dialog->GetDescriptor(title);
  const std::string windowTitle = label + FromPString(title);
  Str255 text;
  text[0] = UInt8(std::min<size_t>(windowTitle.size(), 255));
  std::memcpy(text + 1, windowTitle.data(), text[0]);
  dialog->SetDescriptor(text);
  UKitchenSink::SetDescriptorForPaneID(*dialog, kActionStartStop,
                                       label + UKitchenSink::GetDescriptorForPaneID(*dialog, kActionStartStop));
  dialog->SetValueForPaneID(kActionStartStop, ioTrigger.TestFlag(CTrigger::kAction_StartStop) ? 1 : 0);
  const bool notify = ioTrigger.TestFlag(CTrigger::kAction_Notify);
  dialog->SetValueForPaneID(kActionNotify, notify ? 1 : 0);
  if (notify) dialog->SetValueForPaneID(kActionSeverity, ioTrigger.GetSeverity() + 1);
  const bool choice = ioTrigger.TestFlag(CTrigger::kAction_ChoiceA | CTrigger::kAction_ChoiceB);
  dialog->SetValueForPaneID(kActionChoice, choice ? 1 : 0);
  dialog->SetValueForPaneID(ioTrigger.TestFlag(CTrigger::kAction_ChoiceA) || !choice ? kActionChoiceA : kActionChoiceB,
                            1);
  auto enable = [&]() {
    UKitchenSink::EnableIfChecked(*dialog, kActionNotify, kActionSeverity);
    UKitchenSink::EnableIfChecked(*dialog, kActionChoice, kActionChoiceA, kActionChoiceB);
  };
  enable();
  dialog->Show();
  while (true) {
    const MessageT message = handler.DoDialog();
    if (message == kActionNotify || message == kActionChoice) {
      enable();
      continue;
    }
    if (message == msg_Cancel) return false;
    if (message != msg_OK) continue;
    UInt8 flags = 0;
    if (dialog->GetValueForPaneID(kActionNotify) != 0) flags |= CTrigger::kAction_Notify;
    if (dialog->GetValueForPaneID(kActionStartStop) != 0) flags |= CTrigger::kAction_StartStop;
    if (dialog->GetValueForPaneID(kActionChoice) != 0) {
      flags |= dialog->GetValueForPaneID(kActionChoiceA) != 0 ? CTrigger::kAction_ChoiceA : CTrigger::kAction_ChoiceB;
    }
    if (flags == 0) {
      AlertItem(2000, 37);
      continue;
    }
    ioTrigger.SetActionFlagSet(flags);
    ioTrigger.SetSeverity(UInt8(std::max<SInt32>(dialog->GetValueForPaneID(kActionSeverity) - 1, 0)));
    return true;
  }
}
