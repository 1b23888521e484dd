/*
 * Draws each row's boxes and text line, and turns a click on a box into a tracked press. ClickCell
 * finds the box under the mouse, and TrackCheckboxClick draws it pressed and runs a MouseTracker
 * loop. The tracker redraws the box through DoOneCheckboxTableTrackMouse each time the pointer
 * crosses the box's edge. Only a release inside flips the state through SetCheckboxChecked, and
 * the row is redrawn either way. When printing, plain QuickDraw squares replace the theme check
 * boxes.
 */
#include "ui/CCheckboxTableView.h"

#include "foundation/ULog4Cpp.h"
#include "platform/hitoolbox/Appearance.h"
#include "ui/IMouseTrackListener.h"

namespace {
log4cpp::Category* gCheckboxTableViewLog = &log4cpp::Category::getInstance("CCheckboxTableView");
}

// Shows the box pressed while the mouse is inside it.
class CCheckboxTableView::MouseTracker : public IMouseTrackListener {
 public:
  MouseTracker(CCheckboxTableView& inTable, bool inRowSelected, const Rect& inBoxRect, bool inChecked)
      : mTable(inTable), mRowSelected(inRowSelected), mBoxRect(inBoxRect), mChecked(inChecked) {}

  void TrackMouse(Point inLocal) override {
    const bool inside = PtInRect(inLocal, &mBoxRect);
    // Redraws only when the pointer crosses the box's edge, not on every move inside or outside
    // it.
    if (inside == mInside) return;
    mInside = inside;
    mTable.DoOneCheckboxTableTrackMouse(mRowSelected, mBoxRect, mChecked, inside);
  }
  bool IsInside() const { return mInside; }

 private:
  CCheckboxTableView& mTable;
  bool mRowSelected;
  Rect mBoxRect;
  bool mChecked;
  // Starts true because TrackCheckboxClick has already drawn the box pressed before the loop
  // begins.
  bool mInside = true;
};

CCheckboxTableView::CCheckboxTableView(LStream* inStream, int inBoxesPerRow)
    : CTableView(inStream), mBoxesPerRow(inBoxesPerRow) {}

CCheckboxTableView::~CCheckboxTableView() = default;

// The box is centred on the cell's middle: a cell from 40 to 60 gives top 40 and bottom 60.
// Horizontally the cell's left is ignored: box 0 spans 5–25 and box 1 spans 25–45.
Rect CCheckboxTableView::CalcCellCheckboxRect(const Rect& inCellRect, UInt8 inBox) {
  Rect r;
  r.top = SInt16((inCellRect.top + inCellRect.bottom) / 2 - 10);
  r.bottom = SInt16(r.top + 20);
  r.left = SInt16(20 * inBox + 5);
  r.right = SInt16(20 * inBox + 25);
  return r;
}

void CCheckboxTableView::DrawCheckbox(const Rect& inBoxRect, bool inChecked, bool inPressed) const {
  ApplyForeAndBackColors();
  // Printing draws a 14 × 14 square centred in the box, crossed when checked: box 5–25 gives a
  // square from 8 to 22.
  if (IsPrinting()) {
    Rect square;
    square.top = SInt16((inBoxRect.top + inBoxRect.bottom) / 2 - 7);
    square.left = SInt16((inBoxRect.left + inBoxRect.right) / 2 - 7);
    square.bottom = SInt16(square.top + 14);
    square.right = SInt16(square.left + 14);
    FrameRect(&square);
    if (inChecked) {
      MoveTo(square.left, square.top);
      LineTo(SInt16(square.right - 1), SInt16(square.bottom - 1));
      MoveTo(square.left, SInt16(square.bottom - 1));
      LineTo(SInt16(square.right - 1), square.top);
    }
    return;
  }
  // A disabled list shows its boxes, checked ones too, as unavailable.
  const ThemeDrawState state = inPressed ? ThemeDrawState(kThemeStatePressed)
                               : IsEnabled() ? ThemeDrawState(kThemeStateActive)
                                             : ThemeDrawState(kThemeStateUnavailable);
  // Indicator only: the theme draws the box without any title beside it.
  const ThemeButtonDrawInfo info{state, inChecked ? kThemeButtonOn : kThemeButtonOff, kThemeAdornmentDrawIndicatorOnly};
  DrawThemeButton(&inBoxRect, kThemeCheckBox, &info, &info, nullptr, nullptr, nullptr);
}

void CCheckboxTableView::DoOneCheckboxTableTrackMouse(bool inRowSelected, const Rect& inBoxRect, bool inChecked,
                                                      bool inPressed) const {
  // Runs HighlightRow for the box's area with the row's selection first, so the pressed or
  // released box sits on the row's background.
  HighlightRow(inRowSelected, inBoxRect);
  DrawCheckbox(inBoxRect, inChecked, inPressed);
}

bool CCheckboxTableView::TrackCheckboxClick(bool inRowSelected, const Rect& inBoxRect, bool inChecked) {
  HighlightRow(inRowSelected, inBoxRect);
  DrawCheckbox(inBoxRect, inChecked, true);
  MouseTracker tracker(*this, inRowSelected, inBoxRect, inChecked);
  IMouseTrackListener::TrackMouseLoop(tracker);
  // The tracker's last inside state, which is the state at release.
  return tracker.IsInside();
}

void CCheckboxTableView::DrawTableRow(long inRow, const Rect& inRowRect, UInt8 inSelected,
                                      const std::vector<CTableHeader::ColumnInfo>&, ITableRenderer*) {
  HighlightRow(inSelected != 0, inRowRect);
  // Set before the loop so that a row without boxes still gives a text position. With two boxes
  // the last one ends at 45, so the text starts at 53.
  Rect box{inRowRect.top, inRowRect.left, inRowRect.top, SInt16(inRowRect.left - 3)};
  for (int i = 0; i < mBoxesPerRow; ++i) {
    box = CalcCellCheckboxRect(inRowRect, UInt8(i));
    DrawCheckbox(box, IsCheckboxChecked(inRow, i), false);
  }
  Rect text;
  // A 16-pixel text band centred in the row: a row from 40 to 60 gives 42–58.
  text.top = SInt16((inRowRect.top + inRowRect.bottom) / 2 - 8);
  text.bottom = SInt16(text.top + 16);
  // Without boxes the text starts 5 pixels in, where the first box would.
  text.left = SInt16(box.right + 8);
  text.right = inRowRect.right;
  RGBColor colour = GetTableCellColor(inRow, 0);
  if (!IsEnabled()) {
    // Dimmed halfway to a light grey, as disabled text.
    auto dim = [](UInt16 inPart) { return UInt16((UInt32(inPart) + 0xA000) / 2); };
    // The sum is done in 32 bits to avoid overflow. Black 0x0000 becomes 0x5000, and white 0xFFFF
    // becomes 0xCFFF.
    colour = RGBColor{dim(colour.red), dim(colour.green), dim(colour.blue)};
  }
  // The row's string and colour come from column 0, drawn flush left.
  TextBox(GetTableCellString(inRow, 0), colour, text, 0, nullptr);
}

bool CCheckboxTableView::ClickCell(SInt32 inRow, const SMouseDownEvent& inMouseDown) {
  // Focuses before TrackCheckboxClick draws during the tracking.
  FocusDraw();
  Rect rowRect;
  GetLocalCellRect(inRow, rowRect);
  for (int i = 0; i < mBoxesPerRow; ++i) {
    const Rect boxRect = CalcCellCheckboxRect(rowRect, UInt8(i));
    // Only the first box containing the click is handled. A click on no box returns false.
    if (!PtInRect(inMouseDown.whereLocal, &boxRect)) continue;
    const bool selected = GetSelect(inRow);
    const bool checked = IsCheckboxChecked(inRow, i);
    gCheckboxTableViewLog->debug("CCheckboxTableView::ClickCell() row=%d box=%d checked=%d", int(inRow), i, int(checked));
    // The state flips only when the mouse went up inside the box.
    if (TrackCheckboxClick(selected, boxRect, checked)) SetCheckboxChecked(!checked, inRow, i);
    // Redrawn in every case, so the pressed look is cleared after a release outside.
    DrawCellImmediate(inRow);
    return true;
  }
  return false;
}
