/*
 * Edits the event part of one trigger in a modal dialog. Seed fills the panes from a trigger, the
 * check-box messages re-enable the panes that depend on them, Validate refuses a moment that is
 * not ahead or a filter box without a filter, and GetTrigger builds a new trigger from the panes.
 * EditTrigger chains these and copies back only the event part on OK. mRowFilters is filled by
 * Seed and read by GetTrigger, so list row n and element n - 1 must stay in step. Trigger times
 * are microseconds; the clocks work in toolbox seconds since 1904.
 */
#include "notify/ui/CTriggerEventDialog.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "foundation/Win32.h"
#include "foundation/TimeStamp.h"
#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/LClock.h"
#include "platform/ppgui/LWindow.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/DateTimeUtils.h"
#include "platform/toolbox/TextUtils.h"
#include "ui/CheckboxListView.h"
#include "ui/UKitchenSink.h"

namespace {

constexpr SInt16 kTriggerAlertStrings = 2000;
constexpr SInt16 kTriggerCaptionStrings = 2001;
constexpr SInt16 kItemTimePassed = 35;
constexpr SInt16 kItemNoFilter = 36;
constexpr SInt16 kItemStartTitle = 48;
constexpr SInt16 kItemStopTitle = 49;
// Microseconds per second, between the trigger's times and the clocks' seconds.
constexpr UInt64 kMicroseconds = 1'000'000;
// A trigger without a time is shown 300 seconds, five minutes, ahead of now.
constexpr UInt64 kDefaultLeadSeconds = 300;

// Reads one item of a string list resource; as a Str255 it holds at most 255 characters.
std::string TriggerIndText(SInt16 inList, SInt16 inItem) {
  Str255 text;
  GetIndString(text, inList, inItem);
  return PascalToStdString(text);
}

// The current time in seconds since 1904, as GetDateTime gives it.
UInt32 NowSeconds() {
  UInt32 now = 0;
  GetDateTime(&now);
  return now;
}

}  // namespace

CTriggerEventDialog::CTriggerEventDialog(const CTrigger& inTrigger, CTrigger::TriggerStartStop inWhich,
                                         LCommander* inSuper)
    : CDialog(kDialogID, inSuper) {
  Seed(inTrigger, inWhich);
}

CTriggerEventDialog::~CTriggerEventDialog() = default;

bool CTriggerEventDialog::EditTrigger(CTrigger& ioTrigger, CTrigger::TriggerStartStop inWhich,
                                      LCommander* inSuper) {
  // The dialog only reads ioTrigger; ioTrigger changes only after OK, from the trigger GetTrigger
  // builds.
  CTriggerEventDialog dialog(ioTrigger, inWhich, inSuper);
  dialog.Run();
  if (!dialog.IsOK()) {
    return false;
  }
  ioTrigger.SetTriggerNotAction(*dialog.GetTrigger());
  return true;
}

// Throws through ThrowNull when the pane is missing or is not an LClock, so callers use the
// reference without checks.
LClock& CTriggerEventDialog::Clock(PaneIDT inID) const {
  auto* clock = dynamic_cast<LClock*>(GetWindow()->FindPaneByID(inID));
  if (clock == nullptr) {
    ULog4Cpp::ThrowNull("clock", __func__, UDebugging::FileName(__FILE__), __LINE__);
  }
  return *clock;
}

CCheckboxListView& CTriggerEventDialog::FilterList() const {
  auto* filterList = dynamic_cast<CCheckboxListView*>(GetWindow()->FindPaneByID(kFilterList));
  if (filterList == nullptr) {
    ULog4Cpp::ThrowNull("filterList", __func__, UDebugging::FileName(__FILE__), __LINE__);
  }
  return *filterList;
}

// A box counts as checked only at value 1.
bool CTriggerEventDialog::IsChecked(PaneIDT inID) const { return GetWindow()->GetValueForPaneID(inID) == 1; }

void CTriggerEventDialog::Seed(const CTrigger& inTrigger, CTrigger::TriggerStartStop inWhich) {
  LWindow& window = *GetWindow();
  Str255 title;
  const SInt16 titleItem = inWhich == CTrigger::kStartTrigger ? kItemStartTitle : kItemStopTitle;
  StdStringToPascal(TriggerIndText(kTriggerCaptionStrings, titleItem), title);
  window.SetDescriptor(title);

  window.SetValueForPaneID(kTimeBox, inTrigger.IsTimeTrigger() ? 1 : 0);
  window.SetValueForPaneID(kDateBox, inTrigger.GetUseDate() ? 1 : 0);
  window.SetValueForPaneID(kFilterBox, inTrigger.IsFilterTrigger() ? 1 : 0);
  // Enables the panes from the three boxes just set, before the clocks and the list are filled.
  EnableByCheckbox();

  // Example: a stored time of 3,000,000,000,000,000 microseconds gives 3,000,000,000 seconds; 0
  // stands for no time and becomes now plus 300 seconds.
  LongDateTime seconds = LongDateTime(inTrigger.GetTime() / kMicroseconds);
  if (seconds == 0) {
    seconds = LongDateTime(NowSeconds()) + LongDateTime(kDefaultLeadSeconds);
  }
  LongDateRec date{};
  LongSecondsToDate(&seconds, &date);
  // Both clocks get the same moment: the time clock gives back the hour, minute and second, and
  // the date clock the day.
  Clock(kTimeClock).SetLongDate(date);
  Clock(kDateClock).SetLongDate(date);

  // One row per filter of the filter manager, checked when the trigger uses it, in the
  // order and colours of the filter window.
  CCheckboxListView& list = FilterList();
  // Without a current filter manager the list gets no rows and no box is checked.
  mRowFilters.clear();
  if (CFilterManager* manager = CFilterManager::GetCurManager()) {
    std::vector<FILTER_ID> ids;
    for (long index = 0; index < manager->GetCount(); ++index) ids.push_back(manager->IndexToFilterID(index));
    std::sort(ids.begin(), ids.end(), [manager](FILTER_ID a, FILTER_ID b) { return manager->CompareForList(a, b) < 0; });
    for (const FILTER_ID id : ids) {
      char name[64] = {};
      // A filter without a name gets neither a row nor an entry in mRowFilters, which keeps the
      // two aligned.
      if (!manager->FilterIDToName(id, name)) {
        continue;
      }
      UInt8 item[32] = {};
      // Each row is a Pascal string, a length byte and then the text, capped at 31 bytes: a
      // 40-character name shows its first 31.
      const size_t length = std::min<size_t>(std::strlen(name), 31);
      item[0] = UInt8(length);
      std::memcpy(item + 1, name, length);
      list.InsertRows(1, CListView::kLastRow, item, sizeof item, false);
      mRowFilters.push_back(id);
    }
    // The colour callback keeps its own copy of the row IDs and looks up the filter when it draws.
    // A row outside that copy, or a filter no longer found, is drawn black.
    list.SetRowColors([rows = mRowFilters](long row) {
      RGBColor colour{0, 0, 0};
      CFilter* filter = nullptr;
      CFilterManager* current = CFilterManager::GetCurManager();
      if (row >= 1 && size_t(row) <= rows.size() && current != nullptr &&
          current->FilterIDToFilter(rows[size_t(row - 1)], filter)) {
        ColorRefToRGB(filter->GetColor(), &colour);
      }
      return colour;
    });
  }
  // List rows count from 1, so element 0 of mRowFilters is row 1.
  for (size_t row = 0; row < mRowFilters.size(); ++row) {
    if (inTrigger.GetFilterPack().Contains(mRowFilters[row])) {
      list.SetCheckboxChecked(true, long(row + 1), 0);
    }
  }
}

// The date box depends on the time box, and the date clock needs both boxes checked.
void CTriggerEventDialog::EnableByCheckbox() {
  LWindow& window = *GetWindow();
  const bool time = IsChecked(kTimeBox);
  UKitchenSink::EnableIf(window, time, kTimeClock, kDateBox);
  UKitchenSink::EnableIf(window, time && IsChecked(kDateBox), kDateClock);
  UKitchenSink::EnableIf(window, IsChecked(kFilterBox), kFilterList);
}

void CTriggerEventDialog::DispatchMessage(long inMessage) {
  switch (inMessage) {
    // Here each check box's pane ID is also the message it sends.
    case kTimeBox:
    case kDateBox:
    case kFilterBox:
      EnableByCheckbox();
      break;
    default:
      CDialog::DispatchMessage(inMessage);
      break;
  }
}

// Starts from today's fields, so with the date box unchecked the time clock's time falls on today
// (09:30 gives today at 09:30). A moment before 1904, that is negative seconds, gives 0.
UInt64 CTriggerEventDialog::GetDialogMicroseconds1904() const {
  LongDateTime now = NowSeconds();
  LongDateRec fields{};
  LongSecondsToDate(&now, &fields);
  LongDateRec time{};
  Clock(kTimeClock).GetLongDate(time);
  fields.ld.hour = time.ld.hour;
  fields.ld.minute = time.ld.minute;
  fields.ld.second = time.ld.second;
  if (IsChecked(kDateBox)) {
    LongDateRec date{};
    Clock(kDateClock).GetLongDate(date);
    fields.ld.era = date.ld.era;
    fields.ld.year = date.ld.year;
    fields.ld.month = date.ld.month;
    fields.ld.day = date.ld.day;
  }
  LongDateTime seconds = 0;
  LongDateToSeconds(&fields, &seconds);
  return seconds < 0 ? 0 : UInt64(seconds) * kMicroseconds;
}

bool CTriggerEventDialog::Validate(std::string& outErrorText) {
  // A daily time of day already past today is refused like a passed date.
  if (IsChecked(kTimeBox) && GetDialogMicroseconds1904() <= UInt64(NowSeconds()) * kMicroseconds) {
    outErrorText = TriggerIndText(kTriggerAlertStrings, kItemTimePassed);
    return false;
  }
  if (IsChecked(kFilterBox) && FilterList().GetCheckedCellCount() == 0) {
    outErrorText = TriggerIndText(kTriggerAlertStrings, kItemNoFilter);
    return false;
  }
  return true;
}

std::unique_ptr<CTrigger> CTriggerEventDialog::GetTrigger() const {
  auto trigger = std::make_unique<CTrigger>();
  // The date box and the clocks' moment are stored even when the time box is unchecked.
  trigger->SetTimeTrigger(IsChecked(kTimeBox));
  trigger->SetUseDate(IsChecked(kDateBox));
  trigger->SetFilterTrigger(IsChecked(kFilterBox));
  trigger->SetTime(GetDialogMicroseconds1904());
  if (trigger->IsFilterTrigger()) {
    CCheckboxListView& list = FilterList();
    for (long row = 1; row <= list.GetCount(); ++row) {
      // Rows past the end of mRowFilters are skipped, so the index never leaves the vector.
      if (list.IsCheckboxChecked(row, 0) && size_t(row) <= mRowFilters.size()) {
        trigger->GetFilterPack().AddFilter(mRowFilters[size_t(row - 1)], false);
      }
    }
  }
  trigger->GetFilterPack().RebuildFilters();
  return trigger;
}
