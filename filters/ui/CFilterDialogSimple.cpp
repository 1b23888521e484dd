// The simple view of the filter dialog and the address routines it shares with the
// address and port editors.
#include <cstring>
#include <stdexcept>
#include <string>

#include "filters/CAddressFilterNode.h"
#include "filters/CFilter.h"
#include "filters/CFilterNode.h"
#include "filters/CPortFilterNode.h"
#include "filters/CProtocolFilterNode.h"
#include "filters/ui/CAdvancedFilterView.h"
#include "filters/ui/CFilterDialog.h"
#include "filters/ui/FilterWindowServices.h"
#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "names/ActiveResolver.h"
#include "names/CNameTable.h"
#include "names/INameTableUI.h"
#include "platform/hitoolbox/Menus.h"
#include "platform/ppgui/LBevelButton.h"
#include "platform/ppgui/LPopupButton.h"
#include "platform/ppgui/LWindow.h"
#include "platform/toolbox/TextUtils.h"
#include "ui/UKitchenSink.h"

namespace {

// Maps filter settings between the dialog's simple view and the filter's node tree, and runs the
// recent-address popups shared with the address and port editors. SetupSimpleFilterView walks the
// AND chain of address, protocol and port nodes and fills the check boxes, fields, radios and
// direction buttons. GetDataFromSimpleFilterView goes the other way: it discards the old tree and
// builds a new chain from whichever boxes are checked. The conversion helpers translate media spec
// types and accept directions to and from popup menu values, so both directions of the mapping
// must agree. mSimpleProtocol holds the protocol spec between the protocol editor and the rebuild.
// The direction bevel buttons take their icon resource ID as kDirectionIconBase plus the popup
// value.
constexpr ResIDT kDirectionIconBase = 7099;

std::string FieldText(LView& inView, PaneIDT inID) { return UKitchenSink::GetDescriptorForPaneID(inView, inID); }

void SetFieldText(LView& inView, PaneIDT inID, const std::string& inText) {
  UKitchenSink::SetDescriptorForPaneID(inView, inID, inText);
}

// The data of a second address or port that stands for any: the type, mask 0.
CMediaSpec AnySpec(UInt8 inClass, UInt8 inType) {
  CMediaSpec spec;
  std::memset(static_cast<TMediaSpec*>(&spec), 0, sizeof(TMediaSpec));
  spec.fClass = inClass;
  spec.fType = inType;
  spec.fMask = 0;
  return spec;
}

// Deletes the node and everything chained from it; a null chain is ignored, so callers can pass a
// chain that is still empty.
void DeleteChain(CFilterNode* inFirst) {
  if (inFirst != nullptr) inFirst->DeleteNodeTree(true);
}

}  // namespace

// ---------------------------------------------------------------------------
// Conversions

long CFilterDialog::MediaSpecTypeToPopupValue(UInt8 inType) {
  // Any type not listed falls to 1, which PopupValueToMediaSpecType turns back into an Ethernet
  // address, so unknown types are shown as Ethernet.
  switch (inType) {
    case kMediaSpecType_IPAddr: return 2;
    case kMediaSpecType_IPv6Addr: return 3;
    case kMediaSpecType_AppleTalkAddr: return 4;
    case kMediaSpecType_DECnetAddr: return 5;
    default: return 1;
  }
}

UInt8 CFilterDialog::PopupValueToMediaSpecType(long inValue) {
  // This is the inverse of MediaSpecTypeToPopupValue for values 1 to 5; any other value throws
  // instead of guessing a type.
  switch (inValue) {
    case 1: return kMediaSpecType_EthernetAddr;
    case 2: return kMediaSpecType_IPAddr;
    case 3: return kMediaSpecType_IPv6Addr;
    case 4: return kMediaSpecType_AppleTalkAddr;
    case 5: return kMediaSpecType_DECnetAddr;
    default: throw std::runtime_error("unexpected popup menu value=" + std::to_string(inValue));
  }
}

long CFilterDialog::PortTypeToPopupValue(UInt8 inType) {
  // Unlisted types show as 1, the IP port item; PopupValueToPortType maps values outside 1 to 3 to
  // 0.
  return inType == kMediaSpecType_ATPort ? 2 : inType == kMediaSpecType_NWPort ? 3 : 1;
}

UInt8 CFilterDialog::PopupValueToPortType(long inValue) {
  switch (inValue) {
    case 1: return kMediaSpecType_IPPort;
    case 2: return kMediaSpecType_ATPort;
    case 3: return kMediaSpecType_NWPort;
    default: return 0;
  }
}

// Popup values: 1 accepts only 1-to-2, 2 only 2-to-1, 3 both. If neither flag is set, the result
// is still 1.
long CFilterDialog::AcceptDirectionToPopupValue(bool inAccept1to2, bool inAccept2to1) {
  if (inAccept1to2 && inAccept2to1) return 3;
  if (inAccept2to1) return 2;
  return 1;
}

void CFilterDialog::PopupValueToAcceptDirection(long inValue, bool& outAccept1to2, bool& outAccept2to1) {
  // This is the reverse of the mapping above: 1 gives (true, false), 2 gives (false, true), and 3
  // or any other value gives both true.
  outAccept1to2 = inValue != 2;
  outAccept2to1 = inValue != 1;
}

void CFilterDialog::SetAcceptDirectionPopupValue(LWindow& inWindow, long inButtonID, long inValue) {
  auto* button = dynamic_cast<LBevelButton*>(inWindow.FindPaneByID(PaneIDT(inButtonID)));
  if (button == nullptr) ULog4Cpp::ThrowNull("bevelButton", __func__, "CFilterDialog", __LINE__);
  ControlButtonContentInfo content{};
  content.contentType = kControlContentIconSuiteRes;
  // The icon follows the value, so value 3 (both directions) uses resource kDirectionIconBase + 3.
  content.u.resID = SInt16(kDirectionIconBase + inValue);
  button->SetContentInfo(content);
  button->SetValue(0);
  button->SetCurrentMenuItem(SInt16(inValue));
  Str255 title;
  // The button's title is copied from the text of the chosen menu item. The loop below then clears
  // the marks on the three direction items.
  button->GetMenuItemText(SInt16(inValue), title);
  button->SetDescriptor(title);
  if (MenuRef menu = button->GetMacMenuH()) {
    for (MenuItemIndex i = 1; i <= 3; ++i) SetItemMark(menu, i, 0);
  }
}

std::string CFilterDialog::AddressToString(const CMediaSpec& inSpec) const {
  // Wildcard specs are written in spec form through SpecToString and all others through
  // SpecToName; with no name table the result is empty.
  if (mNameTable == nullptr) return {};
  char text[CNameTable::kNameBufferSize] = "";
  if (inSpec.IsWildcard()) {
    mNameTable->SpecToString(inSpec, text);
  } else {
    mNameTable->SpecToName(inSpec, text);
  }
  return text;
}

// ---------------------------------------------------------------------------
// Simple view

bool CFilterDialog::IsSimpleFilter() const {
  if (mFilter == nullptr) {
    SoftAssert_(mFilter != 0);
    return false;
  }
  // The filter is simple only if every node on the AND chain is an address, protocol or port node,
  // each kind appears at most once, and no node has an OR branch or is inverted. The seen flags
  // are indexed by node type.
  bool seen[4] = {false, false, false, false};
  for (CFilterNode* node = mFilter->GetRootNode(); node != nullptr; node = node->GetAndNode()) {
    const UInt8 type = node->GetType();
    if (type < CFilterNode::kNodeType_Address || type > CFilterNode::kNodeType_Port) return false;
    if (seen[type] || node->GetOrNode() != nullptr || node->GetInverted()) return false;
    seen[type] = true;
  }
  return true;
}

void CFilterDialog::FillPair(LWindow& inWindow, const TMediaSpec& inFirst, const TMediaSpec& inSecond,
                             PaneIDT inField1, PaneIDT inField2, PaneIDT inUsedRadio, PaneIDT inAnyRadio,
                             bool inByName) const {
  // When inByName is set, the text always comes from SpecToName, even for wildcards. Ports use
  // this; addresses go through AddressToString.
  auto text = [&](const CMediaSpec& spec) {
    if (!inByName) return AddressToString(spec);
    char name[CNameTable::kNameBufferSize] = "";
    if (mNameTable != nullptr) mNameTable->SpecToName(spec, name);
    return std::string(name);
  };
  if (inFirst.fType != 0) SetFieldText(inWindow, inField1, text(CMediaSpec(inFirst)));
  std::string second;
  if (inSecond.fType != 0) {
    const CMediaSpec spec(inSecond);
    // The second spec counts as used only if its mask covers some bits of its type's mask.
    // AnySpec's zero mask therefore selects the "any" radio and leaves the second field empty and
    // disabled.
    const bool used = (spec.fMask & spec.GetTypeMask()) != 0;
    if (used) second = text(spec);
    UKitchenSink::EnableIf(inWindow, used, inField2);
    inWindow.SetValueForPaneID(inUsedRadio, used ? 1 : 0);
    inWindow.SetValueForPaneID(inAnyRadio, used ? 0 : 1);
  }
  // The second field is always rewritten, so it is cleared when the second spec has type 0 or is
  // unused. In the type 0 case the radios are left as they were.
  SetFieldText(inWindow, inField2, second);
}

void CFilterDialog::SetupSimpleFilterView() {
  if (mFilter == nullptr) {
    SoftAssert_(mFilter != 0);
    return;
  }
  // Each node kind checks its box and fills its controls. Nodes of other kinds are skipped, so
  // callers are expected to check IsSimpleFilter first.
  for (CFilterNode* node = mFilter->GetRootNode(); node != nullptr; node = node->GetAndNode()) {
    switch (node->GetType()) {
      case CFilterNode::kNodeType_Address: {
        auto* addressNode = dynamic_cast<CAddressFilterNode*>(node);
        SoftAssert_(addressNode != 0);
        if (addressNode == nullptr) break;
        SetValueForPaneID(kAddressBox, 1);
        FillPair(*this, addressNode->GetFirstSpec(), addressNode->GetSecondSpec(), kAddress1, kAddress2,
                 kAddress2Used, kAddress2Any, false);
        // The second recent popup is enabled only when the "used" radio has just been set for the
        // second address.
        UKitchenSink::EnableIf(*this, GetValueForPaneID(kAddress2Used) != 0, kRecent2);
        SetAcceptDirectionPopupValue(*this, kAddressDirection,
                                     AcceptDirectionToPopupValue(addressNode->GetAccept1to2(), addressNode->GetAccept2to1()));
        SetValueForPaneID(kAddressType, SInt32(MediaSpecTypeToPopupValue(addressNode->GetFirstSpec().fType)));
        break;
      }
      case CFilterNode::kNodeType_Port: {
        auto* portNode = dynamic_cast<CPortFilterNode*>(node);
        SoftAssert_(portNode != 0);
        if (portNode == nullptr) break;
        SetValueForPaneID(kPortBox, 1);
        FillPair(*this, portNode->GetFirstSpec(), portNode->GetSecondSpec(), kPort1, kPort2, kPort2Used, kPort2Any, true);
        SetAcceptDirectionPopupValue(*this, kPortDirection,
                                     AcceptDirectionToPopupValue(portNode->GetAccept1to2(), portNode->GetAccept2to1()));
        SetValueForPaneID(kPortType, SInt32(PortTypeToPopupValue(portNode->GetFirstSpec().fType)));
        break;
      }
      case CFilterNode::kNodeType_Protocol: {
        auto* protocolNode = dynamic_cast<CProtocolFilterNode*>(node);
        SoftAssert_(protocolNode != 0);
        if (protocolNode == nullptr) break;
        SetValueForPaneID(kProtocolBox, 1);
        // The spec is kept in mSimpleProtocol because the view shows only the protocol's name;
        // GetDataFromSimpleFilterView and EditSimpleProtocol read it back from there.
        mSimpleProtocol = protocolNode->GetSpec();
        char name[CNameTable::kNameBufferSize] = "";
        if (mSimpleProtocol.fType != 0 && mNameTable != nullptr) mNameTable->SpecToName(CMediaSpec(mSimpleProtocol), name);
        SetFieldText(*this, kProtocolName, name);
        break;
      }
      default:
        break;
    }
  }
  // Listening is stopped while the recent menus are rebuilt and their resolve items updated, so
  // the value changes made here are not taken as user picks by this dialog.
  StopListening();
  for (PaneIDT id : {kRecent1, kRecent2}) {
    if (auto* popup = dynamic_cast<LPopupButton*>(FindPaneByID(id))) InitRecentAddressMenu(*popup);
  }
  DoAddressType(*this, kAddressType, kRecent1, kRecent2);
  StartListening();
  // The enabling calls run after all values are set, because they read the box and radio values
  // filled in above.
  EnableAddressItems();
  EnableProtocolItems();
  EnablePortItems();
}

bool CFilterDialog::ReadPair(LWindow& inWindow, UInt8 inClass, UInt8 inType, PaneIDT inField1, PaneIDT inField2,
                             PaneIDT inUsedRadio, SInt16 inRefusal1, SInt16 inRefusal2, CMediaSpec& outFirst,
                             CMediaSpec& outSecond) const {
  // A field is accepted only if the name table exists, the text is not empty, NameToSpec returns
  // exactly 1, and the resulting spec has the expected class.
  auto lookUp = [&](PaneIDT field, CMediaSpec& out) {
    const std::string text = FieldText(inWindow, field);
    return mNameTable != nullptr && !text.empty() && mNameTable->NameToSpec(text.c_str(), inType, out) == 1 &&
           out.fClass == inClass;
  };
  if (!lookUp(inField1, outFirst)) {
    Refuse(inRefusal1);
    return false;
  }
  // The second field is read only when the "used" radio is on. Otherwise the second spec becomes
  // AnySpec, so a failed lookup is reported only for fields that are used.
  if (inWindow.GetValueForPaneID(inUsedRadio) == 1) {
    if (!lookUp(inField2, outSecond)) {
      Refuse(inRefusal2);
      return false;
    }
  } else {
    outSecond = AnySpec(inClass, inType);
  }
  return true;
}

void CFilterDialog::AddToRecent(const CMediaSpec& inFirst, const CMediaSpec& inSecond) const {
  const SFilterWindowServices& services = FilterWindows::Services();
  if (!services.addRecentAddress || mNameTable == nullptr) return;
  char name[CNameTable::kNameBufferSize] = "";
  // An "any" second spec has mask 0 and is not recorded. When it is recorded, its name goes in
  // before the first spec's name. The name buffer is reused for both.
  if (inSecond.fMask != 0) {
    mNameTable->SpecToName(inSecond, name);
    services.addRecentAddress(name);
  }
  mNameTable->SpecToName(inFirst, name);
  services.addRecentAddress(name);
}

bool CFilterDialog::GetDataFromSimpleFilterView(bool inAddToRecent) {
  if (mFilter == nullptr) return false;
  // The simple view replaces the whole tree; a refusal below leaves the filter without one.
  DeleteChain(mFilter->GetRootNode());
  mFilter->SetRootNode(nullptr);
  if (mFilterView != nullptr) mFilterView->RebuildNodeTree(false);

  // Each node goes at the end of the chain: address, protocol, port.
  CFilterNode* first = nullptr;
  CFilterNode* last = nullptr;
  // The first node appended becomes the chain's head; each later node is linked by AddAndNode to
  // the previous one.
  auto append = [&](CFilterNode* node) {
    if (first == nullptr) {
      first = node;
    } else {
      last->AddAndNode(node);
    }
    last = node;
  };
  try {
    if (GetValueForPaneID(kAddressBox) == 1) {
      const UInt8 type = PopupValueToMediaSpecType(GetValueForPaneID(kAddressType));
      CMediaSpec address1, address2;
      if (!ReadPair(*this, kMediaSpecClass_Address, type, kAddress1, kAddress2, kAddress2Used, kStr_Address1,
                    kStr_Address2, address1, address2)) {
        DeleteChain(first);
        return false;
      }
      if (inAddToRecent) AddToRecent(address1, address2);
      bool accept1to2 = true, accept2to1 = true;
      // Both directions stay accepted when the direction button cannot be found.
      if (LBevelButton* button = AddressDirButton()) PopupValueToAcceptDirection(button->GetCurrentMenuItem(), accept1to2, accept2to1);
      auto* node = new CAddressFilterNode;
      node->SetData(address1, address2, accept1to2, accept2to1);
      append(node);
    }
    if (GetValueForPaneID(kProtocolBox) == 1) {
      // A checked protocol box with no protocol chosen yet (type 0) is refused, and the chain
      // built so far is deleted.
      if (mSimpleProtocol.fType == 0) {
        Refuse(kStr_NoProtocol);
        DeleteChain(first);
        return false;
      }
      auto* node = new CProtocolFilterNode;
      node->SetData(mSimpleProtocol);
      append(node);
    }
    if (GetValueForPaneID(kPortBox) == 1) {
      const UInt8 type = PopupValueToPortType(GetValueForPaneID(kPortType));
      if (type == 0) SignalText_("Unknown Port Type");
      CMediaSpec port1, port2;
      if (!ReadPair(*this, kMediaSpecClass_Port, type, kPort1, kPort2, kPort2Used, kStr_Port1, kStr_Port2, port1,
                    port2)) {
        DeleteChain(first);
        return false;
      }
      bool accept1to2 = true, accept2to1 = true;
      if (LBevelButton* button = PortDirButton()) PopupValueToAcceptDirection(button->GetCurrentMenuItem(), accept1to2, accept2to1);
      auto* node = new CPortFilterNode;
      node->SetData(port1, port2, accept1to2, accept2to1);
      append(node);
    }
  } catch (...) {
    DeleteChain(first);
    throw;
  }
  // The new chain is attached only after every checked section has been read, so the filter never
  // holds a partial chain.
  mFilter->SetRootNode(first);
  if (mFilterView != nullptr) mFilterView->RebuildNodeTree(false);
  return true;
}

void CFilterDialog::EnableAddressItems() {
  const bool on = GetValueForPaneID(kAddressBox) != 0;
  UKitchenSink::EnableIf(*this, on, kAddressType, 51, kAddress1, kRecent1);
  UKitchenSink::EnableIf(*this, on, 52, kAddressDirection, 53, kAddress2Any);
  UKitchenSink::EnableIf(*this, on, kAddress2Used);
  // The second address field and its recent popup need both the address box and the "used" radio
  // to be on.
  const bool second = on && GetValueForPaneID(kAddress2Used) != 0;
  UKitchenSink::EnableIf(*this, second, kAddress2, kRecent2);
}

void CFilterDialog::EnableProtocolItems() {
  // Returns early when the dialog has no protocol box pane.
  if (FindPaneByID(kProtocolBox) == nullptr) return;
  UKitchenSink::EnableIfChecked(*this, kProtocolBox, kProtocolName, kProtocolButton);
}

void CFilterDialog::EnablePortItems() {
  const bool on = GetValueForPaneID(kPortBox) != 0;
  UKitchenSink::EnableIf(*this, on, kPortType, 61, kPort1, 62);
  UKitchenSink::EnableIf(*this, on, kPortDirection, 63, kPort2Any, kPort2Used);
  // As for addresses, the second port field is enabled only when the port box is checked and its
  // "used" radio is on.
  UKitchenSink::EnableIf(*this, on && GetValueForPaneID(kPort2Used) != 0, kPort2);
}

void CFilterDialog::EditSimpleProtocol() {
  // The edit is done on a temporary node, so mSimpleProtocol and the name field change only when
  // EditProtocolNode reports success.
  CProtocolFilterNode node;
  node.SetData(mSimpleProtocol);
  if (!EditProtocolNode(&node)) return;
  mSimpleProtocol = node.GetSpec();
  char name[CNameTable::kNameBufferSize] = "";
  if (mNameTable != nullptr) mNameTable->SpecToName(CMediaSpec(mSimpleProtocol), name);
  SetFieldText(*this, kProtocolName, name);
}

// ---------------------------------------------------------------------------
// Recent-address popups: the recent list, a separator, then three fixed items (pick
// from the name table, an item without an action, resolve the field's text).

void CFilterDialog::InitRecentAddressMenu(LPopupButton& inPopup) const {
  const SFilterWindowServices& services = FilterWindows::Services();
  const SInt16 count = inPopup.CountMenuItems();
  // Deleting item 1 count-3 times removes the old recent entries and their separator, leaving only
  // the three fixed items. With no recent entries, a three-item menu is left unchanged.
  for (SInt16 i = 1; i <= count - 3; ++i) inPopup.DeleteMenuItem(1);
  const std::vector<std::string> recent = services.recentAddresses ? services.recentAddresses() : std::vector<std::string>{};
  if (!recent.empty()) {
    Str255 text;
    c2pstrcpy(text, "-");
    inPopup.InsertMenuItem(text, 0);
    // Each entry is inserted at the top, in reverse order. For recent {a, b} the menu becomes a,
    // b, separator, then the three fixed items.
    for (auto it = recent.rbegin(); it != recent.rend(); ++it) {
      c2pstrcpy(text, it->c_str());
      inPopup.InsertMenuItem(text, 0);
    }
  }
  // The popup is set to value 0 so that no item shows as chosen, which lets the same item be
  // picked again.
  inPopup.SetMenuMinMax();
  inPopup.SetMinValue(0);
  inPopup.SetValue(0);
}

void CFilterDialog::DoRecentAddress(LWindow& inWindow, long inPopupID, long inTypePopupID, long inFieldID) const {
  auto* popup = dynamic_cast<LPopupButton*>(inWindow.FindPaneByID(PaneIDT(inPopupID)));
  if (popup == nullptr) ULog4Cpp::ThrowNull("popup", __func__, "CFilterDialog", __LINE__);
  const SInt16 item = popup->GetCurrentMenuItem();
  const SInt16 count = popup->CountMenuItems();
  // The popup is reset to 0 with listening off, so the reset is not taken as a new pick. Listening
  // is turned back on only if it was on before.
  const bool wasListening = const_cast<CFilterDialog*>(this)->IsListening();
  const_cast<CFilterDialog*>(this)->StopListening();
  popup->SetMinValue(0);
  popup->SetValue(0);
  if (wasListening) const_cast<CFilterDialog*>(this)->StartListening();
  // Item positions are counted from the end. With two recent entries (count 6), items 1 and 2 are
  // recent entries, 3 is the separator, 4 picks from the name table, 5 does nothing, and 6
  // resolves. With no entries (count 3), only items 1 and 3 act.
  if (item >= 1 && item <= count - 4) {
    Str255 text;
    popup->GetMenuItemText(item, text);
    inWindow.SetDescriptorForPaneID(PaneIDT(inFieldID), text);
  } else if (item == count - 2) {
    CMediaSpec chosen;
    if (mNameTable != nullptr && INameTableUI::Get().ChooseAddress(*mNameTable, chosen)) {
      char name[CNameTable::kNameBufferSize] = "";
      mNameTable->SpecToName(chosen, name);
      SetFieldText(inWindow, PaneIDT(inFieldID), name);
      // Picking from the name table also sets the address type popup to the chosen spec's type, so
      // later parsing uses that type.
      inWindow.SetValueForPaneID(PaneIDT(inTypePopupID), SInt32(MediaSpecTypeToPopupValue(chosen.fType)));
    }
  } else if (item == count && count > 0) {
    const std::string text = FieldText(inWindow, PaneIDT(inFieldID));
    CActiveResolver* resolver = CActiveResolver::GetResolver();
    if (text.empty() || mNameTable == nullptr || resolver == nullptr) return;
    const UInt8 type = PopupValueToMediaSpecType(inWindow.GetValueForPaneID(PaneIDT(inTypePopupID)));
    CMediaSpec spec;
    char buffer[CNameTable::kNameBufferSize] = "";
    // Text that parses as a spec of the selected type is resolved to a name. Other text is treated
    // as a name and replaced by the numeric form of the address it resolves to. The field is
    // unchanged if resolution fails.
    if (mNameTable->StringToSpec(text.c_str(), type, spec)) {
      if (resolver->AddressToNameSynch(spec, buffer)) SetFieldText(inWindow, PaneIDT(inFieldID), buffer);
    } else {
      // strncpy into the zeroed buffer, limited to size-1, keeps the copy terminated even for long
      // text.
      std::strncpy(buffer, text.c_str(), sizeof buffer - 1);
      if (resolver->NameToAddressSynch(buffer, type, spec)) {
        char numeric[CNameTable::kNameBufferSize] = "";
        mNameTable->SpecToString(spec, numeric);
        SetFieldText(inWindow, PaneIDT(inFieldID), numeric);
      }
    }
  }
}

void CFilterDialog::DoAddressType(LWindow& inWindow, long inTypePopupID, long inPopupID1, long inPopupID2) const {
  const SInt32 value = inWindow.GetValueForPaneID(PaneIDT(inTypePopupID));
  // Only popup values 2 and 4, IP and AppleTalk addresses in PopupValueToMediaSpecType, allow
  // resolving.
  const bool resolvable = value == 2 || value == 4;
  EnableResolve(inWindow, inPopupID1, resolvable);
  EnableResolve(inWindow, inPopupID2, resolvable);
}

void CFilterDialog::EnableResolve(LWindow& inWindow, long inPopupID, bool inEnable) const {
  auto* popup = dynamic_cast<LPopupButton*>(inWindow.FindPaneByID(PaneIDT(inPopupID)));
  if (popup == nullptr) ULog4Cpp::ThrowNull("popup", __func__, "CFilterDialog", __LINE__);
  MenuRef menu = popup->GetMacMenuH();
  if (menu == nullptr) ULog4Cpp::ThrowNull("menu", __func__, "CFilterDialog", __LINE__);
  // The last menu item is the resolve item, so only that item is enabled or disabled here.
  const MenuItemIndex last = MenuItemIndex(popup->CountMenuItems());
  if (inEnable) {
    EnableMenuItem(menu, last);
  } else {
    DisableMenuItem(menu, last);
  }
}
