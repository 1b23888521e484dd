// Gives its window the theme background of its state: the active brush while the
// window is active, the inactive one while not. The colours follow at every message the
// attachment hears; when the host draws (msg_DrawOrPrint) it erases the host's frame
// with them first.
#pragma once

#include "platform/hitoolbox/Appearance.h"
#include "platform/powerplant/LAttachment.h"

class LWindowThemeAttachment : public LAttachment {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("wtha");

  LWindowThemeAttachment(ThemeBrush inActiveBrush = kThemeBrushDocumentWindowBackground,
                         ThemeBrush inInactiveBrush = kThemeBrushDocumentWindowBackground);
  // The attachment record, then s16 active brush and s16 inactive brush.
  explicit LWindowThemeAttachment(LStream* inStream);

  ThemeBrush GetActiveBrush() const { return mActiveBrush; }
  ThemeBrush GetInactiveBrush() const { return mInactiveBrush; }

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;

  ThemeBrush mActiveBrush;
  ThemeBrush mInactiveBrush;
};
