// The list of actions in the notification configuration dialog: one row per record of
// the dialog's working copy (row r is record r - 1), four boxes for the severities 0 to 3
// followed by the action's name. Ticking a box changes the record's flag at once; the
// view keeps no copy of the records. Its commands become messages for the dialog.
#pragma once

#include "foundation/ArrayEx.h"
#include "platform/powerplant/LListener.h"
#include "ui/CCheckboxTableView.h"

class CActionListView : public CCheckboxTableView, public LListener {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("AcLV");
  static constexpr ResIDT kContextMenuID = 1010;

  // Commands of the menus.
  static constexpr CommandT cmd_AddAction = FOUR_CHAR_CODE("AAdd");
  static constexpr CommandT cmd_DeleteAction = FOUR_CHAR_CODE("ADel");
  static constexpr CommandT cmd_DuplicateAction = FOUR_CHAR_CODE("ADup");
  static constexpr CommandT cmd_EditAction = FOUR_CHAR_CODE("AEdt");
  static constexpr CommandT cmd_CheckAll = FOUR_CHAR_CODE("ChkA");
  static constexpr CommandT cmd_UncheckAll = FOUR_CHAR_CODE("!CkA");

  // Messages to the dialog.
  static constexpr MessageT msg_Add = FOUR_CHAR_CODE("Add ");
  static constexpr MessageT msg_Delete = FOUR_CHAR_CODE("Dlet");
  static constexpr MessageT msg_Duplicate = FOUR_CHAR_CODE("Dup ");
  static constexpr MessageT msg_Edit = FOUR_CHAR_CODE("Edit");
  static constexpr MessageT msg_SelectionChanged = FOUR_CHAR_CODE("SelC");
  static constexpr MessageT msg_Checked = FOUR_CHAR_CODE("Chck");

  explicit CActionListView(LStream* inStream);
  ~CActionListView() override;

  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  void SelectionChanged() override;
  std::string GetTableCellString(long inRow, UInt8 inColumnID) const override;
  bool IsCheckboxChecked(long inRow, int inBox) const override;
  void SetCheckboxChecked(bool inChecked, long inRow, int inBox) override;

  // The records shown (SActionRecord items); not owned. Called once, on an empty view.
  virtual void SetActionList(CArrayEx* inArray);
  // 'AAdd', 'ARem' and 'AChn' of the notification setup.
  void ListenToMessage(MessageT inMessage, void* ioParam) override;

 protected:
  void FinishCreateSelf() override;

 private:
  void SetAllFlags(UInt8 inValue);

  CArrayEx* mActionArray = nullptr;
};
