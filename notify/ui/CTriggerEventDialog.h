// The event part of one capture trigger, edited in a modal dialog (PPob 5021): whether it
// fires at a time, whether that time is a dated moment or a daily time of day, the date
// and time, and whether it fires on a filter match and on which filters. The trigger
// handed in is only read; GetTrigger builds a new one from the panes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "filters/FilterTypes.h"
#include "notify/CTrigger.h"
#include "ui/CDialog.h"

class LCommander;
class LClock;
class CCheckboxListView;

class CTriggerEventDialog : public CDialog {
 public:
  enum : PaneIDT {
    kTimeBox = 502101,
    kTimeClock = 502102,
    kDateBox = 502103,
    kDateClock = 502104,
    kFilterBox = 502110,
    kFilterList = 502112,
  };
  static constexpr ResIDT kDialogID = 5021;

  CTriggerEventDialog(const CTrigger& inTrigger, CTrigger::TriggerStartStop inWhich, LCommander* inSuper);
  ~CTriggerEventDialog() override;

  void DispatchMessage(long inMessage) override;
  // False, with the text to show, when the time box is checked and the moment on the
  // clocks is not ahead (a daily time of day already past today included), or the filter
  // box is checked without a checked filter.
  bool Validate(std::string& outErrorText) override;

  // A new trigger made of the panes, its time the moment on the clocks.
  std::unique_ptr<CTrigger> GetTrigger() const;
  // The moment on the clocks: today's date (or the date clock's) at the time clock's
  // time, in microseconds since 1904.
  UInt64 GetDialogMicroseconds1904() const;

  // Runs the dialog on ioTrigger; on OK ioTrigger takes the dialog's event part and
  // keeps its own action bits and severity. True on OK.
  static bool EditTrigger(CTrigger& ioTrigger, CTrigger::TriggerStartStop inWhich, LCommander* inSuper);

 private:
  void Seed(const CTrigger& inTrigger, CTrigger::TriggerStartStop inWhich);
  void EnableByCheckbox();
  LClock& Clock(PaneIDT inID) const;
  CCheckboxListView& FilterList() const;
  bool IsChecked(PaneIDT inID) const;

  // The filter shown in each row of the filter list, row 1 first.
  std::vector<FILTER_ID> mRowFilters;
};
