// A table whose rows start with a fixed number of check boxes followed by one line of
// text. A click on a box tracks like a push button (pressed while the mouse is inside,
// toggled only when released inside); subclasses keep the check states. Boxes are
// numbered from 0 and sit at a 20-pixel pitch from 5 pixels right of the view's left.
#pragma once

#include "ui/CTableView.h"

class CCheckboxTableView : public CTableView {
 public:
  // Reads what a table view reads.
  CCheckboxTableView(LStream* inStream, int inBoxesPerRow);
  ~CCheckboxTableView() override;

  virtual bool IsCheckboxChecked(long inRow, int inBox) const = 0;
  virtual void SetCheckboxChecked(bool inChecked, long inRow, int inBox) = 0;

  int GetCheckboxPerRowCount() const { return mBoxesPerRow; }
  // The 20 × 20 box inBox of the row whose cell rectangle is given.
  static Rect CalcCellCheckboxRect(const Rect& inCellRect, UInt8 inBox);
  void DrawCheckbox(const Rect& inBoxRect, bool inChecked, bool inPressed) const;
  // Follows the mouse until release; true when it went up inside the box.
  bool TrackCheckboxClick(bool inRowSelected, const Rect& inBoxRect, bool inChecked);
  void DoOneCheckboxTableTrackMouse(bool inRowSelected, const Rect& inBoxRect, bool inChecked, bool inPressed) const;

  void DrawTableRow(long inRow, const Rect& inRowRect, UInt8 inSelected,
                    const std::vector<CTableHeader::ColumnInfo>& inColumns, ITableRenderer* inRenderer) override;

 protected:
  bool ClickCell(SInt32 inRow, const SMouseDownEvent& inMouseDown) override;
  // A disabled table draws its boxes and text dimmed: either change redraws it.
  void EnableSelf() override { Refresh(); }
  void DisableSelf() override { Refresh(); }

 private:
  class MouseTracker;

  int mBoxesPerRow;
};
