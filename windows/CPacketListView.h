// The scrolling table of a packet buffer: it shows a CPacketListModel (one row per
// visible packet in buffer order, up to 18 chosen columns of text and a row colour) and
// keeps the selection, scrolling, drawing and the commands. Rows are appended in
// batches by the packet-buffer view at idle time; a row's text is computed only when the
// row is drawn, so the list stays fast however many packets the buffer holds.
#pragma once

#include <string>
#include <vector>

#include "packets/CPacket.h"
#include "platform/powerplant/LListener.h"
#include "ui/CTableView.h"
#include "windows/CPacketListModel.h"
#include "windows/SPacketListViewOptions.h"

class CFilter;
class CMediaSpec;
class CPacketBuffer;
class IQuibSetup;

class CPacketListView : public CTableView, public LListener {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("PktL");
  static constexpr UInt8 kColumnCount = CPacketListModel::kColumnCount;

  // Broadcasts to the packet-buffer view.
  static constexpr MessageT msg_Hidden = FOUR_CHAR_CODE("Hide");
  static constexpr MessageT msg_Unhidden = FOUR_CHAR_CODE("!hid");
  static constexpr MessageT msg_Decode = FOUR_CHAR_CODE("DCod");

  // Commands.
  static constexpr CommandT cmd_PreferLogical = FOUR_CHAR_CODE("ALog");
  static constexpr CommandT cmd_PreferPhysical = FOUR_CHAR_CODE("AMAC");
  static constexpr CommandT cmd_ShowNames = FOUR_CHAR_CODE("ANam");
  static constexpr CommandT cmd_AutoScroll = FOUR_CHAR_CODE("OScr");
  static constexpr CommandT cmd_Decode = FOUR_CHAR_CODE("DCod");
  static constexpr CommandT cmd_SelectRelated = FOUR_CHAR_CODE("SelR");
  static constexpr CommandT cmd_SelectPackets = FOUR_CHAR_CODE("Selc");
  static constexpr CommandT cmd_Find = FOUR_CHAR_CODE("Find");
  static constexpr CommandT cmd_FindNext = FOUR_CHAR_CODE("FndN");
  static constexpr CommandT cmd_GoTo = FOUR_CHAR_CODE("GoTo");
  static constexpr CommandT cmd_HideSelected = FOUR_CHAR_CODE("Hide");
  static constexpr CommandT cmd_HideUnselected = FOUR_CHAR_CODE("Hid!");
  static constexpr CommandT cmd_UnhideAll = FOUR_CHAR_CODE("UHid");
  static constexpr CommandT cmd_ViewOptions = FOUR_CHAR_CODE("dOpt");
  static constexpr CommandT cmd_AddName = FOUR_CHAR_CODE("NAdd");
  static constexpr CommandT cmd_MakeFilter = FOUR_CHAR_CODE("FAdd");
  static constexpr CommandT cmd_ResolveNames = FOUR_CHAR_CODE("NRes");
  static constexpr CommandT cmd_ProtocolInfo = FOUR_CHAR_CODE("PInf");
  static constexpr CommandT cmd_DecodePass = FOUR_CHAR_CODE("Thrd");
  static constexpr CommandT cmd_SendSelected = FOUR_CHAR_CODE("TSel");
  static constexpr CommandT cmd_SetSendPacket = FOUR_CHAR_CODE("TSet");
  static constexpr CommandT cmd_SaveSelected = FOUR_CHAR_CODE("SSel");
  static constexpr CommandT cmd_PrintSelected = FOUR_CHAR_CODE("PrtS");

  // Dialogs.
  static constexpr ResIDT kGoToDialogID = 1300;
  static constexpr ResIDT kPostSelectDialogID = 1310;
  static constexpr ResIDT kFindDialogID = 1330;
  static constexpr ResIDT kOptionsDialogID = 2000;
  // Panes of the options dialog.
  static constexpr PaneIDT kOptionsPanels = 4;
  static constexpr PaneIDT kOptionsFlagChars[6] = {200201, 200202, 200204, 200206, 200208, 200210};
  static constexpr PaneIDT kOptionsErrorColour = 200203;
  static constexpr PaneIDT kOptionsTriggerColour = 200211;
  static constexpr PaneIDT kOptionsColumns = 200303;

  explicit CPacketListView(LStream* inStream);
  ~CPacketListView() override;

  // Reads the stored options, shows their columns and listens to the hub's name table.
  void SetContext(CPacketBuffer* inBuffer, IQuibSetup* inSetup);
  CPacketBuffer* GetPacketBuffer() const { return mModel.GetPacketBuffer(); }
  const CPacketListModel& Model() const { return mModel; }
  CPacketListModel& Model() { return mModel; }
  const SPacketListViewOptions& GetOptions() const { return mModel.GetOptions(); }
  SPacketListViewOptions& Options() { return mModel.Options(); }

  // Appends count rows for the buffer indexes after lastIndex. They are painted (and the
  // list follows them when it scrolls automatically) at most every kNewRowsPaintTicks;
  // the image (and so the scroll bar) grows to hold them then, or as soon as something
  // needs the rows' places.
  virtual void InsertPackets(long inCount, long inLastIndex);
  // Paints the rows appended since the last paint once their time has come; called at
  // every idle turn.
  void PaintNewRows();
  static constexpr UInt32 kNewRowsPaintTicks = 6;
  // The buffer index of a row, or -1.
  SInt32 RowToIndex(SInt32 inRow) const { return mModel.RowToIndex(inRow); }

  // Row lookups by packet number; 0 means no row.
  virtual long PacketNumberToCellIndex(long inNumber) { return mModel.PacketNumberToRow(inNumber); }
  virtual long GetNextCell(long inNumber) { return mModel.NextRow(inNumber); }
  virtual long GetPreviousCell(long inNumber) { return mModel.PreviousRow(inNumber); }

  virtual bool GetAutoScroll() const { return mAutoScroll; }
  virtual void SetAutoScroll(bool inOn) { mAutoScroll = inOn; }
  virtual void LockHide() { mHideLocked = true; }
  virtual void UnlockHide() { mHideLocked = false; }
  bool IsHideLocked() const { return mHideLocked; }

  // The visible columns in display order; no header is thrown.
  std::vector<UInt8> VisibleColumnIDs() const;
  // The visible columns' texts joined by TABs, ending in a line feed.
  std::string GetCellString(long inRow);

  ColumnDefaultInfo* GetColumnDefaultInfo(UInt8 inColumnID) override;
  std::string GetTableCellString(long inRow, UInt8 inColumnID) const override;
  RGBColor GetTableCellColor(long inRow, UInt8 inColumnID) const override;
  ITableRenderer* CreateTableRenderer() override;

  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;
  void AdjustImageSize(bool inRefresh) override;
  void ScrollCellIntoFrame(SInt32 inRow) override;

  // Sets the changed flag and redraws.
  void OptionsChanged();
  // The header's columns and widths into the options, then the options into the
  // preferences store.
  void SyncOptions();
  void StoreOptions();

  // ---- Selection, hiding, finding ----
  virtual void DoSelectRelated();
  virtual long SelectRelated(const CMediaSpec* inSource, const CMediaSpec* inDestination, const CMediaSpec* inProtocol,
                             const CMediaSpec* inSourcePort, const CMediaSpec* inDestinationPort);
  // Selects the rows whose packet passes the filter; the number newly selected.
  virtual long SelectRelated(const CFilter& inFilter);
  virtual void DoPostSelect(long inCount);
  void DoHideSelected();
  void DoHideUnselected();
  void DoUnhideAll();
  // Looks for the model's find request from the row after the single selected one (or
  // the first), selecting what it finds.
  virtual bool DoFindNext();
  virtual void DoFindPattern();
  // Decodes each selected packet in row order (with a progress dialog); the packets
  // whose decode succeeded.
  SInt32 DoMakeThreads();
  virtual void DoGoTo();
  // The options dialog: flag marks, their colours and the visible columns.
  void DoViewOptions();
  // Scrolls sideways, as little as needed, until the column shows whole (or its left
  // part, when it is wider than the list).
  void ScrollColumnIntoView(UInt8 inColumnID);
  // The name-entry dialog for every address of the selected packets, each once.
  void DoAddNameItem();
  // A filter per selected packet's conversation, kept when the filter dialog confirms it.
  void DoFilterAdd();
  // The protocol information of the selected packets' protocols.
  void DoProtocolInfo();
  std::vector<CPacket> CreateSelectedPacketVector();

  // The tick count before which appending does not scroll.
  UInt32 GetAutoScrollSuspendedUntil() const { return mAutoScrollSuspendedUntil; }
  long GetResumeAutoScrollSeconds() const { return mResumeAutoScrollSeconds; }

 protected:
  void ClickSelf(const SMouseDownEvent& inMouseDown) override;
  bool DoNavigationKey(const EventRecord& inKeyEvent) override;
  void ShowSelf() override;
  void DontBeTarget() override;

 private:
  class TableRenderer;
  friend class TableRenderer;

  void ReadResumeTime();
  void AutoScroll();
  // Grows the image to the rows appended since it last did.
  void CatchUpImage();
  // Removes the runs of rows whose selection equals inSelected, hiding their packets.
  void HideRuns(bool inSelected);

  CPacketListModel mModel;
  bool mAutoScroll = false;
  bool mHideLocked = false;
  bool mOptionsChanged = false;
  long mResumeAutoScrollSeconds = -1;
  UInt32 mAutoScrollSuspendedUntil = 0;
  SInt32 mUnpaintedFrom = 0;  // the first appended row not painted yet; 0 for none
  UInt32 mLastPaintTick = 0;
  bool mAppending = false;     // rows being appended: the image waits for the paint
  bool mImageBehind = false;   // the image does not hold every row yet
  LBroadcaster* mPrefs = nullptr;
  LBroadcaster* mNames = nullptr;
};
