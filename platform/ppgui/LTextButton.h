// A control drawn as its text only: a click toggles its value between 0 and 1, and
// while the value is 1 the text is drawn with the selected style added to the traits'
// own (grouped with a radio group, it works as a row of text tabs).
#pragma once

#include "platform/ppgui/LControl.h"

class LTextButton : public LControl {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("txbt");

  LTextButton();
  LTextButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, ConstStringPtr inText, ResIDT inTextTraitsID,
              Style inSelectedStyle);
  // The pane and control records, then the text (Pascal string), s16 text traits ID and
  // s16 selected style.
  explicit LTextButton(LStream* inStream);

  StringPtr GetDescriptor(Str255 outDescriptor) const override;
  // Refreshes when the text changes.
  void SetDescriptor(ConstStringPtr inDescriptor) override;
  void SetValue(SInt32 inValue) override;
  ResIDT GetTextTraitsID() const { return mTxtrID; }
  Style GetSelectedStyle() const { return mSelectedStyle; }

 protected:
  void HotSpotResult(SInt16 inHotSpot) override;
  void DrawSelf() override;

  Str255 mText;
  ResIDT mTxtrID = 0;
  Style mSelectedStyle = underline;
};
