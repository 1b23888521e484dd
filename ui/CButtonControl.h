// Self-drawn buttons in the toolkit's grey style: a title in its text traits, drawn
// pressed while the mouse is inside during a click. Subclasses draw the faces (normal,
// pressed, dimmed) and the title for a device depth (below 4: black and white) and lay
// out the button and title rectangles.
//
// Stream form: the control record, then s16 (ignored), s16 text traits ID, the title
// (Pascal string) and 4 ignored bytes.
#pragma once

#include "platform/ppgui/LControl.h"

class CButtonControl : public LControl {
 public:
  CButtonControl();
  CButtonControl(const CButtonControl& inOriginal);
  CButtonControl(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue, SInt32 inMinValue,
                 SInt32 inMaxValue, ConstStringPtr inTitle, SInt16 inTextTraitsID);
  explicit CButtonControl(LStream* inStream);
  ~CButtonControl() override;

  StringPtr GetDescriptor(Str255 outDescriptor) const override;
  void SetDescriptor(ConstStringPtr inDescriptor) override;
  void HotSpotAction(SInt16 inHotSpot, Boolean inCurrInside, Boolean inPrevInside) override;

  virtual SInt16 GetTextTraitsID() const { return mTxtrID; }
  virtual void SetTextTraitsID(SInt16 inTextTraitsID);
  bool IsPushed() const { return mPushed; }

 protected:
  void ClickSelf(const SMouseDownEvent& inMouseDown) override;
  void DrawSelf() override;
  void ActivateSelf() override;
  void DeactivateSelf() override;
  void EnableSelf() override;
  void DisableSelf() override;

  virtual void DrawButtonNormal(SInt16 inDepth, const Rect& inButton) = 0;
  virtual void DrawButtonPressed(SInt16 inDepth, const Rect& inButton) = 0;
  virtual void DrawButtonDimmed(SInt16 inDepth, const Rect& inButton) = 0;
  virtual void DrawButtonTitle(SInt16 inDepth, const Rect& inTitle) = 0;
  virtual void CalcButtonRects(Rect& outButton, Rect& outTitle) = 0;
  // After the face and title, for each device (the push button's default ring).
  virtual void DrawExtras(SInt16) {}

  // Foreground colour: entry n of the grey ramp.
  static void RampColor(int inIndex);
  static void RampPixel(SInt16 inH, SInt16 inV, int inIndex);
  bool IsDimmed() const { return !IsEnabled() || !IsActive(); }
  // The height of one line of the title in its text traits (applied to the port).
  SInt16 TitleLineHeight() const;

  Str255 mTitle;
  SInt16 mTxtrID = 0x7FFF;
  bool mPushed = false;
};

// The push button: broadcasts its value message when clicked. A default button has a
// 3-pixel ring around its face.
class CPushButton : public CButtonControl {
 public:
  CPushButton() = default;
  CPushButton(const CPushButton& inOriginal);
  CPushButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue, SInt32 inMinValue,
              SInt32 inMaxValue, ConstStringPtr inTitle, SInt16 inTextTraitsID);
  explicit CPushButton(LStream* inStream) : CButtonControl(inStream) {}
  ~CPushButton() override;

  void HotSpotResult(SInt16 inHotSpot) override;
  // Becoming default grows the frame by 3 on each side for the ring; the face keeps
  // its size.
  virtual void SetDefaultButton(Boolean inDefault, Boolean inRefresh);
  virtual Boolean IsDefaultButton() const { return mIsDefault; }

 protected:
  void DrawButtonNormal(SInt16 inDepth, const Rect& inButton) override;
  void DrawButtonPressed(SInt16 inDepth, const Rect& inButton) override;
  void DrawButtonDimmed(SInt16 inDepth, const Rect& inButton) override;
  void DrawButtonTitle(SInt16 inDepth, const Rect& inTitle) override;
  void CalcButtonRects(Rect& outButton, Rect& outTitle) override;
  void DrawExtras(SInt16 inDepth) override;
  virtual void DrawDefaultOutline(SInt16 inDepth);

  Boolean mIsDefault = false;

 private:
  void DrawFace(const Rect& inButton, const int (&inColors)[7], SInt16 inDepth);
};
