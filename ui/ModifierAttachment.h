// Remembers the modifier keys of the last event its host saw, so that command handlers
// can ask which keys were held. Attached to the application, which passes every event.
#pragma once

#include "platform/powerplant/LAttachment.h"

class CModifierAttachment : public LAttachment {
 public:
  CModifierAttachment();

  // Stores the modifiers of msg_Event; lets the host go on with every message.
  bool Execute(MessageT inMessage, void* ioParam) override;

  static UInt16 GetModifiers() { return sModifiers; }

 private:
  static UInt16 sModifiers;
};
