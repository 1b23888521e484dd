#include "app/CSplashWindow.h"

#include "foundation/StringUtils.h"
#include "platform/resources/Resources.h"

CSplashWindow::CSplashWindow() : CCarbonDialog(CFSTR("splash"), CFSTR("splash")) {}

void CSplashWindow::UpdateStatus(SInt16 inStringListID, SInt16 inIndex) {
  Str255 text;
  GetIndString(text, inStringListID, inIndex);
  SetStaticText(NIBWindow_Splash::i_Caption, p2stdstring(text));
  FlushPortBuffer(NIBWindow_Splash::i_Caption);
}
