/*
 * Keeps the pane's text as raw bytes in a handle, made by the first non-empty SetText and disposed
 * with the pane. The descriptor calls map Pascal strings onto GetText and SetText, so a descriptor
 * holds at most 255 bytes. Measuring and drawing both set the port's text traits from the traits
 * ID read from the stream, so they wrap the text the same way.
 */
#include "ui/CTextBox.h"

#include <algorithm>
#include <cstring>

#include "platform/powerplant/LStream.h"
#include "platform/ppgui/UDrawingState.h"
#include "platform/ppgui/UTextDrawing.h"
#include "platform/ppgui/UTextTraits.h"
#include "platform/toolbox/MacMemory.h"

// The traits ID follows the pane record in the stream.
CTextBox::CTextBox(LStream* inStream) : LPane(inStream) { *inStream >> mTxtrID; }

CTextBox::~CTextBox() {
  if (mTextH != nullptr) DisposeHandle(mTextH);
}

SInt32 CTextBox::GetText(char* outBuffer, SInt32 inMaximum, SInt32& outLength) const {
  if (mTextH == nullptr || inMaximum <= 0) {
    outLength = 0;
    if (outBuffer != nullptr && inMaximum > 0) outBuffer[0] = 0;
    return 0;
  }
  outLength = SInt32(std::min<Size>(GetHandleSize(mTextH), inMaximum));
  if (outLength > 0) std::memcpy(outBuffer, *mTextH, size_t(outLength));
  return outLength;
}

void CTextBox::SetText(const char* inText, SInt32 inLength) {
  if (inLength > 0) {
    if (mTextH == nullptr) {
      Handle h = NewHandle(inLength);
      // The handle is kept only when allocation succeeds; otherwise mTextH stays null and the copy
      // below is skipped.
      if (h != nullptr && MemError() == noErr) mTextH = h;
    } else {
      SetHandleSize(mTextH, inLength);
    }
    // The size check guards the copy: when SetHandleSize fails, the old bytes are left as they
    // were.
    if (mTextH != nullptr && MemError() == noErr && GetHandleSize(mTextH) == inLength) {
      std::memcpy(*mTextH, inText, size_t(inLength));
    }
  } else if (mTextH != nullptr) {
    // Empty input keeps the handle but shrinks it to zero bytes, so GetText copies nothing and
    // DrawSelf returns early.
    SetHandleSize(mTextH, 0);
  }
  Refresh();
}

void CTextBox::SetText(char** inTextH) {
  if (inTextH == nullptr) {
    SetText(nullptr, 0);
    return;
  }
  SetText(*inTextH, SInt32(GetHandleSize(inTextH)));
}

StringPtr CTextBox::GetDescriptor(Str255 outDescriptor) const {
  SInt32 length = 0;
  // At most 255 bytes go after the length byte; text of 300 bytes gives a descriptor of length
  // 255.
  GetText(reinterpret_cast<char*>(outDescriptor + 1), 255, length);
  outDescriptor[0] = UInt8(length);
  return outDescriptor;
}

void CTextBox::SetDescriptor(ConstStringPtr inDescriptor) {
  if (inDescriptor == nullptr) {
    SetText(nullptr, 0);
    return;
  }
  SetText(reinterpret_cast<const char*>(inDescriptor + 1), inDescriptor[0]);
}

SInt32 CTextBox::GetIdealHeight() const {
  // Focusing makes the measurement use this pane's port, and StTextState puts the port's text
  // settings back on return.
  const_cast<CTextBox*>(this)->FocusDraw();
  const StTextState textSaver;
  TextTraitsRecord traits;
  UTextTraits::LoadTextTraits(traits, mTxtrID);
  UTextTraits::SetPortTextTraits(&traits);
  Rect frame;
  CalcLocalFrameRect(frame);
  const Size length = mTextH != nullptr ? GetHandleSize(mTextH) : 0;
  if (length == 0) {
    // Without text the height is the traits' point size, or the font's ascent plus descent plus
    // leading when that size is 0.
    if (traits.size != 0) return traits.size;
    FontInfo info;
    GetFontInfo(&info);
    return info.ascent + info.descent + info.leading;
  }
  return UTextDrawing::MeasureHeight(*mTextH, SInt32(length), SInt16(frame.right - frame.left));
}

void CTextBox::DrawSelf() {
  if (!FocusDraw()) return;
  ApplyForeAndBackColors();
  // The colors are applied even when there is no text, but nothing is erased.
  if (mTextH == nullptr || GetHandleSize(mTextH) == 0) return;
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  const StTextState textSaver;
  const StColorState colorSaver;
  const SInt16 justification = UTextTraits::SetPortTextTraits(mTxtrID);
  UTextDrawing::DrawWithJustification(*mTextH, SInt32(GetHandleSize(mTextH)), frame, justification, false);
}
