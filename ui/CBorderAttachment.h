// Attachments that draw around or behind their host pane (frames, bevels, etched and
// modal borders, a background fill, a list-box frame), broadcast a click, lock out every
// command of a commander, or set the window's theme background before the host draws.
// The drawing ones answer msg_DrawOrPrint, whose parameter is the host's frame (Rect*,
// local coordinates), and draw once per screen device under it.
#pragma once

#include "platform/powerplant/LAttachment.h"
#include "platform/powerplant/LBroadcaster.h"
#include "platform/ppgui/LWindowThemeAttachment.h"
#include "platform/quickdraw/Quickdraw.h"

class LPane;
class LStream;

// Frames the host with a pen; black on white on devices below 4 bits.
class CBorderAttachment : public LAttachment {
 public:
  // Null arguments: pen 1 × 1 in pattern copy with the black pattern, black on white.
  explicit CBorderAttachment(PenState* inPenState = nullptr, RGBColor* inForeColor = nullptr,
                             RGBColor* inBackColor = nullptr, bool inExecuteHost = true);
  ~CBorderAttachment() override;

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;

  PenState mPenState;
  RGBColor mForeColor;
  RGBColor mBackColor;
};

// A one-pixel bevel just outside the host: raised (first colour at top and left) or
// sunken (second colour there). Nothing below 4 bits.
class C3DAttachment : public LAttachment {
 public:
  // Null colours: white first, 0xAAAA grey second.
  explicit C3DAttachment(bool inRaised = false, RGBColor* inFirstColor = nullptr, RGBColor* inSecondColor = nullptr,
                         bool inExecuteHost = true);
  // After the attachment record: u8 raised, first and second colours (3 × u16 each).
  explicit C3DAttachment(LStream* inStream);
  ~C3DAttachment() override;

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;

  UInt8 mRaised;
  RGBColor mFirstColor;
  RGBColor mSecondColor;
};

// A two-pixel etched groove just inside the host; a black frame below 4 bits.
class C3DBorderAttachment : public LAttachment {
 public:
  explicit C3DBorderAttachment(RGBColor* inLightColor = nullptr, RGBColor* inDarkColor = nullptr,
                               bool inExecuteHost = true);
  // After the attachment record: light and dark colours.
  explicit C3DBorderAttachment(LStream* inStream);
  ~C3DBorderAttachment() override;

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;

  RGBColor mLightColor;
  RGBColor mDarkColor;
};

// Fills the host with a colour; erases instead when the pane lies on a screen below 4 bits.
class CBackgroundAttachment : public LAttachment {
 public:
  CBackgroundAttachment(LPane* inPane, RGBColor* inColor = nullptr, bool inExecuteHost = true);
  ~CBackgroundAttachment() override;

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;

  LPane* mPane;
  RGBColor mBackColor;
};

// Broadcasts its message, with the mouse-down event, when the host is clicked; the host
// still handles the click.
class CClickBroadcasterAttachment : public LAttachment, public LBroadcaster {
 public:
  explicit CClickBroadcasterAttachment(SInt32 inMessage);
  // After the attachment record: s32 message.
  explicit CClickBroadcasterAttachment(LStream* inStream);
  ~CClickBroadcasterAttachment() override;

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;

  SInt32 mClickMessage;
};

// Every command of its host commander reaches the menus disabled.
class CCmdDisablerAttachment : public LAttachment {
 public:
  CCmdDisablerAttachment();
  explicit CCmdDisablerAttachment(LStream* inStream);
  ~CCmdDisablerAttachment() override;

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;
};

// A list-box frame just outside the host: the theme's when the Appearance Manager is
// present, else grey-ramp lines (lighter while the pane is disabled).
class CAGABorderAttachment : public LAttachment {
 public:
  explicit CAGABorderAttachment(const LPane* inPane);
  // The attachment record; the pane is the default attachable being read.
  explicit CAGABorderAttachment(LStream* inStream);
  ~CAGABorderAttachment() override;

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;

  const LPane* mPane;
};

// The raised two-pixel border of a modal window, just inside the host.
class CModalBorderAttachment : public LAttachment {
 public:
  CModalBorderAttachment();
  ~CModalBorderAttachment() override;

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;
};

// Before a pane host draws, sets its window's theme background to the active or the
// inactive brush by the host's state; every other message goes to the class library's
// window theme attachment.
class CThemeAttachment : public LWindowThemeAttachment {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("Ctha");

  explicit CThemeAttachment(LStream* inStream);
  ~CThemeAttachment() override;

  bool Execute(MessageT inMessage, void* ioParam) override;
};
