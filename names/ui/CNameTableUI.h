// The name table's user interface in the program: the import progress window, the lookup
// wait and the name dialogs.
#pragma once

#include <memory>

#include "names/INameTableUI.h"

class StProgressDialog;

class CNameTableUI : public INameTableUI {
 public:
  CNameTableUI();
  ~CNameTableUI() override;

  void BeginProgress(const std::string& caption, UInt32 minimum, UInt32 maximum) override;
  void SetProgress(UInt32 position) override;
  void EndProgress() override;
  // Gives idle time until the answer is in; Escape or Command-period cancels.
  bool WaitForLookup(const std::function<bool()>& isDone) override;

  bool HasDialogs() const override { return true; }
  bool EditEntry(CNameTable& table, SNameTableEntry& entry, UInt8 title) override;
  bool ChooseAddress(CNameTable& table, CMediaSpec& spec) override;
  void EditResolveOptions(CNameTable& table) override;

 private:
  std::unique_ptr<StProgressDialog> mProgress;
};
