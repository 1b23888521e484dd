// Mix-in of the lists whose rows carry sent and received figures: a popup chooses
// whether they sort by the sent figure, the received figure or both; it is enabled only
// while the list sorts by one of the given columns. The list's comparator reads the
// choice; UpdateComparator re-sorts when it changes.
#pragma once

#include <set>

#include "platform/powerplant/LComparator.h"
#include "platform/powerplant/LListener.h"
#include "platform/toolbox/MacTypes.h"

class CTableView;
class LPopupButton;

constexpr MessageT msg_SortSentReceived = FOUR_CHAR_CODE("SORT");

class CSentReceivedSortable {
 public:
  enum SortSentReceived : UInt8 { i_Sent = 1, i_Received = 2, i_SentPlusReceived = 3 };

  class MenuListener : public LListener {
   public:
    explicit MenuListener(CSentReceivedSortable& inOwner) : mOwner(inOwner) {}
    ~MenuListener() override;
    void ListenToMessage(MessageT inMessage, void* ioParam) override;

   private:
    CSentReceivedSortable& mOwner;
  };

  CSentReceivedSortable(CTableView& inTable, const std::set<UInt8>& inColumnIDs);
  virtual ~CSentReceivedSortable();
  CSentReceivedSortable(const CSentReceivedSortable&) = delete;
  CSentReceivedSortable& operator=(const CSentReceivedSortable&) = delete;

  virtual void UpdateComparator() {}
  virtual bool CalcSortMenuEnabled() const;

  // Set once by the owner (null: no popup, the choice is both).
  void SetSortMenu(LPopupButton* inPopup);
  LPopupButton* GetSortMenu() const { return mSortMenu; }
  SortSentReceived GetSortSentReceived() const;
  void UpdateSortMenu();

  static UInt64 CalculateValue(UInt64 inSent, UInt64 inReceived, SortSentReceived inWhich);

 private:
  LPopupButton* mSortMenu = nullptr;
  MenuListener mMenuListener{*this};
  CTableView& mTable;
  std::set<UInt8> mColumnIDs;
};

// The comparator of such a list keeps the column, the sent/received choice and the
// direction it sorts by.
class CSentReceivedComparator : public LComparator {
 public:
  void SetCompareBy(UInt8 inColumn, CSentReceivedSortable::SortSentReceived inChoice, UInt8 inOrder) {
    mColumn = inColumn;
    mSentReceived = inChoice;
    mOrder = inOrder;
  }
  void SetSentReceived(CSentReceivedSortable::SortSentReceived inChoice) { mSentReceived = inChoice; }
  UInt8 GetColumn() const { return mColumn; }
  UInt8 GetOrder() const { return mOrder; }

 protected:
  UInt8 mColumn = 1;
  CSentReceivedSortable::SortSentReceived mSentReceived = CSentReceivedSortable::i_SentPlusReceived;
  UInt8 mOrder = 1;
};
