// A rectangular area of a window: the base of everything drawn in a window.
//
// The frame is a 16-bit size at a 32-bit location in port coordinates; a pane inside a
// view is placed in the view's image and moves with it when the view scrolls. Bindings
// say which sides follow the superview's frame when that changes size.
//
// Visible, active and enabled are tri-states: on, off, or latent (on by itself, but its
// superview is not). IsVisible, IsActive and IsEnabled answer whether the state is on.
//
// Subclasses draw in DrawSelf (focused, local coordinates), react in ClickSelf,
// ActivateSelf, ShowSelf and the other hooks, and finish set-up in FinishCreateSelf,
// which runs once the whole layout the pane belongs to has been built.
#pragma once

#include "platform/powerplant/LAttachable.h"
#include "platform/powerplant/PPEvents.h"
#include "platform/powerplant/PPTypes.h"
#include "platform/ppgui/PPGuiTypes.h"
#include "platform/quickdraw/QDWindowPort.h"
#include "platform/quickdraw/Quickdraw.h"

class LStream;
class LView;

class LPane : public virtual LAttachable {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("pane");

  LPane();
  explicit LPane(const SPaneInfo& inPaneInfo);
  // Reads the pane record (tools/FORMAT.md). A superview given by ID must be a view of
  // the layout being built; a negative size, a place beyond ±2^30 or an unknown
  // superview throws err_BadStreamData.
  explicit LPane(LStream* inStream);
  LPane(const LPane&) = delete;
  LPane& operator=(const LPane&) = delete;
  ~LPane() override;

  // Reads a pane record; the superview is resolved as for the stream constructor.
  static void ReadPaneInfo(LStream* inStream, SPaneInfo& outPaneInfo);

  // Ends the building of a layout: sub-panes first, then FinishCreateSelf.
  virtual void FinishCreate();

  PaneIDT GetPaneID() const { return mPaneID; }
  void SetPaneID(PaneIDT inPaneID) { mPaneID = inPaneID; }
  SInt32 GetUserCon() const { return mUserCon; }
  void SetUserCon(SInt32 inUserCon) { mUserCon = inUserCon; }
  // This pane when it has the ID, else null; views search their sub-panes too.
  virtual LPane* FindPaneByID(PaneIDT inPaneID);
  const LPane* FindConstPaneByID(PaneIDT inPaneID) const;

  // The text and number a pane stands for; the base has neither.
  virtual StringPtr GetDescriptor(Str255 outDescriptor) const;
  virtual void SetDescriptor(ConstStringPtr inDescriptor);
  virtual SInt32 GetValue() const;
  virtual void SetValue(SInt32 inValue);

  // ---- Frame ----
  void GetFrameSize(SDimension16& outSize) const { outSize = mFrameSize; }
  void GetFrameLocation(SPoint32& outLocation) const { outLocation = mFrameLocation; }
  // The frame in port coordinates; false when it does not fit 16 bits.
  bool CalcPortFrameRect(Rect& outRect) const;
  // The frame in local coordinates; false when it does not fit 16 bits.
  bool CalcLocalFrameRect(Rect& outRect) const;
  // The part of the frame the superviews let show, in port coordinates; false when
  // nothing shows (or the pane is hidden, unless inOKIfHidden).
  bool CalcPortExposedRect(Rect& outRect, bool inOKIfHidden = false) const;

  virtual void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh);
  // Sets the size outright: whatever the bindings still owed the frame is forgotten.
  void ResizeFrameTo(SInt16 inWidth, SInt16 inHeight, Boolean inRefresh);
  virtual void MoveBy(SInt32 inHorizDelta, SInt32 inVertDelta, Boolean inRefresh);
  // Places the frame's top-left at (h, v) of the superview's frame or image.
  void PlaceInSuperFrameAt(SInt32 inHoriz, SInt32 inVert, Boolean inRefresh);
  void PlaceInSuperImageAt(SInt32 inHoriz, SInt32 inVert, Boolean inRefresh);
  void GetFrameBinding(SBooleanRect& outBinding) const { outBinding = mFrameBinding; }
  void SetFrameBinding(const SBooleanRect& inBinding) { mFrameBinding = inBinding; }
  // The superview's frame changed size: follow the bindings. A side bound to both edges
  // that cannot shrink further (no width or height left) keeps the part it could not take
  // and gives it back first when the superview grows, so that any sequence of resizes
  // that brings the superview back brings the frame back too.
  virtual void AdaptToSuperFrameSize(SInt32 inSurrWidthDelta, SInt32 inSurrHeightDelta, Boolean inRefresh);

  // Port coordinates.
  bool PointIsInFrame(SInt32 inHorizPort, SInt32 inVertPort) const;
  // Visible and under the point: a click there goes to this pane.
  virtual bool IsHitBy(SInt32 inHorizPort, SInt32 inVertPort);

  // ---- Coordinates ----
  virtual void PortToLocalPoint(Point& ioPoint) const;
  virtual void LocalToPortPoint(Point& ioPoint) const;
  virtual void GlobalToPortPoint(Point& ioPoint) const;
  virtual void PortToGlobalPoint(Point& ioPoint) const;

  // ---- Superview, port and window ----
  LView* GetSuperView() const { return mSuperView; }
  // Moves the pane into another view; with inOrient it keeps its place relative to the
  // image it is in.
  virtual void PutInside(LView* inView, Boolean inOrient = true);
  virtual GrafPtr GetMacPort() const;
  virtual WindowRef GetMacWindow() const;

  // The superview of panes made without one (layouts being built).
  static LView* GetDefaultView() { return sDefaultView; }
  static void SetDefaultView(LView* inView) { sDefaultView = inView; }

  // ---- Drawing ----
  // Makes the pane's port current with the superview's origin and clipping; false when
  // that shows nothing.
  virtual bool FocusDraw(LPane* inSubPane = nullptr);
  // Focuses when the pane is visible and exposed (or always, with inAlwaysFocus);
  // answers whether it is exposed.
  bool FocusExposed(bool inAlwaysFocus = false);
  // Draws now, where the region (port coordinates; null: everywhere) needs it.
  virtual void Draw(RgnHandle inSuperDrawRgn);
  // Asks for the frame to be drawn at the next update.
  virtual void Refresh();
  void RefreshRect(const Rect& inLocalRect);
  // Takes the exposed frame out of the pending update.
  void DontRefresh(bool inOKIfHidden = false);

  // The colours the pane draws with: its superview's, black on white at the top.
  virtual void GetForeAndBackColors(RGBColor* outForeColor, RGBColor* outBackColor) const;
  virtual void SetForeAndBackColors(const RGBColor* inForeColor, const RGBColor* inBackColor);
  virtual void ApplyForeAndBackColors() const;

  // Printing: how many panels the pane takes, and drawing one of them.
  virtual void CountPanels(UInt32& outHorizPanels, UInt32& outVertPanels);
  virtual bool ScrollToPanel(const PanelSpec& inPanel);
  // Prints the panel where the region (port coordinates; null: everywhere) needs it:
  // focused, the attachments run (msg_DrawOrPrint), then PrintPanelSelf.
  virtual void PrintPanel(const PanelSpec& inPanel, RgnHandle inSuperPrintRgn);
  // The superview prints inSuperPanel: a visible pane prints itself with it.
  virtual void SuperPrintPanel(const PanelSpec& inSuperPanel, RgnHandle inSuperPrintRgn);
  virtual void PrintPanelSelf(const PanelSpec& inPanel);

  // ---- State ----
  virtual void Show();
  virtual void Hide();
  bool IsVisible() const { return mVisible == triState_On; }
  ETriState GetVisibleState() const { return mVisible; }
  virtual void SuperShow();
  virtual void SuperHide();

  virtual void Activate();
  virtual void Deactivate();
  bool IsActive() const { return mActive == triState_On; }
  ETriState GetActiveState() const { return mActive; }
  virtual void SuperActivate();
  virtual void SuperDeactivate();

  virtual void Enable();
  virtual void Disable();
  bool IsEnabled() const { return mEnabled == triState_On; }
  ETriState GetEnabledState() const { return mEnabled; }
  virtual void SuperEnable();
  virtual void SuperDisable();

  // ---- Mouse ----
  // A mouse-down in the pane: the local point and the click count are set, the
  // attachments run (msg_Click), then ClickSelf. Disabled panes ignore clicks.
  virtual void Click(SMouseDownEvent& ioMouseDown);
  // 1 for a single click, 2 for a double click on the same pane ...
  static SInt16 GetClickCount() { return sClickCount; }
  static LPane* GetLastPaneClicked() { return sLastPaneClicked; }
  // Null makes the next click a first click.
  static void SetLastPaneClicked(LPane* inPane) { sLastPaneClicked = inPane; }
  // Whether two clicks (local points) are near enough for a double click.
  virtual Boolean PointsAreClose(Point inFirstPt, Point inSecondPt) const;

  // The mouse is over the pane: the attachments run (msg_AdjustCursor), then
  // AdjustMouseSelf, which sets the cursor. outMouseRgn (may be null) gets the global
  // area within which that holds.
  virtual void AdjustMouse(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn);
  virtual void MouseEnter(Point inPortPt, const EventRecord& inMacEvent);
  virtual void MouseLeave();
  virtual void MouseWithin(Point inPortPt, const EventRecord& inMacEvent);
  static LPane* GetLastPaneMoused() { return sLastPaneMoused; }
  static void SetLastPaneMoused(LPane* inPane) { sLastPaneMoused = inPane; }

  // Writes and reads the frame (size and place in the superview's image).
  virtual void SavePlace(LStream* outPlace);
  virtual void RestorePlace(LStream* inPlace);

 protected:
  virtual void FinishCreateSelf() {}
  virtual void DrawSelf() {}
  virtual void ClickSelf(const SMouseDownEvent& inMouseDown) { (void)inMouseDown; }
  virtual void AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn);
  virtual void ShowSelf() {}
  virtual void HideSelf() {}
  virtual void ActivateSelf() {}
  virtual void DeactivateSelf() {}
  virtual void EnableSelf() {}
  virtual void DisableSelf() {}

  // Moves the frame in port coordinates (views move their image and sub-panes along).
  virtual void ShiftPortLocation(SInt32 inHorizDelta, SInt32 inVertDelta);
  // Sets each state from the superview's after a change of superview.
  void AdaptStatesToSuper();
  // Invalidates a rectangle of the window, in port coordinates.
  void InvalPortRect(const Rect& inPortRect) const;
  void ValidPortRect(const Rect& inPortRect) const;

  PaneIDT mPaneID = 0;
  SDimension16 mFrameSize{0, 0};
  SPoint32 mFrameLocation{0, 0};
  SInt32 mUserCon = 0;
  LView* mSuperView = nullptr;
  SBooleanRect mFrameBinding{false, false, false, false};
  // The change of the superview's size that the bound frame could not take (negative:
  // the frame would be that much below no size).
  SInt32 mBoundWidthOwed = 0;
  SInt32 mBoundHeightOwed = 0;
  ETriState mVisible = triState_On;
  ETriState mActive = triState_On;
  ETriState mEnabled = triState_On;

 private:
  friend class LView;
  void InitPane(const SPaneInfo& inPaneInfo);
  void UpdateClickCount(const SMouseDownEvent& inMouseDown);
  // Focuses a visible pane that the region (port coordinates; null: everywhere) touches
  // and runs its attachments (msg_DrawOrPrint): true when the pane is to draw itself.
  bool FocusToDraw(RgnHandle inSuperRgn);

  static LView* sDefaultView;
  static LPane* sLastPaneClicked;
  static LPane* sLastPaneMoused;
  static SInt16 sClickCount;
  static UInt32 sLastClickTicks;
  static Point sLastClickLocal;
};
