// A pane that hosts one Control Manager control which draws and tracks itself. The
// control is made by the subclass (MakeMacControl) when the pane is finished, embedded
// in the enclosing control hierarchy, kept at the pane's frame and told of showing,
// hiding, activation, cursor and clicks. The pane's local coordinates are port
// coordinates, which is what the Control Manager works in.
#pragma once

#include "platform/ppgui/LPane.h"
#include "ui/CControlDisposer.h"

class CControlPane : public LPane {
 public:
  explicit CControlPane(LStream* inStream);
  explicit CControlPane(const SPaneInfo& inPaneInfo);
  ~CControlPane() override;

  void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;
  void MoveBy(SInt32 inHorizDelta, SInt32 inVertDelta, Boolean inRefresh) override;
  bool FocusDraw(LPane* inSubPane = nullptr) override;
  void PortToLocalPoint(Point& ioPoint) const override;
  void LocalToPortPoint(Point& ioPoint) const override;

  // Null before FinishCreateSelf.
  ControlRef GetMacControl() const { return mControl; }

  // Sets the control's bounds from the pane's port frame (out of sight at
  // (-32768, -32768) when the frame does not fit 16 bits).
  virtual void AlignControlRect();

 protected:
  // Makes the control; the pane owns it from then on.
  virtual ControlRef MakeMacControl() = 0;

  void FinishCreateSelf() override;
  // The control follows when a view that encloses the pane moves.
  void ShiftPortLocation(SInt32 inHorizDelta, SInt32 inVertDelta) override;
  void DrawSelf() override;
  void ClickSelf(const SMouseDownEvent& inMouseDown) override;
  void AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn) override;
  void ShowSelf() override;
  void HideSelf() override;
  void ActivateSelf() override;
  void DeactivateSelf() override;

 private:
  CControlDisposer mControl;
};
