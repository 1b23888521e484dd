// The name table window: the address, protocol and port sub-tables on three tabs, each
// in a name list, with buttons to add a name, add a group, edit and delete. The hub
// opens one from layout 5300 and hands it its context.
#pragma once

#include "platform/powerplant/LListener.h"
#include "stats/CStats.h"
#include "ui/PersistentWindow.h"

class CNameTable;
class CNameSubTable;
class CNameTableList;

class CNameTableWindow : public CPersistentWindow, public LListener, public IStatisticsContextHolder {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("NWin");
  enum : PaneIDT {
    kTabControl = 53001,
    kPanels = 53002,
    kEditButton = 53004,
    kDeleteButton = 53006,
  };
  enum : MessageT {
    msg_Delete = FOUR_CHAR_CODE("Dlet"),
    msg_AddName = FOUR_CHAR_CODE("Add "),
    msg_AddGroup = FOUR_CHAR_CODE("AddG"),
    msg_Edit = FOUR_CHAR_CODE("Edit"),
  };

  explicit CNameTableWindow(LStream* inStream);
  ~CNameTableWindow() override;

  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  // The statistics context is not used; the name table comes from the hub.
  void SetContext(CStatContext* inContext, IQuibSetup* inSetup) override;
  // Binds the three lists to the table's sub-tables.
  void SetNameTable(CNameTable* inTable);

  // The list of tab 1, 2 or 3 (null when missing).
  CNameTableList* GetList(SInt32 inTab);
  CNameTableList* GetCurrentList() const { return mCurrentList; }
  CNameSubTable* GetCurrentSubTable() const { return mCurrentSubTable; }

 protected:
  void FinishCreateSelf() override;
  void ActivateSelf() override;
  void DeactivateSelf() override;

 private:
  void UpdateButtons();
  void SwitchTab(SInt32 inTab);
  void FocusList(CNameTableList* inList);
  void AddGroup();
  void EditSelection();

  CNameTable* mNameTable = nullptr;
  CNameSubTable* mCurrentSubTable = nullptr;
  CNameTableList* mCurrentList = nullptr;
};
