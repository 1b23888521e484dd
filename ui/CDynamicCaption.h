// A caption for changing values: it redraws at once, erasing behind its text, but only
// when its text or the number it reads as really changes.
#pragma once

#include "platform/ppgui/LCaption.h"

class CDynamicCaption : public LCaption {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("DynC");

  explicit CDynamicCaption(LStream* inStream);
  ~CDynamicCaption() override;

  static CDynamicCaption* CreateDynamicCaptionStream(LStream* inStream);

  // The text becomes the value in decimal, unless the text already reads as the value.
  void SetValue(SInt32 inValue) override;
  void SetDescriptor(ConstStringPtr inDescriptor) override;

 protected:
  void DrawSelf() override;
};

// A caption whose text is drawn greyed while it is disabled; it redraws at once on
// enable and disable.
class CDimmingCaption : public LCaption {
 public:
  explicit CDimmingCaption(LStream* inStream);
  ~CDimmingCaption() override;

  static CDimmingCaption* CreateDimmingCaptionStream(LStream* inStream);

 protected:
  void DrawSelf() override;
  void EnableSelf() override;
  void DisableSelf() override;
};
