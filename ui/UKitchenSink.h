// The program's shared grab-bag of static functions.
//
// Window and pane functions (UKitchenSink.cpp): keeping windows clear of the Dock,
// windows from NIB files, commands sent to windows, enabling groups of panes, pane
// descriptors, version strings, logarithmic scaling,
// clamping, and debug texts of panes, rectangles and commander chains.
//
// Drawing functions (UKitchenSinkDrawing.cpp): theme text in a Core Graphics context
// (with a QuickDraw path for printing), selection highlighting, percentage bars with
// inverse text, stacked percentage pairs with direction arrows, and rectangle halves.
// Justification values: 0 left, 1 centre, -1 right.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/hitoolbox/Controls.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/powerplant/PPTypes.h"
#include "platform/quickdraw/CGContext.h"
#include "platform/quickdraw/Quickdraw.h"

namespace log4cpp {
class Category;
}
class LCommander;
class LControlPane;
class LPane;
class LView;
class LWindow;
class StDialogHandler;

class UKitchenSink {
 public:
  // ---- Windows and commands ----

  // Sends a process-command Carbon event with the command ID to the window. Failures
  // are thrown.
  static void SendHICommandToWindow(UInt32 inCommandID, WindowRef inWindow);
  // Opens the NIB file, creates the named window (the caller owns it) and closes the
  // NIB again. Failures are thrown.
  static WindowRef CreateWindowFromNIB(CFStringRef inNibName, CFStringRef inWindowName);
  // Moves the window onto the screen that holds most of it; never throws.
  static void DuckTheDock(LWindow& inWindow);
  // The same for the handler's dialog window (none: thrown).
  static void DuckTheDock(StDialogHandler& inHandler);

  // ---- Panes by ID ----

  // Empty when there is no such pane.
  static std::string GetDescriptorForPaneID(const LView& inView, PaneIDT inID);
  // Nothing when there is no such pane; text beyond 255 characters is cut.
  static void SetDescriptorForPaneID(LView& inView, PaneIDT inID, const std::string& inText);
  // Enables or disables each pane whose ID is not 0; missing panes are skipped.
  static void EnableIf(LView& inView, bool inEnable, PaneIDT inA, PaneIDT inB = 0, PaneIDT inC = 0,
                       PaneIDT inD = 0);
  // EnableIf with the test pane's value (not 0: enable); a missing test pane is thrown.
  static void EnableIfChecked(LView& inView, PaneIDT inTest, PaneIDT inA, PaneIDT inB = 0, PaneIDT inC = 0,
                              PaneIDT inD = 0);
  static void CheckIf(LView& inView, bool inChecked, PaneIDT inID);
  // Sets a control pane's control to the large size; a pane that is not a control pane
  // with a control is thrown.
  static void FattenProgressBar(LView& inView, PaneIDT inID);
  // Embeds the control in the control of the nearest enclosing control view that has
  // one, else in the root control of the pane's window.
  static void EmbedInParentControl(ControlRef inControl, LPane& inPane);
  static void EmbedInParentControl(LControlPane& inPane);

  // ---- Numbers ----

  static Fixed ToFixed(int inValue) { return Fixed(UInt32(inValue) << 16); }
  // log10(value) / (log10(max) - log10(min)), a log10 of 0 counting as 0.
  static float CalcLogValue(long inMin, long inMax, long inValue);
  template <class T1, class T2, class T3>
  static void Pin(const T1& inLow, T2& ioValue, const T3& inHigh) {
    if (ioValue < inLow) ioValue = T2(inLow);
    if (ioValue > inHigh) ioValue = T2(inHigh);
  }
  // Throws std::runtime_error with "text number".
  [[noreturn]] static void ThrowRuntimeError(const std::string& inText, long inNumber);

  // ---- Texts ----

  static std::string GetVersionString();
  static std::string GetVersionString(CFBundleRef inBundle);
  static std::string ToString(const Rect& inRect);
  static std::string ToString(const LPane& inPane);
  static std::string ViewHierarchyToString(const LPane* inPane);
  static std::string RViewHierarchyToString(const LPane* inPane, int inDepth);
  // Logs the chain at debug (only when the category logs debug).
  static void DumpCommanderChain(log4cpp::Category& inCategory, LCommander* inCommander);

  // ---- Drawing ----

  static void SetCGFillColor(CGContextRef inContext, const RGBColor& inColor);
  static void SetCGFillColor(CGContextRef inContext, unsigned long inColorRef);
  // Wrapped text in the rectangle (in the theme font, or in the port's font when
  // printing).
  static void TextBox(const char* inText, const Rect& inRect, short inJust, unsigned short inThemeFont,
                      CGContextRef inContext, const RGBColor* inColor, bool inPrinting);
  // One line, shortened in the middle to the rectangle's width.
  static void TextBox2(CGContextRef inContext, const std::string& inText, const RGBColor& inColor,
                       const Rect& inRect, short inJust, short* outWidth, bool inPrinting);
  // Erases the rectangle with the theme's selection highlight.
  static void InvertSelected(const Rect& inRect, bool inActive);
  // A bar value/total wide with the percentage over it (a total of 0 shows 0 %).
  static void DrawPercentGraph(CGContextRef inContext, const Rect& inRect, unsigned long long inValue,
                               unsigned long long inTotal, const RGBColor& inColor, bool inPrinting);
  static void DrawArrow(const Rect& inRect, const RGBColor& inColor, bool inPointRight);
  // Two halves that share one row.
  static void DivideRect(const Rect& inRect, Rect& outUpper, Rect& outLower);
  static void DrawStackedPercentages(const Rect& inRect, CGContextRef inContext, RGBColor inColor,
                                     unsigned long long inFirst, unsigned long long inSecond,
                                     unsigned long long inTotal, bool inPrinting);
  // The deepest device under the (local) rectangle; none is thrown.
  static void GetDeviceInfo(const Rect& inRect, short& outDepth, bool& outHasColor);
};
