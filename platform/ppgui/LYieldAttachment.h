// Lets the main thread take the work of other threads (LThread::Yield) on every event
// the host hears of (msg_Event): attach it to the application.
#pragma once

#include "platform/powerplant/LAttachment.h"

class LYieldAttachment : public LAttachment {
 public:
  // The quantum (ticks to give threads) has no meaning with real threads.
  explicit LYieldAttachment(SInt32 inQuantum = -1);

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;
};
