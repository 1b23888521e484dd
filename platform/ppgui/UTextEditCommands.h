// Cut, Copy, Paste, Clear and Select All on a text editor object and the clipboard, for
// the text panes.
#pragma once

#include "platform/hitoolbox/MacTextEditor.h"
#include "platform/powerplant/PPTypes.h"

namespace UTextEditCommands {

// True when inCommand is an edit command; outEnabled then tells whether it can run now.
bool FindStatus(TXNObject inText, CommandT inCommand, bool inEditable, bool inSelectable, Boolean& outEnabled);
// True when inCommand is an edit command that was carried out; outChanged tells whether
// the text changed.
bool Obey(TXNObject inText, CommandT inCommand, bool inEditable, bool inSelectable, bool& outChanged);

}  // namespace UTextEditCommands
