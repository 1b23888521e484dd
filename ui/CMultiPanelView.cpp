/*
 * Adjusts the class library's multi-panel view in three ways. A panel bound on all four sides is
 * sized to the view's frame. Showing a panel, or the view becoming the target, gives the target
 * back to that panel. Drawing erases only what the current panel's sub-panes leave bare.
 */
#include "ui/CMultiPanelView.h"

CMultiPanelView::CMultiPanelView(LStream* inStream) : LMultiPanelView(inStream) {}

CMultiPanelView::~CMultiPanelView() = default;

LView* CMultiPanelView::CreatePanel(UInt16 inIndex) {
  LView* panel = LMultiPanelView::CreatePanel(inIndex);
  if (panel == nullptr) return nullptr;
  SBooleanRect binding;
  panel->GetFrameBinding(binding);
  // Only a panel bound on every side is fitted: it gets the view's frame size and sits at (0, 0),
  // with no refresh here.
  if (binding.left && binding.top && binding.right && binding.bottom) {
    SDimension16 size;
    GetFrameSize(size);
    panel->ResizeFrameTo(size.width, size.height, false);
    panel->PlaceInSuperFrameAt(0, 0, false);
  }
  return panel;
}

void CMultiPanelView::ShowPanel(UInt16 inIndex) {
  LView* panel = CreatePanel(inIndex);
  if (panel == nullptr) return;
  panel->Show();
  // A panel that is also a commander gets back the target it last held.
  if (auto* commander = dynamic_cast<LCommander*>(panel)) commander->RestoreTarget();
}

void CMultiPanelView::BeTarget() {
  if (auto* commander = dynamic_cast<LCommander*>(GetCurrentPanel())) commander->RestoreTarget();
}

void CMultiPanelView::DrawSelf() {
  if (!FocusDraw()) return;
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  RgnHandle region = NewRgn();
  RectRgn(region, &frame);
  // Without a panel the whole frame is erased.
  if (LView* panel = GetCurrentPanel()) {
    RgnHandle sub = NewRgn();
    for (LPane* pane : panel->GetSubPanes()) {
      Rect r;
      if (!pane->CalcPortFrameRect(r)) continue;
      // Each sub-pane frame goes from port to local coordinates to match the frame rectangle, then
      // is cut out of the region to erase.
      Point tl{r.top, r.left}, br{r.bottom, r.right};
      PortToLocalPoint(tl);
      PortToLocalPoint(br);
      SetRectRgn(sub, tl.h, tl.v, br.h, br.v);
      DiffRgn(region, sub, region);
    }
    DisposeRgn(sub);
  }
  if (!EmptyRgn(region)) {
    ApplyForeAndBackColors();
    EraseRgn(region);
  }
  DisposeRgn(region);
}
