/*
 * Copies the modifiers of each msg_Event into a static shared by all instances; returning true
 * always lets the host carry on.
 */
#include "ui/ModifierAttachment.h"

#include "platform/hitoolbox/Events.h"

UInt16 CModifierAttachment::sModifiers = 0;

CModifierAttachment::CModifierAttachment() : LAttachment(msg_AnyMessage, true) {}

bool CModifierAttachment::Execute(MessageT inMessage, void* ioParam) {
  if (inMessage == msg_Event && ioParam != nullptr) sModifiers = static_cast<const EventRecord*>(ioParam)->modifiers;
  return true;
}
