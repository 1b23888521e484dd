/*
 * Wraps a Control Manager Unicode edit-text control in a pane that is also a commander. Creation
 * needs an enclosing window, a click makes the pane the target, and while it is the target each
 * key event goes to the control.
 */
#include "ui/CEditUnicodeText.h"

#include "foundation/ULog4Cpp.h"
#include "platform/ppgui/LView.h"
#include "platform/ppgui/LWindow.h"

namespace {
log4cpp::Category* gEditUnicodeTextLog = &log4cpp::Category::getInstance("CEditUnicodeText");
}

CEditUnicodeText::CEditUnicodeText(LStream* inStream) : CControlPane(inStream) {}

CEditUnicodeText::~CEditUnicodeText() = default;

ControlRef CEditUnicodeText::MakeMacControl() {
  gEditUnicodeTextLog->debug("CEditUnicodeText::MakeMacControl() this=%p", static_cast<void*>(this));
  Rect frame;
  CalcLocalFrameRect(frame);
  ControlFontStyleRec style{};
  style.flags = kControlUseSizeMask;
  style.size = 16;
  CFStringRef text = CFStringCreateWithCString(nullptr, "Hi", kCFStringEncodingMacRoman);
  ControlRef control = nullptr;
  // The control is made in the pane's window at its local frame with 16-point text; a failure
  // status is thrown.
  const OSStatus status = CreateEditUnicodeTextControl(GetMacWindow(), &frame, text, false, &style, &control);
  CFRelease(text);
  if (status != noErr) ThrowCode_(status);
  HideControl(control);
  return control;
}

void CEditUnicodeText::FinishCreateSelf() {
  CControlPane::FinishCreateSelf();
  LWindow* window = nullptr;
  // Walks up the superviews to the nearest LWindow; creation throws when there is none.
  for (LView* view = GetSuperView(); view != nullptr && window == nullptr; view = view->GetSuperView()) {
    window = dynamic_cast<LWindow*>(view);
  }
  ThrowIfNull_(window);
}

void CEditUnicodeText::ClickSelf(const SMouseDownEvent& inMouseDown) {
  // Taking the target before passing the click on routes the following key presses here.
  if (!IsTarget()) SwitchTarget(this);
  CControlPane::ClickSelf(inMouseDown);
}

Boolean CEditUnicodeText::HandleKeyPress(const EventRecord& inKeyEvent) {
  FocusDraw();
  // The key code sits in bits 8 to 15 of the message and the character in its low byte; answering
  // true keeps the key from any other commander.
  HandleControlKey(GetMacControl(), SInt16((inKeyEvent.message & keyCodeMask) >> 8),
                   SInt16(inKeyEvent.message & charCodeMask), inKeyEvent.modifiers);
  return true;
}

void CEditUnicodeText::BeTarget() {}

void CEditUnicodeText::DontBeTarget() {}
