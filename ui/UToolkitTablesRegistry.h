// Registers the toolkit's table header, tree list and checkbox list under their class
// IDs ('Thed', 'TreV', 'ChkL'), so that 'PPob' layouts can name them. Call it once at
// start-up, after the class library's own registrations.
#pragma once

class UToolkitTablesRegistry {
 public:
  static void RegisterClasses();
};
