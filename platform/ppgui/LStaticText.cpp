/*
 * Keeps a Pascal string and a text traits ID, draws the string wrapped and justified in the frame,
 * and measures its wrapped height on request. Setting the text always refreshes; setting the
 * traits refreshes only when the ID differs.
 */
#include "platform/ppgui/LStaticText.h"

#include <algorithm>
#include <cstring>

#include "platform/powerplant/LStream.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/UDrawingState.h"
#include "platform/ppgui/UTextDrawing.h"
#include "platform/ppgui/UTextTraits.h"

LStaticText::LStaticText(const SPaneInfo& inPaneInfo, ConstStringPtr inText, ResIDT inTextTraitsID)
    : LPane(inPaneInfo), mTxtrID(inTextTraitsID) {
  // Empty text when none is given; the copy takes the length byte plus that many characters.
  mText[0] = 0;
  if (inText != nullptr) {
    std::memcpy(mText, inText, size_t(inText[0]) + 1);
  }
}

LStaticText::LStaticText(LStream* inStream) : LPane(inStream) {
  // The control record is read only to step past it; none of its four fields is kept.
  SInt32 message, value, minimum, maximum;
  *inStream >> message >> value >> minimum >> maximum;
  inStream->ReadPString(mText);
  *inStream >> mTxtrID;
}

StringPtr LStaticText::GetDescriptor(Str255 outDescriptor) const {
  std::memcpy(outDescriptor, mText, size_t(mText[0]) + 1);
  return outDescriptor;
}

void LStaticText::SetDescriptor(ConstStringPtr inDescriptor) {
  mText[0] = 0;
  if (inDescriptor != nullptr) {
    std::memcpy(mText, inDescriptor, size_t(inDescriptor[0]) + 1);
  }
  Refresh();
}

void LStaticText::SetTextTraitsID(ResIDT inTxtrID) {
  if (inTxtrID != mTxtrID) {
    mTxtrID = inTxtrID;
    Refresh();
  }
}

void LStaticText::GetDataTag(SInt16, FourCharCode inTag, Size inBufferSize, void* outDataPtr,
                             Size* outDataSize) const {
  if (inTag != kTextHeightTag) {
    Throw_(errDataNotSupported);
  }
  // Measure in a port of our own with the traits applied; the caller's port stays.
  SInt16 height = 0;
  // The traits are set in a port of its own, and the braces end the saver's scope before that port
  // is disposed.
  GrafPtr port = CreateNewPort();
  {
    StGrafPortSaver saver(port);
    UTextTraits::SetPortTextTraits(mTxtrID);
    // Clamped to fit the SInt16 result, e.g. a 40000-pixel text reports 32767.
    height = SInt16(std::min<SInt32>(UTextDrawing::MeasureHeight(mText + 1, mText[0], mFrameSize.width), 32767));
  }
  DisposePort(port);
  if (outDataSize != nullptr) {
    *outDataSize = sizeof height;
  }
  if (outDataPtr != nullptr) {
    // A buffer under two bytes gets a truncated copy.
    std::memcpy(outDataPtr, &height, size_t(std::min<Size>(inBufferSize, sizeof height)));
  }
}

void LStaticText::DrawSelf() {
  Rect frame;
  if (!CalcLocalFrameRect(frame)) {
    return;
  }
  StTextState textState;
  const SInt16 justification = UTextTraits::SetPortTextTraits(mTxtrID);
  RGBColor textColor;
  GetForeColor(&textColor);
  // The traits' fore color is read before the pane's colors are applied and put back after, so the
  // text keeps that color over the pane's background.
  ApplyForeAndBackColors();
  RGBForeColor(&textColor);
  if (!IsEnabled()) {
    TextMode(grayishTextOr);
  }
  UTextDrawing::DrawWithJustification(mText + 1, mText[0], frame, justification);
}
