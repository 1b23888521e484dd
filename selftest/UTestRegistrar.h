// The class registry as the suites see it.
#pragma once

#include "platform/powerplant/URegistrar.h"

class UTestRegistrar {
 public:
  // False while no class was ever registered.
  static bool IsRegistered(unsigned long inClassID) {
    return URegistrar::RegistryExists() && URegistrar::IsRegistered(ClassIDT(inClassID));
  }
  static void UnregisterAll() {
    if (URegistrar::RegistryExists()) {
      URegistrar::UnregisterAll();
    }
  }

  // Empties the registry at the end of its scope.
  class StUnregisterAll {
   public:
    StUnregisterAll() = default;
    ~StUnregisterAll() { UnregisterAll(); }
    StUnregisterAll(const StUnregisterAll&) = delete;
    StUnregisterAll& operator=(const StUnregisterAll&) = delete;
  };
};
