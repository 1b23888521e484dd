/*
 * Frames a host's frame rectangle with a stored pen and fore and back colours whenever the
 * attachment runs, then puts the port's pen and colours back. Pen and colours come from the
 * caller, from defaults or from a stream record read by ReadPenAndColors.
 */
#include "platform/ppgui/LBorderAttachment.h"

#include "platform/powerplant/LStream.h"
#include "platform/ppgui/UDrawingState.h"

namespace {

// The default pen: 1 by 1 pixel, copy mode, black pattern, location zero.
PenState NormalPen() {
  PenState pen{};
  pen.pnSize = Point{1, 1};
  pen.pnMode = patCopy;
  GetQDGlobalsBlack(&pen.pnPat);
  return pen;
}

}  // namespace

LBorderAttachment::LBorderAttachment(const PenState* inPenState, const RGBColor* inForeColor,
                                     const RGBColor* inBackColor, Boolean inExecuteHost)
    : LAttachment(msg_DrawOrPrint, inExecuteHost),
      mPenState(inPenState != nullptr ? *inPenState : NormalPen()),
      mForeColor(inForeColor != nullptr ? *inForeColor : RGBColor{0, 0, 0}),
      mBackColor(inBackColor != nullptr ? *inBackColor : RGBColor{0xFFFF, 0xFFFF, 0xFFFF}) {}

LBorderAttachment::LBorderAttachment(LStream* inStream) : LAttachment(inStream) {
  // The stream's message is overridden, so a stream attachment always reacts to msg_DrawOrPrint.
  mMessage = msg_DrawOrPrint;
  ReadPenAndColors(inStream, mPenState, mForeColor, mBackColor);
}

void LBorderAttachment::ReadPenAndColors(LStream* inStream, PenState& outPenState, RGBColor& outForeColor,
                                         RGBColor& outBackColor) {
  *inStream >> outPenState.pnLoc >> outPenState.pnSize >> outPenState.pnMode;
  // The pattern is read as raw bytes, its full 8-byte size, between the mode and the colours.
  inStream->ReadData(outPenState.pnPat.pat, sizeof outPenState.pnPat.pat);
  *inStream >> outForeColor >> outBackColor;
}

void LBorderAttachment::ExecuteSelf(MessageT, void* ioParam) {
  // ioParam is the frame rectangle; with none there is nothing to frame.
  if (ioParam == nullptr) {
    return;
  }
  // Restores pen and colours at scope exit, so the host's own drawing afterwards starts from its
  // prior state.
  StColorPenState saved;
  SetPenState(&mPenState);
  RGBForeColor(&mForeColor);
  RGBBackColor(&mBackColor);
  FrameRect(static_cast<const Rect*>(ioParam));
}
