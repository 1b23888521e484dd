// The import progress, the modal lookup wait and the name dialogs that the name table and
// the active resolver show. The name windows install an implementation; without one the
// names run headless: progress is not shown, a lookup wait gives idle time until the answer
// is in, and there are no dialogs (an edit or a choice counts as cancelled).
//
// Alerts go through UReporter. Without a reporter its questions are answered OK, the import
// question Merge, so that an import joins the names already there.
#pragma once

#include <functional>
#include <string>

#include "foundation/UReporter.h"
#include "platform/toolbox/MacTypes.h"

class CMediaSpec;
class CNameTable;
struct SNameTableEntry;

class INameTableUI {
 public:
  // The import question: Merge (the default), Cancel or Replace.
  static constexpr SInt16 kImportAlert = UReporter::kMergeAlert;
  static constexpr long kMergeMessage = UReporter::kFirstChoice;
  static constexpr long kReplaceMessage = UReporter::kThirdChoice;

  virtual ~INameTableUI();

  // The progress dialog of a name-file import (PPob 8001).
  virtual void BeginProgress(const std::string& caption, UInt32 minimum, UInt32 maximum) = 0;
  virtual void SetProgress(UInt32 position) = 0;
  virtual void EndProgress() = 0;

  // The modal wait of a synchronous lookup (dialog 5311): gives idle time to the
  // periodicals until isDone() holds or the user cancels. True when cancelled.
  virtual bool WaitForLookup(const std::function<bool()>& isDone) = 0;

  // Whether the dialogs below exist.
  virtual bool HasDialogs() const { return false; }
  // The entry dialog (title: an item of string list 129, 0 for none): true on OK, the
  // entry then holding the edited fields.
  virtual bool EditEntry(CNameTable& table, SNameTableEntry& entry, UInt8 title);
  // The address chooser: true on OK, spec then being the chosen entry's value.
  virtual bool ChooseAddress(CNameTable& table, CMediaSpec& spec);
  // The resolve options dialog; it saves the options.
  virtual void EditResolveOptions(CNameTable& table);

  // The installed implementation, or the headless one; never null.
  static INameTableUI& Get();
  static void SetCurrent(INameTableUI* ui);
};
