/*
 * Registers the toolkit's classes with the registrar. The dialog box uses an explicit ID and
 * stream creator, and the rest go through RegisterType with no ID argument, leaving the ID to the
 * template.
 */
#include "ui/UToolkitRegistry.h"

#include "platform/powerplant/URegistrar.h"
#include "ui/CAGADialogBox.h"
#include "ui/CEditUnicodeText.h"
#include "ui/CHelpTagAttachment.h"
#include "ui/CIconControl.h"
#include "ui/CMouseWheelWindowAttachment.h"
#include "ui/PersistentWindow.h"
#include "ui/TooltipAttachment.h"

void UToolkitRegistry::RegisterClasses() {
  URegistrar::RegisterClass(CAGADialogBox::class_ID, &CAGADialogBox::CreateAGADialogBoxStream);
  URegistrar::RegisterType<CEditUnicodeText>();
  URegistrar::RegisterType<CIconControl>();
  URegistrar::RegisterType<CPersistentWindow>();
  URegistrar::RegisterType<CTooltipAttachment>();
  URegistrar::RegisterType<CHelpTagAttachment>();
  URegistrar::RegisterType<CMouseWheelWindowAttachment>();
}
