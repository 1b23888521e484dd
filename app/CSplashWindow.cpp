#include "app/CSplashWindow.h"

#include "foundation/StringUtils.h"
#include "platform/hitoolbox/EventLoop.h"
#include "platform/hitoolbox/Events.h"
#include "platform/resources/Resources.h"

CSplashWindow::CSplashWindow() : CCarbonDialog(CFSTR("splash"), CFSTR("splash")) {}

void CSplashWindow::Show() {
  CCarbonDialog::Show();
  // Only update events are taken: input and activation wait for the event loop.
  EventRecord event;
  for (int turn = 0; turn < 60 && !hitoolbox::IsWindowExposed(GetWindow()); ++turn) {
    WaitNextEvent(updateMask, &event, 1, nullptr);
  }
  // The window's update handler draws it.
  for (int turn = 0; turn < 4; ++turn) {
    WaitNextEvent(updateMask, &event, 0, nullptr);
  }
}

void CSplashWindow::UpdateStatus(SInt16 inStringListID, SInt16 inIndex) {
  Str255 text;
  GetIndString(text, inStringListID, inIndex);
  SetStaticText(NIBWindow_Splash::i_Caption, p2stdstring(text));
  FlushPortBuffer(NIBWindow_Splash::i_Caption);
}
