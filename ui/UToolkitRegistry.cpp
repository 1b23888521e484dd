#include "ui/UToolkitRegistry.h"

void UToolkitRegistry::RegisterClasses() {}
