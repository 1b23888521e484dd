// Erases its host pane's frame in the host's back colour when the host draws
// (msg_DrawOrPrint), before the host draws itself.
#pragma once

#include "platform/powerplant/LAttachment.h"

class LEraseAttachment : public LAttachment {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("eras");

  explicit LEraseAttachment(Boolean inExecuteHost = true);
  // The attachment record only.
  explicit LEraseAttachment(LStream* inStream);

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;
};
