/*
 * Backs the name table's UI hooks with the program's own windows. A progress dialog lives from
 * BeginProgress until EndProgress. WaitForLookup gives idle time to periodicals until a lookup
 * finishes or the user cancels. The dialog calls pass straight to UNameDialogs.
 */
#include "names/ui/CNameTableUI.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "names/ui/UNameDialogs.h"
#include "platform/hitoolbox/Events.h"
#include "platform/powerplant/LPeriodical.h"
#include "ui/ProgressDialog.h"

namespace {

constexpr short kProgressDialog = 8001;
constexpr long kProgressDelayTicks = 30;

}  // namespace

CNameTableUI::CNameTableUI() = default;

CNameTableUI::~CNameTableUI() = default;

void CNameTableUI::BeginProgress(const std::string& caption, UInt32 minimum, UInt32 maximum) {
  // Replaces any dialog left from an earlier call; SetProgress does nothing before this runs or
  // after EndProgress.
  mProgress = std::make_unique<StProgressDialog>(kProgressDialog, kProgressDelayTicks);
  Str255 text;
  // The text is a Pascal string, so its length byte caps the caption at 255 bytes and longer text
  // is cut.
  text[0] = UInt8(std::min<size_t>(caption.size(), 255));
  std::memcpy(text + 1, caption.data(), text[0]);
  mProgress->SetCaption(text);
  mProgress->SetRange(minimum, maximum);
}

void CNameTableUI::SetProgress(UInt32 position) {
  if (mProgress != nullptr) {
    mProgress->SetValue(position);
  }
}

void CNameTableUI::EndProgress() { mProgress.reset(); }

bool CNameTableUI::WaitForLookup(const std::function<bool()>& isDone) {
  EventRecord idle{};
  // Returns true as soon as the user cancels, even if the lookup never finishes; returns false
  // once isDone holds.
  while (!isDone()) {
    if (CheckEventQueueForUserCancel()) {
      return true;
    }
    LPeriodical::DevoteTimeToIdlers(idle);
    // Checked again after the idlers, so a lookup they complete costs no 2 ms sleep.
    if (!isDone()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return false;
}

bool CNameTableUI::EditEntry(CNameTable& table, SNameTableEntry& entry, UInt8 title) {
  return UNameDialogs::EditEntry(table, entry, title);
}

bool CNameTableUI::ChooseAddress(CNameTable& table, CMediaSpec& spec) {
  return UNameDialogs::ChooseAddress(table, spec);
}

void CNameTableUI::EditResolveOptions(CNameTable& table) { UNameDialogs::EditResolveOptions(table); }
