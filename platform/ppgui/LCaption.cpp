/*
 * Holds a caption's text as a Pascal string, plus an optional UTF-16 copy that replaces it when
 * shown. SetDescriptor drops the UTF-16 copy, and SetTextUTF8 fills both forms, so the two setters
 * decide which text DrawSelf draws and GetTextUTF8 returns.
 */
#include "platform/ppgui/LCaption.h"

#include <cstring>

#include "platform/powerplant/LStream.h"
#include "platform/ppgui/UTextDrawing.h"
#include "platform/ppgui/UTextTraits.h"
#include "platform/toolbox/TextUtils.h"

LCaption::LCaption(const SPaneInfo& inPaneInfo, ConstStringPtr inText, ResIDT inTextTraitsID)
    : LPane(inPaneInfo), mTxtrID(inTextTraitsID) {
  mText[0] = 0;
  if (inText != nullptr) {
    // Copies the length byte plus that many characters.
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
  // Unchanged text does no redraw; a change clears the UTF-16 copy so the Pascal text is shown.
  if (std::memcmp(text, mText, size_t(text[0]) + 1) == 0) {
    return;
  }
  std::memcpy(mText, text, size_t(text[0]) + 1);
  mUnicode.clear();
  Refresh();
}

void LCaption::SetTextUTF8(const std::string& inText) {
  std::u16string unicode = UTF8ToUTF16(inText);
  // An empty UTF-8 text never takes the early return, so it always replaces and redraws.
  if (unicode == mUnicode && !unicode.empty()) {
    return;
  }
  std::string macRoman;
  // Characters Mac Roman lacks become '?' in the descriptor form.
  UTF8ToMacRoman(inText, macRoman, '?');
  StdStringToPascal(macRoman, mText);
  mUnicode = std::move(unicode);
  Refresh();
}

std::string LCaption::GetTextUTF8() const {
  if (mUnicode.empty()) {
    return MacRomanToUTF8(std::string_view(reinterpret_cast<const char*>(mText + 1), mText[0]));
  }
  std::string utf8;
  for (size_t i = 0; i < mUnicode.size(); ++i) {
    char32_t c = mUnicode[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < mUnicode.size()) {
      // A high surrogate joins with the next unit, e.g. D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(mUnicode[++i]) - 0xDC00);
    }
    AppendUTF8(utf8, c);
  }
  return utf8;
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
  // The fore colour in effect after the text traits is saved and put back after
  // ApplyForeAndBackColors, so the text keeps it.
  RGBColor textColor;
  GetForeColor(&textColor);
  ApplyForeAndBackColors();
  RGBForeColor(&textColor);
  if (!mUnicode.empty()) {
    UTextDrawing::DrawUnicodeWithJustification(mUnicode, frame, justification);
    return;
  }
  UTextDrawing::DrawWithJustification(mText + 1, mText[0], frame, justification);
}
