/*
 * Implements the sent/received sort mix-in. The popup's listener passes its sort message to
 * UpdateComparator. The popup is enabled only while the table sorts by one of the column IDs given
 * at construction. The popup's current value selects which figure CalculateValue returns.
 */
#include "statviews/CSentReceivedSortable.h"

#include "foundation/ULog4Cpp.h"
#include "platform/ppgui/LPopupButton.h"
#include "ui/CTableView.h"

namespace {
log4cpp::Category& SentReceivedSortableLog() { return log4cpp::Category::getInstance("CSentReceivedSortable"); }
}  // namespace

CSentReceivedSortable::MenuListener::~MenuListener() = default;

void CSentReceivedSortable::MenuListener::ListenToMessage(MessageT inMessage, void*) {
  if (SentReceivedSortableLog().isDebugEnabled()) {
    // The message's four bytes, most significant first, become a four-character string with a
    // terminating zero, so the log shows the code as text.
    const char code[5] = {char(inMessage >> 24), char(inMessage >> 16), char(inMessage >> 8), char(inMessage), 0};
    SentReceivedSortableLog().debug(std::string("ListenToMessage() inMessage=") + code);
  }
  // Any other message from the popup is ignored.
  if (inMessage == msg_SortSentReceived) {
    mOwner.UpdateComparator();
  }
}

CSentReceivedSortable::CSentReceivedSortable(CTableView& inTable, const std::set<UInt8>& inColumnIDs)
    : mTable(inTable), mColumnIDs(inColumnIDs) {}

CSentReceivedSortable::~CSentReceivedSortable() = default;

void CSentReceivedSortable::SetSortMenu(LPopupButton* inPopup) {
  mSortMenu = inPopup;
  if (mSortMenu != nullptr) {
    // The listener is registered before the first enable check, so every later change of the popup
    // reaches UpdateComparator.
    mSortMenu->AddListener(&mMenuListener);
    UpdateSortMenu();
  }
}

CSentReceivedSortable::SortSentReceived CSentReceivedSortable::GetSortSentReceived() const {
  if (mSortMenu == nullptr) {
    return i_SentPlusReceived;
  }
  // Only the low byte of the popup value is read: 1, 2 and 3 map to i_Sent, i_Received and
  // i_SentPlusReceived.
  return SortSentReceived(UInt8(mSortMenu->GetValue() & 0xFF));
}

void CSentReceivedSortable::UpdateSortMenu() {
  if (mSortMenu == nullptr) {
    return;
  }
  if (CalcSortMenuEnabled()) {
    mSortMenu->Enable();
  } else {
    mSortMenu->Disable();
  }
}

bool CSentReceivedSortable::CalcSortMenuEnabled() const {
  const UInt8 column = mTable.GetSortByColumnID();
  // count on a set is 0 or 1, so this is a membership test of the table's current sort column.
  const bool enable = mColumnIDs.count(column) != 0;
  SentReceivedSortableLog().debug("CalcSortMenuEnabled() enable=" + std::to_string(enable) + " columnID=" + std::to_string(column));
  return enable;
}

UInt64 CSentReceivedSortable::CalculateValue(UInt64 inSent, UInt64 inReceived, SortSentReceived inWhich) {
  switch (inWhich) {
    case i_Sent:
      return inSent;
    case i_Received:
      return inReceived;
    case i_SentPlusReceived:
      // Example: sent 100 and received 250 give 350.
      return inSent + inReceived;
  }
  // A value outside the three enumerators yields 0.
  return 0;
}
