/*
 * Registers the toolkit's panes with the registrar in one pass. Most are registered with an
 * explicit stream-creator function, and the rest through the RegisterType template under a given
 * class ID. Registration order matters where two entries share an ID.
 */
#include "ui/UToolkitPanesRegistry.h"

#include "platform/powerplant/URegistrar.h"
#include "ui/CBorderAttachment.h"
#include "ui/CClock.h"
#include "ui/CDividerPane.h"
#include "ui/CDynamicCaption.h"
#include "ui/CGauge.h"
#include "ui/CGroupBox.h"
#include "ui/CIconPane.h"
#include "ui/CMultiPanelView.h"
#include "ui/CPanelView.h"
#include "ui/CSeparatorPane.h"
#include "ui/CTextBox.h"
#include "ui/CTextButton.h"
#include "ui/CUrlCaption.h"

void UToolkitPanesRegistry::RegisterClasses() {
  URegistrar::RegisterClass(CAMPanelView::class_ID, &CAMPanelView::CreateAMPanelViewStream);
  // CMultiPanelView is registered under the class library's LMultiPanelView ID, and CClock below
  // under LClock's, so streams naming those IDs build the toolkit classes.
  URegistrar::RegisterType<CMultiPanelView>(LMultiPanelView::class_ID);
  URegistrar::RegisterClass(CPrimaryGroupBox::class_ID, &CPrimaryGroupBox::CreatePrimaryGroupBoxStream);
  URegistrar::RegisterClass(CIconPane::class_ID, &CIconPane::CreateIconPaneStream);
  URegistrar::RegisterClass(CDynamicCaption::class_ID, &CDynamicCaption::CreateDynamicCaptionStream);
  URegistrar::RegisterClass(CUrlCaption::class_ID, &CUrlCaption::CreateUrlCaptionStream);
  URegistrar::RegisterType<CTextBox>(CTextBox::class_ID);
  URegistrar::RegisterClass(CTextButton::class_ID, &CTextButton::CreateTextButtonStream);
  URegistrar::RegisterType<CClock>(LClock::class_ID);
  URegistrar::RegisterType<CThemeAttachment>(CThemeAttachment::class_ID);
  URegistrar::RegisterClass(CDividerPane::class_ID, &CDividerPane::CreateDividerPaneStream);
  URegistrar::RegisterClass(CSeparatorPane::class_ID, &CSeparatorPane::CreateSeparatorPaneStream);
  URegistrar::RegisterClass(CGauge::class_ID, &CGauge::CreateFromStream);
}
