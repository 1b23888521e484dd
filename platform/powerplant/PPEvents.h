// The event record that the event loop hands to the class library (idle time, event
// attachments, key presses).
#pragma once

#include "platform/toolbox/MacTypes.h"

using EventKind = UInt16;
using EventModifiers = UInt16;

struct EventRecord {
  EventKind what;
  UInt32 message;  // key events: character code in the low byte, key code in bits 8-15
  UInt32 when;     // ticks
  Point where;     // global coordinates
  EventModifiers modifiers;
};
