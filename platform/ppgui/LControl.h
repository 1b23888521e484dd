// A pane with a value within a minimum and a maximum, which tells its listeners of a
// new value with its value message (the parameter points at the new value, an SInt32).
//
// Clicks: the hot spot under the mouse (FindHotSpot; 0 is none) is followed while the
// button is down (TrackHotSpot, which calls HotSpotAction as the mouse enters and
// leaves it); a release over it calls HotSpotResult, where subclasses act.
#pragma once

#include "platform/powerplant/LBroadcaster.h"
#include "platform/powerplant/PPMessages.h"
#include "platform/ppgui/LPane.h"

// Broadcast by radio buttons turning on (the parameter is the control), so that a radio
// group turns the others off.
constexpr MessageT msg_ControlClicked = 203;

// The control record of a layout: after the pane record, s32 each.
struct SControlInfo {
  MessageT valueMessage;
  SInt32 value;
  SInt32 minValue;
  SInt32 maxValue;
};

class LControl : public LPane, public LBroadcaster {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("cntl");

  LControl();
  LControl(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue, SInt32 inMinValue,
           SInt32 inMaxValue);
  // The pane record and the control record.
  explicit LControl(LStream* inStream);

  static void ReadControlInfo(LStream* inStream, SControlInfo& outControlInfo);

  SInt32 GetValue() const override { return mValue; }
  // Keeps the value within the minimum and maximum; a changed value is broadcast.
  void SetValue(SInt32 inValue) override;
  virtual void IncrementValue(SInt32 inIncrement);
  SInt32 GetMinValue() const { return mMinValue; }
  SInt32 GetMaxValue() const { return mMaxValue; }
  virtual void SetMinValue(SInt32 inMinValue);
  virtual void SetMaxValue(SInt32 inMaxValue);
  MessageT GetValueMessage() const { return mValueMessage; }
  void SetValueMessage(MessageT inValueMessage) { mValueMessage = inValueMessage; }
  // The value message with a pointer to the value (nothing for msg_Nothing).
  virtual void BroadcastValueMessage();

  // Data of the control by tag (the Control Manager's tags for its controls); the base
  // has none and throws errDataNotSupported.
  virtual void SetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inDataSize, void* inDataPtr);
  virtual void GetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inBufferSize, void* outDataPtr,
                          Size* outDataSize = nullptr);

  // ---- Clicks (local coordinates) ----
  // The base has one hot spot, 1, over the whole frame.
  virtual SInt16 FindHotSpot(Point inPoint) const;
  virtual Boolean PointInHotSpot(Point inPoint, SInt16 inHotSpot) const;
  // Follows the mouse until the button goes up: true when it went up over the hot spot.
  // It starts with HotSpotAction(spot, true, false) and does not undo the last action.
  virtual Boolean TrackHotSpot(SInt16 inHotSpot, Point inPoint, SInt16 inModifiers);
  virtual void HotSpotAction(SInt16 inHotSpot, Boolean inCurrInside, Boolean inPrevInside);
  virtual void HotSpotResult(SInt16 inHotSpot);
  // A click on the hot spot without the mouse (keyboard equivalents of buttons).
  virtual void SimulateHotSpotClick(SInt16 inHotSpot);

 protected:
  // FindHotSpot, TrackHotSpot, then (released inside) HotSpotAction(spot, false, true)
  // and HotSpotResult.
  void ClickSelf(const SMouseDownEvent& inMouseDown) override;

  MessageT mValueMessage = msg_Nothing;
  SInt32 mValue = 0;
  SInt32 mMinValue = 0;
  SInt32 mMaxValue = 0;
};
