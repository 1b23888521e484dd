#include "names/ui/UNameWindows.h"

#include "names/ui/CNameTableList.h"
#include "names/ui/CNameTableUI.h"
#include "names/ui/CNameTableWindow.h"
#include "platform/powerplant/URegistrar.h"

namespace UNameWindows {

void RegisterClasses() {
  URegistrar::RegisterType<CNameTableList>();
  URegistrar::RegisterType<CNameTableWindow>();
  static CNameTableUI sUI;
  INameTableUI::SetCurrent(&sUI);
}

}  // namespace UNameWindows
