// Scrolls a view with Home, End, Page Up and Page Down (msg_KeyPress on its host
// commander); those keys go no further. Page keys scroll by the frame's height less one
// scroll unit.
#pragma once

#include "platform/powerplant/LAttachment.h"

class LView;

class LKeyScrollAttachment : public LAttachment {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("ksat");

  explicit LKeyScrollAttachment(LView* inViewToScroll);
  // The attachment record only; the view is the one whose layout object it is in.
  explicit LKeyScrollAttachment(LStream* inStream);

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;

  LView* mViewToScroll;
};
