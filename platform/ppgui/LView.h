// A pane that holds other panes and shows part of a 32-bit image.
//
// The image is a plane of imageSize pixels; the view's frame shows it from the scroll
// position on (image coordinates of the frame's top-left). Sub-panes are placed in the
// image and scroll with it. While the view is focused the port's origin is set so that
// local coordinates are image coordinates; when the image is scrolled beyond what 16
// bits hold, local coordinates are offset instead, and ImageToLocalPoint and
// LocalToImagePoint convert in every case.
//
// The revealed rectangle is the part of the frame that the superviews let show, in port
// coordinates. Sub-panes draw after the view, in the order they were added; clicks go to
// the last added sub-pane that is hit.
#pragma once

#include <vector>

#include "platform/ppgui/LPane.h"

class LView : public LPane {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("view");

  LView();
  LView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
  // Reads the pane and view records (tools/FORMAT.md). A negative image size, a scroll
  // unit below 1 or a size or place beyond ±2^30 throws err_BadStreamData.
  explicit LView(LStream* inStream);
  // Deletes the sub-panes.
  ~LView() override;

  static void ReadViewInfo(LStream* inStream, SViewInfo& outViewInfo);

  void FinishCreate() override;

  // ---- Sub-panes ----
  const std::vector<LPane*>& GetSubPanes() const { return mSubPanes; }
  // Called by panes as they are put inside or taken out.
  virtual void AddSubPane(LPane* inSub);
  virtual void RemoveSubPane(LPane* inSub);
  void DeleteAllSubPanes();
  // This view or the first pane below it (depth first) with the ID.
  LPane* FindPaneByID(PaneIDT inPaneID) override;
  // The topmost visible sub-pane (not deeper) under a port point, or null.
  virtual LPane* FindSubPaneHitBy(SInt32 inHorizPort, SInt32 inVertPort) const;
  // The deepest visible pane below this view under a port point, or null.
  LPane* FindDeepSubPaneContaining(SInt32 inHorizPort, SInt32 inVertPort) const;

  // The pane with the ID must exist; otherwise these throw (paramErr).
  void SetValueForPaneID(PaneIDT inPaneID, SInt32 inValue);
  SInt32 GetValueForPaneID(PaneIDT inPaneID);
  void SetDescriptorForPaneID(PaneIDT inPaneID, ConstStringPtr inDescriptor);
  StringPtr GetDescriptorForPaneID(PaneIDT inPaneID, Str255 outDescriptor);

  // ---- Image ----
  void GetImageSize(SDimension32& outSize) const { outSize = mImageSize; }
  // Port coordinates of the image's top-left.
  void GetImageLocation(SPoint32& outLocation) const { outLocation = mImageLocation; }
  // Image coordinates of the frame's top-left.
  void GetScrollPosition(SPoint32& outPosition) const;
  void GetScrollUnit(SPoint32& outUnit) const { outUnit = mScrollUnit; }
  void SetScrollUnit(const SPoint32& inUnit);
  bool GetReconcileOverhang() const { return mReconcileOverhang; }
  void SetReconcileOverhang(bool inSetting);

  virtual void ResizeImageBy(SInt32 inWidthDelta, SInt32 inHeightDelta, Boolean inRefresh);
  void ResizeImageTo(SInt32 inWidth, SInt32 inHeight, Boolean inRefresh);
  // Scrolls by a number of pixels; positive values move the frame towards the image's
  // bottom-right. With inRefresh the pixels move and the uncovered part is invalidated.
  virtual void ScrollImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh);
  void ScrollImageTo(SInt32 inLeftLocation, SInt32 inTopLocation, Boolean inRefresh);
  // The same, stopping where the frame would leave the image; true when it moved.
  Boolean ScrollPinnedImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh);
  Boolean ScrollPinnedImageTo(SInt32 inLeftLocation, SInt32 inTopLocation, Boolean inRefresh);
  // With reconcile overhang: when the frame reaches past the image's right or bottom
  // while the image is scrolled, scrolls back as far as that goes.
  void ReconcileFrameAndImage(Boolean inRefresh);
  // Told when a sub-view's image changed size or scrolled (scrollers follow it).
  virtual void SubImageChanged(LView* inSubView) { (void)inSubView; }

  void ImageToLocalPoint(const SPoint32& inImagePt, Point& outLocalPt) const;
  void LocalToImagePoint(const Point& inLocalPt, SPoint32& outImagePt) const;
  bool ImagePointIsInFrame(SInt32 inHorizImage, SInt32 inVertImage) const;
  bool ImageRectIntersectsFrame(SInt32 inLeft, SInt32 inTop, SInt32 inRight, SInt32 inBottom) const;

  void PortToLocalPoint(Point& ioPoint) const override;
  void LocalToPortPoint(Point& ioPoint) const override;
  // The origin the port gets while this view is focused.
  Point GetPortOrigin() const { return mPortOrigin; }

  // ---- Drawing ----
  // The revealed rectangle in port coordinates (empty when nothing shows).
  void GetRevealedRect(Rect& outRect) const;
  bool FocusDraw(LPane* inSubPane = nullptr) override;
  // Makes the view's port current (false when it has none).
  virtual bool EstablishPort();
  // Forgets the focus of inView (null: of whatever view has it), so that the next
  // FocusDraw sets port, origin and clipping again. Call it after changing those.
  static void OutOfFocus(LView* inView);
  static LView* GetInFocusView() { return sInFocusView; }
  // The pending update of the window within the revealed rectangle, in local
  // coordinates (focus first); the caller disposes of it. Null without a window.
  RgnHandle GetLocalUpdateRgn();
  void Draw(RgnHandle inSuperDrawRgn) override;

  // Moves the pixels of the revealed rectangle for a scroll and invalidates what is
  // uncovered (and the pending update, moved along).
  virtual void ScrollBits(SInt32 inLeftDelta, SInt32 inTopDelta);

  // Sub-panes follow their bindings.
  void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;

  // The image in frame-sized panels; scrolling to a panel shows it in the frame.
  void CountPanels(UInt32& outHorizPanels, UInt32& outVertPanels) override;
  bool ScrollToPanel(const PanelSpec& inPanel) override;
  // Prints itself, then passes the panel on to the sub-panes (SuperPrintPanel).
  void PrintPanel(const PanelSpec& inPanel, RgnHandle inSuperPrintRgn) override;

  void Show() override;
  void Hide() override;
  void SuperShow() override;
  void SuperHide() override;
  void Activate() override;
  void Deactivate() override;
  void SuperActivate() override;
  void SuperDeactivate() override;
  void Enable() override;
  void Disable() override;
  void SuperEnable() override;
  void SuperDisable() override;

  void Click(SMouseDownEvent& ioMouseDown) override;

  // Also writes and reads the image size and scroll position.
  void SavePlace(LStream* outPlace) override;
  void RestorePlace(LStream* inPlace) override;

 protected:
  void ShiftPortLocation(SInt32 inHorizDelta, SInt32 inVertDelta) override;
  void CalcPortOrigin();

  SDimension32 mImageSize{0, 0};
  SPoint32 mImageLocation{0, 0};
  SPoint32 mScrollUnit{1, 1};
  Point mPortOrigin{0, 0};
  bool mReconcileOverhang = false;
  std::vector<LPane*> mSubPanes;

 private:
  void InitView(const SViewInfo& inViewInfo);
  // Calls inAction on each sub-pane still inside when its turn comes.
  template <class F>
  void ForEachSub(F inAction);
  // Passes a state change of this view on to the sub-panes.
  void PassOn(ETriState inBefore, ETriState inAfter, void (LPane::*inOn)(), void (LPane::*inOff)());
  // Focuses a visible view whose revealed part the region (port coordinates; null:
  // everywhere) touches, clipped to that region, and runs its attachments. Returns the
  // region the view and its sub-panes draw into (the caller disposes of it), or null when
  // nothing is to be drawn; outDrawSelf tells whether the view draws itself.
  RgnHandle FocusToDrawTree(RgnHandle inSuperRgn, bool& outDrawSelf);

  static LView* sInFocusView;
};
