/*
 * Runs the name table's modal dialogs: entry editor, group name, address chooser and resolve
 * options. Each one builds its window through an StDialogHandler that owns it for the call. It
 * then loops on DoDialog until Cancel or until OK passes its checks. A failed check shows an alert
 * and keeps the dialog open. kTypeItems maps type-menu items to spec class and type in both
 * directions. The entry editor's menu, hints and lookup buttons all follow that menu's item
 * number.
 */
#include "names/ui/UNameDialogs.h"

#include <algorithm>
#include <cstring>

#include "foundation/ULog4Cpp.h"
#include "foundation/Win32.h"
#include "names/ActiveResolver.h"
#include "names/CNameTable.h"
#include "names/ui/CNameListItem.h"
#include "names/ui/CNameTableList.h"
#include "platform/hitoolbox/Events.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LGAColorSwatchControl.h"
#include "platform/ppgui/LPopupButton.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/StDialogHandler.h"
#include "platform/resources/Resources.h"
#include "ui/CTableHeader.h"
#include "ui/UAlertUtils.h"
#include "ui/UKitchenSink.h"

namespace {

// Logs under the name table's category, not one of its own.
log4cpp::Category& sNameDialogsLog = log4cpp::Category::getInstance("CNameTable");

constexpr SInt16 kTitleStrings = 129;
constexpr SInt16 kHintStrings = 2004;
constexpr SInt16 kDialogMessageStrings = 2000;
constexpr SInt16 kDialogCaptionStrings = 2001;
// Item numbers in the kDialogMessageStrings list used by ShowRefusal, plus the item for an empty
// group name.
enum : SInt16 { kBadAddressItem = 8, kNoNameItem = 9, kAllWildItem = 44, kNoGroupNameItem = 66 };

// Entry dialog panes and messages.
enum : PaneIDT {
  kTypeMenu = 3,
  kValueText = 4,
  kNameText = 5,
  kColorSwatch = 6,
  kNodeTypeMenu = 7,
  kHintCaption = 8,
  kLookUpAddressButton = 9,  // 'RNam': the address of the name
  kLookUpNameButton = 10,    // 'RAdr': the name of the address
};
constexpr MessageT msg_TypeChanged = FOUR_CHAR_CODE("ETyp");
constexpr MessageT msg_LookUpName = FOUR_CHAR_CODE("RAdr");
constexpr MessageT msg_LookUpAddress = FOUR_CHAR_CODE("RNam");

// Group-name dialog.
constexpr PaneIDT kGroupNameText = 3;

// Address chooser.
constexpr PaneIDT kChooserOK = 1;
constexpr PaneIDT kChooserList = 10;
constexpr PaneIDT kChooserHeader = 11;

// Resolve options.
enum : PaneIDT {
  kAddNew = 3,
  kDontAddNew = 4,
  kAllowDuplicateName = 5,
  kReplaceSameName = 6,
  kKeepSameName = 7,
  kReplaceSameAddress = 9,
  kKeepSameAddress = 10,
  kLearnPassively = 11,
  kGroupMenu = 13,
  kAddHardware = 14,
  kAddSuffix = 15,
  kSuffixText = 16,
};
constexpr MessageT msg_GroupChosen = FOUR_CHAR_CODE("Grp ");
// Choosing item 3 of the group menu creates a new group rather than selecting one.
constexpr SInt16 kNewGroupItem = 3;

struct STypeItem {
  SInt16 item;
  UInt8 specClass;
  UInt8 type;
};
// Items 4, 6 and 11 have no row, so choosing them leaves the entry's type unchanged. Items 7 and 8
// are also hard-coded in EnableResolveButton.
constexpr STypeItem kTypeItems[] = {
    {1, kMediaSpecClass_Protocol, kMediaSpecType_EthernetProto},
    {2, kMediaSpecClass_Protocol, kMediaSpecType_LSAP},
    {3, kMediaSpecClass_Protocol, kMediaSpecType_SNAP},
    {5, kMediaSpecClass_Address, kMediaSpecType_EthernetAddr},
    {7, kMediaSpecClass_Address, kMediaSpecType_AppleTalkAddr},
    {8, kMediaSpecClass_Address, kMediaSpecType_IPAddr},
    {9, kMediaSpecClass_Address, kMediaSpecType_DECnetAddr},
    {10, kMediaSpecClass_Address, kMediaSpecType_IPv6Addr},
    {12, kMediaSpecClass_Port, kMediaSpecType_IPPort},
    {13, kMediaSpecClass_Port, kMediaSpecType_NWPort},
};

void ShowRefusal(SInt16 inItem) {
  Str255 text;
  // Loads the refusal text by item number from kDialogMessageStrings and shows it in an alert.
  GetIndString(text, kDialogMessageStrings, inItem);
  UAlertUtils::ShowAlert(10000, 0, text, 128, -1);
}

std::string PaneText(LView& inView, PaneIDT inPane) { return UKitchenSink::GetDescriptorForPaneID(inView, inPane); }

void SetPaneText(LView& inView, PaneIDT inPane, const std::string& inText) {
  UKitchenSink::SetDescriptorForPaneID(inView, inPane, inText);
}

// Text typed by the user, at most the 63 characters a name field holds.
std::string NameFieldText(LView& inView, PaneIDT inPane) {
  std::string text = PaneText(inView, inPane);
  // Longer text is cut, not refused; for example, 70 typed characters keep the first
  // kMaxNameLength.
  if (text.size() > kMaxNameLength) {
    text.resize(kMaxNameLength);
  }
  return text;
}

void EnablePane(LView& inView, PaneIDT inPane, bool inEnable) {
  if (LPane* pane = inView.FindPaneByID(inPane)) {
    inEnable ? pane->Enable() : pane->Disable();
  }
}

void ShowHint(LWindow& inDialog) {
  Str255 hint;
  // The hint follows the type menu item; item 8 shows hint 8 of list kHintStrings.
  GetIndString(hint, kHintStrings, SInt16(inDialog.GetValueForPaneID(kTypeMenu)));
  inDialog.SetDescriptorForPaneID(kHintCaption, hint);
}

// The two lookup buttons: only for AppleTalk and IP addresses, each while its source
// field has text.
void EnableResolveButton(LWindow& inDialog) {
  const SInt32 item = inDialog.GetValueForPaneID(kTypeMenu);
  // Items 7 and 8 are the AppleTalk and IP address rows of kTypeItems.
  const bool lookups = item == 7 || item == 8;
  EnablePane(inDialog, kLookUpNameButton, lookups && !PaneText(inDialog, kValueText).empty());
  EnablePane(inDialog, kLookUpAddressButton, lookups && !PaneText(inDialog, kNameText).empty());
}

bool KeyIsDown(const KeyMap inKeys, UInt8 inKeyCode) {
  const auto* bytes = reinterpret_cast<const UInt8*>(inKeys);
  // One bit per key code, low bit first within each byte; key 0x37 (55) is byte 6, bit 7.
  return (bytes[inKeyCode >> 3] & (1u << (inKeyCode & 7))) != 0;
}

}  // namespace

// Linear search; for an item with no row it returns false and leaves both outputs untouched.
bool UNameDialogs::TypeMenuItemToSpec(SInt16 inItem, UInt8& outClass, UInt8& outType) {
  for (const STypeItem& row : kTypeItems) {
    if (row.item == inItem) {
      outClass = row.specClass;
      outType = row.type;
      return true;
    }
  }
  return false;
}

// Returns the first row with that type, or 0 when no row has it.
SInt16 UNameDialogs::SpecTypeToMenuItem(UInt8 inType) {
  for (const STypeItem& row : kTypeItems) {
    if (row.type == inType) {
      return row.item;
    }
  }
  return 0;
}

// ---- entry dialog ----

bool UNameDialogs::EditEntry(CNameTable& inTable, SNameTableEntry& ioEntry, UInt8 inTitle) {
  // The handler owns the dialog, which goes away when this function returns on any path.
  StDialogHandler handler(kEntryDialog, LCommander::GetTopCommander());
  LWindow* dialog = handler.GetDialog();
  if (dialog == nullptr) {
    SignalText_("!(theWindow != 0)");
    return false;
  }
  UKitchenSink::DuckTheDock(handler);
  // A zero title keeps the title from the dialog's layout.
  if (inTitle != 0) {
    Str255 title;
    GetIndString(title, kTitleStrings, inTitle);
    dialog->SetDescriptor(title);
  }
  auto* swatch = dynamic_cast<LGAColorSwatchControl*>(dialog->FindPaneByID(kColorSwatch));
  if (swatch == nullptr) {
    SignalText_("!(theColorControl != 0)");
  }

  // A nonzero type means an existing entry to prefill; zero means a new entry, which starts as an
  // IP address.
  if (ioEntry.fSpec.fType != 0) {
    const SInt16 item = SpecTypeToMenuItem(ioEntry.fSpec.fType);
    if (item == 0) {
      SignalText_("Editing Unsupport MediaSpec Type");
    } else {
      dialog->SetValueForPaneID(kTypeMenu, item);
    }
    char value[CNameTable::kNameBufferSize];
    inTable.SpecToString(ioEntry.fSpec, value);
    SetPaneText(*dialog, kValueText, value);
    // fName may fill its field with no terminator, so strnlen stops at kNameFieldSize.
    SetPaneText(*dialog, kNameText, std::string(ioEntry.fName, strnlen(ioEntry.fName, kNameFieldSize)));
    if (swatch != nullptr) {
      RGBColor color;
      ColorRefToRGB(ioEntry.fColor, &color);
      swatch->SetSwatchColor(color);
    }
    if (ioEntry.fSpec.fClass == kMediaSpecClass_Address) {
      // The node type menu is 1-based and the stored value 0-based; OK converts back and clamps at
      // 0.
      dialog->SetValueForPaneID(kNodeTypeMenu, ioEntry.fNodeType + 1);
    }
  } else {
    ioEntry.fSpec.fClass = kMediaSpecClass_Address;
    ioEntry.fSpec.fType = kMediaSpecType_IPAddr;
    dialog->SetValueForPaneID(kTypeMenu, SpecTypeToMenuItem(kMediaSpecType_IPAddr));
  }
  EnablePane(*dialog, kNodeTypeMenu, ioEntry.fSpec.fClass == kMediaSpecClass_Address);
  ShowHint(*dialog);
  EnableResolveButton(*dialog);
  dialog->Show();

  for (;;) {
    const MessageT message = handler.DoDialog();
    // The value and name fields report edits with their pane IDs, so the lookup buttons follow
    // typing.
    if (message == kValueText || message == kNameText) {
      EnableResolveButton(*dialog);
    } else if (message == msg_TypeChanged) {
      UInt8 specClass = 0;
      UInt8 type = 0;
      const UInt8 oldClass = ioEntry.fSpec.fClass;
      // The entry's class and type change as soon as the menu does, before OK.
      if (TypeMenuItemToSpec(SInt16(dialog->GetValueForPaneID(kTypeMenu)), specClass, type)) {
        ioEntry.fSpec.fClass = specClass;
        ioEntry.fSpec.fType = type;
      }
      EnableResolveButton(*dialog);
      // The node type menu is toggled only when the class changes, for example from protocol to
      // address.
      if (ioEntry.fSpec.fClass != oldClass) {
        EnablePane(*dialog, kNodeTypeMenu, ioEntry.fSpec.fClass == kMediaSpecClass_Address);
      }
      ShowHint(*dialog);
    } else if (message == msg_LookUpName) {
      const std::string text = PaneText(*dialog, kValueText);
      CMediaSpec address;
      if (text.empty()) {
        SysBeep(10);
      } else if (!inTable.StringToSpec(text.c_str(), ioEntry.fSpec.fType, address)) {
        ShowRefusal(kBadAddressItem);
      } else if (CActiveResolver* resolver = inTable.GetResolver()) {
        char name[CNameTable::kNameBufferSize] = {};
        if (resolver->AddressToNameSynch(address, name)) {
          // Cuts the looked-up name to kMaxNameLength characters, the limit of the name field.
          name[kMaxNameLength] = 0;
          SetPaneText(*dialog, kNameText, name);
          EnableResolveButton(*dialog);
        }
      }
    } else if (message == msg_LookUpAddress) {
      std::string text = NameFieldText(*dialog, kNameText);
      if (text.empty()) {
        SysBeep(10);
      } else if (CActiveResolver* resolver = inTable.GetResolver()) {
        char name[CNameTable::kNameBufferSize] = {};
        // The zero-filled buffer keeps the copied text terminated.
        std::memcpy(name, text.data(), text.size());
        CMediaSpec address;
        if (resolver->NameToAddressSynch(name, ioEntry.fSpec.fType, address)) {
          char value[CNameTable::kNameBufferSize];
          inTable.SpecToString(address, value);
          SetPaneText(*dialog, kValueText, value);
          EnableResolveButton(*dialog);
        }
      }
    } else if (message == msg_OK) {
      const std::string value = PaneText(*dialog, kValueText);
      CMediaSpec parsed;
      // OK checks run in order: value parses, mask is nonzero, name not empty. Any failure keeps
      // the dialog open, leaving ioEntry's spec and name unwritten.
      if (!inTable.StringToSpec(value.c_str(), ioEntry.fSpec.fType, parsed)) {
        ShowRefusal(kBadAddressItem);
        continue;
      }
      // A spec whose mask is zero is refused with the all-wild message.
      if (parsed.fMask == 0) {
        ShowRefusal(kAllWildItem);
        continue;
      }
      const std::string name = NameFieldText(*dialog, kNameText);
      if (name.empty()) {
        ShowRefusal(kNoNameItem);
        continue;
      }
      ioEntry.fSpec = parsed;
      ioEntry.SetName(name.c_str());
      if (swatch != nullptr) {
        RGBColor color;
        swatch->GetSwatchColor(color);
        ioEntry.fColor = RGBToColorRef(color);
      }
      ioEntry.fNodeType = UInt8(std::max<SInt32>(dialog->GetValueForPaneID(kNodeTypeMenu) - 1, 0));
      // Entries saved from this dialog are marked as user-set.
      ioEntry.fResolveType = kResolveType_User;
      return true;
    } else if (message == msg_Cancel) {
      return false;
    }
  }
}

// ---- group-name dialog ----

bool UNameDialogs::AskGroupName(std::string& ioName, SInt16 inTitleItem, bool inRefuseEmpty) {
  StDialogHandler handler(kGroupDialog, LCommander::GetTopCommander());
  LWindow* dialog = handler.GetDialog();
  if (dialog == nullptr) {
    SignalText_("!(theWindow != 0)");
    return false;
  }
  UKitchenSink::DuckTheDock(handler);
  // A zero title item keeps the layout's title.
  if (inTitleItem != 0) {
    Str255 title;
    GetIndString(title, kDialogCaptionStrings, inTitleItem);
    dialog->SetDescriptor(title);
  }
  // Prefilled with the caller's name; on Cancel ioName is left as it was.
  SetPaneText(*dialog, kGroupNameText, ioName);
  dialog->Show();
  for (;;) {
    const MessageT message = handler.DoDialog();
    if (message == msg_OK) {
      const std::string name = NameFieldText(*dialog, kGroupNameText);
      // With inRefuseEmpty false, an empty name is accepted and returned.
      if (inRefuseEmpty && name.empty()) {
        ShowRefusal(kNoGroupNameItem);
        continue;
      }
      ioName = name;
      return true;
    }
    if (message == msg_Cancel) {
      return false;
    }
  }
}

// ---- address chooser ----

namespace {

// The OK button follows the first selected row: enabled when it is an entry.
class ChooserListener : public LListener {
 public:
  ChooserListener(LWindow& inDialog, CNameTableList* inList) : mDialog(inDialog), mList(inList) {}
  void ListenToMessage(MessageT inMessage, void*) override {
    if (inMessage == CNameTableList::msg_SelectionChanged) {
      Update();
    }
  }
  void Update() { EnablePane(mDialog, kChooserOK, FirstEntry() != nullptr); }
  CNameListItem* FirstEntry() const {
    SInt32 row = 0;
    // Null when nothing is selected or the first selected row is a group, which keeps OK disabled
    // for groups.
    if (mList == nullptr || !mList->GetFirstSelectedCell(row)) {
      return nullptr;
    }
    CNameListItem* item = mList->GetNameItem(row);
    return item != nullptr && !item->IsGroup() ? item : nullptr;
  }

 private:
  LWindow& mDialog;
  CNameTableList* mList;
};

}  // namespace

bool UNameDialogs::ChooseAddress(CNameTable& inTable, CMediaSpec& outSpec) {
  StDialogHandler handler(kChooserDialog, LCommander::GetTopCommander());
  LWindow* dialog = handler.GetDialog();
  if (dialog == nullptr) {
    SignalText_("!(theWindow != 0)");
    return false;
  }
  UKitchenSink::DuckTheDock(handler);
  auto* header = dynamic_cast<CTableHeader*>(dialog->FindPaneByID(kChooserHeader));
  auto* list = dynamic_cast<CNameTableList*>(dialog->FindPaneByID(kChooserList));
  // Lives on the stack with the handler, so it outlives every broadcast the list sends during the
  // loop.
  ChooserListener chooser(*dialog, list);
  if (header != nullptr && list != nullptr) {
    list->SetContext(&inTable, inTable.GetAddressSubTable(), kMediaSpecClass_Address);
    list->SetTableHeader(header);
    // The handler hears the list too, so list messages can come back from DoDialog.
    list->AddListener(&handler);
    list->AddListener(&chooser);
    // Rows cannot be deleted from inside the chooser.
    list->DisableDelete();
  }
  // Run before showing, so OK starts disabled until an entry row is selected.
  chooser.Update();
  dialog->Show();
  for (;;) {
    const MessageT message = handler.DoDialog();
    if (message == msg_OK) {
      CNameListItem* item = chooser.FirstEntry();
      SNameTableEntry entry;
      // The entry is read again by index; if that fails, OK is refused and the dialog stays open.
      if (item == nullptr || !inTable.GetAddressSubTable()->IndexToEntry(item->GetIndex(), entry)) {
        SignalText_("Invalid Selection");
        continue;
      }
      outSpec = entry.fSpec;
      return true;
    }
    if (message == msg_Cancel) {
      return false;
    }
  }
}

// ---- resolve options ----

void UNameDialogs::EditResolveOptions(CNameTable& inTable) {
  StDialogHandler handler(kOptionsDialog, LCommander::GetTopCommander());
  LWindow* dialog = handler.GetDialog();
  if (dialog == nullptr) {
    SignalText_("!(pWindow != 0)");
    return;
  }
  UKitchenSink::DuckTheDock(handler);
  // Each radio group is set from the first matching flag; if none of a group's flags is set, none
  // of its buttons is set here.
  const UInt16 flags = inTable.GetOptionFlags();
  if (flags & CNameTable::kOption_AddNew) {
    dialog->SetValueForPaneID(kAddNew, 1);
  } else if (flags & CNameTable::kOption_DontAddNew) {
    dialog->SetValueForPaneID(kDontAddNew, 1);
  }
  if (flags & CNameTable::kOption_AllowDuplicateName) {
    dialog->SetValueForPaneID(kAllowDuplicateName, 1);
  } else if (flags & CNameTable::kOption_ReplaceSameName) {
    dialog->SetValueForPaneID(kReplaceSameName, 1);
  } else if (flags & CNameTable::kOption_KeepSameName) {
    dialog->SetValueForPaneID(kKeepSameName, 1);
  }
  if (flags & CNameTable::kOption_ReplaceSameAddress) {
    dialog->SetValueForPaneID(kReplaceSameAddress, 1);
  } else if (flags & CNameTable::kOption_KeepSameAddress) {
    dialog->SetValueForPaneID(kKeepSameAddress, 1);
  }
  dialog->SetValueForPaneID(kLearnPassively, inTable.IsSilentResolverActive() ? 1 : 0);

  // Passive learning can only be switched while a modifier key is held as the dialog opens.
  KeyMap keys{};
  GetKeys(keys);
  // Each of the 16 KeyMap bytes becomes two hex digits; a size of 3 leaves room for the terminator
  // of each pair.
  if (sNameDialogsLog.isDebugEnabled()) {
    char hex[40];
    const auto* bytes = reinterpret_cast<const UInt8*>(keys);
    for (int i = 0; i < 16; ++i) {
      std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
    }
    sNameDialogsLog.debug("DoResolveOptions() keyMap=%s", hex);
  }
  constexpr UInt8 kCommandKey = 0x37, kShiftKey = 0x38, kOptionKey = 0x3A, kControlKey = 0x3B;
  // Any one of the four keys keeps the checkbox enabled.
  if (!KeyIsDown(keys, kCommandKey) && !KeyIsDown(keys, kShiftKey) && !KeyIsDown(keys, kOptionKey) &&
      !KeyIsDown(keys, kControlKey)) {
    EnablePane(*dialog, kLearnPassively, false);
  }

  auto* groupMenu = dynamic_cast<LPopupButton*>(dialog->FindPaneByID(kGroupMenu));
  CNameSubTable* addresses = inTable.GetAddressSubTable();
  if (groupMenu == nullptr) {
    SignalText_("!(pGroupPopup != 0)");
  } else {
    const UInt32 groups = addresses->CountGroups();
    if (groups > 0) {
      // When groups exist, a one-character item goes after the base items, so group g lands on
      // item g+4. For example, group 2 becomes item 6.
      groupMenu->AppendMenu(reinterpret_cast<ConstStringPtr>("\x01-"));
      for (UInt32 g = 1; g <= groups; ++g) {
        char name[kNameFieldSize];
        addresses->GetNthGroupName(g, name);
        Str255 item;
        item[0] = UInt8(strnlen(name, kMaxNameLength));
        std::memcpy(item + 1, name, item[0]);
        groupMenu->AppendMenu(item);
      }
      groupMenu->SetMenuMinMax();
    }
    // A passive group outside 1..groups, or one not in use, selects item 1.
    const bool useGroup = inTable.GetUsePassiveGroup() && inTable.GetPassiveGroup() >= 1 &&
                          inTable.GetPassiveGroup() <= groups;
    groupMenu->SetCurrentMenuItem(useGroup ? SInt16(inTable.GetPassiveGroup() + 4) : 1);
  }
  dialog->SetValueForPaneID(kAddHardware, inTable.GetAddHardwareEntry() ? 1 : 0);
  dialog->SetValueForPaneID(kAddSuffix, inTable.GetAddHardwareSuffix() ? 1 : 0);
  SetPaneText(*dialog, kSuffixText, inTable.GetHardwareSuffix());

  auto enableDependents = [&] {
    const bool hardware = dialog->GetValueForPaneID(kAddHardware) != 0;
    EnablePane(*dialog, kAddSuffix, hardware);
    EnablePane(*dialog, kSuffixText, hardware && dialog->GetValueForPaneID(kAddSuffix) != 0);
    EnablePane(*dialog, kGroupMenu, dialog->GetValueForPaneID(kLearnPassively) != 0);
  };
  enableDependents();
  dialog->Show();

  for (;;) {
    const MessageT message = handler.DoDialog();
    // These checkbox pane IDs arrive as messages, so dependent controls follow each click.
    if (message == kLearnPassively || message == kAddHardware || message == kAddSuffix) {
      enableDependents();
    } else if (message == msg_GroupChosen && groupMenu != nullptr &&
               groupMenu->GetCurrentMenuItem() == kNewGroupItem) {
      std::string name;
      // Empty names are allowed here.
      if (AskGroupName(name, 0, false)) {
        // Adds the divider only when the menu still has just its base items, that is, when no
        // groups were listed.
        if (groupMenu->CountMenuItems() <= kNewGroupItem) {
          groupMenu->AppendMenu(reinterpret_cast<ConstStringPtr>("\x01-"));
        }
        Str255 item;
        // Cut to kMaxNameLength, so the menu item stays within a name field's length.
        item[0] = UInt8(std::min<size_t>(name.size(), kMaxNameLength));
        std::memcpy(item + 1, name.data(), item[0]);
        groupMenu->AppendMenu(item);
        groupMenu->SetMenuMinMax();
        groupMenu->SetCurrentMenuItem(groupMenu->CountMenuItems());
        // The group exists from now on, whatever the options dialog ends with.
        addresses->AddGroup(name.c_str());
      } else {
        // A cancelled new group puts the menu back on item 1.
        groupMenu->SetCurrentMenuItem(1);
      }
    } else if (message == msg_OK) {
      // Each radio group yields exactly one flag; when none of a group's first buttons is on, the
      // group's last option is chosen.
      UInt16 newFlags = dialog->GetValueForPaneID(kAddNew) != 0 ? CNameTable::kOption_AddNew
                                                                  : CNameTable::kOption_DontAddNew;
      newFlags |= dialog->GetValueForPaneID(kAllowDuplicateName) != 0 ? CNameTable::kOption_AllowDuplicateName
                  : dialog->GetValueForPaneID(kReplaceSameName) != 0  ? CNameTable::kOption_ReplaceSameName
                                                                       : CNameTable::kOption_KeepSameName;
      newFlags |= dialog->GetValueForPaneID(kReplaceSameAddress) != 0 ? CNameTable::kOption_ReplaceSameAddress
                                                                       : CNameTable::kOption_KeepSameAddress;
      inTable.SetOptionFlags(newFlags);
      inTable.SetSilentResolverActive(dialog->GetValueForPaneID(kLearnPassively) != 0);
      const SInt16 groupItem = groupMenu != nullptr ? groupMenu->GetCurrentMenuItem() : 1;
      // Items above 4 are groups: item 6 gives group 2 with the group in use. Items 1 to 4 turn
      // the passive group off.
      inTable.SetPassiveGroup(groupItem > 4, groupItem > 4 ? UInt8(groupItem - 4) : 0);
      const std::string suffix = NameFieldText(*dialog, kSuffixText);
      inTable.SetHardwareEntryOptions(dialog->GetValueForPaneID(kAddHardware) != 0,
                                      dialog->GetValueForPaneID(kAddSuffix) != 0, suffix.c_str());
      break;
    } else if (message == msg_Cancel) {
      break;
    }
  }
  // Runs after Cancel as well as OK.
  inTable.SaveResolveOptions();
}
