// Text drawing of the string utilities; the string and number functions are in
// foundation/UStringUtils.h.
#pragma once

#include "foundation/UStringUtils.h"
#include "platform/quickdraw/Quickdraw.h"
#include "platform/toolbox/MacTypes.h"

// Draws length bytes of text in the current port's font, wrapped into the rectangle and
// clipped to it. Lines break after the last word that fits, inside a word wider than
// the rectangle, and after returns. The first baseline is at top + ascent + leading,
// the next ones ascent + descent + leading lower. justification: 0 the system
// direction, 1 centred, -1 right, -2 left.
void SimpleTextBox(const void* text, long length, const Rect* box, short justification);
