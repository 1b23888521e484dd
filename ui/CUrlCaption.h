// A link: a caption that, while URLs can be opened, shows its link traits and cursor,
// follows a press like a button (highlighted while the pointer is over it), blinks
// when released over it and opens its URL. Without that it is a plain caption.
#pragma once

#include "platform/ppgui/LCaption.h"

class CUrlCaption : public LCaption {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("UrlC");

  // After the caption's data: the URL (Pascal string), s16 plain traits ID, s16 cursor ID.
  explicit CUrlCaption(LStream* inStream);
  ~CUrlCaption() override;

  static CUrlCaption* CreateUrlCaptionStream(LStream* inStream);

  // At most 255 characters; no redraw.
  virtual void SetURL(unsigned char* inURL);
  ConstStringPtr GetURL() const { return mURL; }

 protected:
  void ClickSelf(const SMouseDownEvent& inMouseDown) override;
  void AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn) override;
  void DrawSelf() override;
  void FinishCreateSelf() override;

 private:
  Str255 mURL;
  SInt16 mLinkTraitsID = 0;
  SInt16 mPlainTraitsID = 0;
  SInt16 mCursorID = 0;
};
