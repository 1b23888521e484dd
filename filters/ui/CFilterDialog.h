// The modal dialog in which one filter (a working copy) is named, coloured and given its
// condition tree, in a simple view (one address, one protocol and one port condition
// joined by AND, as form fields) or an advanced view (the tree as boxes, edited node by
// node). The node editors, the node-kind chooser and the number parser are members too.
//
// Everything typed is checked before it is stored; a refusal shows an alert that says
// what is wrong and leaves the dialog open with the user's text.
#pragma once

#include <string>

#include "packets/MediaSpec.h"
#include "platform/ppgui/LDialogBox.h"

class CAdvancedFilterView;
class CFilter;
class CFilterNode;
class CListView;
class CNameTable;
class LBevelButton;
class LControl;
class LMultiPanelView;
class LPopupButton;
class StDialogHandler;

class CFilterDialog : public LDialogBox {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("FltD");
  static constexpr ResIDT kDialogID = 7100;
  static constexpr ResIDT kSimplePanelRidL = 7101;
  static constexpr ResIDT kAdvancedPanelRidL = 7102;

  enum BooleanOperator { kOr = 0, kAnd = 1 };

  // Panes of the dialog.
  enum : PaneIDT {
    kTypeControl = 3,
    kPanelView = 4,
    kNamePane = 5,
    kColourPane = 6,
    kBroadcasterPane = 7,
    kAdvancedView = 101,
    kAndButton = 110,
    kOrButton = 111,
    kDeleteButton = 112,
    kNotButton = 113,
    kLargeBoxesBox = 114,
  };
  // Panes of the simple view.
  enum : PaneIDT {
    kAddressBox = 10,
    kAddress1 = 11,
    kAddress2 = 12,
    kAddress2Used = 13,
    kAddress2Any = 14,
    kAddressDirection = 15,
    kAddressType = 16,
    kProtocolBox = 20,
    kProtocolButton = 21,
    kProtocolName = 22,
    kPortBox = 30,
    kPort1 = 31,
    kPort2 = 32,
    kPort2Used = 33,
    kPort2Any = 34,
    kPortDirection = 35,
    kPortType = 36,
    kRecent1 = 41,
    kRecent2 = 42,
  };

  // Filter messages (STR# 7000).
  static constexpr ResIDT kStrings = 7000;
  enum : SInt16 {
    kStr_PluginKind = 9,
    kStr_ConfirmSimple = 10,
    kStr_NoCondition = 11,
    kStr_NameTaken = 12,
    kStr_Address1 = 13,
    kStr_Address2 = 14,
    kStr_NoProtocol = 15,
    kStr_Port1 = 16,
    kStr_Port2 = 17,
    kStr_RawProtocol = 18,
    kStr_ValueNumber = 19,
    kStr_ValueTooLarge = 20,
    kStr_Mask = 21,
    kStr_EmptyPattern = 22,
    kStr_StringOffset = 23,
    kStr_StartNotBeforeEnd = 24,
    kStr_MinAboveMax = 25,
    kStr_EmptyName = 26,
    kStr_NameTooLong = 27,
    kStr_ValueOffset = 28,
    kStr_LengthRange = 29,
  };
  // The longest name the dialog accepts.
  static constexpr size_t kMaxNameLength = 59;

  explicit CFilterDialog(LStream* inStream);
  ~CFilterDialog() override;

  virtual void SetContext(CFilter* inFilter, CNameTable* inNameTable);
  virtual bool IsDone() const { return mDone; }
  void ListenToMessage(MessageT inMessage, void* ioParam) override;

  void Set4ButtonEnables(bool inEnable);
  void AskAddNode(long inButtonID);
  void DoAddNode(BooleanOperator inOp, CFilterNode* inNode);
  CAdvancedFilterView* GetAdvancedView() const { return mFilterView; }
  CFilter* GetFilter() const { return mFilter; }

  // ---- Simple view ----
  bool IsSimpleFilter() const;
  void SetupSimpleFilterView();
  bool GetDataFromSimpleFilterView(bool inAddToRecent);
  void EnableAddressItems();
  void EnableProtocolItems();
  void EnablePortItems();

  // ---- Address routines, shared with the address and port editors ----
  void InitRecentAddressMenu(LPopupButton& inPopup) const;
  void DoRecentAddress(LWindow& inWindow, long inPopupID, long inTypePopupID, long inFieldID) const;
  void DoAddressType(LWindow& inWindow, long inTypePopupID, long inPopupID1, long inPopupID2) const;
  void EnableResolve(LWindow& inWindow, long inPopupID, bool inEnable) const;
  std::string AddressToString(const CMediaSpec& inSpec) const;
  static long MediaSpecTypeToPopupValue(UInt8 inType);
  // Throws std::runtime_error for a value outside 1 to 5.
  static UInt8 PopupValueToMediaSpecType(long inValue);
  static long AcceptDirectionToPopupValue(bool inAccept1to2, bool inAccept2to1);
  static void PopupValueToAcceptDirection(long inValue, bool& outAccept1to2, bool& outAccept2to1);
  static void SetAcceptDirectionPopupValue(LWindow& inWindow, long inButtonID, long inValue);
  static long PortTypeToPopupValue(UInt8 inType);
  static UInt8 PopupValueToPortType(long inValue);

  // ---- Node editors ----
  CFilterNode* NewFilterNode(short inItem);
  bool EditFilterNode(CFilterNode* inNode);
  bool EditAddressNode(CFilterNode* inNode);
  bool EditPortNode(CFilterNode* inNode);
  bool EditProtocolNode(CFilterNode* inNode);
  bool EditValueNode(CFilterNode* inNode);
  bool EditErrorNode(CFilterNode* inNode);
  bool EditStringNode(CFilterNode* inNode);
  bool EditLengthNode(CFilterNode* inNode);
  bool EditPluginNode(CFilterNode* inNode);

  // Decimal with an optional "-", or hexadecimal after "0x"/"0X"/"$"; wraps at 32 bits.
  static bool StringToValue(const UInt8* inText, long& outValue);
  static bool HexStringToValue(const UInt8* inText, long& outValue);
  static void EnableIfSelection(CListView& inList, LPane& inPane);

  // Shows alert 10000 with the item of STR# 7000.
  static void Refuse(SInt16 inItem);

 protected:
  void FinishCreateSelf() override;

 private:
  void DoOK();
  void SwitchView();
  void DeleteSelectedNode();
  void ToggleNotOnSelectedNode();
  void EditSimpleProtocol();
  LBevelButton* AddressDirButton();
  LBevelButton* PortDirButton();
  // Reads a pair of address or port fields; false after the alert.
  bool ReadPair(LWindow& inWindow, UInt8 inClass, UInt8 inType, PaneIDT inField1, PaneIDT inField2,
                PaneIDT inUsedRadio, SInt16 inRefusal1, SInt16 inRefusal2, CMediaSpec& outFirst,
                CMediaSpec& outSecond) const;
  void FillPair(LWindow& inWindow, const TMediaSpec& inFirst, const TMediaSpec& inSecond, PaneIDT inField1,
                PaneIDT inField2, PaneIDT inUsedRadio, PaneIDT inAnyRadio, bool inByName) const;
  void AddToRecent(const CMediaSpec& inFirst, const CMediaSpec& inSecond) const;

  CFilter* mFilter = nullptr;
  CNameTable* mNameTable = nullptr;
  LMultiPanelView* mMPV = nullptr;
  LControl* mTypeControlView = nullptr;
  CAdvancedFilterView* mFilterView = nullptr;
  TMediaSpec mSimpleProtocol{};
  LBevelButton* mAddressDirButton = nullptr;
  LBevelButton* mPortDirButton = nullptr;
  bool mDone = false;
};
