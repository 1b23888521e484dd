// The table that shows a message log: one row per message, oldest at the top, with the
// severity icon, date, time and short text. It follows its log live, scrolls to the
// newest message unless the user clicked in it recently, and copies rows as
// tab-separated text. Rows hold no data: each is read from the log when drawn, so a
// view over a full log costs one row count.
#pragma once

#include <memory>
#include <string>

#include "platform/powerplant/LListener.h"
#include "stats/CStats.h"
#include "ui/CTableView.h"

class CByteStream;
class CMessageLog;
class LBroadcaster;

class CMessageLogView : public CTableView, public LListener, public IStatisticsContextHolder {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("LogV");
  static constexpr CommandT cmd_AutoScroll = FOUR_CHAR_CODE("OScr");
  static constexpr CommandT cmd_SaveSelection = FOUR_CHAR_CODE("SSel");
  static constexpr CommandT cmd_ClearAll = FOUR_CHAR_CODE("clrP");
  static constexpr ResIDT kContextMenuID = 1406;
  static constexpr ResIDT kFirstSeverityIconID = 1010;

  // One message as the columns see it.
  class Row : public IRow {
   public:
    Row(UInt32 inIconID, UInt64 inTimestamp, std::string inShortText)
        : mIconID(inIconID), mTimestamp(inTimestamp), mShortText(std::move(inShortText)) {}
    std::string GetString(UInt32 inPropertyID) const override;
    RGBColor GetColor(UInt32) const override { return RGBColor{0, 0, 0}; }
    UInt64 GetUInt64(UInt32) const override { return mIconID; }

   private:
    UInt32 mIconID;
    UInt64 mTimestamp;
    std::string mShortText;
  };

  // Reads what a table view reads.
  explicit CMessageLogView(LStream* inStream);
  ~CMessageLogView() override;

  void SetContext(CStatContext* inContext, IQuibSetup* inSetup) override;
  // Shows the log (null: nothing). The view never owns it.
  virtual void SetMessageLog(CMessageLog* inLog);
  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  virtual void DoSave();
  // Severity name, date, time and short text of the row, TAB-separated.
  virtual void GetRowAsText(long inRow, CByteStream& outStream);

  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;

  void SetTableHeader(CTableHeader* inHeader) override;
  ColumnDefaultInfo* GetColumnDefaultInfo(UInt8 inColumnID) override;
  IColumn* GetColumn(UInt32 inPropertyID) override;
  std::unique_ptr<IRow> CreateRow(long inRow) override;

  CMessageLog* GetMessageLog() const { return mMessageLog; }
  bool IsAutoScroll() const { return mAutoScroll; }
  long GetResumeSecondCount() const { return mResumeSecondCount; }
  UInt32 GetResumeTime() const { return mResumeTime; }

  // The preferences store's change broadcaster ('PrfC'), heard by every view made
  // after it is set.
  static void SetPrefsBroadcaster(LBroadcaster* inBroadcaster) { sPrefsBroadcaster = inBroadcaster; }

 protected:
  void ClickSelf(const SMouseDownEvent& inMouseDown) override;
  void FinishCreateSelf() override;
  void ShowSelf() override;

 private:
  void LogChanged();
  // Scrolls the last row into view when it is below the frame.
  void ScrollToNewest();
  void ReadPrefs();
  void CopySelection();

  CMessageLog* mMessageLog = nullptr;
  long mResumeSecondCount = -1;
  UInt32 mResumeTime = 0;
  bool mAutoScroll = true;

  static LBroadcaster* sPrefsBroadcaster;
};
