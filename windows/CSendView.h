// The send window's panel: how fast the current adapter sends (packets in the last
// second, load in percent of the network's capacity, total packets), the two rate
// settings, and buttons that become the hub's send commands. A Time Manager task asks
// for a sample once a second; the panel takes it and shows it at idle time.
#pragma once

#include <atomic>

#include "app/HubWindows.h"
#include "platform/powerplant/LCleanupTask.h"
#include "platform/powerplant/LListener.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LView.h"
#include "platform/toolbox/TimeManager.h"
#include "stats/CStats.h"

class CSendView : public LView,
                  public LPeriodical,
                  public LListener,
                  public LCleanupTask,
                  public LCommander,
                  public IStatisticsContextHolder,
                  public ISendPanel {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("SndV");
  static constexpr ResIDT kLayoutID = 5050;
  static constexpr PaneIDT kPaneID = 505000;
  static constexpr PaneIDT kFramePane = 50;
  static constexpr PaneIDT kPacketsPane = 505001;
  static constexpr PaneIDT kLoadPane = 505002;
  static constexpr PaneIDT kTotalPane = 505004;
  static constexpr PaneIDT kEditButton = 505005;
  static constexpr PaneIDT kCountField = 505007;
  static constexpr PaneIDT kPeriodField = 505009;
  static constexpr PaneIDT kStartStopButton = 505011;
  static constexpr PaneIDT kSendOneButton = 505012;
  static constexpr MessageT msg_SendOne = FOUR_CHAR_CODE("tOne");
  static constexpr MessageT msg_StartStop = FOUR_CHAR_CODE("tSnd");
  static constexpr MessageT msg_Edit = FOUR_CHAR_CODE("Edit");
  static constexpr MessageT msg_Reset = FOUR_CHAR_CODE("Rset");
  static constexpr CommandT cmd_TransmitOne = FOUR_CHAR_CODE("TOne");
  static constexpr CommandT cmd_StartStop = FOUR_CHAR_CODE("TMan");
  static constexpr CommandT cmd_EditSendPacket = FOUR_CHAR_CODE("TEdt");
  static constexpr SInt16 kTitlesStringList = 2001;
  static constexpr SInt16 kStartTitle = 23;
  static constexpr SInt16 kStopTitle = 24;
  static constexpr UInt32 kDefaultPeriod = 1000;
  static constexpr UInt32 kDefaultCount = 5;
  static constexpr long kSampleMilliseconds = 1000;

  struct SendTimerTask {
    TMTask mTask;
    CSendView* mView;
  };

  explicit CSendView(LStream* inStream);
  ~CSendView() override;

  void SetContext(CStatContext* inStatContext, IQuibSetup* inSetup) override;
  void SpendTime(const EventRecord& inMacEvent) override;
  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  void SendToggled() override;
  void GetSendSettings(UInt32& outPeriodMilliseconds, UInt32& outPerPeriodCount) const override;
  void DoCleanup() override;
  // Takes a sample of the adapter's send counters.
  void UpdateSendValues();

  static void TimerProc(TMTask* inTask);

  // The load in whole percent of the capacity; 0 when the capacity is unknown (0).
  static SInt32 LoadPercent(UInt64 inBytes, UInt32 inMaxBytesPerSecond);

 protected:
  void FinishCreateSelf() override;

 private:
  CInterface* Adapter() const;
  void UpdateButtons();

  UInt64 mBytesLastPeriod = 0;
  UInt64 mPacketsLastPeriod = 0;
  UInt64 mByteBaseline = 0;
  UInt64 mPacketBaseline = 0;
  SendTimerTask mTimerTask{};
  bool mTaskInstalled = false;
  IQuibSetup* mSetup = nullptr;
  bool mUpdatePending = true;
  bool mWasSending = false;
  // Set by the task, taken at idle time.
  std::atomic<bool> mSampleDue{false};
};
