// The decode window: one packet of a packet list as a decode tree above its bytes in a
// hex view. Selecting a decoded line marks its bytes; clicking a byte selects the line
// that describes it. Buttons and Command-arrow keys step to the previous or next packet
// of the list in the same window; the window decodes again when the decode options
// change.
#pragma once

#include "packets/CPacket.h"
#include "platform/powerplant/LListener.h"
#include "ui/PersistentWindow.h"

class CDecodeTreeView;
class CPacketHexView;
class CPacketListView;
class IQuibSetup;

class CPacketWindow : public CPersistentWindow, public LListener {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("PktW");
  static constexpr ResIDT kPPobID = 1100;

  static constexpr PaneIDT kTreeScrollerPane = 1;
  static constexpr PaneIDT kTreePane = 2;
  static constexpr PaneIDT kHexScrollerPane = 3;
  static constexpr PaneIDT kHexPane = 4;
  static constexpr PaneIDT kDividerPane = 5;
  static constexpr PaneIDT kPreviousButton = 6;
  static constexpr PaneIDT kHexButton = 7;
  static constexpr PaneIDT kNextButton = 8;
  static constexpr PaneIDT kDecoderButton = 9;

  static constexpr MessageT msg_NextPacket = FOUR_CHAR_CODE("PktN");
  static constexpr MessageT msg_PreviousPacket = FOUR_CHAR_CODE("PktP");
  static constexpr MessageT msg_DecodeAsking = FOUR_CHAR_CODE("PktQ");
  static constexpr MessageT msg_ShowHex = FOUR_CHAR_CODE("PktS");

  static constexpr CommandT cmd_NextSelected = FOUR_CHAR_CODE("GNxt");
  static constexpr CommandT cmd_SendSelected = FOUR_CHAR_CODE("TSel");
  static constexpr CommandT cmd_SetSendPacket = FOUR_CHAR_CODE("TSet");

  static constexpr ResIDT kHexHiddenIcon = 7110;
  static constexpr ResIDT kHexShownIcon = 7111;
  // Room taken by the divider between the two panes.
  static constexpr SInt16 kDividerGap = 22;

  explicit CPacketWindow(LStream* inStream);
  ~CPacketWindow() override;

  static CPacketWindow* BuildWindow(LCommander* inSuper);
  // A shown window on the packet of the list's row; null without a commander or list.
  static CPacketWindow* DecodePacketInNewWindow(LCommander* inSuper, CPacketListView* inList, long inRow,
                                                IQuibSetup* inSetup);

  void SetPacket(CPacketListView* inList, long inRow, UInt32 inOptions, IQuibSetup* inSetup);
  void Reset();
  CDecodeTreeView* GetTreeView() const { return mTreeView; }
  CPacketHexView* GetHexView() const { return mHexView; }
  const CPacket& GetPacket() const { return mPacket; }
  SInt32 GetPacketNumber() const { return mPacketNumber; }
  bool IsHexShown() const { return mHexShown != 0; }

  void DoSendSelected();
  void DoSetSendPacket();

  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  void Deactivate() override;
  Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;

 protected:
  void FinishCreateSelf() override;
  virtual void InternalSetPacket(CPacketListView* inList, long inNumber, UInt32 inOptions);
  virtual void InternalRefresh(UInt32 inOptions);
  virtual void DoPrint();

 private:
  void Step(bool inNext);
  long NextSelectedRow() const;
  void ShowHexPane(bool inShow);
  void DoCopy();

  CDecodeTreeView* mTreeView = nullptr;
  CPacketHexView* mHexView = nullptr;
  CPacketListView* mPacketList = nullptr;
  CPacket mPacket;
  SInt32 mPacketNumber = -1;
  UInt8 mHexShown = 1;
  UInt8 mKeyClick = 0;
  IQuibSetup* mQuibSetup = nullptr;
};
