#include "names/ui/UNameWindows.h"

#include "names/CNameTable.h"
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

void AddName(CNameTable& ioTable, const CMediaSpec& inSpec, SInt16 inTitleItem) {
  // A copy: the dialog runs the event loop, and the caller's value may live in a cache.
  const CMediaSpec spec = inSpec;
  ioTable.Insert(spec, inTitleItem > 0 && inTitleItem <= 255 ? UInt8(inTitleItem) : UInt8(0));
}

}  // namespace UNameWindows
