// Text drawn in a rectangle with a justification, in the current port's font.
#pragma once

#include <string>

#include "platform/quickdraw/Quickdraw.h"
#include "platform/toolbox/MacTypes.h"

class UTextDrawing {
 public:
  // Breaks the text into lines at returns and, where a line is wider than the
  // rectangle, after the last space that fits (or inside a word longer than the
  // rectangle), and draws the lines from the top that fit the rectangle.
  static void DrawWithJustification(const void* inText, SInt32 inLength, const Rect& inRect, SInt16 inJustification,
                                    Boolean inFirstLineOnly = false);
  // One line, shortened with an ellipsis to the rectangle's width; optionally centred
  // vertically and erased first.
  static void DrawTruncatedWithJust(ConstStringPtr inString, const Rect& inRect, SInt16 inJustification,
                                    Boolean inVertCenter = true, Boolean inEraseFirst = false,
                                    TruncCode inTruncWhere = truncEnd);
  // The height the text takes when drawn as DrawWithJustification draws it.
  static SInt32 MeasureHeight(const void* inText, SInt32 inLength, SInt16 inWidth);
  // The same two for UTF-16 text (a text that names a file by its own name).
  static void DrawUnicodeWithJustification(const std::u16string& inText, const Rect& inRect, SInt16 inJustification);
  static SInt32 MeasureUnicodeHeight(const std::u16string& inText, SInt16 inWidth);

 private:
  struct Line {
    SInt32 start;
    SInt32 length;
  };
  template <class Sink>
  static void BreakLines(const UInt8* inText, SInt32 inLength, SInt16 inWidth, Sink inSink);
};
