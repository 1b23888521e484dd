// The node editors of the filter dialog, the node-kind chooser and the number parser.
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <log4cpp/Category.hh>

#include "filters/CAddressFilterNode.h"
#include "filters/CErrorFilterNode.h"
#include "filters/CLengthFilterNode.h"
#include "filters/CPluginFilterNode.h"
#include "filters/CPortFilterNode.h"
#include "filters/CProtocolFilterNode.h"
#include "filters/CStringFilterNode.h"
#include "filters/CValueFilterNode.h"
#include "filters/ui/CAdvancedFilterView.h"
#include "filters/ui/CFilterDialog.h"
#include "filters/ui/CTierkeyTreeView.h"
#include "filters/ui/FilterWindowServices.h"
#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "names/CNameTable.h"
#include "packets/Tkyr.h"
#include "platform/ppgui/LBevelButton.h"
#include "platform/ppgui/LControl.h"
#include "platform/ppgui/LEditText.h"
#include "platform/ppgui/LMultiPanelView.h"
#include "platform/ppgui/LPopupButton.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/StDialogHandler.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/TextUtils.h"
#include "plugins/CPluginManager.h"
#include "plugins/ui/CPluginManagerUI.h"
#include "ui/CListView.h"
#include "ui/UKitchenSink.h"

namespace {

// Editor messages log under the dialog's category.
log4cpp::Category& FilterDialogEditorsLog() { return log4cpp::Category::getInstance("CFilterDialog"); }

// Whether a loaded plug-in can filter packets (none without a plug-in manager).
bool AnyFilterPluginLoaded() {
  // True only when a plug-in manager exists and at least one loaded plug-in has the filter
  // attribute.
  return CPluginManager::GetCurManager() != nullptr &&
         CPluginManager::CountPluginsWithAttributes(QuibPlugin::kPluginAttr_Filter) > 0;
}
// Resource IDs of the kind chooser and of the STR# holding one caption for each raw protocol type.
constexpr ResIDT kKindChooserID = 7110;
constexpr ResIDT kRawCaptionStrings = 2004;

enum : ResIDT {
  kAddressEditorID = 7120,
  kPortEditorID = 7130,
  kProtocolEditorID = 7140,
  kValueEditorID = 7150,
  kErrorEditorID = 7160,
  kStringEditorID = 7170,
  kLengthEditorID = 7180,
  kPluginEditorID = 7200,
};

// Operator popup item -> operator code, and back.
constexpr UInt8 kOperatorOfItem[] = {0, 1, 2, 4, 3, 5, 6};

std::string PaneText(LView& inView, PaneIDT inID) { return UKitchenSink::GetDescriptorForPaneID(inView, inID); }
void SetPaneText(LView& inView, PaneIDT inID, const std::string& inText) {
  UKitchenSink::SetDescriptorForPaneID(inView, inID, inText);
}

// The number in a field; false when the text is not one.
bool FieldValue(LView& inView, PaneIDT inID, long& outValue) {
  // An empty field becomes a zero-length Pascal string, which StringToValue accepts as 0; the
  // callers check their own ranges.
  Str255 text;
  c2pstrcpy(text, PaneText(inView, inID).c_str());
  return CFilterDialog::StringToValue(text, outValue);
}

// Runs an editor until OK is accepted (true) or the user cancels (false). Messages of
// the editor's own controls go to onMessage; OK asks accept, which shows its refusal.
bool RunEditor(StDialogHandler& inHandler, const std::function<void(MessageT)>& inOnMessage,
               const std::function<bool()>& inAccept) {
  for (;;) {
    // The handler and its dialog stay alive across a refused OK, so the user's text remains for a
    // retry. Empty ticks (msg_Nothing) are skipped, and onMessage may be an empty function.
    const MessageT message = inHandler.DoDialog();
    if (message == msg_Cancel) return false;
    if (message == msg_OK) {
      if (inAccept()) return true;
      continue;
    }
    if (message != msg_Nothing && inOnMessage) inOnMessage(message);
  }
}

// The second address or port field (6, with its recent-address popup when there is one)
// is usable while "Only" (radio 7) is on. A click on a radio button reaches the dialog
// loop as the last message of its group ("aUse", then "aAny" of the button turned off,
// then the group's click), so the field follows the button's value after every message
// instead of the message's name.
void EnableSecondField(LWindow& inWindow, PaneIDT inRecentPopup) {
  // The port editor passes 0 for the recent popup.
  UKitchenSink::EnableIf(inWindow, inWindow.GetValueForPaneID(7) != 0, 6, inRecentPopup);
}

LWindow& EditorWindow(StDialogHandler& inHandler) {
  LWindow* window = inHandler.GetDialog();
  // An editor cannot run without its window, so a missing one throws.
  if (window == nullptr) ULog4Cpp::ThrowNull("window", __func__, "CFilterDialog", __LINE__);
  UKitchenSink::DuckTheDock(inHandler);
  return *window;
}

std::string HexText(UInt32 inValue, int inDigits) {
  char text[16];
  // inDigits is a minimum width padded with zeros. Example: 0xFF gives "0xFF" with 1 digit and
  // "0x000000FF" with 8.
  std::snprintf(text, sizeof text, "0x%0*X", inDigits, unsigned(inValue));
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Numbers

bool CFilterDialog::StringToValue(const UInt8* inText, long& outValue) {
  const UInt8 length = inText[0];
  const char* text = reinterpret_cast<const char*>(inText + 1);
  // Hex is chosen only when at least one character follows the prefix, so "0x" alone falls to the
  // decimal loop and fails at 'x', and "$" alone fails at '$'.
  if ((length > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) || (length > 1 && text[0] == '$')) {
    return HexStringToValue(inText, outValue);
  }
  UInt32 value = 0;
  UInt8 i = 0;
  // A leading '-' makes every digit subtract in unsigned 32-bit arithmetic. Example: "-5" gives 0
  // - 5 = 0xFFFFFFFB, read back as -5. Decimal text that overflows wraps modulo 2^32, and a lone
  // "-" or empty text yields 0.
  const bool negative = length > 0 && text[0] == '-';
  if (negative) i = 1;
  for (; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    const UInt32 digit = UInt32(text[i] - '0');
    value = negative ? value * 10 - digit : value * 10 + digit;
  }
  // The 32-bit pattern is read as signed, so "4294967295" gives -1.
  outValue = long(SInt32(value));
  return true;
}

bool CFilterDialog::HexStringToValue(const UInt8* inText, long& outValue) {
  const UInt8 length = inText[0];
  const char* text = reinterpret_cast<const char*>(inText + 1);
  UInt8 i = 0;
  // The prefix is optional when this is called directly: "ff" and "$ff" both give 255. An empty
  // string or a bare prefix gives 0. More than 8 digits keep only the low 32 bits.
  if (length >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    i = 2;
  } else if (length > 1 && text[0] == '$') {
    i = 1;
  }
  UInt32 value = 0;
  for (; i < length; ++i) {
    const char c = text[i];
    UInt32 digit = 0;
    if (c >= '0' && c <= '9') {
      digit = UInt32(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = UInt32(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = UInt32(c - 'A' + 10);
    } else {
      return false;
    }
    value = value * 16 + digit;
  }
  outValue = long(SInt32(value));
  return true;
}

void CFilterDialog::EnableIfSelection(CListView& inList, LPane& inPane) {
  if (inList.GetSelectedCellCount() > 0) {
    inPane.Enable();
  } else {
    inPane.Disable();
  }
}

// ---------------------------------------------------------------------------
// Making and editing nodes

CFilterNode* CFilterDialog::NewFilterNode(short inItem) {
  short item = inItem;
  if (item == 0) {
    // Item 0 asks for the kind with the chooser dialog, whose popup is pane 3.
    StDialogHandler handler(kKindChooserID, this);
    LWindow& window = EditorWindow(handler);
    auto* popup = dynamic_cast<LPopupButton*>(window.FindPaneByID(3));
    SoftAssert_(popup != 0);
    // The plug-in kind is appended only when a filter plug-in is loaded, so it becomes the item
    // after the built-in kinds and maps to case 8 below.
    if (popup != nullptr && AnyFilterPluginLoaded()) {
      Str255 text;
      GetIndString(text, kStrings, kStr_PluginKind);
      popup->AppendMenu(text);
      popup->SetMenuMinMax();
    }
    window.Show();
    // Cancel in the chooser creates nothing.
    if (!RunEditor(handler, {}, [] { return true; })) return nullptr;
    // Without a popup the item stays 0, and the switch below returns nullptr.
    item = popup != nullptr ? short(popup->GetValue()) : 0;
  }
  CFilterNode* node = nullptr;
  try {
    switch (item) {
      case 1: node = new CAddressFilterNode; break;
      case 2: node = new CProtocolFilterNode; break;
      case 3: node = new CPortFilterNode; break;
      case 4: node = new CValueFilterNode; break;
      case 5: node = new CStringFilterNode; break;
      case 6: node = new CLengthFilterNode; break;
      case 7: node = new CErrorFilterNode; break;
      case 8: node = new CPluginFilterNode; break;
      default: return nullptr;
    }
  } catch (...) {
    FilterDialogEditorsLog().error("NewFilterNode: could not make a node of item %d", int(item));
    return nullptr;
  }
  // A new node goes through its editor before it is returned, and is deleted if the editor is
  // cancelled, so callers receive only nodes the user accepted.
  if (!EditFilterNode(node)) {
    delete node;
    return nullptr;
  }
  return node;
}

bool CFilterDialog::EditFilterNode(CFilterNode* inNode) {
  if (inNode == nullptr) return false;
  bool changed = false;
  // Dispatches on the node's type; each editor also checks with dynamic_cast that the node is of
  // its class.
  switch (inNode->GetType()) {
    case CFilterNode::kNodeType_Address: changed = EditAddressNode(inNode); break;
    case CFilterNode::kNodeType_Protocol: changed = EditProtocolNode(inNode); break;
    case CFilterNode::kNodeType_Port: changed = EditPortNode(inNode); break;
    case CFilterNode::kNodeType_Value: changed = EditValueNode(inNode); break;
    case CFilterNode::kNodeType_Error: changed = EditErrorNode(inNode); break;
    case CFilterNode::kNodeType_String: changed = EditStringNode(inNode); break;
    case CFilterNode::kNodeType_Length: changed = EditLengthNode(inNode); break;
    case CFilterNode::kNodeType_Plugin: changed = EditPluginNode(inNode); break;
    default: return false;
  }
  // Accepted edits change only labels and descriptors, so the view is refreshed rather than
  // rebuilt.
  if (changed && mFilterView != nullptr) mFilterView->Refresh();
  return changed;
}

bool CFilterDialog::EditAddressNode(CFilterNode* inNode) {
  auto* addressNode = dynamic_cast<CAddressFilterNode*>(inNode);
  SoftAssert_(addressNode != 0);
  if (addressNode == nullptr) return false;
  StDialogHandler handler(kAddressEditorID, this);
  LWindow& window = EditorWindow(handler);
  auto* recent1 = dynamic_cast<LPopupButton*>(window.FindPaneByID(41));
  auto* recent2 = dynamic_cast<LPopupButton*>(window.FindPaneByID(42));
  // The address editor cannot run without both recent-address popups.
  if (recent1 == nullptr) ULog4Cpp::ThrowNull("addr1Menu", __func__, "CFilterDialog", __LINE__);
  if (recent2 == nullptr) ULog4Cpp::ThrowNull("addr2Menu", __func__, "CFilterDialog", __LINE__);
  InitRecentAddressMenu(*recent1);
  InitRecentAddressMenu(*recent2);
  // Panes of the address editor: 3 is the type popup, 4 and 6 are the two fields, 7 and 8 are the
  // Only and Any radios, 5 is the direction button, and 41 and 42 are the recent menus.
  FillPair(window, addressNode->GetFirstSpec(), addressNode->GetSecondSpec(), 4, 6, 7, 8, false);
  EnableSecondField(window, 42);
  SetAcceptDirectionPopupValue(window, 5,
                               AcceptDirectionToPopupValue(addressNode->GetAccept1to2(), addressNode->GetAccept2to1()));
  window.SetValueForPaneID(3, SInt32(MediaSpecTypeToPopupValue(addressNode->GetFirstSpec().fType)));
  // Runs after the type popup is set so that the recent menus match the node's address type.
  DoAddressType(window, 3, 41, 42);
  window.Show();

  auto onMessage = [&](MessageT message) {
    switch (message) {
      case 'AdrD':
        if (auto* button = dynamic_cast<LBevelButton*>(window.FindPaneByID(5))) {
          SetAcceptDirectionPopupValue(window, 5, button->GetCurrentMenuItem());
        }
        break;
      case 'aTyp': DoAddressType(window, 3, 41, 42); break;
      case 'rAd1': DoRecentAddress(window, 41, 3, 4); break;
      case 'rAd2': DoRecentAddress(window, 42, 3, 6); break;
      default: break;
    }
    // Runs after every message, named or not, so the second field follows radio 7's current value.
    EnableSecondField(window, 42);
  };
  auto accept = [&] {
    const UInt8 type = PopupValueToMediaSpecType(window.GetValueForPaneID(3));
    CMediaSpec first, second;
    // ReadPair shows its own refusal, and the editor stays open.
    if (!ReadPair(window, kMediaSpecClass_Address, type, 4, 6, 7, kStr_Address1, kStr_Address2, first, second)) {
      return false;
    }
    // Addresses go into the recent list only when both fields have been read successfully.
    AddToRecent(first, second);
    // Without a direction button, both directions are accepted.
    bool accept1to2 = true, accept2to1 = true;
    if (auto* button = dynamic_cast<LBevelButton*>(window.FindPaneByID(5))) {
      PopupValueToAcceptDirection(button->GetCurrentMenuItem(), accept1to2, accept2to1);
    }
    addressNode->SetData(first, second, accept1to2, accept2to1);
    return true;
  };
  return RunEditor(handler, onMessage, accept);
}

bool CFilterDialog::EditPortNode(CFilterNode* inNode) {
  auto* portNode = dynamic_cast<CPortFilterNode*>(inNode);
  SoftAssert_(portNode != 0);
  if (portNode == nullptr) return false;
  StDialogHandler handler(kPortEditorID, this);
  LWindow& window = EditorWindow(handler);
  // Unlike addresses, ports are filled by name (true), and there is no recent popup.
  FillPair(window, portNode->GetFirstSpec(), portNode->GetSecondSpec(), 4, 6, 7, 8, true);
  EnableSecondField(window, 0);
  SetAcceptDirectionPopupValue(window, 5, AcceptDirectionToPopupValue(portNode->GetAccept1to2(), portNode->GetAccept2to1()));
  window.SetValueForPaneID(3, SInt32(PortTypeToPopupValue(portNode->GetFirstSpec().fType)));
  window.Show();

  auto onMessage = [&](MessageT message) {
    switch (message) {
      case 'PrtD':
        if (auto* button = dynamic_cast<LBevelButton*>(window.FindPaneByID(5))) {
          SetAcceptDirectionPopupValue(window, 5, button->GetCurrentMenuItem());
        }
        break;
      default: break;
    }
    EnableSecondField(window, 0);
  };
  auto accept = [&] {
    const UInt8 type = PopupValueToPortType(window.GetValueForPaneID(3));
    CMediaSpec first, second;
    if (!ReadPair(window, kMediaSpecClass_Port, type, 4, 6, 7, kStr_Port1, kStr_Port2, first, second)) return false;
    bool accept1to2 = true, accept2to1 = true;
    if (auto* button = dynamic_cast<LBevelButton*>(window.FindPaneByID(5))) {
      PopupValueToAcceptDirection(button->GetCurrentMenuItem(), accept1to2, accept2to1);
    }
    portNode->SetData(first, second, accept1to2, accept2to1);
    return true;
  };
  return RunEditor(handler, onMessage, accept);
}

bool CFilterDialog::EditProtocolNode(CFilterNode* inNode) {
  auto* protocolNode = dynamic_cast<CProtocolFilterNode*>(inNode);
  SoftAssert_(protocolNode != 0);
  if (protocolNode == nullptr) return false;
  StDialogHandler handler(kProtocolEditorID, this);
  LWindow& window = EditorWindow(handler);
  auto* mode = dynamic_cast<LControl*>(window.FindPaneByID(3));
  auto* panels = dynamic_cast<LMultiPanelView*>(window.FindPaneByID(4));
  if (mode != nullptr && panels != nullptr) {
    // The mode control (3) drives the panel view (4): panel 1 chooses a Tierkey from the tree,
    // panel 2 a raw protocol by name.
    mode->AddListener(panels);
    panels->SetSwitchMessage(mode->GetValueMessage());
    panels->CreateAllPanels();
    panels->SwitchToPanel(2);
    panels->SwitchToPanel(1);
  }
  auto rawCaption = [&](SInt32 type) {
    Str255 text;
    GetIndString(text, kRawCaptionStrings, SInt16(type));
    window.SetDescriptorForPaneID(13, text);
  };
  // The raw-type popup starts at 1, with its caption (13) set to match.
  window.SetValueForPaneID(10, 1);
  rawCaption(1);
  auto* tree = dynamic_cast<CTierkeyTreeView*>(window.FindPaneByID(21));
  SoftAssert_(tree != 0);
  // The tree, the info button (23) and the raw-type popup broadcast to the handler, so their
  // messages come back from DoDialog and reach onMessage.
  if (tree != nullptr) tree->AddListener(&handler);
  if (auto* info = dynamic_cast<LControl*>(window.FindPaneByID(23))) {
    info->AddListener(&handler);
    info->Disable();
  }
  if (auto* rawType = dynamic_cast<LControl*>(window.FindPaneByID(10))) rawType->AddListener(&handler);

  auto longName = [](UInt16 id) {
    char name[UTierkeyUtils::kMaxNameLength + 1] = "";
    UTierkeyUtils::GetLongName(id, name);
    return std::string(name);
  };
  auto setMode = [&](SInt32 value) {
    if (mode != nullptr) mode->SetValue(value);
    if (panels != nullptr) panels->SwitchToPanel(UInt16(value));
  };
  const TMediaSpec spec = protocolNode->GetSpec();
  if (spec.fType == kMediaSpecType_Tierkey) {
    setMode(1);
    // In memory a Tierkey ID is held in the host's byte order, as everywhere in the program.
    UInt16 id = 0;
    std::memcpy(&id, spec.fData, sizeof id);
    if (tree != nullptr) {
      tree->SetSelectedTierkey(id);
    } else {
      SoftAssert_(tree != 0);
    }
    SetPaneText(window, 22, longName(id));
  } else if (spec.fType >= kMediaSpecType_EthernetProto && spec.fType <= kMediaSpecType_SNAP) {
    setMode(2);
    window.SetValueForPaneID(10, spec.fType);
    rawCaption(spec.fType);
    char name[CNameTable::kNameBufferSize] = "";
    if (mNameTable != nullptr) mNameTable->SpecToName(CMediaSpec(spec), name);
    SetPaneText(window, 11, name);
  }
  LPane* infoPane = window.FindPaneByID(23);
  // The info button is usable only while a Tierkey is selected.
  if (tree != nullptr && infoPane != nullptr) EnableIfSelection(*tree, *infoPane);
  window.Show();

  auto onMessage = [&](MessageT message) {
    switch (message) {
      case 'SelC':
        if (tree != nullptr) {
          const UInt16 id = tree->GetSelectedTierkey();
          SetPaneText(window, 22, id != 0 ? longName(id) : std::string());
          if (infoPane != nullptr) EnableIfSelection(*tree, *infoPane);
        }
        break;
      case 'eCng': rawCaption(window.GetValueForPaneID(10)); break;
      case 'pInf':
        // The info action is optional in the window services and is called only when it is set and
        // a Tierkey is selected.
        if (tree != nullptr && tree->GetSelectedTierkey() != 0 && FilterWindows::Services().showProtocolInfo) {
          FilterWindows::Services().showProtocolInfo(tree->GetSelectedTierkey());
        }
        break;
      default: break;
    }
  };
  auto accept = [&] {
    TMediaSpec result = protocolNode->GetSpec();
    // A missing mode control is treated as Tierkey mode.
    if (mode == nullptr || mode->GetValue() == 1) {
      const UInt16 id = tree != nullptr ? tree->GetSelectedTierkey() : 0;
      // With no Tierkey selected, OK leaves the editor open without an alert.
      if (id == 0) return false;
      result.fClass = kMediaSpecClass_Protocol;
      result.fType = kMediaSpecType_Tierkey;
      result.fMask = 0xC0000000;
      std::memcpy(result.fData, &id, sizeof id);
    } else {
      const UInt8 type = UInt8(window.GetValueForPaneID(10));
      CMediaSpec found;
      const std::string text = PaneText(window, 11);
      // A raw name must be present and known to the name table for the chosen type; the spec found
      // replaces the whole result.
      if (mNameTable == nullptr || text.empty() || mNameTable->NameToSpec(text.c_str(), type, found) == 0) {
        Refuse(kStr_RawProtocol);
        return false;
      }
      result = found;
    }
    protocolNode->SetData(result);
    return true;
  };
  return RunEditor(handler, onMessage, accept);
}

bool CFilterDialog::EditValueNode(CFilterNode* inNode) {
  auto* ovmNode = dynamic_cast<CValueFilterNode*>(inNode);
  SoftAssert_(ovmNode != 0);
  if (ovmNode == nullptr) return false;
  StDialogHandler handler(kValueEditorID, this);
  LWindow& window = EditorWindow(handler);
  // Panes of the value editor: 10 offset, 11 operator, 12 value, 13 signed, 14 size, 15 mask, 16
  // network order.
  window.SetValueForPaneID(10, ovmNode->GetOffset());
  // The operator popup is found by looking up the node's code in kOperatorOfItem; a code with no
  // item leaves the popup as the resource sets it.
  for (SInt32 item = 1; item <= 6; ++item) {
    if (kOperatorOfItem[item] == ovmNode->GetOperator()) window.SetValueForPaneID(11, item);
  }
  const bool isSigned = (ovmNode->GetFlags() & kValueFlag_Signed) != 0;
  const UInt16 size = ovmNode->GetSize();
  const UInt32 value = ovmNode->GetValue().Get(size);
  const UInt32 mask = ovmNode->GetMask().Get(size);
  if (size == 1 || size == 2) {
    long shown = long(value);
    // Signed small values are shown sign-extended. Example: size 1 and 0xFF show as -1.
    if (isSigned) shown = size == 1 ? long(SInt8(value)) : long(SInt16(value));
    SetPaneText(window, 12, std::to_string(shown));
    window.SetValueForPaneID(14, size == 1 ? 1 : 2);
    SetPaneText(window, 15, HexText(mask, 1));
  } else if (size == 4) {
    // Size 4 shows the 32-bit pattern as signed or unsigned by the flag; other sizes leave the
    // fields as the resource has them.
    SetPaneText(window, 12, isSigned ? std::to_string(SInt32(value)) : std::to_string(value));
    window.SetValueForPaneID(14, 3);
    SetPaneText(window, 15, HexText(mask, 8));
  }
  window.SetValueForPaneID(13, isSigned ? 1 : 0);
  window.SetValueForPaneID(16, (ovmNode->GetFlags() & kValueFlag_NetworkOrder) != 0 ? 1 : 0);
  window.Show();

  auto accept = [&] {
    long offset = 0;
    if (!FieldValue(window, 10, offset)) {
      Refuse(kStr_ValueNumber);
      return false;
    }
    // Offsets are 16-bit: a larger number must not wrap to a small one.
    if (offset < 0 || offset > 0xFFFF) {
      Refuse(kStr_ValueOffset);
      return false;
    }
    const SInt32 item = window.GetValueForPaneID(11);
    UInt8 op = 0;
    if (item >= 1 && item <= 6) {
      op = kOperatorOfItem[item];
    } else {
      SignalText_("Edit Value Node: Invalid Operation!");
    }
    const SInt32 sizeItem = window.GetValueForPaneID(14);
    // Size items 1, 2 and 3 mean 1, 2 and 4 bytes; anything else gives size 0.
    const UInt16 newSize = sizeItem == 1 ? 1 : sizeItem == 2 ? 2 : sizeItem == 3 ? 4 : 0;
    long number = 0;
    if (!FieldValue(window, 12, number)) {
      Refuse(kStr_ValueNumber);
      return false;
    }
    const UInt32 bits = UInt32(number);
    // The range test is on the unsigned 32-bit pattern. Example: 200 passes for size 1 and 256 is
    // refused; size 4 takes any parsed number.
    if ((newSize == 1 && bits > 0xFF) || (newSize == 2 && bits > 0xFFFF)) {
      Refuse(kStr_ValueTooLarge);
      return false;
    }
    long maskNumber = 0;
    if (!FieldValue(window, 15, maskNumber)) {
      Refuse(kStr_Mask);
      return false;
    }
    UInt8 flags = 0;
    if (window.GetValueForPaneID(13) != 0) flags |= kValueFlag_Signed;
    if (window.GetValueForPaneID(16) != 0) flags |= kValueFlag_NetworkOrder;
    ovmNode->SetData(newSize, OVMValue::Make(newSize, bits), OVMValue::Make(newSize, UInt32(maskNumber)),
                     UInt16(offset), op, flags);
    return true;
  };
  return RunEditor(handler, {}, accept);
}

bool CFilterDialog::EditErrorNode(CFilterNode* inNode) {
  auto* errorNode = dynamic_cast<CErrorFilterNode*>(inNode);
  SoftAssert_(errorNode != 0);
  if (errorNode == nullptr) return false;
  // Each checkbox pane sets one bit of the node's mask; the same table both loads and stores the
  // boxes.
  static constexpr std::pair<PaneIDT, UInt8> kBoxes[] = {{3, 0x02}, {4, 0x04}, {5, 0x20}, {6, 0x10}};
  StDialogHandler handler(kErrorEditorID, this);
  LWindow& window = EditorWindow(handler);
  for (const auto& [pane, flag] : kBoxes) window.SetValueForPaneID(pane, (errorNode->GetMask() & flag) != 0 ? 1 : 0);
  window.Show();
  // This editor has no refusals: OK stores whichever boxes are checked.
  return RunEditor(handler, {}, [&] {
    UInt8 mask = 0;
    for (const auto& [pane, flag] : kBoxes) {
      if (window.GetValueForPaneID(pane) != 0) mask |= flag;
    }
    errorNode->SetData(mask);
    return true;
  });
}

bool CFilterDialog::EditStringNode(CFilterNode* inNode) {
  auto* stringNode = dynamic_cast<CStringFilterNode*>(inNode);
  SoftAssert_(stringNode != 0);
  if (stringNode == nullptr) return false;
  StDialogHandler handler(kStringEditorID, this);
  LWindow& window = EditorWindow(handler);
  std::string pattern;
  // The pattern is copied by its stored length, not up to a terminator.
  if (stringNode->GetPattern() != nullptr && stringNode->GetPatternLength() > 0) {
    pattern.assign(reinterpret_cast<const char*>(stringNode->GetPattern()), size_t(stringNode->GetPatternLength()));
  }
  SetPaneText(window, 3, pattern);
  window.SetValueForPaneID(4, stringNode->IsCaseSensitive() ? 1 : 0);
  // -1 means no offset; a stored offset checks its box and fills the field.
  if (stringNode->GetStart() != -1) {
    window.SetValueForPaneID(5, 1);
    SetPaneText(window, 6, std::to_string(stringNode->GetStart()));
  }
  if (stringNode->GetEnd() != -1) {
    window.SetValueForPaneID(7, 1);
    SetPaneText(window, 8, std::to_string(stringNode->GetEnd()));
  }
  UKitchenSink::EnableIfChecked(window, 5, 6);
  UKitchenSink::EnableIfChecked(window, 7, 8);
  window.Show();

  auto onMessage = [&](MessageT message) {
    // Messages 5 and 7 are the checkboxes' pane IDs; each enables its offset field.
    if (message == 5) UKitchenSink::EnableIfChecked(window, 5, 6);
    if (message == 7) UKitchenSink::EnableIfChecked(window, 7, 8);
  };
  auto readOffset = [&](PaneIDT box, PaneIDT field, long& out) {
    // An unchecked box gives -1. A checked box needs a number from -1 to 0x7FFF; otherwise the
    // field's text is selected for retyping and the refusal is shown.
    out = -1;
    if (window.GetValueForPaneID(box) == 0) return true;
    // Offsets are 16-bit signed with -1 for none: a larger number must not wrap.
    if (FieldValue(window, field, out) && out >= -1 && out <= 0x7FFF) return true;
    if (auto* edit = dynamic_cast<LEditText*>(window.FindPaneByID(field))) edit->SelectAll();
    Refuse(kStr_StringOffset);
    return false;
  };
  auto accept = [&] {
    const std::string text = PaneText(window, 3);
    if (text.empty()) {
      Refuse(kStr_EmptyPattern);
      return false;
    }
    long start = -1, end = -1;
    if (!readOffset(5, 6, start) || !readOffset(7, 8, end)) return false;
    // Both offsets set with start not below end is refused. Example: start 10, end 10.
    if (start != -1 && end != -1 && start >= end) {
      Refuse(kStr_StartNotBeforeEnd);
      return false;
    }
    stringNode->SetData(reinterpret_cast<const UInt8*>(text.data()), SInt16(text.size()), SInt16(start), SInt16(end),
                        window.GetValueForPaneID(4) != 0);
    return true;
  };
  return RunEditor(handler, onMessage, accept);
}

bool CFilterDialog::EditLengthNode(CFilterNode* inNode) {
  auto* sizeNode = dynamic_cast<CLengthFilterNode*>(inNode);
  SoftAssert_(sizeNode != 0);
  if (sizeNode == nullptr) return false;
  StDialogHandler handler(kLengthEditorID, this);
  LWindow& window = EditorWindow(handler);
  // A minimum of 0 means no minimum and a maximum of 0xFFFF means no maximum; each checkbox shows
  // whether its limit is set.
  window.SetValueForPaneID(5, sizeNode->GetMinimum() != 0 ? 1 : 0);
  if (sizeNode->GetMinimum() != 0) SetPaneText(window, 3, std::to_string(sizeNode->GetMinimum()));
  window.SetValueForPaneID(6, sizeNode->GetMaximum() < 0xFFFF ? 1 : 0);
  if (sizeNode->GetMaximum() < 0xFFFF) SetPaneText(window, 4, std::to_string(sizeNode->GetMaximum()));
  UKitchenSink::EnableIfChecked(window, 5, 3);
  UKitchenSink::EnableIfChecked(window, 6, 4);
  window.Show();

  auto onMessage = [&](MessageT message) {
    if (message == 5) UKitchenSink::EnableIfChecked(window, 5, 3);
    if (message == 6) UKitchenSink::EnableIfChecked(window, 6, 4);
  };
  // An unchecked box gives its fallback, 0 or 0xFFFF. A checked box needs 0 to 0xFFFF.
  auto readLength = [&](PaneIDT box, PaneIDT field, long fallback, long& out) {
    out = fallback;
    if (window.GetValueForPaneID(box) == 0) return true;
    if (FieldValue(window, field, out) && out >= 0 && out <= 0xFFFF) return true;
    Refuse(kStr_LengthRange);
    return false;
  };
  auto accept = [&] {
    long minimum = 0, maximum = 0xFFFF;
    if (!readLength(5, 3, 0, minimum) || !readLength(6, 4, 0xFFFF, maximum)) return false;
    // Example: minimum 100 with maximum 50 is refused. Equal limits are accepted.
    if (minimum > maximum) {
      Refuse(kStr_MinAboveMax);
      return false;
    }
    sizeNode->SetData(UInt16(minimum), UInt16(maximum));
    return true;
  };
  return RunEditor(handler, onMessage, accept);
}

bool CFilterDialog::EditPluginNode(CFilterNode* inNode) {
  auto* pluginNode = dynamic_cast<CPluginFilterNode*>(inNode);
  SoftAssert_(pluginNode != 0);
  if (pluginNode == nullptr) return false;
  StDialogHandler handler(kPluginEditorID, this);
  LWindow& window = EditorWindow(handler);
  auto* popup = dynamic_cast<LPopupButton*>(window.FindPaneByID(3));
  if (popup != nullptr) {
    if (CPluginManager* plugins = CPluginManager::GetCurManager()) {
      // The popup lists only plug-ins with the filter attribute.
      CPluginManagerUI::PopulateMenu(*plugins, popup, QuibPlugin::kPluginAttr_Filter);
    }
    const char* name = pluginNode->GetPluginName();
    if (name != nullptr && name[0] != 0) {
      Str255 wanted;
      c2pstrcpy(wanted, name);
      for (SInt16 item = 1; item <= popup->CountMenuItems(); ++item) {
        Str255 text;
        popup->GetMenuItemText(item, text);
        // The node's stored plug-in name is matched against each item case-insensitively; with no
        // match the popup keeps the value the resource gives it.
        if (EqualString(wanted, text, false, true)) {
          popup->SetValue(item);
          break;
        }
      }
    }
  }
  window.Show();
  return RunEditor(handler, {}, [&] {
    // Without a popup, OK accepts and leaves the node unchanged.
    if (popup == nullptr) return true;
    Str255 text;
    // An item with no text keeps the editor open, and no alert is shown.
    if (!popup->GetMenuItemText(SInt16(popup->GetValue()), text) || text[0] == 0) return false;
    pluginNode->SetData(p2stdstring(text).c_str());
    return true;
  });
}
