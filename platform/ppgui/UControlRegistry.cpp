/*
 * Registers the theme control classes and the views that hold or group them with URegistrar, one
 * RegisterType call per class, each under the class ID that class declares. A layout object whose
 * class ID is among these can then be built by the registrar. The order of the calls is not used
 * by anything shown; the controls are listed first and the container views after them.
 */
#include "platform/ppgui/UControlRegistry.h"

#include "platform/powerplant/URegistrar.h"
#include "platform/ppgui/LActiveScroller.h"
#include "platform/ppgui/LBevelButton.h"
#include "platform/ppgui/LCheckBox.h"
#include "platform/ppgui/LClock.h"
#include "platform/ppgui/LDisclosureTriangle.h"
#include "platform/ppgui/LEditText.h"
#include "platform/ppgui/LGAColorSwatchControl.h"
#include "platform/ppgui/LGroupBox.h"
#include "platform/ppgui/LIconControl.h"
#include "platform/ppgui/LLittleArrows.h"
#include "platform/ppgui/LMultiPanelView.h"
#include "platform/ppgui/LPlacard.h"
#include "platform/ppgui/LPopupButton.h"
#include "platform/ppgui/LProgressBar.h"
#include "platform/ppgui/LPushButton.h"
#include "platform/ppgui/LRadioButton.h"
#include "platform/ppgui/LRadioGroupView.h"
#include "platform/ppgui/LScrollBar.h"
#include "platform/ppgui/LScrollerView.h"
#include "platform/ppgui/LSeparatorLine.h"
#include "platform/ppgui/LStaticText.h"
#include "platform/ppgui/LTabsControl.h"

void UControlRegistry::RegisterClasses() {
  URegistrar::RegisterType<LPushButton>();
  URegistrar::RegisterType<LBevelButton>();
  URegistrar::RegisterType<LCheckBox>();
  URegistrar::RegisterType<LRadioButton>();
  URegistrar::RegisterType<LPopupButton>();
  URegistrar::RegisterType<LStaticText>();
  URegistrar::RegisterType<LEditText>();
  URegistrar::RegisterType<LProgressBar>();
  URegistrar::RegisterType<LLittleArrows>();
  URegistrar::RegisterType<LScrollBar>();
  URegistrar::RegisterType<LSeparatorLine>();
  URegistrar::RegisterType<LPlacard>();
  URegistrar::RegisterType<LDisclosureTriangle>();
  URegistrar::RegisterType<LIconControl>();
  URegistrar::RegisterType<LClock>();
  URegistrar::RegisterType<LGAColorSwatchControl>();
  URegistrar::RegisterType<LTabsControl>();
  URegistrar::RegisterType<LGroupBox>();
  // LScrollerView and LActiveScroller are registered separately, so a layout may name either class
  // ID.
  URegistrar::RegisterType<LScrollerView>();
  URegistrar::RegisterType<LActiveScroller>();
  URegistrar::RegisterType<LRadioGroupView>();
  URegistrar::RegisterType<LMultiPanelView>();
}
