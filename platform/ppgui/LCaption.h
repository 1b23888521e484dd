// A pane showing a text in its text traits, wrapped to the frame. It draws the text
// only; what lies behind is the superview's.
#pragma once

#include <string>

#include "platform/ppgui/LPane.h"

class LCaption : public LPane {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("capt");

  LCaption(const SPaneInfo& inPaneInfo, ConstStringPtr inText, ResIDT inTextTraitsID);
  // The pane record, then the text (Pascal string) and the text traits ID (s16).
  explicit LCaption(LStream* inStream);

  StringPtr GetDescriptor(Str255 outDescriptor) const override;
  // Refreshes when the text changes.
  void SetDescriptor(ConstStringPtr inDescriptor) override;
  // The text in UTF-8, of any length, also one Mac Roman cannot hold (a file's own name);
  // the descriptor then holds its Mac Roman form, cut at 255 characters.
  void SetTextUTF8(const std::string& inText);
  std::string GetTextUTF8() const;
  ResIDT GetTextTraitsID() const { return mTxtrID; }
  void SetTextTraitsID(ResIDT inTxtrID);

 protected:
  void DrawSelf() override;

  Str255 mText;
  ResIDT mTxtrID;
  std::u16string mUnicode;  // the text SetTextUTF8 gave, shown in place of mText; else empty
};
