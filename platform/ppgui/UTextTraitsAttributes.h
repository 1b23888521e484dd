// Text traits as the type attributes of a text editor object.
#pragma once

#include "platform/hitoolbox/MacTextEditor.h"
#include "platform/powerplant/PPTypes.h"

// Sets the traits of a 'Txtr' resource (0: the system traits) on the text between the
// offsets.
OSStatus SetTextTraitsAttributes(TXNObject inObject, ResIDT inTextTraitsID, TXNOffset inStart, TXNOffset inEnd);
