// The Control Manager control behind a control pane. It keeps the control's bounds at
// the pane's frame (port coordinates; a frame that does not fit 16 bits puts the control
// out of sight at (-32768, -32768)), its states at the pane's (without drawing: the
// pane's refreshes draw), and lets it draw, follow clicks and keys while the pane is
// focused. The control stays in the window's root control (panes draw it in their own
// order; a container control would draw it a second time) and is disposed of with the
// imp.
#pragma once

#include "platform/hitoolbox/Controls.h"
#include "platform/powerplant/PPEvents.h"
#include "platform/powerplant/PPTypes.h"

class LPane;

class LControlImp {
 public:
  // Takes the control, made in the pane's window.
  LControlImp(LPane* inHost, ControlRef inMacControl);
  ~LControlImp();
  LControlImp(const LControlImp&) = delete;
  LControlImp& operator=(const LControlImp&) = delete;

  ControlRef GetMacControl() const { return mMacControl; }
  LPane* GetHost() const { return mHost; }
  // The imp whose control this is, or null.
  static LControlImp* FromMacControl(ControlRef inMacControl);

  void AlignToFrame();
  // Visible, active and enabled as the pane is, without drawing.
  void ApplyStates();
  void SetTextTraits(ResIDT inTextTraitsID);

  // Draws the control; the pane must be focused.
  void Draw();
  // Changes that redraw through the pane's refresh (the next update draws the pane, and
  // what lies under it, afresh).
  template <class F>
  void Quietly(F inChange) {
    SetControlVisibility(mMacControl, false, false);
    inChange();
    SetControlVisibility(mMacControl, HostVisible(), false);
    RefreshHost();
  }
  void SetValue(SInt32 inValue);
  void SetMinValue(SInt32 inMinValue);
  void SetMaxValue(SInt32 inMaxValue);
  SInt32 GetValue() const { return GetControl32BitValue(mMacControl); }
  void SetDescriptor(ConstStringPtr inDescriptor);
  StringPtr GetDescriptor(Str255 outDescriptor) const;

  // Port coordinates.
  ControlPartCode FindHotSpot(Point inPortPt) const;
  // Tracks a click; the action part of the pane (LControlPane::DoTrackAction) hears of
  // each step the control reports.
  ControlPartCode TrackClick(Point inPortPt, EventModifiers inModifiers);
  ControlPartCode HandleKey(const EventRecord& inKeyEvent);
  bool AdjustCursor(Point inPortPt, EventModifiers inModifiers);
  // Gives the control time (caret, animation).
  void Idle();

  // Errors are thrown.
  void SetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inDataSize, const void* inDataPtr);
  void GetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inBufferSize, void* outDataPtr, Size* outDataSize) const;

 private:
  bool HostVisible() const;
  void RefreshHost();
  static void TrackAction(ControlRef inControl, ControlPartCode inPart);

  LPane* mHost;
  ControlRef mMacControl;
};
