/*
 * Draws a tree row's disclosure triangle as an Appearance theme button and tracks a click on it.
 * GetIconRect fixes the triangle's box, and TrackClick uses that same box for every hit test.
 * While the button is held, TrackClick redraws the triangle pressed or plain as the mouse moves in
 * and out. A release inside animates the triangle to the opposite state; a release outside redraws
 * it unchanged.
 */
#include "ui/UDisclosureTriangle.h"

#include <sstream>

#include <log4cpp/Category.hh>

#include "platform/hitoolbox/Appearance.h"
#include "platform/hitoolbox/Events.h"
#include "ui/UKitchenSink.h"

namespace {

log4cpp::Category* gDisclosureTriangleLog = &log4cpp::Category::getInstance("UDisclosureTriangle");

}  // namespace

void UDisclosureTriangle::GetIconRect(const Rect& inCell, Rect& outIcon) {
  outIcon.left = inCell.left;
  outIcon.right = SInt16(inCell.left + 16);
  // The box is centred vertically on the cell. For a cell from 20 to 40, top is 30 - 6 = 24 and
  // bottom is 36.
  outIcon.top = SInt16((inCell.top + inCell.bottom) / 2 - 6);
  outIcon.bottom = SInt16(outIcon.top + 12);
}

void UDisclosureTriangle::Draw(const Rect& inCell, bool inExpanded, bool inPressed, bool inAnimate, bool inSelected) {
  Rect icon;
  GetIconRect(inCell, icon);
  ThemeButtonDrawInfo newInfo{};
  newInfo.state = inPressed ? kThemeStatePressed : kThemeStateActive;
  newInfo.value = inExpanded ? kThemeDisclosureDown : kThemeDisclosureRight;
  newInfo.adornment = kThemeAdornmentDrawIndicatorOnly;
  // The theme animates from previousInfo to newInfo. When inAnimate is false the two are equal, so
  // nothing moves.
  ThemeButtonDrawInfo previousInfo = newInfo;
  if (inAnimate) {
    // For an animation the starting state is pressed, with the triangle pointing the other way.
    previousInfo.state = kThemeStatePressed;
    previousInfo.value = inExpanded ? kThemeDisclosureRight : kThemeDisclosureDown;
  }
  if (inSelected) UKitchenSink::InvertSelected(icon, true);
  DrawThemeButton(&icon, kThemeDisclosureButton, &newInfo, &previousInfo, nullptr, nullptr, nullptr);
}

void UDisclosureTriangle::Animate(const Rect& inCell, bool inExpanded, bool inSelected) {
  Draw(inCell, inExpanded, false, true, inSelected);
}

bool UDisclosureTriangle::TrackClick(const Rect& inCell, const Point& inWhere, unsigned char inExpanded,
                                     unsigned short& outModifiers, bool inSelected) {
  outModifiers = 0;
  Rect icon;
  GetIconRect(inCell, icon);
  bool inside = PtInRect(inWhere, &icon);
  if (gDisclosureTriangleLog->isDebugEnabled()) {
    std::ostringstream text;
    text << "TrackClick" << " inRectLR=" << inCell.left << " " << inCell.right << " theIconRectLR=" << icon.left << " "
         << icon.right << " isInTriangle=" << (inside ? 1 : 0);
    gDisclosureTriangleLog->debug(text.str());
  }
  if (!inside) return false;
  if (!inSelected) {
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBBackColor(&white);
  }
  const bool expanded = inExpanded != 0;
  Draw(inCell, expanded, true, false, inSelected);
  // wasInside starts false even though the click began inside. The first loop pass that finds the
  // mouse inside therefore draws the pressed triangle once more.
  bool wasInside = false;
  Point where = inWhere;
  while (StillDown()) {
    GetMouse(&where);
    const bool nowInside = PtInRect(where, &icon);
    if (nowInside != wasInside) {
      Draw(inCell, expanded, nowInside, false, inSelected);
      wasInside = nowInside;
    }
  }
  EventRecord mouseUp;
  // The release point comes from the pending mouse-up, which EventAvail leaves in the queue,
  // converted from global coordinates. With no mouse-up pending, the last polled position decides.
  if (EventAvail(mUpMask, &mouseUp)) {
    where = mouseUp.where;
    GlobalToLocal(&where);
    outModifiers = mouseUp.modifiers;
  }
  inside = PtInRect(where, &icon);
  if (inside) {
    Animate(inCell, !expanded, inSelected);
  } else {
    Draw(inCell, expanded, false, false, inSelected);
  }
  return inside;
}
