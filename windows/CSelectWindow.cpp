/*
 * Runs the select-packets window. A static map keyed by packet list holds at most one registered
 * window per list, and windows are found or made through it. FinishCreateSelf wires the radios,
 * filter list and plug-in popup so that each radio enables only its own fields. SetContext binds
 * the window to its list, finds the nearest plug-in client above it and builds the title. Pressing
 * Select reaches DoSelect, which picks the first radio that is on. Filter, text, hex and size
 * criteria become a compiled program for SelectStream, while the plug-in path asks the plug-in
 * about each packet; both loops select qualifying rows under a progress dialog and show the count.
 */
#include "windows/CSelectWindow.h"

#include <cstring>
#include <memory>
#include <vector>

#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "filters/CLengthFilterNode.h"
#include "filters/CStringFilterNode.h"
#include "filters/FilterCompiler.h"
#include "filters/FilterInterpreter.h"
#include "filters/ui/CFilterListView.h"
#include "foundation/ByteStream.h"
#include "foundation/ULog4Cpp.h"
#include "packets/CPacketBuffer.h"
#include "platform/hitoolbox/Events.h"
#include "platform/powerplant/UReanimator.h"
#include "platform/ppgui/LControl.h"
#include "platform/ppgui/LMenuController.h"
#include "platform/ppgui/UDesktop.h"
#include "platform/resources/Resources.h"
#include "plugins/CPluginClient.h"
#include "plugins/CPluginManager.h"
#include "plugins/ui/CPluginManagerUI.h"
#include "ui/ProgressDialog.h"
#include "ui/UAlertUtils.h"
#include "ui/UKitchenSink.h"
#include "windows/CPacketBufferView.h"
#include "windows/CPacketListView.h"

namespace {

// All warnings from this window go to the one category named after the class.
log4cpp::Category& SelectWindowLog() { return log4cpp::Category::getInstance("CSelectWindow"); }

constexpr SInt16 kSelectAppStrings = 2000;
constexpr SInt16 kCaptions = 2001;
constexpr SInt16 kSelectFilterStrings = 7000;
constexpr PaneIDT kPacketBufferViewPane = 14;

// Shows the inItem-th string of list inList in an alert.
void Alert(SInt16 inList, SInt16 inItem) {
  Str255 text;
  GetIndString(text, inList, inItem);
  UAlertUtils::ShowAlert(10000, 0, text, 128, -1);
}

// Gives the value 0–15 of one hexadecimal digit in either case, e.g. 'b' gives 11. Any other
// character gives -1, and callers skip it.
int HexCharValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The window that holds a pane.
LWindow* WindowOf(LPane* inPane) {
  // The search starts at the pane itself, so a window passed in is its own answer. The result is
  // null when no ancestor is an LWindow.
  for (LPane* pane = inPane; pane != nullptr; pane = pane->GetSuperView()) {
    if (auto* window = dynamic_cast<LWindow*>(pane)) return window;
  }
  return nullptr;
}

}  // namespace

// The map is a function-local static, so it exists on first use whatever the order of static
// initialisation. It holds one window per list: the latest one SetContext registered.
std::map<CPacketListView*, CSelectWindow*>& CSelectWindow::Windows() {
  static std::map<CPacketListView*, CSelectWindow*> windows;
  return windows;
}

CSelectWindow::CSelectWindow(LStream* inStream) : CPersistentWindow(inStream) {}

CSelectWindow::~CSelectWindow() {
  // The entry is erased only while it still names this window, since a later SetContext for the
  // same list may have replaced it.
  const auto entry = Windows().find(mPacketList);
  if (entry != Windows().end() && entry->second == this) Windows().erase(entry);
}

CSelectWindow* CSelectWindow::MakeSelectWindow(CPacketListView* inList) {
  // Until the setup below finishes, the unique_ptr owns the window, so an early return or an
  // exception deletes it. The release at the end hands the window on without deleting it.
  std::unique_ptr<LWindow> made(LWindow::CreateWindow(kWindowID, inList));
  if (made == nullptr) ULog4Cpp::ThrowNull("theWindow", PP_FAIL_WHERE__);
  auto* window = dynamic_cast<CSelectWindow*>(made.get());
  // A layout that is not a CSelectWindow is deleted here by the unique_ptr, and the caller gets
  // null.
  if (window == nullptr) return nullptr;
  UKitchenSink::DuckTheDock(*window);
  // SetContext registers the window in the map before Show makes it visible.
  window->SetContext(inList);
  window->Show();
  made.release();
  return window;
}

CSelectWindow* CSelectWindow::FindForList(CPacketListView* inList) {
  const auto entry = Windows().find(inList);
  return entry == Windows().end() ? nullptr : entry->second;
}

CSelectWindow* CSelectWindow::ShowForList(CPacketListView* inList) {
  // A registered window is reused, so a list never gets two. Only a failed creation returns null.
  CSelectWindow* window = FindForList(inList);
  if (window == nullptr) {
    window = MakeSelectWindow(inList);
    if (window == nullptr) return nullptr;
  }
  UDesktop::SelectDeskWindow(window);
  return window;
}

void CSelectWindow::FinishCreateSelf() {
  // Connects the layout's controls to this listener by the window's resource ID.
  UReanimator::LinkListenerToBroadcasters(this, this, kWindowID);
  if (auto* popup = dynamic_cast<LMenuController*>(FindPaneByID(kPluginPopup))) {
    // The popup is filled only when the layout left it empty, listing the plug-ins that have the
    // select attribute.
    if (popup->CountMenuItems() == 0) {
      if (CPluginManager* plugins = CPluginManager::GetCurManager()) {
        CPluginManagerUI::PopulateMenu(*plugins, popup, kSelectAttribute);
      }
    }
  }
  // A missing filter list is only logged; the window still works for the other criteria.
  auto* broadcaster = dynamic_cast<LBroadcaster*>(FindPaneByID(kFilterList));
  if (broadcaster == nullptr) {
    SelectWindowLog().warn("!(broadcaster != 0)");
  } else {
    broadcaster->AddListener(this);
  }
  for (PaneIDT radio : {kFilterRadio, kTextRadio, kHexRadio, kSizeRadio, kPluginRadio}) {
    if (auto* control = dynamic_cast<LBroadcaster*>(FindPaneByID(radio))) control->AddListener(this);
  }
  // Sets the starting enabled state of every field from the radios as loaded, before the base
  // class finishes creation.
  EnableIfOn(kFilterRadio, kFilterEdit);
  EnableIfOn(kTextRadio, kTextField);
  EnableIfOn(kHexRadio, kHexField);
  EnableIfOn(kSizeRadio, kMinimumField);
  EnableIfOn(kSizeRadio, kMaximumField);
  EnableIfOn(kPluginRadio, kPluginPopup);
  CPersistentWindow::FinishCreateSelf();
}

void CSelectWindow::SetContext(CPacketListView* inList) {
  mPacketList = inList;
  // Registers or replaces the map entry for the list, so FindForList returns this window from now
  // on.
  Windows()[inList] = this;
  mPluginClient = nullptr;
  // Walks up from the list's superview to the nearest CPluginClient. With no list, or none found,
  // the plug-in radio is disabled.
  for (LPane* pane = inList != nullptr ? inList->GetSuperView() : nullptr; pane != nullptr;
       pane = pane->GetSuperView()) {
    if (auto* client = dynamic_cast<CPluginClient*>(pane)) {
      mPluginClient = client;
      break;
    }
  }
  if (mPluginClient == nullptr) {
    SelectWindowLog().warn("!(mPluginClient != 0)");
    if (LPane* radio = FindPaneByID(kPluginRadio)) radio->Disable();
  }
  Str255 own;
  GetDescriptor(own);
  // These are Pascal strings: byte 0 is the length and the text follows.
  std::string title(reinterpret_cast<const char*>(own + 1), own[0]);
  if (LWindow* holder = WindowOf(inList)) {
    Str255 other;
    holder->GetDescriptor(other);
    // For example, own title "Select" and list window "Capture 1" give "Select - Capture 1".
    title += " - " + std::string(reinterpret_cast<const char*>(other + 1), other[0]);
  }
  Str255 text;
  // The title is cut to 255 bytes, the most a Str255 length byte holds.
  text[0] = UInt8(std::min<std::size_t>(title.size(), 255));
  std::memcpy(text + 1, title.data(), text[0]);
  SetDescriptor(text);
}

Boolean CSelectWindow::HandleKeyPress(const EventRecord& inKeyEvent) {
  const char key = char(inKeyEvent.message & charCodeMask);
  // Return (13) and Enter (3) act as a click on Select; other keys go to the base class.
  if (key == 13 || key == 3) {
    if (auto* button = dynamic_cast<LControl*>(FindPaneByID(kSelectButton))) {
      button->SimulateHotSpotClick(kControlButtonPart);
      return true;
    }
  }
  return CPersistentWindow::HandleKeyPress(inKeyEvent);
}

bool CSelectWindow::IsOn(PaneIDT inPane) {
  LPane* pane = FindPaneByID(inPane);
  // A missing pane counts as off; on means value 1.
  return pane != nullptr && pane->GetValue() == 1;
}

void CSelectWindow::EnableIfOn(PaneIDT inRadio, PaneIDT inPane) {
  // Nothing happens when the dependent pane is missing.
  LPane* pane = FindPaneByID(inPane);
  if (pane == nullptr) return;
  if (IsOn(inRadio)) {
    pane->Enable();
  } else {
    pane->Disable();
  }
}

std::string CSelectWindow::FieldText(PaneIDT inPane) {
  LPane* pane = FindPaneByID(inPane);
  if (pane == nullptr) return {};
  Str255 text;
  pane->GetDescriptor(text);
  // Returns an empty string when the pane is missing.
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void CSelectWindow::ListenToMessage(MessageT inMessage, void*) {
  switch (inMessage) {
    // Each radio message only refreshes the fields that radio controls.
    case msg_Filters:
      EnableIfOn(kFilterRadio, kFilterEdit);
      break;
    case msg_Text:
      EnableIfOn(kTextRadio, kTextField);
      break;
    case msg_Hex:
      EnableIfOn(kHexRadio, kHexField);
      break;
    case msg_Size:
      EnableIfOn(kSizeRadio, kMinimumField);
      EnableIfOn(kSizeRadio, kMaximumField);
      break;
    case msg_Plugin:
      EnableIfOn(kPluginRadio, kPluginPopup);
      break;
    case msg_EditFilters: {
      auto* list = dynamic_cast<CFilterCheckboxListView*>(FindPaneByID(kFilterList));
      CFilterManager* manager = CFilterManager::GetCurManager();
      if (list == nullptr || manager == nullptr) break;
      std::vector<FILTER_ID> ids;
      // The filter ids of the selected cells are collected first, then each filter is opened for
      // editing in selection order.
      SInt32 row = 0;
      if (list->GetFirstSelectedCell(row)) {
        do {
          ids.push_back(list->GetFilterIDForCell(row));
        } while (list->GetNextSelectedCell(row));
      }
      for (FILTER_ID id : ids) manager->EditFilter(id);
      break;
    }
    case msg_OK:
      // This message comes from the Select button, and also from HandleKeyPress through a
      // simulated click.
      DoSelect();
      break;
    default:
      break;
  }
}

CPluginClient* CSelectWindow::FindBufferViewClient() {
  // CPacketBufferView converts to the returned CPluginClient. The result is null, and logged, when
  // the list's window has no pane with that ID.
  LWindow* holder = WindowOf(mPacketList);
  auto* view = holder != nullptr ? dynamic_cast<CPacketBufferView*>(holder->FindPaneByID(kPacketBufferViewPane))
                                 : nullptr;
  if (view == nullptr) SelectWindowLog().warn("!(p_pbv != 0)");
  return view;
}

void CSelectWindow::DoSelect() {
  if (mPacketList == nullptr) return;
  // A hidden list is first made visible by switching its window's buffer view, so the selection
  // shows.
  if (!mPacketList->IsVisible()) {
    LWindow* holder = WindowOf(mPacketList);
    auto* view = holder != nullptr ? dynamic_cast<CPacketBufferView*>(holder->FindPaneByID(kPacketBufferViewPane))
                                   : nullptr;
    if (view == nullptr) {
      SelectWindowLog().warn("!(p_pbv != 0)");
    } else {
      view->SwitchToView(1);
    }
  }
  // Clears the list when asked. The first radio that is on, in this order, picks the criterion;
  // with none on, nothing is selected.
  if (IsOn(kClearFirstBox)) mPacketList->UnselectAllCells();
  if (IsOn(kFilterRadio)) {
    DoFilterSelect();
  } else if (IsOn(kTextRadio)) {
    DoASCIISelect();
  } else if (IsOn(kHexRadio)) {
    DoHexSelect();
  } else if (IsOn(kSizeRadio)) {
    DoSizeSelect();
  } else if (IsOn(kPluginRadio)) {
    DoPluginSelect();
  }
}

void CSelectWindow::DoFilterSelect() {
  // Without the filter list the selection stops with a signal.
  auto* list = dynamic_cast<CFilterCheckboxListView*>(FindPaneByID(kFilterList));
  if (list == nullptr) {
    ULog4Cpp::Signal("!(filterList != 0)", PP_FAIL_WHERE__);
    return;
  }
  std::vector<FILTER_ID> ids;
  // Rows are 1-based, and only rows checked in column 0 contribute filters.
  for (SInt32 row = 1; row <= list->GetCount(); ++row) {
    if (list->IsCheckboxChecked(row, 0)) ids.push_back(list->GetFilterIDForCell(row));
  }
  if (ids.empty()) {
    Alert(kSelectAppStrings, 36);
    return;
  }
  CFilterManager* manager = CFilterManager::GetCurManager();
  CByteStream program;
  // A six-byte header comes before the compiled filters. Its last two bytes are the filter count,
  // high byte first; e.g. 3 filters give 0x00, 0x03.
  const UInt8 orOp[6] = {0x01, 0x00, 0x00, 0x02, UInt8(ids.size() >> 8), UInt8(ids.size())};
  program.WriteBytes(orOp, sizeof orOp);
  for (FILTER_ID id : ids) {
    CFilter* filter = nullptr;
    // Any filter that cannot be found stops the selection after logging, and nothing is selected.
    if (manager == nullptr || !manager->FilterIDToFilter(id, filter) || filter == nullptr) {
      SelectWindowLog().error("Invalid Filter Selected!");
      return;
    }
    FilterCompile(*filter, program);
  }
  SelectStream(program);
}

void CSelectWindow::SelectWithNode(CFilterNode& inNode) {
  CByteStream program;
  // The single node is compiled on its own, without the count header that DoFilterSelect writes.
  FilterCompile(&inNode, program);
  SelectStream(program);
}

void CSelectWindow::DoASCIISelect() {
  std::string text = FieldText(kTextField);
  // The text is cut to 255 bytes before the empty check. An empty field beeps and selects nothing.
  if (text.size() > 255) text.resize(255);
  if (text.empty()) {
    SysBeep(8);
    return;
  }
  CStringFilterNode node;
  node.SetData(reinterpret_cast<const UInt8*>(text.data()), SInt16(text.size()), -1, -1, false);
  SelectWithNode(node);
}

void CSelectWindow::DoHexSelect() {
  const std::string text = FieldText(kHexField);
  if (text.empty()) {
    SysBeep(8);
    return;
  }
  // Sized as HexStringToString needs: half the text length plus two, which covers every byte and
  // the terminator.
  std::vector<char> bytes(text.size() / 2 + 2, 0);
  unsigned char count = 0;
  HexStringToString(text.c_str(), bytes.data(), count);
  CStringFilterNode node;
  // A field with no hex digits gives count 0 and still runs a selection with empty data.
  node.SetData(reinterpret_cast<const UInt8*>(bytes.data()), SInt16(count), -1, -1, false);
  SelectWithNode(node);
}

bool CSelectWindow::HexStringToString(const char* inText, char* outBytes, unsigned char& outCount) {
  const std::size_t length = std::strlen(inText);
  const char* scan = inText;
  // "0x" or "0X" is stripped only when at least one character follows it; "$" likewise.
  if (length >= 3 && inText[0] == '0' && (inText[1] == 'x' || inText[1] == 'X')) {
    scan += 2;
  } else if (length >= 2 && inText[0] == '$') {
    scan += 1;
  }
  std::vector<int> digits;
  for (; *scan != '\0'; ++scan) {
    const int digit = HexCharValue(*scan);
    if (digit >= 0) digits.push_back(digit);
  }
  // For example, "0x1A2" gives digits 1, A, 2. The odd count gets a leading 0, so the result is
  // bytes 0x01 and 0xA2 with outCount 2.
  if (digits.size() % 2 != 0) digits.insert(digits.begin(), 0);
  // A count byte holds at most 255 bytes.
  if (digits.size() > 510) digits.resize(510);
  outCount = 0;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    // Each byte takes two digits, high nibble first.
    outBytes[outCount++] = char((digits[i] << 4) | digits[i + 1]);
  }
  outBytes[outCount] = '\0';
  return true;
}

void CSelectWindow::DoSizeSelect() {
  // A missing field reads as 0.
  const SInt32 minimum = FindPaneByID(kMinimumField) != nullptr ? GetValueForPaneID(kMinimumField) : 0;
  const SInt32 maximum = FindPaneByID(kMaximumField) != nullptr ? GetValueForPaneID(kMaximumField) : 0;
  // A minimum above the maximum shows an alert and selects nothing.
  if (minimum > maximum) {
    Alert(kSelectFilterStrings, 25);
    return;
  }
  CLengthFilterNode node;
  // Both bounds are passed as UInt16.
  node.SetData(UInt16(minimum), UInt16(maximum));
  SelectWithNode(node);
}

bool CSelectWindow::TakeRow(SInt32 inRow, bool inMatched, bool inWantMatches, long& ioCount) {
  // Rows whose verdict differs from the wanted one are neither counted nor touched.
  if (inMatched != inWantMatches) return false;
  ++ioCount;
  // Rows that were already selected are counted but return false, so callers act only on newly
  // selected rows.
  if (mPacketList->CellIsSelected(inRow)) return false;
  mPacketList->SelectCell(inRow);
  return true;
}

long CSelectWindow::SelectStream(const CByteStream& inProgram) {
  // Value 1 of the choice selects matching packets; any other value, or no pane, selects
  // non-matching ones.
  const bool wantMatches = FindPaneByID(kMatchingChoice) != nullptr && GetValueForPaneID(kMatchingChoice) == 1;
  if (IsOn(kClearFirstBox)) mPacketList->UnselectAllCells();
  CPluginClient* client = FindBufferViewClient();
  CPacketBuffer* buffer = mPacketList->GetPacketBuffer();
  const SInt32 rows = mPacketList->GetCount();
  long count = 0;
  {
    // The block is scoped so the progress dialog closes before DoPostSelect and the count display.
    StProgressDialog progress(kProgressDialogID, kProgressDelayTicks);
    Str255 caption;
    GetIndString(caption, kCaptions, 35);
    progress.SetCaption(caption);
    progress.SetRange(0, UInt32(rows));
    for (SInt32 row = 1; buffer != nullptr && row <= rows; ++row) {
      const SInt32 index = mPacketList->RowToIndex(row);
      // Rows without a buffer index or a valid packet are skipped without being counted.
      if (index < 0) continue;
      CPacket packet = buffer->GetPacket(index, false);
      if (!packet.IsValid()) continue;
      // The packet's actual length is the slice handed to FilterCompare.
      UInt16 slice = packet.GetActualLength();
      const FILTER_ID id = FilterCompare(packet, client, slice, inProgram);
      // A nonzero id is a match. The id goes into the packet's metadata only for newly selected
      // rows, and only when it is neither 0 nor 0xFFFF. For example, 10 rows with 4 matches, 1 of
      // them already selected, select 3 new rows and count 4.
      if (TakeRow(row, id != 0, wantMatches, count) && id != 0 && id != 0xFFFF) {
        if (SPacketMetaData* meta = buffer->GetMetaData(index)) meta->fFilterID = id;
      }
      progress.SetValue(UInt32(row));
    }
  }
  // The list gets the count of qualifying rows, then the count pane shows it.
  mPacketList->DoPostSelect(count);
  SetValueForPaneID(kCountPane, SInt32(count));
  return count;
}

void CSelectWindow::DoPluginSelect() {
  // A missing popup, plug-in client, manager or named plug-in each stops the selection with a
  // signal. All of these checks come before BeginSelect, so none of them needs an EndSelect.
  auto* popup = dynamic_cast<LMenuController*>(FindPaneByID(kPluginPopup));
  if (popup == nullptr) {
    ULog4Cpp::Signal("!(popup != 0)", PP_FAIL_WHERE__);
    return;
  }
  CPluginManager* plugins = CPluginManager::GetCurManager();
  if (mPluginClient == nullptr || plugins == nullptr) {
    ULog4Cpp::Signal("!(mPluginClient != 0)", PP_FAIL_WHERE__);
    return;
  }
  Str255 name;
  // The name of the current popup item picks the plug-in; an unreadable item gives an empty name.
  if (!popup->GetMenuItemText(popup->GetCurrentMenuItem(), name)) name[0] = 0;
  IPlugin* plugin = plugins->NameToPlugin(name);
  if (plugin == nullptr) {
    ULog4Cpp::Signal("!(curPlugin != 0)", PP_FAIL_WHERE__);
    return;
  }
  const bool wantMatches = FindPaneByID(kMatchingChoice) != nullptr && GetValueForPaneID(kMatchingChoice) == 1;
  CPacketBuffer* buffer = mPacketList->GetPacketBuffer();
  const SInt32 rows = mPacketList->GetCount();
  long count = 0;
  // BeginSelect and EndSelect bracket every SelectPacket call for this client and plug-in.
  plugins->BeginSelect(mPluginClient, plugin);
  {
    StProgressDialog progress(kProgressDialogID, kProgressDelayTicks);
    Str255 caption;
    GetIndString(caption, kCaptions, 19);
    progress.SetCaption(caption);
    progress.SetRange(0, UInt32(rows));
    for (SInt32 row = 1; buffer != nullptr && row <= rows; ++row) {
      const SInt32 index = mPacketList->RowToIndex(row);
      if (index < 0) continue;
      CPacket packet = buffer->GetPacket(index, false);
      if (!packet.IsValid()) continue;
      // The plug-in's verdict on each packet takes the place of a filter match, and no metadata is
      // written on this path.
      const bool matched = plugins->SelectPacket(mPluginClient, plugin, packet);
      TakeRow(row, matched, wantMatches, count);
      progress.SetValue(UInt32(row));
    }
  }
  plugins->EndSelect(mPluginClient, plugin);
  SetValueForPaneID(kCountPane, SInt32(count));
  mPacketList->DoPostSelect(count);
}
