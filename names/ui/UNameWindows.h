// Registers the name windows' classes for window layouts and installs the name table's
// user interface (alerts, progress and the name dialogs).
#pragma once

#include "platform/toolbox/MacTypes.h"

class CMediaSpec;
class CNameTable;

namespace UNameWindows {

void RegisterClasses();

// The name entry dialog for a value offered by a list, titled with item inTitleItem of
// the entry titles; OK stores the name in the table.
void AddName(CNameTable& ioTable, const CMediaSpec& inSpec, SInt16 inTitleItem);

}  // namespace UNameWindows
