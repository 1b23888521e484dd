#include "platform/ppgui/LCaption.h"

#include <cstring>

#include "platform/powerplant/LStream.h"
#include "platform/ppgui/UTextDrawing.h"
#include "platform/ppgui/UTextTraits.h"

LCaption::LCaption(const SPaneInfo& inPaneInfo, ConstStringPtr inText, ResIDT inTextTraitsID)
    : LPane(inPaneInfo), mTxtrID(inTextTraitsID) {
  mText[0] = 0;
  if (inText != nullptr) {
    std::memcpy(mText, inText, size_t(inText[0]) + 1);
  }
}

LCaption::LCaption(LStream* inStream) : LPane(inStream) {
  inStream->ReadPString(mText);
  *inStream >> mTxtrID;
}

StringPtr LCaption::GetDescriptor(Str255 outDescriptor) const {
  std::memcpy(outDescriptor, mText, size_t(mText[0]) + 1);
  return outDescriptor;
}

void LCaption::SetDescriptor(ConstStringPtr inDescriptor) {
  Str255 text;
  text[0] = 0;
  if (inDescriptor != nullptr) {
    std::memcpy(text, inDescriptor, size_t(inDescriptor[0]) + 1);
  }
  if (std::memcmp(text, mText, size_t(text[0]) + 1) == 0) {
    return;
  }
  std::memcpy(mText, text, size_t(text[0]) + 1);
  Refresh();
}

void LCaption::SetTextTraitsID(ResIDT inTxtrID) {
  if (inTxtrID != mTxtrID) {
    mTxtrID = inTxtrID;
    Refresh();
  }
}

void LCaption::DrawSelf() {
  Rect frame;
  if (!CalcLocalFrameRect(frame)) {
    return;
  }
  const SInt16 justification = UTextTraits::SetPortTextTraits(mTxtrID);
  RGBColor textColor;
  GetForeColor(&textColor);
  ApplyForeAndBackColors();
  RGBForeColor(&textColor);
  UTextDrawing::DrawWithJustification(mText + 1, mText[0], frame, justification);
}
