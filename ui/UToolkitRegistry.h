// Registers the toolkit's layout classes (dialog boxes and buttons) under their class
// IDs, so that 'PPob' layouts can name them. The application calls it once at start-up,
// after the class library's own registrations.
#pragma once

class UToolkitRegistry {
 public:
  static void RegisterClasses();
};
