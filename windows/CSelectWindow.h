// The select-packets window of one packet list: selects every row whose packet meets a
// criterion (saved filters, a text, hexadecimal bytes, a size range, or a plug-in's
// verdict), or every row that does not. All criteria but the plug-in become a filter
// program run over the list's packets.
#pragma once

#include <map>
#include <string>

#include "platform/powerplant/LListener.h"
#include "ui/PersistentWindow.h"

class CByteStream;
class CPacketListView;
class CPluginClient;

class CSelectWindow : public CPersistentWindow, public LListener {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("SelW");
  static constexpr ResIDT kWindowID = 1320;
  static constexpr ResIDT kProgressDialogID = 8001;
  static constexpr long kProgressDelayTicks = 30;
  static constexpr PaneIDT kSelectButton = 1;
  static constexpr PaneIDT kCountPane = 2;
  static constexpr PaneIDT kFilterRadio = 10;
  static constexpr PaneIDT kFilterList = 11;
  static constexpr PaneIDT kFilterEdit = 12;
  static constexpr PaneIDT kTextRadio = 20;
  static constexpr PaneIDT kHexRadio = 21;
  static constexpr PaneIDT kTextField = 22;
  static constexpr PaneIDT kHexField = 23;
  static constexpr PaneIDT kSizeRadio = 30;
  static constexpr PaneIDT kMinimumField = 31;
  static constexpr PaneIDT kMaximumField = 32;
  static constexpr PaneIDT kPluginRadio = 40;
  static constexpr PaneIDT kPluginPopup = 41;
  static constexpr PaneIDT kMatchingChoice = 101;
  static constexpr PaneIDT kClearFirstBox = 111;
  static constexpr MessageT msg_Filters = FOUR_CHAR_CODE("Fltr");
  static constexpr MessageT msg_Text = FOUR_CHAR_CODE("TxtA");
  static constexpr MessageT msg_Hex = FOUR_CHAR_CODE("TxtH");
  static constexpr MessageT msg_Size = FOUR_CHAR_CODE("Size");
  static constexpr MessageT msg_Plugin = FOUR_CHAR_CODE("Plug");
  static constexpr MessageT msg_EditFilters = FOUR_CHAR_CODE("EFlt");
  static constexpr UInt16 kSelectAttribute = 1u << 4;

  explicit CSelectWindow(LStream* inStream);
  ~CSelectWindow() override;

  // A new window 1320 over the list, shown; null when the layout is not a select window.
  static CSelectWindow* MakeSelectWindow(CPacketListView* inList);
  // The list's select window, made on first use, brought to the front.
  static CSelectWindow* ShowForList(CPacketListView* inList);
  // The list's open select window, or null.
  static CSelectWindow* FindForList(CPacketListView* inList);

  Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
  void ListenToMessage(MessageT inMessage, void* ioParam) override;

  void SetContext(CPacketListView* inList);
  void DoSelect();
  void DoFilterSelect();
  void DoASCIISelect();
  void DoHexSelect();
  void DoSizeSelect();
  void DoPluginSelect();
  // Selects the rows whose packets the program matches (or does not); the count.
  long SelectStream(const CByteStream& inProgram);

  // Hexadecimal digits of the text ("0x" or "$" in front allowed; anything else skipped)
  // as bytes, an odd count getting a 0 digit in front. outBytes needs room for
  // strlen(inText) / 2 + 2 bytes; it is NUL-terminated. Always true.
  static bool HexStringToString(const char* inText, char* outBytes, unsigned char& outCount);

  CPacketListView* GetPacketList() const { return mPacketList; }
  CPluginClient* GetPluginClient() const { return mPluginClient; }

 protected:
  void FinishCreateSelf() override;

 private:
  bool IsOn(PaneIDT inPane);
  void EnableIfOn(PaneIDT inRadio, PaneIDT inPane);
  std::string FieldText(PaneIDT inPane);
  CPluginClient* FindBufferViewClient();
  // Whether a row qualifies, counting it and selecting it when it was not selected.
  bool TakeRow(SInt32 inRow, bool inMatched, bool inWantMatches, long& ioCount);
  void SelectWithNode(class CFilterNode& inNode);

  CPacketListView* mPacketList = nullptr;
  CPluginClient* mPluginClient = nullptr;

  static std::map<CPacketListView*, CSelectWindow*>& Windows();
};
