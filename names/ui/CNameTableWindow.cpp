/*
 * Shows the name table on three tab panels, one list per sub-table, and routes button and tab
 * messages to them. FinishCreateSelf wires the tab control to the panel view and to this window,
 * then links the buttons. SetNameTable binds each list and makes the window hear its selection
 * changes. mCurrentList and mCurrentSubTable follow the front tab; only SetNameTable and SwitchTab
 * change them, always together. Edit and Delete are enabled only while the current list has a
 * selection.
 */
#include "names/ui/CNameTableWindow.h"

#include <string>
#include <utility>
#include <vector>

#include "app/IQuibSetup.h"
#include "foundation/ULog4Cpp.h"
#include "names/CNameTable.h"
#include "names/ui/CNameListItem.h"
#include "names/ui/CNameTableList.h"
#include "names/ui/UNameDialogs.h"
#include "platform/powerplant/UReanimator.h"
#include "platform/ppgui/LControl.h"
#include "platform/ppgui/LMultiPanelView.h"
#include "ui/CTableHeader.h"

namespace {

log4cpp::Category& sNameTableWindowLog = log4cpp::Category::getInstance("CNameTableWindow");

// Caption index passed to AskGroupName for the add-group dialog.
constexpr SInt16 kNewGroupTitle = 42;

// Pane IDs follow the tab number: tab 1 gives list 53011 and header 53012, tab 3 gives 53031 and
// 53032.
PaneIDT ListPaneOf(SInt32 inTab) { return (5300 + inTab) * 10 + 1; }
PaneIDT HeaderPaneOf(SInt32 inTab) { return (5300 + inTab) * 10 + 2; }

}  // namespace

CNameTableWindow::CNameTableWindow(LStream* inStream) : CPersistentWindow(inStream) {}

CNameTableWindow::~CNameTableWindow() = default;

void CNameTableWindow::FinishCreateSelf() {
  auto* panels = dynamic_cast<LMultiPanelView*>(FindPaneByID(kPanels));
  if (panels == nullptr) {
    // Without the panel view, neither the tabs nor the buttons get linked, but the buttons are
    // still updated below.
    SignalText_("!(theMPV != 0)");
  } else {
    // Every panel is built now so SetNameTable can find all three lists, not just the front one.
    panels->CreateAllPanels();
    if (auto* tabs = dynamic_cast<LBroadcaster*>(FindPaneByID(kTabControl))) {
      tabs->AddListener(panels);
      // Both the panel view and this window hear tab changes; ListenToMessage handles them under
      // kTabControl.
      tabs->AddListener(this);
    }
    // The buttons are all in the window's own list; the tab panels have none.
    UReanimator::LinkListenerToControls(this, this, 5300);
  }
  // Runs before any list is bound, so mCurrentList is null and Edit and Delete start disabled.
  UpdateButtons();
  CPersistentWindow::FinishCreateSelf();
}

void CNameTableWindow::ActivateSelf() { CPersistentWindow::ActivateSelf(); }

void CNameTableWindow::DeactivateSelf() { CPersistentWindow::DeactivateSelf(); }

CNameTableList* CNameTableWindow::GetList(SInt32 inTab) {
  // Null when the pane is missing or is not a name list.
  return dynamic_cast<CNameTableList*>(FindPaneByID(ListPaneOf(inTab)));
}

void CNameTableWindow::SetContext(CStatContext*, IQuibSetup* inSetup) {
  // A null setup reaches SetNameTable as a null table, which is signalled there.
  SetNameTable(inSetup != nullptr ? inSetup->GetNameTable() : nullptr);
}

void CNameTableWindow::SetNameTable(CNameTable* inTable) {
  // Stored even when null, so SwitchTab and the button handlers then skip their table work.
  mNameTable = inTable;
  if (inTable == nullptr) {
    SignalText_("!(mNameTable != 0)");
    return;
  }
  // Row tab-1 feeds tab tab: 1 is addresses, 2 protocols, 3 ports.
  const std::pair<CNameSubTable*, UInt8> tabs[] = {{inTable->GetAddressSubTable(), kMediaSpecClass_Address},
                                                   {inTable->GetProtocolSubTable(), kMediaSpecClass_Protocol},
                                                   {inTable->GetPortSubTable(), kMediaSpecClass_Port}};
  for (SInt32 tab = 1; tab <= 3; ++tab) {
    CNameTableList* list = GetList(tab);
    if (list == nullptr) {
      // Every tab must have its list; a missing one is reported through ThrowNull.
      ULog4Cpp::ThrowNull("theList", __func__, "CNameTableWindow", __LINE__);
    }
    auto* header = dynamic_cast<CTableHeader*>(FindPaneByID(HeaderPaneOf(tab)));
    list->SetContext(inTable, tabs[tab - 1].first, tabs[tab - 1].second);
    if (header != nullptr) {
      list->SetTableHeader(header);
      // Each header starts sorted on the property of column 1.
      header->SetSortOrder(CTableView::ColumnToPropertyID(1), 1);
    }
    // The window hears msg_SelectionChanged from every list, which keeps the buttons in step.
    list->AddListener(this);
  }
  // Starts on the address tab, matching the list focused on the next line.
  mCurrentSubTable = inTable->GetAddressSubTable();
  FocusList(GetList(1));
}

// The front tab's list takes the keys and the list commands of the menus.
void CNameTableWindow::FocusList(CNameTableList* inList) {
  mCurrentList = inList;
  if (inList != nullptr) {
    // Only an on-duty window can take the target now; otherwise the loop below sets latent subs so
    // the list gets the target when the window becomes active.
    if (IsOnDuty()) {
      SwitchTarget(inList);
    } else {
      // Each commander between the window and the list remembers the way down.
      for (LCommander* sub = inList; sub != nullptr && sub != this; sub = sub->GetSuperCommander()) {
        if (LCommander* super = sub->GetSuperCommander()) {
          super->SetLatentSub(sub);
        }
      }
    }
  }
  UpdateButtons();
}

void CNameTableWindow::UpdateButtons() {
  // For example, with two rows selected both buttons are enabled; with no current list both are
  // disabled.
  const bool selection = mCurrentList != nullptr && mCurrentList->GetSelectedCellCount() > 0;
  for (PaneIDT id : {kEditButton, kDeleteButton}) {
    if (LPane* button = FindPaneByID(id)) {
      selection ? button->Enable() : button->Disable();
    }
  }
}

void CNameTableWindow::SwitchTab(SInt32 inTab) {
  if (mNameTable == nullptr) {
    return;
  }
  switch (inTab) {
    case 1:
      mCurrentSubTable = mNameTable->GetAddressSubTable();
      break;
    case 2:
      mCurrentSubTable = mNameTable->GetProtocolSubTable();
      break;
    case 3:
      mCurrentSubTable = mNameTable->GetPortSubTable();
      break;
    // An unknown tab leaves the current sub-table and list as they were.
    default:
      SignalText_("unexpected tab");
      return;
  }
  FocusList(GetList(inTab));
}

void CNameTableWindow::ListenToMessage(MessageT inMessage, void* ioParam) {
  switch (inMessage) {
    case kTabControl:
      // The broadcast value points to the new tab number; without it, the control's current value
      // is read.
      SwitchTab(ioParam != nullptr ? *static_cast<const SInt32*>(ioParam) : GetValueForPaneID(kTabControl));
      break;
    case CNameTableList::msg_SelectionChanged:
      UpdateButtons();
      break;
    case msg_Delete:
      if (mCurrentList != nullptr) {
        // Delete is routed through the list's own command, so it acts on the list's selection.
        mCurrentList->ObeyCommand(CNameTableList::cmd_RemoveNames, nullptr);
      }
      break;
    case msg_AddName:
      if (mNameTable != nullptr) {
        // New names go through CNameTableList on the whole table, not only the current sub-table.
        CNameTableList::AddNewEntry(*mNameTable);
      }
      break;
    case msg_AddGroup:
      AddGroup();
      break;
    case CNameTableList::cmd_ImportNames:
    // These message values are the list's command numbers, so they are passed on unchanged.
    case CNameTableList::cmd_ExportNames:
      if (mCurrentList != nullptr) {
        mCurrentList->ObeyCommand(inMessage, nullptr);
      }
      break;
    case msg_Edit:
      EditSelection();
      break;
    default:
      break;
  }
}

void CNameTableWindow::AddGroup() {
  std::string name;
  // An empty name is refused; the group goes into the current tab's sub-table.
  if (mCurrentSubTable != nullptr && UNameDialogs::AskGroupName(name, kNewGroupTitle, true)) {
    mCurrentSubTable->AddGroup(name.c_str());
  }
  if (mCurrentList != nullptr) {
    // Gives the list back the target, even when the dialog was cancelled.
    SwitchTarget(mCurrentList);
  }
}

void CNameTableWindow::EditSelection() {
  if (mCurrentList == nullptr || mCurrentSubTable == nullptr || mNameTable == nullptr) {
    return;
  }
  // Collected first: every change re-sorts the rows.
  std::vector<std::pair<UInt8, SInt32>> chosen;
  SInt32 row = 0;
  while (mCurrentList->GetNextSelectedCell(row)) {
    if (CNameListItem* item = mCurrentList->GetNameItem(row)) {
      chosen.emplace_back(item->GetItemType(), item->GetIndex());
    }
  }
  sNameTableWindowLog.debug("EditSelection() %d rows", int(chosen.size()));
  // Groups get a rename dialog prefilled with their current name; entries are edited through
  // CNameTableList::EditEntry.
  for (const auto& [type, index] : chosen) {
    if (type == CNameListItem::kGroup) {
      char name[kNameFieldSize];
      mCurrentSubTable->GetNthGroupName(UInt32(index), name);
      std::string text = name;
      if (UNameDialogs::AskGroupName(text, 0, true)) {
        mCurrentSubTable->RenameGroup(UInt32(index), text.c_str());
      }
    } else {
      CNameTableList::EditEntry(*mNameTable, *mCurrentSubTable, index);
    }
  }
  // Renamed groups send no broadcast.
  mCurrentList->InvalidateSort();
  // InvalidateSort forces this sort to run even if the list thinks its order is current.
  mCurrentList->Sort();
  mCurrentList->Refresh();
  // Gives the keys back to the list after the dialogs took them.
  SwitchTarget(mCurrentList);
}
