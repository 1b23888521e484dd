// The statistics details window's pane: for one address, a pair of addresses, one
// protocol, or an address or pair over one protocol, it sums the matching conversations
// of a context into totals, an address list and a protocol tree. The figures are taken
// when it is set up and again when the refresh button is pressed.
#pragma once

#include <string>

#include "platform/powerplant/LListener.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LView.h"
#include "packets/MediaSpec.h"
#include "platform/toolbox/MacTypes.h"

class CConversationStats;
class CDetailNodeListView;
class CDetailProtocolListView;
class CEntityTable;
class CStatContext;
class CTupleTable;
class IQuibSetup;
class LWindow;

class CStatDetailsView : public LView, public LListener, public LCommander {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("SDet");
  static constexpr ResIDT kWindowID = 6402;
  static constexpr PaneIDT kViewPane = 100;
  static constexpr PaneIDT kSortPopupPane = 14;

  // The view records, then twelve s32 pane IDs: node list, protocol list, their two
  // headers, packets, bytes, rate, largest, smallest, average, divider, refresh button.
  explicit CStatDetailsView(LStream* inStream);
  ~CStatDetailsView() override;

  // A details window from layout 6402 under the commander, its pane 100 set up with the
  // entities. The window, or a throw ("theWindow").
  static LWindow* OpenWindow(LCommander* inSuper, IQuibSetup* inSetup, CStatContext* inContext, UInt32 inEntity1,
                             UInt32 inEntity2, UInt32 inEntity3);

  virtual void SetContext(IQuibSetup* inSetup, CStatContext* inContext, UInt32 inEntity1, UInt32 inEntity2,
                          UInt32 inEntity3);
  virtual void CalculateStats();
  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;

  UInt32 GetFirstAddress() const { return mFirstAddress; }
  UInt32 GetSecondAddress() const { return mSecondAddress; }
  UInt32 GetProtocol() const { return mProtocol; }
  UInt64 GetPackets() const { return mPackets; }
  UInt64 GetBytes() const { return mBytes; }
  UInt16 GetLargest() const { return mLargest; }
  UInt16 GetSmallest() const { return mSmallest; }
  CDetailNodeListView* GetNodeList() const;
  CDetailProtocolListView* GetProtocolList() const;
  std::string GetTitle() const;

  // The rate text of bytes over seconds: "%.0f bits/s", "%.3f Kb/s" or "%.3f Mb/s".
  static std::string RateText(UInt64 inBytes, UInt32 inSeconds);

 private:
  // Adds the protocol's records and those of the protocols below it to the totals and the list.
  void CountProtocolRecords(CDetailProtocolListView& ioList);

  PaneIDT mNodeListID = 0;
  PaneIDT mProtocolListID = 0;
  PaneIDT mNodeHeaderID = 0;
  PaneIDT mProtocolHeaderID = 0;
  PaneIDT mPacketsID = 0;
  PaneIDT mBytesID = 0;
  PaneIDT mRateID = 0;
  PaneIDT mLargestID = 0;
  PaneIDT mSmallestID = 0;
  PaneIDT mAverageID = 0;
  PaneIDT mDividerID = 0;
  PaneIDT mRefreshID = 0;

  SInt32 mNodeDoubleClickMessage = 0;
  SInt32 mProtocolDoubleClickMessage = 0;
  SInt32 mRefreshMessage = 0;
  IQuibSetup* mSetup = nullptr;
  CStatContext* mContext = nullptr;
  CConversationStats* mConversationStats = nullptr;
  CEntityTable* mEntityTable = nullptr;
  CTupleTable* mTupleTable = nullptr;
  UInt32 mFirstAddress;
  UInt32 mSecondAddress;
  UInt32 mProtocol;
  UInt64 mPackets = 0;
  UInt64 mBytes = 0;
  UInt16 mLargest = 0;
  UInt16 mSmallest = 0;
  // The parties as media values: entity indexes die with a reset of the context, and a
  // refresh after one finds the parties again by value.
  CMediaSpec mFirstSpec;
  CMediaSpec mSecondSpec;
  CMediaSpec mProtocolSpec;
  bool mEntitiesStale = false;
};
