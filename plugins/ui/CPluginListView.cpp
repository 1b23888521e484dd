/*
 * Keeps one SPluginListItem per plug-in in the table's cell storage, sorted by
 * CPluginListComparator. Each row gets checkboxes and a severity popup, whose pointers live in
 * mPluginControls and are found through each item's fControlsIndex. The order of calls matters:
 * rows are added and sorted first, and then CreateControls places the controls by row position and
 * gives each row its message. Clicks come back through ListenToMessage, which only enables or
 * disables the row's dependent controls; the plug-ins change only in UpdatePluginsFromList.
 * CPluginComparator is a separate ordering for lists of raw IPlugin pointers, ranked by protocol
 * match.
 */
#include "plugins/ui/CPluginListView.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/LArray.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/LPopupButton.h"
#include "platform/ppgui/LStdCheckBox.h"
#include "packets/Tkyr.h"
#include "plugins/IPlugin.h"
#include "plugins/QuibPlugin.h"

namespace {

// Severities run from 0 to 3 and popup items from 1 to 4; the conversions below clamp to this
// range.
constexpr SInt32 kPluginSeverityLevels = 4;

constexpr SInt16 kControlHeight = 16;
constexpr SInt16 kCheckboxWidth = 22;
constexpr SInt16 kPopupWidth = 92;
constexpr SInt16 kPopupVariation = 400;

// Both item sizes must match the row struct. Otherwise the mismatch is signalled, Compare treats
// the items as equal and IsEqualTo treats them as unequal.
bool ItemsHaveRowSize(UInt32 inSize1, UInt32 inSize2) {
  if (inSize1 == sizeof(SPluginListItem) && inSize2 == sizeof(SPluginListItem)) {
    return true;
  }
  SignalText_("!(inSize1 == sizeof( SPluginListItem ) && inSize2 == sizeof( SPluginListItem ))");
  return false;
}

IPlugin* PluginOf(const void* inItem) {
  SPluginListItem item;
  // Copies the stored bytes into a local item instead of casting the pointer, so no alignment of
  // the storage is assumed.
  std::memcpy(&item, inItem, sizeof item);
  return item.f_pPlugin;
}

// Pane info for one row control: a fixed 16-pixel height, visible and enabled, placed in the
// coordinates of inSuper.
SPaneInfo ControlInfo(LView* inSuper, SInt32 inLeft, SInt32 inTop, SInt16 inWidth) {
  SPaneInfo info{};
  info.width = inWidth;
  info.height = kControlHeight;
  info.visible = true;
  info.enabled = true;
  info.left = inLeft;
  info.top = inTop;
  info.superView = inSuper;
  return info;
}

}  // namespace

// ---- comparator ----

SInt32 CPluginListComparator::Compare(const void* inItem1, const void* inItem2, UInt32 inSize1,
                                      UInt32 inSize2) const {
  // A size mismatch returns 0, so the pair counts as equal instead of being read as rows.
  if (!ItemsHaveRowSize(inSize1, inSize2)) {
    return 0;
  }
  // A row with no plug-in compares as an empty name, so it sorts before every named plug-in.
  const std::string name1 = PluginOf(inItem1) != nullptr ? PluginOf(inItem1)->GetName() : std::string();
  const std::string name2 = PluginOf(inItem2) != nullptr ? PluginOf(inItem2)->GetName() : std::string();
  const size_t common = std::min(name1.size(), name2.size());
  // Bytes compare as unsigned values. "Zeta" comes before "alpha" because 'Z' (0x5A) is below 'a'
  // (0x61), and bytes from 0x80 up sort after all ASCII.
  for (size_t i = 0; i < common; ++i) {
    const UInt8 a = UInt8(name1[i]);
    const UInt8 b = UInt8(name2[i]);
    if (a != b) {
      return a < b ? -1 : 1;
    }
  }
  // When one name is a prefix of the other, the shorter comes first: "Net" before "Network".
  return name1.size() == name2.size() ? 0 : (name1.size() < name2.size() ? -1 : 1);
}

bool CPluginListComparator::IsEqualTo(const void* inItem1, const void* inItem2, UInt32 inSize1,
                                      UInt32 inSize2) const {
  // Equality means the same plug-in pointer, not the same name: two plug-ins with one name compare
  // 0 yet are not equal.
  return ItemsHaveRowSize(inSize1, inSize2) && PluginOf(inItem1) == PluginOf(inItem2);
}

CPluginListComparator* CPluginListComparator::GetComparator() {
  // One shared instance for the program's lifetime; the view's constructor creates its own
  // comparator instead.
  static CPluginListComparator sComparator;
  return &sComparator;
}

// ---- protocol match comparator ----

namespace {

const IPlugin* PluginPointerOf(const void* inItem) {
  const IPlugin* plugin = nullptr;
  // Items in these lists are raw IPlugin pointers, not SPluginListItem rows; the copy avoids
  // assuming alignment.
  std::memcpy(&plugin, inItem, sizeof plugin);
  return plugin;
}

}  // namespace

UInt16 CPluginComparator::MatchDepth(const IPlugin* inPlugin) const {
  if (inPlugin == nullptr || inPlugin->GetTierkeyCount() == 0) {
    return 0;
  }
  // The utility returns an index into the plug-in's Tierkey array. A negative index counts as no
  // match, depth 0, like a null plug-in or one without Tierkeys.
  const SInt16 index = UTierkeyUtils::IsDescendentOfAnyArray(mTargetTierkey, inPlugin->GetTierkeys(),
                                                             SInt16(inPlugin->GetTierkeyCount()));
  return index < 0 ? 0 : UTierkeyUtils::GetDepth(inPlugin->GetTierkeys()[index]);
}

SInt32 CPluginComparator::Compare(const void* inItem1, const void* inItem2, UInt32 inSize1, UInt32 inSize2) const {
  if (inSize1 != sizeof(IPlugin*) || inSize2 != sizeof(IPlugin*)) {
    return 0;
  }
  const IPlugin* first = PluginPointerOf(inItem1);
  const IPlugin* second = PluginPointerOf(inItem2);
  // With no target, std::less gives a total order on addresses, which plain < on unrelated
  // pointers does not promise.
  if (mTargetTierkey == 0) {
    return first == second ? 0 : (std::less<const IPlugin*>()(first, second) ? -1 : 1);
  }
  // The deeper match comes first. Depths 3 and 1 give 1 - 3 = -2, so the first item sorts earlier;
  // equal depths, including two non-matches, give 0.
  return SInt32(MatchDepth(second)) - SInt32(MatchDepth(first));
}

bool CPluginComparator::IsEqualTo(const void* inItem1, const void* inItem2, UInt32 inSize1, UInt32 inSize2) const {
  // Equal only when both sizes are pointer-sized and the two pointers name the same object.
  return inSize1 == sizeof(IPlugin*) && inSize2 == sizeof(IPlugin*) && PluginPointerOf(inItem1) == PluginPointerOf(inItem2);
}

std::unique_ptr<LComparator> CPluginComparator::Clone() const {
  auto clone = std::make_unique<CPluginComparator>();
  // The target is copied so the clone orders items exactly as this comparator does.
  clone->mTargetTierkey = mTargetTierkey;
  return clone;
}

// ---- list view ----

CPluginListView::CPluginListView(LStream* inStream) : CTableView(inStream) {
  // Storage comes from the stream when the resource supplies it; otherwise a row-sized array is
  // made, and a failed allocation throws through ThrowNull.
  if (GetListStorage() == nullptr) {
    auto* storage = new (std::nothrow) LArray(sizeof(SPluginListItem), nullptr, false);
    if (storage == nullptr) {
      ULog4Cpp::ThrowNull("mCellData", __func__, UDebugging::FileName(__FILE__), __LINE__);
    }
    SetListStorage(storage, true);
  }
  // Keeping the rows sorted with the name comparator puts them in name order; StartBroadcasting
  // lets SelectionChanged reach listeners such as the settings dialog's handler.
  SetComparator(new CPluginListComparator, true);
  SetKeepSorted(true);
  StartBroadcasting();
}

CPluginListView::~CPluginListView() = default;

void CPluginListView::AddPlugin(const IPlugin* inPlugin) {
  SPluginListItem item;
  // The row keeps a non-const pointer because UpdatePluginsFromList writes settings through it;
  // fControlsIndex stays 0 until CreateControls runs.
  item.f_pPlugin = const_cast<IPlugin*>(inPlugin);
  InsertRows(1, kLastRow, &item, sizeof item, false);
  Refresh();
}

// Must run after every AddPlugin and the Sort, because each row's control positions and message
// come from its row number; a later insert or re-sort would leave controls on the wrong rows.
void CPluginListView::CreateControls() {
  for (SInt32 row = 1; row <= GetCount(); ++row) {
    SPluginListItem item;
    if (!GetCellData(row, &item)) {
      SignalText_("!(pItem != 0)");
      continue;
    }
    IPlugin* plugin = item.f_pPlugin;
    if (plugin == nullptr) {
      SignalText_("!(pItem->f_pPlugin != 0)");
      continue;
    }
    // Row 3 gives top = 2 * row height + 2 and message 15003; ListenToMessage handles only rows 1
    // through 100, which are messages 15001 to 15100.
    const SInt32 top = (row - 1) * GetRowHeight() + 2;
    const MessageT message = kFirstRowMessage + MessageT(row - 1);
    const bool enabled = plugin->GetEnabled();
    const UInt16 supported = plugin->GetSupportedActions();
    const UInt16 actions = plugin->GetEnabledActions();
    SRowControls controls;

    // All of a row's checkboxes share the row's message, so any click makes ListenToMessage
    // recompute the enabling of that whole row; the box titles are empty.
    auto addBox = [&](SInt16 inLeft, bool inChecked) {
      auto* box = new LStdCheckBox(ControlInfo(this, inLeft, top, kCheckboxWidth), message, inChecked ? 1 : 0,
                                   reinterpret_cast<const unsigned char*>("\0"));
      box->FinishCreate();
      box->AddListener(this);
      return box;
    };
    controls.enabled = addBox(kEnabledLeft, enabled);
    if ((supported & QuibPlugin::kPluginAction_Column) != 0) {
      controls.column = addBox(kColumnLeft, (actions & QuibPlugin::kPluginAction_Column) != 0);
      // A disabled plug-in still shows its action settings, greyed out.
      if (!enabled) controls.column->Disable();
    }
    if ((supported & QuibPlugin::kPluginAction_Notify) != 0) {
      const bool notify = (actions & QuibPlugin::kPluginAction_Notify) != 0;
      controls.notify = addBox(kNotifyLeft, notify);
      if (!enabled) controls.notify->Disable();
      // The popup starts at the plug-in's current severity mapped to item 1 to 4, passed at
      // creation and set again after FinishCreate. It stays disabled unless the plug-in is enabled
      // and notifications are on.
      auto* popup = new LPopupButton(ControlInfo(this, kSeverityLeft, top, kPopupWidth), 0, 0, kSeverityMenuID, 0,
                                     kPopupVariation, kSeverityTextTraitsID,
                                     reinterpret_cast<const unsigned char*>("\0"),
                                     SInt16(SeverityToPopupValue(plugin->GetMaxSeverity())));
      popup->FinishCreate();
      popup->SetValue(SeverityToPopupValue(plugin->GetMaxSeverity()));
      if (!enabled || !notify) popup->Disable();
      controls.severity = popup;
    }
    // The item is a copy, so its index into mPluginControls is written back to the cell; later
    // calls find the row's controls only through that index.
    item.fControlsIndex = UInt16(mPluginControls.size());
    mPluginControls.push_back(controls);
    SetCellData(row, &item, sizeof item, false);
  }
  Refresh();
}

bool CPluginListView::GetRow(long inRow, SPluginListItem& outItem, SRowControls& outControls) const {
  // Fails when the cell can't be read, when the index is past the end of mPluginControls, or when
  // the record has no enabled box.
  if (!GetCellData(SInt32(inRow), &outItem) || outItem.fControlsIndex >= mPluginControls.size()) {
    return false;
  }
  outControls = mPluginControls[outItem.fControlsIndex];
  return outControls.enabled != nullptr;
}

UInt8 CPluginListView::PopupValueToSeverity(SInt32 inValue) {
  // Item 1 maps to severity 0 and item 4 maps to 3; a value of 0 or less gives 0, and 7 gives 3.
  return UInt8(std::clamp<SInt32>(inValue - 1, 0, kPluginSeverityLevels - 1));
}

SInt32 CPluginListView::SeverityToPopupValue(UInt8 inSeverity) {
  // Severity 2 shows as item 3; anything above 3, say 9, shows as item 4.
  return std::min<SInt32>(inSeverity, kPluginSeverityLevels - 1) + 1;
}

void CPluginListView::DrawTableRow(long inRow, const Rect&, UInt8 inSelected,
                                   const std::vector<CTableHeader::ColumnInfo>&, ITableRenderer*) {
  Rect row;
  if (!GetLocalCellRect(SInt32(inRow), row)) {
    return;
  }
  // The whole row is erased unhighlighted first; a selection highlights only from kHiliteLeft on,
  // which leaves the controls' area plain.
  HighlightRow(false, row);
  if (inSelected != 0) {
    Rect hilite = row;
    hilite.left = SInt16(row.left + kHiliteLeft);
    HighlightRow(true, hilite);
  }
  SPluginListItem item;
  if (!GetCellData(SInt32(inRow), &item) || item.f_pPlugin == nullptr) {
    return;
  }
  // An index past the last controls record throws instead of reading out of range.
  if (item.fControlsIndex >= mPluginControls.size()) {
    throw std::runtime_error("error getting row controls");
  }
  Rect name = row;
  name.left = SInt16(row.left + kNameLeft);
  // The name box is 14 pixels high around the row's middle: a top of 0 and a bottom of 20 give a
  // middle of 10 and a box from 2 to 16.
  const SInt16 middle = SInt16((row.top + row.bottom) / 2);
  name.top = SInt16(middle - 8);
  name.bottom = SInt16(name.top + 14);
  TextBox(item.f_pPlugin->GetName(), RGBColor{0, 0, 0}, name, 0, nullptr);
  // Erasing the row erased its controls too.
  const SRowControls& controls = mPluginControls[item.fControlsIndex];
  for (LControl* control : {controls.enabled, controls.column, controls.notify, controls.severity}) {
    if (control != nullptr) {
      control->Draw(nullptr);
    }
  }
  // Restores this view's focus after the controls have drawn themselves.
  FocusDraw();
}

bool CPluginListView::GetLocalHiliteRect(SInt32 inRow, Rect& outRect) const {
  if (!GetLocalCellRect(inRow, outRect)) {
    return false;
  }
  // Uses the same left inset as DrawTableRow, so the highlight area matches what is drawn.
  outRect.left = SInt16(outRect.left + kHiliteLeft);
  return true;
}

// The settings dialog's handler listens for this message to update its About and Options buttons.
void CPluginListView::SelectionChanged() { BroadcastMessage(msg_SelectionChanged, nullptr); }

void CPluginListView::ListenToMessage(MessageT inMessage, void*) {
  // Only row checkbox messages are handled; anything else, including rows beyond 100, is ignored.
  if (inMessage < kFirstRowMessage || inMessage > kLastRowMessage) {
    return;
  }
  SPluginListItem item;
  SRowControls controls;
  // Message 15003 maps back to row 3.
  if (!GetRow(long(inMessage - kFirstRowMessage + 1), item, controls)) {
    return;
  }
  const bool enabled = controls.enabled->GetValue() == 1;
  auto enableIf = [](LControl* inControl, bool inEnable) {
    if (inControl == nullptr) return;
    if (inEnable) {
      inControl->Enable();
    } else {
      inControl->Disable();
    }
  };
  enableIf(controls.column, enabled);
  enableIf(controls.notify, enabled);
  // The row's action boxes follow its enabled box, and the severity popup also needs the notify
  // box checked; enableIf skips null controls.
  enableIf(controls.severity, enabled && controls.notify != nullptr && controls.notify->GetValue() == 1);
}

void CPluginListView::UpdatePluginsFromList() {
  for (SInt32 row = 1; row <= GetCount(); ++row) {
    SPluginListItem item;
    SRowControls controls;
    // Rows without a readable controls record or without a plug-in are skipped, and their plug-ins
    // keep their settings.
    if (!GetRow(row, item, controls) || item.f_pPlugin == nullptr) {
      continue;
    }
    IPlugin& plugin = *item.f_pPlugin;
    plugin.SetEnabled(controls.enabled->GetValue() == 1);
    if (controls.column != nullptr) {
      if (controls.column->GetValue() == 1) {
        plugin.EnableActions(QuibPlugin::kPluginAction_Column);
      } else {
        plugin.DisableActions(QuibPlugin::kPluginAction_Column);
      }
    }
    // Severity is written only for plug-ins with a notify box, since only those got a popup.
    if (controls.notify != nullptr) {
      if (controls.notify->GetValue() == 1) {
        plugin.EnableActions(QuibPlugin::kPluginAction_Notify);
      } else {
        plugin.DisableActions(QuibPlugin::kPluginAction_Notify);
      }
      if (controls.severity != nullptr) {
        plugin.SetMaxSeverity(PopupValueToSeverity(controls.severity->GetValue()));
      }
    }
  }
}
