// The view that holds a statistics list with its header, refresh-interval popup and
// pause button, and binds the list to the statistics context of its window.
#pragma once

#include <memory>

#include "app/IQuibSetup.h"
#include "platform/powerplant/LListener.h"
#include "platform/powerplant/UReanimator.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LView.h"
#include "stats/CEntityTable.h"
#include "stats/CStatContext.h"
#include "stats/CStats.h"
#include "statviews/CIntervalMenuListener.h"
#include "statviews/CStatDetailsView.h"
#include "ui/CTableHeader.h"
#include "ui/CTableView.h"

// Sent by a list that added rows, and by one whose rows' details are asked for.
constexpr MessageT msg_ItemsAdded = FOUR_CHAR_CODE("IAdd");
constexpr MessageT msg_Details = FOUR_CHAR_CODE("DTal");

template <class TList>
class CStatListPanel : public LView, public LListener, public LCommander, public IStatisticsContextHolder {
 public:
  // The panes of the list, its header, popup and button, and the RidL of the controls
  // the view listens to.
  struct SPanes {
    PaneIDT list;
    PaneIDT header;
    PaneIDT interval;
    PaneIDT pause;
    ResIDT controls;
  };

  CStatListPanel(LStream* inStream, const SPanes& inPanes) : LView(inStream), mPanes(inPanes) {}

  // The list shows the context's records with the setup's names, and tells the view of
  // new rows; the context tells the list of a reset.
  void SetContext(CStatContext* inContext, IQuibSetup* inSetup) override {
    mContext = inContext;
    mSetup = inSetup;
    if (mList != nullptr && inContext != nullptr) {
      BindList(*inContext, inSetup != nullptr ? inSetup->GetNameTable() : nullptr);
      mList->AddListener(this);
      inContext->AddListener(mList);
    }
    ContextChanged();
  }
  TList* GetList() const { return mList; }

  void ListenToMessage(MessageT inMessage, void*) override {
    if (inMessage == msg_ItemsAdded) {
      RowsAdded();
    } else if (inMessage == msg_Details) {
      OpenDetails();
    }
  }

 protected:
  void FinishCreateSelf() override {
    LView::FinishCreateSelf();
    auto* header = dynamic_cast<CTableHeader*>(FindPaneByID(mPanes.header));
    ThrowIfNull_(header);
    mList = dynamic_cast<TList*>(FindPaneByID(mPanes.list));
    ThrowIfNull_(mList);
    SetLatentSub(mList);
    mList->SetTableHeader(header);
    header->SetSortOrder(CTableView::ColumnToPropertyID(1), 1);
    FinishList();
    mIntervalListener = std::make_unique<CIntervalMenuListener>(*this, mPanes.interval, mPanes.pause, mPanes.list);
    UReanimator::LinkListenerToBroadcasters(this, this, mPanes.controls);
  }

  // The list's set-up beyond its header and first order.
  virtual void FinishList() {}
  // The list's SetContext with the context's records.
  virtual void BindList(CStatContext& inContext, CNameTable* inNames) = 0;
  // After SetContext: the counts the view shows.
  virtual void ContextChanged() {}
  // The list added rows.
  virtual void RowsAdded() {}
  // The entity whose details window a selected row opens (kIndex_Invalid: none).
  virtual UInt32 DetailsEntityOfRow(long) const { return CEntityTable::kIndex_Invalid; }

  // A details window for the entity of each selected row.
  void OpenDetails() {
    if (mList == nullptr || mContext == nullptr) {
      return;
    }
    SInt32 row = 0;
    for (bool more = mList->GetFirstSelectedCell(row); more; more = mList->GetNextSelectedCell(row)) {
      const UInt32 entity = DetailsEntityOfRow(row);
      if (entity != CEntityTable::kIndex_Invalid) {
        CStatDetailsView::OpenWindow(this, mSetup, mContext, entity, CEntityTable::kIndex_Invalid,
                                     CEntityTable::kIndex_Invalid);
      }
    }
  }

  TList* mList = nullptr;
  IQuibSetup* mSetup = nullptr;
  CStatContext* mContext = nullptr;

 private:
  SPanes mPanes;
  std::unique_ptr<CIntervalMenuListener> mIntervalListener;
};
