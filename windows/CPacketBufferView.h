// The pane that presents one packet buffer: the packet list and the statistics panels in
// a multi-panel view switched by a selector, and the view's own message log. At idle
// time it appends the buffer's new packets to the list in one batch and feeds each list
// row, once and within a time budget, to its statistics context and passive resolver.
//
// Statistics panels slot in by pane ID: after all panels are made, the panes 200 (nodes),
// 300 (protocols), 400 (conversations), 500 (summary), 700 (sizes) and 800 (history) that
// exist and implement IStatisticsContextHolder are given the view's context. A layout
// without them works without statistics panels.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "notify/CMessageLog.h"
#include "platform/files/Files.h"
#include "platform/powerplant/LListener.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LView.h"
#include "plugins/CPluginClient.h"

class CPacket;
class CMessageLogView;
class CPacketBuffer;
class CPacketListView;
class CPluginManager;
class CSilentResolver;
class CStatContext;
class IQuibSetup;
class IStatisticsContextHolder;
class LMultiPanelView;

class CPacketBufferView : public LView, public LListener, public LPeriodical, public LCommander, public CPluginClient {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("PBVw");

  static constexpr PaneIDT kSelectorPane = 1;
  static constexpr PaneIDT kPanelsPane = 2;
  static constexpr PaneIDT kPacketListPane = 103;
  static constexpr PaneIDT kTableHeaderPane = 104;
  static constexpr PaneIDT kMessageLogPane = 601;
  static constexpr PaneIDT kPacketCountPane = 10;
  static constexpr PaneIDT kProcessedCountPane = 11;
  // The statistics panels, in the order they are given the context.
  static constexpr std::array<PaneIDT, 6> kStatisticsPanes = {200, 300, 400, 500, 700, 800};

  static constexpr MessageT msg_Clear = FOUR_CHAR_CODE("Cler");
  static constexpr MessageT msg_Wrap = FOUR_CHAR_CODE("Wrap");
  static constexpr MessageT msg_PluginSettings = FOUR_CHAR_CODE("PlgS");
  static constexpr CommandT cmd_SelectFiltered = FOUR_CHAR_CODE("DoSR");
  static constexpr ResIDT kApplyPluginMenu = 155;
  static constexpr long kMaxDecodeWindows = 10;

  // A figure shown in a caption: while it keeps changing it is shown at most every
  // CPacketListView::kNewRowsPaintTicks, the pace new rows are painted at; a figure that
  // has held still since the last turn is shown at once.
  class PacedFigure {
   public:
    // True when the caption is to show the value now (it is then taken as shown).
    bool Due(UInt64 inValue, UInt32 inNow);
    // The caption was set to the value elsewhere.
    void Shown(UInt64 inValue) { mShown = mLast = inValue; }

   private:
    UInt64 mShown = 0;
    UInt64 mLast = 0;
    UInt32 mNextTick = 0;
    bool mTimed = false;
  };

  explicit CPacketBufferView(LStream* inStream);
  ~CPacketBufferView() override;

  void SetContext(CPacketBuffer* inBuffer, IQuibSetup* inSetup);
  void SetTimeByFirstLastPacket(bool inUseListRows);
  void SetStartTime(UInt64 inTime);
  void StartCapture() { mCapturing = true; }
  void StopCapture() { mCapturing = false; }
  bool IsCapturing() const { return mCapturing; }

  void SpendTime(const EventRecord& inMacEvent) override;
  // Feeds pending list rows to the statistics; -1 means no time limit.
  virtual void ProcessPackets(long inTickBudget);
  void ProcessPacket(CPacket& inPacket);
  virtual void UpdateSummaryStats();
  virtual void SwitchToView(long inPanel);

  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;

  // Plug-in client.
  void HandleNotify(UInt8 inSeverity, const char* inShortText, const char* inLongText) override;
  SInt16 HandleSummaryModifyEntry(const char* inLabel, const char* inGroup, UInt32 inType,
                                  const void* inValue) override;
  bool HandleSummaryGetEntry(const char* inLabel, const char* inGroup, UInt32* outType, void* outValue,
                             UInt8* outFlag) override;
  void LogMessage(const char* inShortText, const char* inLongText, UInt8 inSeverity) override;

  virtual CMessageLog* GetMessageLog() { return &mMessageLog; }
  virtual CPacketListView* GetPacketListView() { return mPacketListView; }
  CStatContext* GetStatContext() const { return mStatContext; }
  UInt32 GetProcessedCount() const { return mProcessedCount; }
  SInt32 GetLastInsertedIndex() const { return mLastInsertedIndex; }
  CPacketBuffer* GetPacketBuffer() const { return mPacketBuffer; }

  // Writes a capture buffer whole as a packet file (a file chosen for replacing is
  // replaced only once the new one is complete); false for a file buffer or a failed
  // write.
  // A full buffer's save still running after a bounded wait fails it with fBsyErr.
  bool SaveBuffer(const FSSpec& inFile, OSErr* outError = nullptr);
  // Save As: asks for the file and saves the buffer; a file's packets cannot be saved
  // again. While saves are held the chosen file is written once they are released.
  void DoSaveAs();
  // Asks for a packet file to save to, proposing inName; false when the user cancelled or
  // the file chosen cannot be had, which an alert tells with its name and why.
  static bool AskPacketFile(ConstStringPtr inName, FSSpec& outFile, bool& outReplacing);
  // A stopped capture may still take packets stamped before its stop: a Save As meanwhile
  // waits (the event loop goes on) and writes the buffer as it is once they have all come.
  void HoldSaves() { mSavesHeld = true; }
  // Ends the hold and writes every Save As that waited for it, in the order chosen.
  void ReleaseSaves();
  bool IsSaveWaiting() const { return !mWaitingSaveFiles.empty(); }
  // The buffer holds packets not written whole to a file since they came.
  bool HasUnsavedPackets() const;
  // What must end before the buffer is written to a file the user chose; false when it
  // has not ended within its bound. The capture window takes up a full buffer's save to
  // its save file there and wraps the buffer, so that no packet is in both files. Without
  // one, a full buffer's save is waited for.
  void SetBeforeSave(std::function<bool()> inBeforeSave) { mBeforeSave = std::move(inBeforeSave); }
  // What follows each save of the buffer to a file the user chose.
  void SetAfterSave(std::function<void(const FSSpec&)> inAfterSave) { mAfterSave = std::move(inAfterSave); }

  bool IsApplyPluginCommand(CommandT inCommand) const;
  void DoApplyPluginCommand(CommandT inCommand);
  // A decode window for each of the first kMaxDecodeWindows selected rows (asking first
  // when more are selected).
  void DoCommandDecodeSelection();

 protected:
  void FinishCreateSelf() override;

 private:
  // Saves the buffer to a file the user chose; a failure is an alert.
  void SaveBufferOrSayWhy(const FSSpec& inFile);
  bool EndWritesBeforeSave();
  void ResetStatistics();
  void RemoveAllRows();
  void ShowFigures();

  CPacketBuffer* mPacketBuffer = nullptr;
  IQuibSetup* mQuibSetup = nullptr;
  CPacketListView* mPacketListView = nullptr;
  std::array<IStatisticsContextHolder*, 6> mStatisticsViews{};
  CPluginManager* mPluginManager = nullptr;
  LMultiPanelView* mMultiPanelView = nullptr;
  CMessageLogView* mMessageLogView = nullptr;
  LPane* mPacketCountPane = nullptr;
  LPane* mProcessedCountPane = nullptr;
  CStatContext* mStatContext = nullptr;
  CSilentResolver* mSilentResolver = nullptr;
  CMemoryMessageLog mMessageLog{0x7FFF};
  UInt32 mProcessedCount = 0;
  SInt32 mLastInsertedIndex = -1;
  UInt32 mNextSummaryTick = 0;
  SInt32 mListedNumber = 0;
  PacedFigure mListedFigure;
  PacedFigure mProcessedFigure;
  bool mCapturing = false;
  // Saves are held, and the file of a Save As that waits for the release.
  bool mSavesHeld = false;
  // What the buffer held when it was last saved whole (packets seen and held), since it
  // was last emptied.
  bool mSaved = false;
  UInt64 mSavedSeen = 0;
  SInt32 mSavedCount = 0;
  std::vector<FSSpec> mWaitingSaveFiles;
  std::function<bool()> mBeforeSave;
  std::function<void(const FSSpec&)> mAfterSave;
};
