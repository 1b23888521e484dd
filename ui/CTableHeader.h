// The column header of a table view: a pane hosting a Data Browser list view that never
// holds rows and serves only for its column header buttons. The columns, their display
// order, their widths and the sort column live in the browser; the table asks for them
// at every draw. The header broadcasts 'Thed' when the user moved or resized a column
// and 'Sort' when the sort column or order changed (parameter: the header itself).
#pragma once

#include <string>
#include <vector>

#include "platform/hitoolbox/DataBrowser.h"
#include "platform/powerplant/LBroadcaster.h"
#include "ui/CControlPane.h"

class CTableHeader : public CControlPane, public LBroadcaster {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("Thed");
  static constexpr MessageT msg_ColumnsChanged = FOUR_CHAR_CODE("Thed");
  static constexpr MessageT msg_SortChanged = FOUR_CHAR_CODE("Sort");
  // Pixels between a column's edges and its title; cells that line up with the titles
  // keep their text as far in.
  static constexpr SInt16 kTitleInset = kDataBrowserColumnTextInset;

  // One column as the header reports it.
  class ColumnInfo {
   public:
    ColumnInfo() = default;
    ColumnInfo(UInt32 inPropertyID, UInt16 inWidth) : mPropertyID(inPropertyID), mWidth(inWidth) {}
    ColumnInfo(const ColumnInfo&) = default;
    ColumnInfo& operator=(const ColumnInfo&) = default;

    UInt32 mPropertyID = 0;
    UInt16 mWidth = 0;
  };

  // Reads the pane record only.
  explicit CTableHeader(LStream* inStream);
  explicit CTableHeader(const SPaneInfo& inPaneInfo);
  ~CTableHeader() override;

  // Appends a text column. The minimum and maximum widths are pinned to [10, 32767].
  // Browser failures are thrown with their status.
  void AddColumn(UInt32 inPropertyID, const std::string& inTitle, UInt16 inWidth, SInt16 inJustification,
                 UInt16 inMinWidth, UInt16 inMaxWidth, UInt16 inTitleOffset, UInt32 inPropertyFlags);
  void RemoveColumn(UInt32 inPropertyID);
  void GetSortOrder(UInt32& outProperty, UInt16& outOrder) const;
  // Sets the browser's sort order and property and remembers both (no 'Sort' follows).
  void SetSortOrder(UInt32 inProperty, UInt16 inOrder);
  // The columns in display order with their widths.
  std::vector<ColumnInfo> CreateColumnInfoVector() const;
  UInt32 GetTableImageWidth() const;
  // Follows the table's horizontal scroll position.
  void ScrollImageTo(SInt32 inLeft, SInt32 inTop, bool inRefresh);
  SInt32 GetImageLeft() const { return mImageLeft; }

  void Refresh() override;
  void AlignControlRect() override;

  // A browser header is never less than 18 pixels high.
  static void HackDataBrowserBounds(Rect& ioRect);
  static void NotificationCallback(ControlRef inBrowser, DataBrowserItemID inItem,
                                   DataBrowserItemNotification inMessage);

 protected:
  ControlRef MakeMacControl() override;
  // The control reaches past the frame (see AlignControlRect); everything that makes it
  // draw keeps the drawing inside the frame.
  void DrawSelf() override;
  void ClickSelf(const SMouseDownEvent& inMouseDown) override;
  void ShowSelf() override;
  void ActivateSelf() override;
  void DeactivateSelf() override;

 private:
  class StClipToFrame;

  SInt32 mImageLeft = 0;
  UInt32 mSortProperty = 0;
  UInt16 mSortOrder = 0;
  // The control's reference value: a key under which the header is found (a pointer
  // does not fit the 32-bit value).
  SInt32 mReferenceKey = 0;
};
