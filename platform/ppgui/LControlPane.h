// A control whose look and behaviour come from a Control Manager control (its control
// implementation, LControlImp). Subclasses make the control in MakeMacControl; the pane
// keeps it at its frame and states, draws it, and hands it clicks. After a click the
// pane takes the value the control ended with (broadcasting it when it changed), then
// HotSpotResult runs with the part that was clicked.
#pragma once

#include "platform/hitoolbox/Controls.h"
#include "platform/ppgui/LControl.h"

class LControlImp;

class LControlPane : public LControl {
 public:
  LControlPane(const SPaneInfo& inPaneInfo, const SControlInfo& inControlInfo, ResIDT inTextTraitsID = 0);
  // The pane record and the control record.
  explicit LControlPane(LStream* inStream);
  ~LControlPane() override;

  // Null until the pane is in a window (and for panes without a control).
  LControlImp* GetControlImp() const { return mControlImp; }
  ControlRef GetMacControl() const;

  void SetValue(SInt32 inValue) override;
  void SetMinValue(SInt32 inMinValue) override;
  void SetMaxValue(SInt32 inMaxValue) override;
  // The control's title.
  StringPtr GetDescriptor(Str255 outDescriptor) const override;
  void SetDescriptor(ConstStringPtr inDescriptor) override;
  ResIDT GetTextTraitsID() const { return mTextTraitsID; }
  virtual void SetTextTraitsID(ResIDT inTextTraitsID);

  void SetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inDataSize, void* inDataPtr) override;
  void GetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inBufferSize, void* outDataPtr,
                  Size* outDataSize = nullptr) override;

  // The control's part under a local point.
  SInt16 FindHotSpot(Point inPoint) const override;
  Boolean PointInHotSpot(Point inPoint, SInt16 inHotSpot) const override;
  // The Control Manager follows the click; true when it reports a part.
  Boolean TrackHotSpot(SInt16 inHotSpot, Point inPoint, SInt16 inModifiers) override;
  // A step the control reports while it is tracked (scroll arrows, a live thumb); the
  // base takes the control's value.
  virtual void DoTrackAction(SInt16 inHotSpot, SInt32 inValue);

  void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;
  void MoveBy(SInt32 inHorizDelta, SInt32 inVertDelta, Boolean inRefresh) override;
  void PutInside(LView* inView, Boolean inOrient = true) override;

 protected:
  // The control for the pane's window and frame (port coordinates), with the value and
  // range it is to have (the pane takes them over from it); null for none.
  virtual ControlRef MakeMacControl(WindowRef inWindow, const Rect& inBounds);
  // Makes the control when the pane is in a window and has none yet. Subclasses call it
  // at the end of their constructors (their MakeMacControl is in place then).
  void CreateControl();
  // Takes the control's value into the pane's (broadcasting a change).
  void SyncValueFromControl();

  void FinishCreateSelf() override;
  void DrawSelf() override;
  void ShowSelf() override;
  void HideSelf() override;
  void ActivateSelf() override;
  void DeactivateSelf() override;
  void EnableSelf() override;
  void DisableSelf() override;
  void AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn) override;
  void ShiftPortLocation(SInt32 inHorizDelta, SInt32 inVertDelta) override;

  // Port coordinates of a local point.
  Point PortPoint(Point inLocal) const;

  // A Pascal string as a CFString for the length of a statement.
  class StCFString {
   public:
    explicit StCFString(ConstStringPtr inText);
    ~StCFString();
    StCFString(const StCFString&) = delete;
    StCFString& operator=(const StCFString&) = delete;
    operator CFStringRef() const { return mString; }

   private:
    CFStringRef mString;
  };

  LControlImp* mControlImp = nullptr;
  ResIDT mTextTraitsID = 0;
  Str255 mInitialTitle;  // the title until the control exists
};
