// A capture window: start/stop, counters and the buffer gauge at the top, the filters to
// capture with, and the packet-buffer view of the capture. The setup hub makes the window
// together with its buffer and capture handler and keeps the three together; the window
// uses the buffer and handler but owns neither. It owns its start and stop triggers.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "app/HubWindows.h"
#include "platform/files/Files.h"
#include "platform/powerplant/LBroadcaster.h"
#include "platform/powerplant/LListener.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/ppgui/LWindow.h"
#include "windows/CPacketBufferView.h"

class CCaptureFilterChecklist;
class CHandlePacketBuffer;
class CInterface;
class CPacketBuffer;
class CPacketBufferView;
class CPacketHandler;
class CTrigger;
class IQuibSetup;
class LProgressBar;

class CCaptureWindow : public LWindow,
                       public LListener,
                       public LPeriodical,
                       public LBroadcaster,
                       public ICaptureBufferUser {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("SVMW");
  static constexpr ResIDT kPPobID = 5000;
  static constexpr ResIDT kBufferOptionsID = 5001;
  static constexpr ResIDT kTriggerOptionsID = 5020;
  static constexpr ResIDT kTriggerActionID = 5022;
  static constexpr const char* kLostSummaryLabel = "Packets Lost";

  // Panes.
  static constexpr PaneIDT kStartStopButton = 4;
  static constexpr PaneIDT kPacketsSeenCaption = 6;
  static constexpr PaneIDT kDetailsSwitch = 7;
  static constexpr PaneIDT kFillCaption = 8;
  static constexpr PaneIDT kGauge = 9;
  static constexpr PaneIDT kPacketBufferView = 14;
  static constexpr PaneIDT kStopTriggerIndicator = 15;
  static constexpr PaneIDT kLostCaption = 16;
  static constexpr PaneIDT kFilterControls = 500601;
  static constexpr PaneIDT kFilterChecklist = 500602;
  static constexpr PaneIDT kFilterCaption = 500603;

  // Commands and messages.
  static constexpr CommandT cmd_BufferOptions = 50010;
  static constexpr CommandT cmd_StartStop = 131001;
  static constexpr CommandT cmd_Triggers = FOUR_CHAR_CODE("Trig");
  static constexpr CommandT cmd_ClearPackets = FOUR_CHAR_CODE("clrP");
  static constexpr CommandT cmd_ShowDetails = FOUR_CHAR_CODE("ODis");
  static constexpr CommandT cmd_CountMatching = FOUR_CHAR_CODE("FaPk");
  static constexpr CommandT cmd_DumpFilterPack = FOUR_CHAR_CODE("DcFP");
  static constexpr MessageT msg_FilterChecked = FOUR_CHAR_CODE("FChk");
  static constexpr MessageT msg_UncheckAll = FOUR_CHAR_CODE("None");
  static constexpr MessageT msg_EditFilter = FOUR_CHAR_CODE("FEdt");
  static constexpr MessageT msg_StartStop = 1000;
  static constexpr MessageT msg_Details = 1004;
  static constexpr MessageT msg_ReceivingStopped = 2005;

  enum ConfirmDiscardReason { kClosing = 1, kEmptying = 2, kQuitting = 3 };

  explicit CCaptureWindow(LStream* inStream);
  ~CCaptureWindow() override;

  // The key "ask buffer options on new" of the setup's store; true when not stored.
  static bool ShowDialogBeforeNew(IQuibSetup& inSetup);
  // A new capture window for the hub; null when the user cancelled its first buffer
  // options.
  static LWindow* BuildWindow(LCommander* inSuper, CPacketHandler* inHandler, CPacketBuffer* inBuffer,
                              IQuibSetup* inSetup);
  static UInt32 GetCaptureCount() { return sCaptureCount; }

  void SetBufferAndHandler(CPacketBuffer* inBuffer, CPacketHandler* inHandler) override;
  bool IsUsingFilter(UInt16 inFilterID) const;
  std::string GetActionString() const;
  bool ConfirmDiscard(ConfirmDiscardReason inReason);

  void DoStartStopCapture();
  void DoStartCapture();
  void DoStopCapture();
  void DoClearAllPackets();
  void ClearDisplay();
  void UpdateButtonTitle();
  void UpdateFilterCaption(long inCheckedCount);
  void FilterPackChanged();
  void SetProgressBarAnimation(bool inOn) const;

  // Buffer and trigger options.
  bool DoBufferOptions();
  void BufferOptionsEnableContinuous(LView& inDialog);
  void BufferOptionsEnableSaveToDisk(LView& inDialog);
  void DoTriggerOptions();
  bool EditTriggerAction(CTrigger& ioTrigger, int inWhich);
  bool ValidTrigger(const CTrigger& inTrigger) const;
  // Keeps copies of the triggers (null: none) and hands them to the handler.
  void SetTriggers(const CTrigger* inStart, const CTrigger* inStop);

  // The options the buffer-options dialog edits.
  bool IsContinuous() const { return mContinuous; }
  bool IsSavingToDisk() const { return mSaveToDisk; }
  const FSSpec& GetSaveFileSpec() const { return mSaveFileSpec; }
  UInt32 GetSaveFileLimit() const { return mSaveFileLimit; }
  void SetSaveOptions(bool inContinuous, bool inSaveToDisk, const FSSpec& inFile, UInt32 inLimit,
                      bool inReplaceFile);
  const CTrigger* GetStartTrigger() const { return mStartTrigger; }
  const CTrigger* GetStopTrigger() const { return mStopTrigger; }

  CPacketBufferView* GetPacketBufferView() const { return mPacketBufferView; }
  CCaptureFilterChecklist* GetFilterChecklist() const { return mFilterChecklist; }
  CPacketBuffer* GetBuffer() const { return mBuffer; }
  CPacketHandler* GetHandler() const { return mHandler; }

  void SpendTime(const EventRecord& inMacEvent) override;
  // A full buffer is saved on a thread of its own and wrapped at the first idle turn after
  // the save; this waits for a running save and finishes it at once.
  // (For tests: it waits without a bound.)
  void WaitForSave();
  bool IsSaving() const;
  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  void AttemptClose() override;
  // A window that waits for the packets of its stopped capture lets the quit wait too and
  // quits again once they have come (or the wait was given up). Packets not saved are
  // asked about (ConfirmDiscard) before the quit goes ahead; with the question on, the
  // running captures of every capture window stop first.
  Boolean AttemptQuitSelf(SInt32 inSaveOption) override;
  void DoSetZoom(Boolean inZoomOut) override;

  // What waits for the packets stamped before Stop that are still on their way.
  enum WaitingAction { kNothingWaits, kStartWaits, kResumeWaits, kClearWaits, kCloseWaits, kQuitWaits };
  WaitingAction GetWaitingAction() const { return mWaiting; }
  // The window waits for them: Start, Clear, Close and Quit wait with it.
  bool IsFinishing() const { return mFinishing && !mFinishGivenUp; }

 protected:
  void FinishCreateSelf() override;
  void BeTarget() override;

 private:
  bool IsCapturing() const;
  void StartCaptureNow(bool inResume);
  // The command Clear All Packets: asks before it drops packets not saved.
  void AskAndClearAllPackets();
  // Stops the running captures of this window and of the capture windows beside it.
  void StopCapturesBeforeQuitting();
  // The action waits for the end of the finishing; a close or quit is not given up for
  // a start or a clear.
  void Wait(WaitingAction inAction);
  // Runs the waiting action once the finishing has ended or was given up; true when the
  // window is gone.
  bool RunWaitingAction();
  // Closes the window; true when it went.
  bool CloseNow();
  // A capture window beside this one waits for the packets of its stopped capture.
  bool AnotherWindowFinishes() const;
  // The lost line of the capture, once its finishing has ended.
  void LogCaptureLost();
  void ShowDetails(bool inShow);
  void HandleFullBuffer();
  bool HasPacketsPastFullBuffer() const;
  // A save that has ended (or, waiting, the one running) is finished: the buffer wraps, or
  // the capture stops and the user is told why. A wait lasts at most
  // CHandlePacketBuffer::kWriteWaitBound: false when the save still runs then (a save that
  // runs that long says "Saving…" in the window until it ends).
  bool FinishSave(bool inWait);
  // Before a Save As: ends the full buffers' saves to the save file that the window's
  // packets wait on; false when one has not ended within its bound.
  bool EndSavesBeforeSaveAs();
  // After a Save As: a file written while the wait is given up on may lack packets, and
  // the user is told so.
  void TellWhatASaveLacks(const FSSpec& inFile);
  // The window lets go of its buffer while a save of it still runs: the save is left to
  // end on its own and the user is told it did not finish.
  void LetGoOfSave();
  // " The N packets that came after the full buffer were not kept." (nothing for none).
  static std::string LostAfterFullBufferText(UInt64 inCount);
  // A command that empties the buffer is refused while a save of it still runs.
  void TellSaveRunning();
  // Stops the capture because saving the full buffer ended with inResult, and says why.
  void StopForSave(OSErr inResult);
  void ShowLost(UInt32 inNow);
  // Packets the buffer could not keep (0 for a buffer that does not count them).
  UInt64 LostCount() const;
  // What the window shows as lost: those, and the frames the adapter lost on their way
  // in while this window captured.
  UInt64 TotalLostCount() const { return LostCount() + mAdapterLost; }
  // Adds what the adapter dropped since the last look while the window captures, and the
  // late packets the handler counted as lost.
  void CountAdapterDrops();
  // Counts the drops set aside at the start once the adapter tells those before it.
  void SettleStartDrops();
  // A capture resumed after a wait given up on counts the drops of each earlier span, from
  // its start to its stop, once the adapter tells them; Lost is a lower bound until then.
  void SettleUntoldSpans();
  bool IsLostLowerBound() const { return mLostUnknown || !mUntoldSpans.empty(); }
  // After Stop, the packets stamped before it that are still on their way are kept until
  // the adapter has handed them over, as long as it keeps giving; once it stalls, those
  // that still come are counted as lost until it has.
  void BeginFinishing(UInt64 inStopStamp);
  // True when the window is gone (a close waited for the finishing).
  bool CheckFinishing();
  void EndFinishing();
  // The wait ended without every packet stamped before the stop, whether or not it was
  // given up: the adapter's capture ended (its tool died), another adapter was chosen, the
  // window goes (Close, Quit), or, once given up, a new capture, a resumed one or Clear
  // took its place. What its tool still held is lost uncounted: the window logs it with
  // the stop's time and counts it in the lost line; the tool's end and another adapter
  // also tell it in an alert, with a Save As held or let go at the give-up, and take back
  // a waiting Start. A resumed capture counts the drops up to the stop once the adapter
  // tells them.
  enum CutShortCause { kToolEnded, kAdapterChosen, kWindowGoes, kNewCapture, kResumed, kCleared };
  void EndFinishingCutShort(CutShortCause inCause);
  // The wait was given up on and its packets are still on their way.
  bool IsGivenUpWaitOn() const { return mFinishing && mFinishGivenUp && !IsCapturing(); }
  // The time of day of a packet stamp, to the millisecond.
  static std::string TimeOfDay(UInt64 inStamp);
  // The preference "ask discard": the window asks before it drops packets not saved.
  bool AsksBeforeDiscarding() const;
  // Save As for ConfirmDiscard: true once the buffer was written to the file chosen.
  bool SaveBeforeDiscarding();
  // Sets the Lost caption to inLost, with "+" while the count is a lower bound.
  void DrawLost(UInt64 inLost);
  void CheckTriggers();
  void CountMatchingPackets();
  void DumpFilterPack();

  static inline UInt32 sCaptureCount = 0;

  CPacketBufferView* mPacketBufferView = nullptr;
  LProgressBar* mProgressBar = nullptr;
  CCaptureFilterChecklist* mFilterChecklist = nullptr;
  CPacketBuffer* mBuffer = nullptr;
  CPacketHandler* mHandler = nullptr;
  IQuibSetup* mQuibSetup = nullptr;
  CPacketBufferView::PacedFigure mPacketsSeenFigure;
  CPacketBufferView::PacedFigure mLostFigure;
  // The lost count when the capture started, and whether a loss in it was logged.
  UInt64 mLostAtStart = 0;
  bool mLossLogged = false;
  // Frames the adapter lost while the window captured, since the buffer was last
  // emptied; the adapter last looked at, its dropped count then, and whether the window
  // was counting.
  UInt64 mAdapterLost = 0;
  const CInterface* mDropAdapter = nullptr;
  UInt64 mAdapterDropsRead = 0;
  bool mCountingDrops = false;
  // A stop that waits for packets still on their way: the adapter asked, the stop's
  // time, and whether the wait was given up (late packets are then counted as lost).
  bool mFinishing = false;
  const CInterface* mFinishAdapter = nullptr;
  UInt64 mStopStamp = 0;
  bool mFinishGivenUp = false;
  // The adapter's dropped count as read at the stop: what it counts later is set against
  // the stop's time (an adapter that cannot tell counts it while the window waits).
  UInt64 mDropsAtStop = 0;
  // A capture that began while frames were still on their way (a held tool) counts the
  // drops read since then aside until the adapter tells how many came up to its start:
  // the adapter asked, the start's time, the count read then, and the drops set aside.
  const CInterface* mStartAdapter = nullptr;
  UInt64 mStartStamp = 0;
  UInt64 mDropsAtStart = 0;
  UInt64 mStartDropsAside = 0;
  // Packets the capture lacks whose number is not known: Lost shows a lower bound; and
  // whether the caption shows it so.
  bool mLostUnknown = false;
  bool mLostUnknownShown = false;
  // Spans before a resume whose drops the adapter asked is yet to tell, oldest first: at
  // the start (when untold then, with the count read at it and the drops read since, set
  // aside) and up to the stop (with the count read at it).
  struct SUntoldSpan {
    const CInterface* adapter;
    bool startUntold;
    UInt64 startStamp;
    UInt64 dropsAtStart;
    UInt64 aside;
    UInt64 stopStamp;
    UInt64 dropsAtStop;
  };
  std::deque<SUntoldSpan> mUntoldSpans;
  // A Save As held for the late packets was written when the wait was given up.
  bool mSaveLetGoAtGiveUp = false;
  // An alert that holds only while the wait stays given up is up (its modal loop runs):
  // the end of the wait withdraws it.
  bool mStallAlertUp = false;
  // The saves held for the late packets are being written as the wait is given up.
  bool mReleasingSavesAtGiveUp = false;
  // False once the window is deleted: a modal loop it ran learns whether it still exists.
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
  WaitingAction mWaiting = kNothingWaits;
  // The lost line of the stopped capture is yet to be written.
  bool mLostLogDue = false;
  SInt16 mExpandedHeight = 0;
  // The size limits of the open window (the layout's), given back when it opens again.
  Rect mOpenMinMaxSize{0, 0, 0, 0};
  UInt32 mNextGaugeTick = 0;
  UInt32 mLastPacketCount = 0;
  bool mContinuous = false;
  bool mSaveToDisk = false;
  bool mStartReported = false;
  bool mStopReported = false;
  FSSpec mSaveFileSpec{};
  UInt32 mSaveFileLimit = 10485760;
  // The save file was confirmed for replacing: the first save writes it anew instead
  // of appending to what it holds.
  bool mReplaceSaveFile = false;
  // The running save writes the file anew (it was started with mReplaceSaveFile set).
  bool mSaveReplaces = false;
  UInt32 mSaveStartTick = 0;
  bool mSaveShownRunning = false;
  CTrigger* mStartTrigger = nullptr;
  CTrigger* mStopTrigger = nullptr;
  bool mHasShownData = false;
};
