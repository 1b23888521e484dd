// A window: the top view of a pane tree, shown in a Window Manager window, and the
// commander of its panes.
//
// Its frame is the window's content (port coordinates from (0, 0)); its image is the
// same size and never scrolls. Attributes (windAttr_*) decide its layer, its frame
// widgets and its behaviour: a window is enabled only with windAttr_Enabled, becomes
// the target when activated only with windAttr_Targetable, and has its update region
// erased before drawing only with windAttr_EraseOnUpdate.
//
// Windows made from a layout are shown (when the layout says so) by FinishCreate, which
// CreateWindow calls; a window made in code shows when its maker calls Show.
#pragma once

#include <string>

#include "platform/hitoolbox/CarbonEvents.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LModelObject.h"
#include "platform/ppgui/LView.h"

class LWindow : public LView, public LCommander, public LModelObject {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("wind");
  // The largest content width or height a layout may ask for.
  static constexpr SInt16 kMaxLayoutWindowSide = 8192;

  // No Mac window (GetMacWindow is null).
  LWindow();
  // Under the default commander.
  explicit LWindow(const SWindowInfo& inWindowInfo);
  // The window described by the window record of a 'PPob' (its first object), with
  // other attributes; its panes are not built.
  LWindow(ResIDT inPPobID, UInt32 inAttributes, LCommander* inSuperCommander);
  // inGlobalBounds: the content. inBehind: the window to go behind (null: at the back of
  // its layer; kFirstWindowOfClass: in front).
  LWindow(LCommander* inSuperCommander, const Rect& inGlobalBounds, ConstStringPtr inTitle, SInt16 inProcID,
          UInt32 inAttributes, WindowRef inBehind);
  // Reads the window record (tools/FORMAT.md); under the default commander. A damaged
  // record (negative size, a side above kMaxLayoutWindowSide, minimum above maximum)
  // throws err_BadStreamData.
  explicit LWindow(LStream* inStream);
  ~LWindow() override;

  static void ReadWindowInfo(LStream* inStream, SWindowInfo& outWindowInfo);

  // Builds the window of a 'PPob' under inSuperCommander and finishes it. Null (and a
  // signal) when the layout cannot be read or its first object is not a window.
  static LWindow* CreateWindow(ResIDT inWindowID, LCommander* inSuperCommander);
  // The window object of a Mac window, or null.
  static LWindow* FetchWindowObject(WindowRef inMacWindow);
  // The front-most window (visible or not) with the pane ID, or null.
  static LWindow* FindWindowByID(PaneIDT inWindowID);

  void FinishCreate() override;

  WindowRef GetMacWindow() const override { return mMacWindowP; }
  GrafPtr GetMacPort() const override;
  UInt32 GetAttributes() const { return mAttributes; }
  bool HasAttribute(UInt32 inAttribute) const { return (mAttributes & inAttribute) != 0; }
  void SetAttribute(UInt32 inAttribute) { mAttributes |= inAttribute; }
  void ClearAttribute(UInt32 inAttribute) { mAttributes &= ~inAttribute; }

  // The title.
  StringPtr GetDescriptor(Str255 outDescriptor) const override;
  void SetDescriptor(ConstStringPtr inDescriptor) override;
  // The title in UTF-8, also one that Mac Roman cannot hold (a file's own name). A name's
  // bytes that are not UTF-8 and its control characters are set as NameForDisplay shows them.
  std::string GetTitleUTF8() const;
  void SetTitleUTF8(const std::string& inTitle);

  void Show() override;
  void Hide() override;
  // Brings the window to the front and makes it the active window.
  void Select();
  // Called when the window becomes or stops being the active window: the panes follow,
  // and a targetable window takes the target (and gives it up to its super commander).
  void Activate() override;
  void Deactivate() override;

  // ---- Geometry (global coordinates, the content area) ----
  void GetGlobalBounds(Rect& outBounds) const;
  // Minimum width and height as left and top, maximum as right and bottom. The minimum
  // width is never under what the window's frame needs (its menu bar).
  void GetMinMaxSize(Rect& outLimits) const;
  void SetMinMaxSize(const Rect& inLimits) { mMinMaxSize = inLimits; }
  void GetStandardSize(SDimension16& outSize) const { outSize = mStandardSize; }
  void SetStandardSize(const SDimension16& inSize) { mStandardSize = inSize; }
  // Moves and sizes the content; the panes follow their bindings.
  virtual void DoSetBounds(const Rect& inBounds);
  void MoveWindowTo(SInt16 inHoriz, SInt16 inVert);
  void MoveWindowBy(SInt16 inHorizDelta, SInt16 inVertDelta);
  void ResizeWindowTo(SInt16 inWidth, SInt16 inHeight);
  void ResizeWindowBy(SInt16 inWidthDelta, SInt16 inHeightDelta);
  // The zoomed-out (standard) bounds: the standard size (as large as the screen allows
  // where it is 0) within the limits, at the current top-left when that fits on the
  // screen. True when the window is there now.
  virtual Boolean CalcStandardBounds(Rect& outStdBounds) const;
  // Content bounds brought within the desktop's available area, the window's frame (its
  // title bar) included: moved as little as it takes, and made smaller (a resizable
  // window, not below its smallest size) only where larger than that area.
  void CalcBoundsOnDesktop(const Rect& inBounds, Rect& outBounds) const;
  // Between the user's bounds and the standard bounds. A window without windAttr_Zoomable
  // throws errAENotModifiable. Zooming back brings the user's bounds onto the desktop:
  // they may have been left beyond it, or come from a larger screen.
  virtual void DoSetZoom(Boolean inZoomOut);
  // Zooms to the other state.
  void SendAESetZoom();

  // Asks the super commander (AllowSubRemoval) and deletes the window when it agrees.
  virtual void AttemptClose();
  // Deletes the window.
  virtual void DoClose();

  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;

  // ---- Events from the dispatcher ----
  // A mouse-down in a part of the window (FindWindow's answer).
  virtual void HandleClick(const EventRecord& inMacEvent, SInt16 inPart);
  // A mouse-down in the content: the pane under it gets the click.
  virtual void ClickInContent(const EventRecord& inMacEvent);
  // The mouse is over the content: the pane under it hears of entering, moving within
  // and leaving (with their attachments: msg_MouseEntered, msg_MouseWithin,
  // msg_MouseLeft) and sets the cursor. ioMouseRgn (may be null) gets the global area
  // within which nothing changes.
  virtual void AdjustContentMouse(Point inPortPt, const EventRecord& inMacEvent, RgnHandle ioMouseRgn);
  // Draws the pending update.
  virtual void UpdatePort();
  // The wheel turned inNotches (positive: away from the user, or to the left) over the
  // port point: the innermost scroller there that can still move that way scrolls its
  // view by kWheelLines lines a notch. Whether something scrolled.
  virtual Boolean WheelScroll(Point inPortPt, SInt32 inNotches, Boolean inHorizontal);
  static constexpr SInt32 kWheelLines = 3;
  // A line of a view that scrolls by pixels.
  static constexpr SInt32 kWheelLinePixels = 16;

  void GlobalToPortPoint(Point& ioPoint) const override;
  void PortToGlobalPoint(Point& ioPoint) const override;

  void GetForeAndBackColors(RGBColor* outForeColor, RGBColor* outBackColor) const override;
  void SetForeAndBackColors(const RGBColor* inForeColor, const RGBColor* inBackColor) override;

 private:
  void InitWindow(const SWindowInfo& inWindowInfo, WindowRef inBehind);
  // The content of the Mac window changed: the frame follows (within the limits).
  void AdaptToMacBounds();
  // Brings the window onto the desktop, made smaller (not below its limits) when it is
  // larger than the desktop.
  void FitToDesktop();
  // The desktop less the room the window's frame takes around its content.
  Rect AvailableDesktop() const;
  static OSStatus BoundsChangedHandler(EventHandlerCallRef inCallRef, EventRef inEvent, void* inUserData);
  static OSStatus WheelHandler(EventHandlerCallRef inCallRef, EventRef inEvent, void* inUserData);

  WindowRef mMacWindowP = nullptr;
  EventHandlerRef mBoundsHandler = nullptr;
  EventHandlerRef mWheelHandler = nullptr;
  UInt32 mAttributes = 0;
  Rect mMinMaxSize{0, 0, 32767, 32767};
  SDimension16 mStandardSize{0, 0};
  Rect mUserBounds{0, 0, 0, 0};
  bool mShowWhenFinished = false;
  RGBColor mForeColor{0, 0, 0};
  RGBColor mBackColor{0xFFFF, 0xFFFF, 0xFFFF};
};

constexpr OSErr errAENotModifiable = -10003;
