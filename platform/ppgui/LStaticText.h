// Static text: a text in its text traits, wrapped to the frame and greyed while the
// pane is disabled. Its stream form is that of a control (tools/FORMAT.md: pane record,
// control record) followed by the text and the text traits ID, so that it reads like
// the other controls of a layout.
#pragma once

#include "platform/ppgui/LPane.h"

class LStaticText : public LPane {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("stxt");
  // Data tag: the height of the wrapped text (SInt16).
  static constexpr FourCharCode kTextHeightTag = FOUR_CHAR_CODE("thei");
  static constexpr OSStatus errDataNotSupported = -30583;

  LStaticText(const SPaneInfo& inPaneInfo, ConstStringPtr inText, ResIDT inTextTraitsID);
  // Pane record, control record (message, value, minimum, maximum: unused), the text
  // (Pascal string) and the text traits ID (s16).
  explicit LStaticText(LStream* inStream);

  StringPtr GetDescriptor(Str255 outDescriptor) const override;
  void SetDescriptor(ConstStringPtr inDescriptor) override;
  ResIDT GetTextTraitsID() const { return mTxtrID; }
  void SetTextTraitsID(ResIDT inTxtrID);

  // Copies the tag's data (at most inBufferSize bytes; outDataSize, when given, gets its
  // full size). Throws errDataNotSupported for other tags.
  void GetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inBufferSize, void* outDataPtr,
                  Size* outDataSize = nullptr) const;

 protected:
  void DrawSelf() override;
  void EnableSelf() override { Refresh(); }
  void DisableSelf() override { Refresh(); }

  Str255 mText;
  ResIDT mTxtrID;
};
