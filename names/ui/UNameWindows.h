// Registers the name windows' classes for window layouts and installs the name table's
// user interface (alerts, progress and the name dialogs).
#pragma once

namespace UNameWindows {

void RegisterClasses();

}  // namespace UNameWindows
