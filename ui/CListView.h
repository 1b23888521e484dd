// The program's list pane: a vertical list of rows of one height, one item of cell
// data per row in an LArray, a single or multiple selection, drawing of the rows that
// show, printing page by page, and the selection commands. Every list of the program
// derives from it.
//
// Rows are numbered from 1; 0 is no row, and 0x7FFFFFFF as a row argument means the
// last row (selection, scrolling) or past it (insertion).
#pragma once

#include <string>

#include "foundation/CBitField.h"
#include "platform/powerplant/LBroadcaster.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LModelObject.h"
#include "platform/ppgui/LView.h"
#include "ui/CCMClient.h"
#include "ui/CPrintable.h"

class LArray;
class LComparator;
class LFocusBox;
class LStream;

class CListView : public LView,
                  public LCommander,
                  public LBroadcaster,
                  public LModelObject,
                  public CCMClient,
                  public CPrintable {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("LstV");
  static constexpr SInt32 kLastRow = 0x7FFFFFFF;

  // Commands of the selection.
  static constexpr CommandT cmd_SelectNone = FOUR_CHAR_CODE("SelN");
  static constexpr CommandT cmd_InvertSelection = FOUR_CHAR_CODE("~Sel");

  CListView();
  CListView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, bool inMultipleSelection, SInt32 inRowHeight,
            MessageT inDoubleClickMessage, ResIDT inTextTraitsID);
  // The view records, then s32 row height, s32 cell data size (> 0: owned storage of
  // items of that size), s32 double-click message, s16 selection kind (2: multiple)
  // and s16 text traits ID.
  explicit CListView(LStream* inStream);
  ~CListView() override;

  static CListView* CreateListViewStream(LStream* inStream);

  SInt32 GetValue() const override;
  void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;
  void SavePlace(LStream* outPlace) override;
  void RestorePlace(LStream* inPlace) override;
  Boolean PointsAreClose(Point inFirstPt, Point inSecondPt) const override;
  void ApplyForeAndBackColors() const override;
  void SetForeAndBackColors(const RGBColor* inForeColor, const RGBColor* inBackColor) override;
  void CountPanels(UInt32& outHorizPanels, UInt32& outVertPanels) override;
  void ScrollBits(SInt32 inLeftDelta, SInt32 inTopDelta) override;

  // ---- Commands and keys ----
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;

  // ---- Storage and cells ----
  virtual void InsertRows(SInt32 inCount, SInt32 inAtRow, const void* inData, UInt32 inDataSize, bool inRefresh);
  virtual void RemoveRows(SInt32 inCount, SInt32 inFromRow, bool inRefresh);
  virtual void AdjustImageSize(bool inRefresh);
  // Replaces the storage (deleting an owned one); the rows become its items, unselected
  // in a multiple-selection list.
  virtual void SetListStorage(LArray* inStorage, bool inOwned);
  virtual void SetCellData(SInt32 inRow, const void* inData, UInt32 inDataSize, bool inRefresh);
  virtual bool GetCellData(SInt32 inRow, void* outBuffer) const;
  virtual bool GetCellData(SInt32 inRow, void* outBuffer, UInt32& ioSize) const;
  virtual void* GetCellDataPtr(SInt32 inRow) const;
  virtual void Lock() const;
  virtual void Unlock() const;
  virtual bool IsLocked() const;

  // ---- Geometry ----
  // The row under an image point, or 0.
  virtual SInt32 GetCellHitBy(const SPoint32& inImagePoint) const;
  virtual LFocusBox* GetFocusBox() const;
  virtual void SetFocusBox(LFocusBox* inFocusBox);
  virtual MessageT GetDoubleClickMessage();

  // ---- Sorting and searching (the storage's) ----
  virtual bool IsSorted() const;
  virtual void InvalidateSort();
  virtual bool IsKeptSorted() const;
  // Sorts the storage and redraws; a comparator that runs out of time (XTimesUp) leaves
  // the list unsorted and no longer kept sorted.
  virtual void Sort();
  virtual void SetKeepSorted(bool inKeepSorted);
  virtual void SetComparator(LComparator* inComparator, bool inOwned);
  virtual SInt32 FetchIndexOf(const void* inData, UInt32 inSize) const;
  virtual SInt32 FetchIndexOfKey(const void* inKey) const;
  virtual SInt32 FetchInsertIndexOf(const void* inData, UInt32 inSize) const;
  virtual SInt32 FetchInsertIndexOfKey(const void* inKey) const;

  // ---- Scrolling and drawing of rows ----
  virtual void ScrollCellIntoFrame(SInt32 inRow);
  virtual void RefreshCell(SInt32 inRow);
  virtual void RefreshCellRange(SInt32 inFirst, SInt32 inLast);
  virtual void DrawCellImmediate(SInt32 inRow);

  // ---- Selection ----
  virtual bool CellIsSelected(SInt32 inRow) const;
  virtual void SelectCell(SInt32 inRow);
  virtual void SelectAllCells();
  virtual void SelectCellRange(SInt32 inFirst, SInt32 inLast);
  virtual void UnselectCell(SInt32 inRow);
  virtual void UnselectAllCells();
  virtual void UnselectCellRange(SInt32 inFirst, SInt32 inLast);
  virtual void InvertSelection();
  // Called after every change of the selection; subclasses react here.
  virtual void SelectionChanged();
  // Iteration: the row argument of the next and previous forms is updated in place.
  virtual bool GetFirstSelectedCell(SInt32& outRow) const;
  virtual bool GetLastSelectedCell(SInt32& outRow) const;
  virtual bool GetNextSelectedCell(SInt32& ioRow) const;
  virtual bool GetPrevSelectedCell(SInt32& ioRow) const;
  virtual bool GetFirstUnselectedCell(SInt32& outRow) const;
  virtual bool GetLastUnselectedCell(SInt32& outRow) const;
  virtual bool GetNextUnselectedCell(SInt32& ioRow) const;
  virtual bool GetPrevUnselectedCell(SInt32& ioRow) const;

  // Shows that printing is not available.
  virtual void DoPrint();

  // ---- Interaction ----
  // One step of a click's tracking (point in local coordinates).
  virtual void DoOneTrackMouse(const Point& inLocal, UInt16 inModifiers);
  virtual bool DoNavigationKey(const EventRecord& inKeyEvent);
  virtual void DoTypeSelection(const EventRecord& inKeyEvent);

  void PreCMSelect(const EventRecord& inMacEvent) override;

  // ---- Non-virtual ----
  SInt32 GetCount() const { return mRows; }
  SInt32 GetRowHeight() const { return mRowHeight; }
  void SetRowHeight(SInt32 inRowHeight);
  bool IsValidCell(SInt32 inRow) const { return inRow >= 1 && inRow <= mRows; }
  LArray* GetListStorage() const { return mCellData; }
  SInt32 GetSelectedCellCount() const;
  LPane* GetLeftHeader() const { return mLeftHeader; }
  void SetLeftHeader(LPane* inHeader);
  bool IsMultipleSelection() const { return mMultipleSelection; }
  const RGBColor& GetBackgroundColor() const { return mBackColor; }

  // Drawing helpers for the rows of subclasses: the selection look of a row, and one
  // line of text in a rectangle (justification 0 left, 1 centred, -1 right).
  void HighlightRow(bool inSelected, const Rect& inRect) const;
  void TextBox(const std::string& inText, const RGBColor& inColour, const Rect& inRect, short inJustification,
               short* outWidth) const;

 protected:
  void ClickSelf(const SMouseDownEvent& inMouseDown) override;
  void DrawSelf() override;
  void PrintPanelSelf(const PanelSpec& inPanel) override;
  void FinishCreateSelf() override;
  void ActivateSelf() override;
  void DeactivateSelf() override;
  void BeTarget() override;
  void DontBeTarget() override;

  // A click on a row: true when the subclass handled it (a part of the row).
  virtual bool ClickCell(SInt32 inRow, const SMouseDownEvent& inMouseDown);
  virtual bool IsDrawingOffscreen();
  virtual void PrepareToDraw();
  virtual void FinishDraw();
  virtual void DrawCell(SInt32 inRow, const Rect& inCellRect, bool inHilite);
  virtual void HiliteCell(SInt32 inRow, const Rect& inHiliteRect, bool inHilite);
  virtual void GetImageCellBounds(SInt32 inRow, SInt32& outLeft, SInt32& outTop, SInt32& outRight,
                                  SInt32& outBottom) const;
  // The row's rectangle in local coordinates; false (and a zero rectangle) when the
  // row is not valid or does not meet the frame.
  virtual bool GetLocalCellRect(SInt32 inRow, Rect& outRect) const;
  virtual bool GetLocalHiliteRect(SInt32 inRow, Rect& outRect) const;
  virtual void FetchIntersectingCells(const Rect& inLocalRect, SInt32& outFirst, SInt32& outLast);
  virtual void FetchVisibleCellRange(SInt32& outFirst, SInt32& outLast);
  // The area being drawn, in local coordinates (focuses the view).
  Rect CalcDrawArea();
  // The raw selection state, without drawing.
  virtual void SetSelect(SInt32 inRow, bool inSelected);
  virtual bool GetSelect(SInt32 inRow) const;

  // Sets the port's font to the list's text traits; other panes drawing in the same port
  // (a table header, for one) leave theirs behind.
  void ApplyTextTraits() const;
  void InitListView(bool inMultipleSelection, SInt32 inRowHeight, MessageT inDoubleClickMessage,
                    ResIDT inTextTraitsID);
  void SortTakesTooLong();
  bool DefaultClickCell(SInt32 inRow, const SMouseDownEvent& inMouseDown);
  void DoOneDefaultTrackMouse(const Point& inLocal, UInt16 inModifiers);

  LArray* mCellData = nullptr;
  bool mOwnsStorage = true;
  bool mMultipleSelection = false;
  SInt32 mRows = 0;
  SInt32 mRowHeight = 16;
  MessageT mDoubleClickMessage = 0;
  ResIDT mTextTraitsID = 0;
  LFocusBox* mFocusBox = nullptr;
  bool mClickSwitchesTarget = true;
  SInt32 mSelectedRow = 0;
  CBitField mSelection;
  RGBColor mBackColor{0xFFFF, 0xFFFF, 0xFFFF};
  bool mHasAppearance = false;
  bool mMayDrawOffscreen = false;
  LPane* mLeftHeader = nullptr;

 private:
  void HiliteVisibleRows(SInt32 inFirst, SInt32 inLast, bool inSelected);
  // Selects or unselects first to last (clamped to the rows) in a multiple-selection list.
  void SetCellRangeSelected(SInt32 inFirst, SInt32 inLast, bool inSelected);
  class MouseTracker;

  void ReadAppearance();
  bool IsThemeBackground() const;
  // The separator line under a row, from inLeft to inRight at inBottom - 1.
  void DrawSeparator(SInt16 inLeft, SInt16 inRight, SInt16 inBottom) const;
  // Selects the row alone: in a multiple-selection list the others are unselected.
  void SelectAlone(SInt32 inRow);

  // The state of the click being tracked.
  SInt32 mDragAnchor = 0;
  bool mDragSelects = true;
  bool mFirstTrackStep = false;
};
