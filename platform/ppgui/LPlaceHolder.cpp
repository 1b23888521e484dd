/*
 * Lends the view's frame to an occupant pane. InstallOccupant records the occupant's superview,
 * place in that superview's image, size and visibility, then moves it inside and aligns it;
 * RemoveOccupant puts all of these back. RemoveSubPane forgets an occupant that leaves by other
 * means, so a later RemoveOccupant does nothing.
 */
#include "platform/ppgui/LPlaceHolder.h"

#include "platform/powerplant/LStream.h"
#include "platform/quickdraw/Icons.h"

LPlaceHolder::LPlaceHolder() = default;

LPlaceHolder::LPlaceHolder(LStream* inStream) : LView(inStream) { *inStream >> mOccupantAlignment; }

LPlaceHolder::~LPlaceHolder() { RemoveOccupant(); }

void LPlaceHolder::RemoveSubPane(LPane* inSub) {
  if (inSub == mOccupant) {
    mOccupant = nullptr;  // deleted or moved elsewhere while inside
  }
  LView::RemoveSubPane(inSub);
}

void LPlaceHolder::InstallOccupant(LPane* inOccupant, SInt16 inAlignment) {
  RemoveOccupant();
  if (inOccupant == nullptr) {
    return;
  }
  // -1 picks the alignment read from the stream, which stays 0 for the default constructor.
  if (inAlignment == -1) {
    inAlignment = mOccupantAlignment;
  }
  mOccupantSuperView = inOccupant->GetSuperView();
  SPoint32 location, superImage{0, 0};
  inOccupant->GetFrameLocation(location);
  if (mOccupantSuperView != nullptr) {
    mOccupantSuperView->GetImageLocation(superImage);
  }
  // Kept relative to the superview's image, so the pane returns to the same spot even if that
  // image scrolled meanwhile; with no superview the frame location is kept unchanged.
  mOccupantImageLocation = SPoint32{location.h - superImage.h, location.v - superImage.v};
  inOccupant->GetFrameSize(mOccupantSize);
  // Latent counts as visible: only a pane hidden by itself is hidden again on removal.
  mOccupantWasVisible = inOccupant->GetVisibleState() != triState_Off;

  inOccupant->PutInside(this, false);
  mOccupant = inOccupant;
  SDimension16 size = mOccupantSize;
  // kAlignNone fills the frame; any other alignment keeps the occupant's own size.
  if (inAlignment == kAlignNone) {
    size = mFrameSize;
    inOccupant->ResizeFrameTo(size.width, size.height, false);
  }
  // The low two bits pick the vertical alignment, the next two the horizontal. Example: a 100-wide
  // frame and a 40-wide occupant centred horizontally gives h = (100 - 40) / 2 = 30.
  const SInt16 horiz = SInt16(inAlignment & 0x0C);
  const SInt16 vert = SInt16(inAlignment & 0x03);
  SInt32 h = 0, v = 0;
  if (horiz == kAlignHorizontalCenter) {
    h = (mFrameSize.width - size.width) / 2;
  } else if (horiz == kAlignRight) {
    h = mFrameSize.width - size.width;
  }
  if (vert == kAlignVerticalCenter) {
    v = (mFrameSize.height - size.height) / 2;
  } else if (vert == kAlignBottom) {
    v = mFrameSize.height - size.height;
  }
  inOccupant->PlaceInSuperFrameAt(h, v, false);
  inOccupant->Show();
  Refresh();
}

LPane* LPlaceHolder::RemoveOccupant() {
  LPane* occupant = mOccupant;
  if (occupant == nullptr) {
    return nullptr;
  }
  // Cleared before the pane moves, so it is no longer the occupant while it goes back.
  mOccupant = nullptr;
  occupant->PutInside(mOccupantSuperView, false);
  occupant->ResizeFrameTo(mOccupantSize.width, mOccupantSize.height, false);
  occupant->PlaceInSuperImageAt(mOccupantImageLocation.h, mOccupantImageLocation.v, false);
  // Show in InstallOccupant made the pane visible, so a pane that was off before coming in is
  // hidden again here.
  if (!mOccupantWasVisible) {
    occupant->Hide();
  }
  Refresh();
  return occupant;
}
