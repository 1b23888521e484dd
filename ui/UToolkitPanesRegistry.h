// Registers the toolkit's panels, small panes, dividers, gauge and theme attachment
// under their class IDs. Call it after the class library's own registrations: 'mpvw'
// and 'clck' then build the toolkit's classes, and 'TxtB' builds text buttons (the
// later registration of that ID wins over the text box's).
#pragma once

class UToolkitPanesRegistry {
 public:
  static void RegisterClasses();
};
