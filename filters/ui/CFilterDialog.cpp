/*
 * Sets up the filter dialog, routes its control messages and carries out the tree edits of the
 * advanced view. FinishCreateSelf finds the panes and connects the listeners once. SetContext then
 * loads a filter into the name, colour and simple fields, chooses the simple or advanced panel and
 * hands the filter to the advanced view. ListenToMessage is muted with StopListening and
 * StartListening around the dialog's own changes of the type control, so those changes do not run
 * SwitchView. The And, Or, Delete and Not commands change the filter's nodes and then rebuild or
 * refresh the view. DoOK validates and stores the name and colour, and sets mDone only when every
 * check passes.
 */
#include "filters/ui/CFilterDialog.h"

#include <stdexcept>

#include <log4cpp/Category.hh>

#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "filters/CFilterNode.h"
#include "filters/ui/CAdvancedFilterView.h"
#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/Win32.h"
#include "platform/hitoolbox/Menus.h"
#include "platform/powerplant/UReanimator.h"
#include "platform/ppgui/LBevelButton.h"
#include "platform/ppgui/LControl.h"
#include "platform/ppgui/LGAColorSwatchControl.h"
#include "platform/ppgui/LMultiPanelView.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/TextUtils.h"
#include "plugins/CPluginManager.h"
#include "ui/UAlertUtils.h"
#include "ui/UViewUtils.h"

namespace {

// The editors file logs under the same category name.
log4cpp::Category& Log() { return log4cpp::Category::getInstance("CFilterDialog"); }

// Plug-ins that can filter packets.
constexpr UInt16 kFilterPluginAttribute = 0x20;

// Whether a loaded plug-in can filter packets (none without a plug-in manager).
bool FilterPluginsLoaded() {
  // True only when a plug-in manager exists and at least one loaded plug-in has the filter
  // attribute.
  return CPluginManager::GetCurManager() != nullptr &&
         CPluginManager::CountPluginsWithAttributes(kFilterPluginAttribute) > 0;
}

// Renders a message for the log as four characters, high byte first, with unprintable bytes shown
// as '.'. Example: 'Addr' gives "Addr", and message 10 gives "....".
std::string FourChars(MessageT inMessage) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char((UInt32(inMessage) >> shift) & 0xFF);
    text += (c >= 32 && c < 127) ? c : '.';
  }
  return text;
}

}  // namespace

CFilterDialog::CFilterDialog(LStream* inStream) : LDialogBox(inStream) {}

CFilterDialog::~CFilterDialog() = default;

// Shows alert 10000 with item inItem of STR# kStrings.
void CFilterDialog::Refuse(SInt16 inItem) {
  Str255 text;
  GetIndString(text, kStrings, inItem);
  UAlertUtils::ShowAlert(10000, 0, text, 128, -1);
}

void CFilterDialog::FinishCreateSelf() {
  LDialogBox::FinishCreateSelf();
  // All panels are created before the lookups below so that panes living on a panel, such as the
  // advanced view, can be found.
  mMPV = dynamic_cast<LMultiPanelView*>(FindPaneByID(kPanelView));
  mTypeControlView = dynamic_cast<LControl*>(FindPaneByID(kTypeControl));
  if (mMPV != nullptr) mMPV->CreateAllPanels();
  mFilterView = dynamic_cast<CAdvancedFilterView*>(FindPaneByID(kAdvancedView));
  // These calls fill the cached direction buttons, which ListenToMessage uses later.
  AddressDirButton();
  PortDirButton();
  // The checkbox starts out showing the box size the view opened with.
  if (mFilterView != nullptr) SetValueForPaneID(kLargeBoxesBox, mFilterView->GetBoxSize() == 1 ? 1 : 0);
  if (FilterPluginsLoaded()) {
    Str255 text;
    GetIndString(text, kStrings, kStr_PluginKind);
    // Both the And and Or menus get the plug-in kind when a filter plug-in is loaded.
    for (PaneIDT id : {kAndButton, kOrButton}) {
      if (auto* button = dynamic_cast<LBevelButton*>(FindPaneByID(id))) button->AppendMenu(text);
    }
  }
  if (auto* broadcaster = dynamic_cast<LBroadcaster*>(FindPaneByID(kBroadcasterPane))) broadcaster->AddListener(this);
  if (mTypeControlView != nullptr) mTypeControlView->AddListener(this);
  if (mFilterView != nullptr) mFilterView->AddListener(this);
  EnableAddressItems();
  EnableProtocolItems();
  EnablePortItems();
  // The controls named in both panels' RidL resources broadcast to this dialog.
  UReanimator::LinkListenerToControls(this, this, kSimplePanelRidL);
  UReanimator::LinkListenerToControls(this, this, kAdvancedPanelRidL);
}

void CFilterDialog::SetContext(CFilter* inFilter, CNameTable* inNameTable) {
  mFilter = inFilter;
  mNameTable = inNameTable;
  // These only report problems; the early return below depends on the panes and the filter, not on
  // the name table.
  SoftAssert_(mMPV != 0);
  SoftAssert_(mTypeControlView != 0);
  SoftAssert_(mFilterView != 0);
  SoftAssert_(mNameTable != 0);
  if (mMPV == nullptr || mTypeControlView == nullptr || mFilterView == nullptr || mFilter == nullptr) return;
  {
    const std::string name = mFilter->GetName();
    Str255 text;
    // The stored name is converted to a Pascal string for the name field.
    c2pstrcpy(text, name.c_str());
    SetDescriptorForPaneID(kNamePane, text);
  }
  if (auto* swatch = dynamic_cast<LGAColorSwatchControl*>(FindPaneByID(kColourPane))) {
    RGBColor colour;
    ColorRefToRGB(mFilter->GetColor(), &colour);
    swatch->SetSwatchColor(colour);
  }
  // The simple fields are filled before the panel is chosen. The type control changes under
  // StopListening so that its broadcast does not run SwitchView; 1 means simple and 2 means
  // advanced.
  SetupSimpleFilterView();
  StopListening();
  const bool simple = IsSimpleFilter();
  mTypeControlView->SetValue(simple ? 1 : 2);
  mMPV->SwitchToPanel(simple ? 1 : 2);
  StartListening();
  mFilterView->SetContext(mFilter);
  // With an empty tree the four buttons are enabled so that a first node can be added.
  Set4ButtonEnables(mFilter->GetRootNode() == nullptr);
  Show();
}

void CFilterDialog::Set4ButtonEnables(bool inEnable) {
  for (PaneIDT id : {kAndButton, kOrButton, kDeleteButton, kNotButton}) {
    UViewUtils::EnableDisablePaneByID(this, id, inEnable);
  }
}

void CFilterDialog::ListenToMessage(MessageT inMessage, void* ioParam) {
  // While listening is stopped, every message is dropped, including OK and Cancel.
  if (!IsListening()) return;
  if (inMessage != 0) Log().debug("ListenToMessage %ld '%s'", long(inMessage), FourChars(inMessage).c_str());
  switch (inMessage) {
    // 10, 20 and 30 are the same numbers as kAddressBox, kProtocolBox and kPortBox.
    case 10:
    case 'Addr':
      EnableAddressItems();
      return;
    case 20:
      EnableProtocolItems();
      return;
    case 30:
    case 'Port':
      EnablePortItems();
      return;
    case msg_OK:
      // The dialog closes only after DoOK has accepted everything; after a refusal it stays open
      // with the user's text.
      DoOK();
      if (mDone) LDialogBox::ListenToMessage(inMessage, ioParam);
      return;
    case msg_Cancel:
    // 'Abrt' is handled as Cancel.
    case 'Abrt':
      mDone = true;
      LDialogBox::ListenToMessage(msg_Cancel, ioParam);
      return;
    case 'sPan':
      SwitchView();
      return;
    // Both radio buttons of a pair speak when one is clicked, in either order: the groups
    // follow the buttons' values.
    case 'aAny':
    case 'aUse':
      EnableAddressItems();
      return;
    case 'pAny':
    case 'pUse':
      EnablePortItems();
      return;
    case 'aDir':
    case 'pDir': {
      LBevelButton* button = inMessage == 'aDir' ? AddressDirButton() : PortDirButton();
      if (button == nullptr) {
        SignalText_("Simple Address Direction button not found.");
        return;
      }
      SetAcceptDirectionPopupValue(*this, button->GetPaneID(), button->GetCurrentMenuItem());
      return;
    }
    case 'aTyp':
      DoAddressType(*this, kAddressType, kRecent1, kRecent2);
      return;
    case 'rAd1':
      DoRecentAddress(*this, kRecent1, kAddressType, kAddress1);
      return;
    case 'rAd2':
      DoRecentAddress(*this, kRecent2, kAddressType, kAddress2);
      return;
    case 'Prot':
      EditSimpleProtocol();
      return;
    case 'DTal':
      if (mFilterView != nullptr) mFilterView->SetBoxSize(GetValueForPaneID(kLargeBoxesBox) == 1 ? 1 : 2);
      return;
    case 'SelC':
      // Buttons are enabled while a node is selected, and also when the tree is empty so that a
      // root can be added.
      Set4ButtonEnables(ioParam != nullptr || (mFilter != nullptr && mFilter->GetRootNode() == nullptr));
      return;
    case 'edFl':
      EditFilterNode(static_cast<CFilterNode*>(ioParam));
      return;
    case 'fAnd':
      AskAddNode(kAndButton);
      return;
    case 'fOr ':
      AskAddNode(kOrButton);
      return;
    case 'fDel':
      DeleteSelectedNode();
      return;
    case 'fNot':
      ToggleNotOnSelectedNode();
      return;
    default:
      LDialogBox::ListenToMessage(inMessage, ioParam);
      return;
  }
}

void CFilterDialog::DoOK() {
  // In the simple view, the fields are read into the tree first (recording recent addresses), so
  // the root-node check below sees them.
  if (mFilter == nullptr) return;
  if (mTypeControlView != nullptr && mTypeControlView->GetValue() == 1 && !GetDataFromSimpleFilterView(true)) return;
  if (mFilter->GetRootNode() == nullptr) {
    Refuse(kStr_NoCondition);
    return;
  }
  Str255 text;
  GetDescriptorForPaneID(kNamePane, text);
  const std::string name = p2stdstring(text);
  // Empty names and names made only of spaces are refused.
  if (name.find_first_not_of(' ') == std::string::npos) {
    Refuse(kStr_EmptyName);
    return;
  }
  if (name.size() > kMaxNameLength) {
    Refuse(kStr_NameTooLong);
    return;
  }
  FILTER_ID other = 0;
  CFilterManager* manager = CFilterManager::GetCurManager();
  // A name is refused only when another filter with a different ID already has it; keeping its own
  // name is accepted.
  if (manager != nullptr && manager->FilterNameToID(name.c_str(), other) && other != mFilter->GetID()) {
    Refuse(kStr_NameTaken);
    return;
  }
  mFilter->SetName(name.c_str());
  if (auto* swatch = dynamic_cast<LGAColorSwatchControl*>(FindPaneByID(kColourPane))) {
    RGBColor colour;
    swatch->GetSwatchColor(colour);
    mFilter->SetColor(RGBToColorRef(colour));
  }
  mDone = true;
}

void CFilterDialog::SwitchView() {
  if (mTypeControlView == nullptr || mMPV == nullptr) return;
  // The type control already holds the new value when 'sPan' arrives.
  const SInt32 value = mTypeControlView->GetValue();
  if (value == 2) {
    // Leaving the simple view reads its fields into the tree. If that fails, the alert has already
    // been shown and the control goes back to 1 silently.
    if (!GetDataFromSimpleFilterView(false)) {
      StopListening();
      mTypeControlView->SetValue(1);
      StartListening();
      return;
    }
    // Entering the advanced view clears the selection in effect, so the buttons follow whether the
    // tree is empty.
    Set4ButtonEnables(mFilter != nullptr && mFilter->GetRootNode() == nullptr);
  } else {
    // A tree that the simple view cannot show is confirmed first; Cancel puts the control back to
    // 2.
    if (!IsSimpleFilter()) {
      Str255 text;
      GetIndString(text, kStrings, kStr_ConfirmSimple);
      if (UAlertUtils::ShowAlert(10001, 0, text, 128, -1) == msg_Cancel) {
        StopListening();
        mTypeControlView->SetValue(2);
        StartListening();
        return;
      }
    }
    SetupSimpleFilterView();
  }
  mMPV->SwitchToPanel(UInt16(value));
}

void CFilterDialog::AskAddNode(long inButtonID) {
  if (inButtonID != kAndButton && inButtonID != kOrButton) {
    // Only the two add buttons can say which operator to use.
    throw std::invalid_argument("inButtonID must be kAndButton or kOrButton");
  }
  auto* button = dynamic_cast<LBevelButton*>(FindPaneByID(PaneIDT(inButtonID)));
  if (button == nullptr) ULog4Cpp::ThrowNull("button", __func__, "CFilterDialog", __LINE__);
  // The item is read before the check marks are cleared. Item 0 makes NewFilterNode ask for the
  // kind first.
  const SInt16 item = button->GetCurrentMenuItem();
  if (MenuRef menu = button->GetMacMenuH()) {
    for (SInt16 i = 1; i <= button->CountMenuItems(); ++i) SetItemMark(menu, MenuItemIndex(i), 0);
  }
  // A null node means the user cancelled, and nothing is added.
  if (CFilterNode* node = NewFilterNode(item)) DoAddNode(inButtonID == kAndButton ? kAnd : kOr, node);
}

void CFilterDialog::DoAddNode(BooleanOperator inOp, CFilterNode* inNode) {
  if (mFilter == nullptr || inNode == nullptr) return;
  // The new node hangs off the selected node, or off the root when nothing is selected; an empty
  // filter takes it as its root.
  CFilterNode* target = mFilterView != nullptr ? mFilterView->GetSelectedFilterNode() : nullptr;
  if (target == nullptr) target = mFilter->GetRootNode();
  if (target == nullptr) {
    mFilter->SetRootNode(inNode);
  } else if (inOp == kAnd) {
    target->AddAndNode(inNode);
  } else {
    target->AddOrNode(inNode);
  }
  if (mFilterView != nullptr) mFilterView->RebuildNodeTree(true);
}

void CFilterDialog::DeleteSelectedNode() {
  CFilterNode* node = mFilterView != nullptr ? mFilterView->GetSelectedFilterNode() : nullptr;
  if (node != nullptr && mFilter != nullptr) {
    // Deleting the root promotes its and-node, or its or-node when there is no and-node.
    if (node == mFilter->GetRootNode()) {
      mFilter->SetRootNode(node->GetAndNode() != nullptr ? node->GetAndNode() : node->GetOrNode());
    }
    node->DeleteNode();
    // The view is rebuilt from the tree before the node's memory is released, so its boxes no
    // longer hold the node when it is deleted.
    mFilterView->RebuildNodeTree(true);
    delete node;
  }
  // Nothing is selected after a deletion, so the buttons are re-enabled only if the tree is now
  // empty.
  ListenToMessage('SelC', nullptr);
}

void CFilterDialog::ToggleNotOnSelectedNode() {
  CFilterNode* node = mFilterView != nullptr ? mFilterView->GetSelectedFilterNode() : nullptr;
  if (node == nullptr) return;
  node->SetInverted(!node->GetInverted());
  // Inversion changes only the colour and label, not the layout, so a refresh is enough.
  mFilterView->Refresh();
}

LBevelButton* CFilterDialog::AddressDirButton() {
  // The pane is looked up once and then cached.
  if (mAddressDirButton == nullptr) mAddressDirButton = dynamic_cast<LBevelButton*>(FindPaneByID(kAddressDirection));
  return mAddressDirButton;
}

LBevelButton* CFilterDialog::PortDirButton() {
  if (mPortDirButton == nullptr) mPortDirButton = dynamic_cast<LBevelButton*>(FindPaneByID(kPortDirection));
  return mPortDirButton;
}
