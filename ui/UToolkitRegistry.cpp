#include "ui/UToolkitRegistry.h"

#include "platform/powerplant/URegistrar.h"
#include "ui/CAGADialogBox.h"

void UToolkitRegistry::RegisterClasses() {
  URegistrar::RegisterClass(CAGADialogBox::class_ID, &CAGADialogBox::CreateAGADialogBoxStream);
}
