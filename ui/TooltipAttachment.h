// Tooltips: a small borderless window with one line of text that appears centred just
// below a pane once the mouse has rested on it for a delay.
//
// UTooltip owns the one tooltip window of the application (made on first use, hidden
// between tooltips, closed when the last tooltip attachment goes). CTooltipAttachment
// watches the mouse-entered, mouse-within and mouse-left messages of its pane.
#pragma once

#include "platform/powerplant/LAttachment.h"
#include "platform/ppgui/LWindow.h"

constexpr RGBColor tooltip_DefaultFace{0xFFFF, 0xFFFF, 0x9C9C};
constexpr RGBColor tooltip_DefaultHighlight{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor tooltip_DefaultShadow{0xCD0C, 0xCD0C, 0x3131};

class CTooltipWindow : public LWindow {
 public:
  CTooltipWindow(LCommander* inSuperCommander, const Rect& inGlobalBounds, ConstStringPtr inTitle, SInt16 inProcID,
                 UInt32 inAttributes, WindowRef inBehind);
  ~CTooltipWindow() override;

  // Places the window centred 3 pixels below the global rectangle, sized to the text,
  // and shows it.
  void SetTooltip(const Rect& inGlobalRect, SInt16 inTextTraitsID, ConstStr255Param inText, const RGBColor& inFace,
                  const RGBColor& inHighlight, const RGBColor& inShadow);

  // The text shown (for tests and accessibility).
  ConstStringPtr GetText() const { return mText; }

 protected:
  void DrawSelf() override;

 private:
  SInt16 mTextTraitsID = 0;
  Str255 mText = {0};
  RGBColor mFace = tooltip_DefaultFace;
  RGBColor mHighlight = tooltip_DefaultHighlight;
  RGBColor mShadow = tooltip_DefaultShadow;
};

class UTooltip {
 public:
  static constexpr SInt16 kWindowProcID = 1040;
  static constexpr UInt32 kWindowAttributes = 0x40080000;

  // Makes the window when needed (and tooltips are on); true when tooltips can show.
  static bool InitTooltip();
  static void DestroyTooltip();
  static void ShowTooltip(const Rect& inGlobalRect, SInt16 inTextTraitsID, ConstStr255Param inText,
                          const RGBColor& inFace, const RGBColor& inHighlight, const RGBColor& inShadow);
  static void HideTooltip();
  // Switching tooltips off hides the one shown.
  static void SetTooltipState(bool inOn);
  static bool GetTooltipState() { return sShowTooltips; }

  // The tooltip window, null before the first tooltip.
  static CTooltipWindow* GetTooltipWindow() { return sWindow; }

 private:
  static bool sInitialized;
  static CTooltipWindow* sWindow;
  static bool sShowTooltips;
};

class CTooltipAttachment : public LAttachment {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("Tatc");
  static constexpr UInt32 kDefaultDelay = 50;  // ticks

  // The attachment record, then s16 text traits, the text (Pascal string), u32 delay in
  // ticks, and the face, highlight and shadow colours (3 x u16 each).
  explicit CTooltipAttachment(LStream* inStream);
  explicit CTooltipAttachment(MessageT inMessage = msg_AnyMessage, bool inExecuteHost = true);
  ~CTooltipAttachment() override;

  void SetTextTraitsID(SInt16 inTextTraitsID);
  void SetDescriptor(ConstStr255Param inDescriptor);
  void SetDelay(UInt32 inDelay) { mDelay = inDelay; }
  void SetColors(const RGBColor& inFace, const RGBColor& inHighlight, const RGBColor& inShadow);

  bool IsShown() const { return mShown; }
  static SInt16 CountAttachments() { return sCount; }

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;

 private:
  SInt16 mTextTraitsID = 0;
  Str255 mDescriptor = {0};
  UInt32 mDelay = kDefaultDelay;
  RGBColor mFace = tooltip_DefaultFace;
  RGBColor mHighlight = tooltip_DefaultHighlight;
  RGBColor mShadow = tooltip_DefaultShadow;
  UInt32 mStartTicks = 0;
  bool mTiming = false;
  bool mShown = false;

  static SInt16 sCount;
};
