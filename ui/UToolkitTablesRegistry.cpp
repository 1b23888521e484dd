/*
 * Registers three table classes through the RegisterType template, passing no explicit class ID.
 */
#include "ui/UToolkitTablesRegistry.h"

#include "platform/powerplant/URegistrar.h"
#include "ui/CTableHeader.h"
#include "ui/CTreeListView.h"
#include "ui/CheckboxListView.h"

void UToolkitTablesRegistry::RegisterClasses() {
  URegistrar::RegisterType<CTableHeader>();
  URegistrar::RegisterType<CTreeListView>();
  URegistrar::RegisterType<CCheckboxListView>();
}
