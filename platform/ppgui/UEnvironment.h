// What the system offers, read once from Gestalt.
#pragma once

#include "platform/toolbox/MacTypes.h"

using EnvironmentFeature = UInt32;
enum : EnvironmentFeature {
  env_HasOpenTransport = 0x0400,
  env_HasAppearance = 0x1000,
};

class UEnvironment {
 public:
  // Reads the features and the system version; the queries do it on first use too.
  static void InitEnvironment();
  static bool HasFeature(EnvironmentFeature inFeature);
  static void SetFeature(EnvironmentFeature inFeature, bool inSetting);
  // The system version as BCD digits (0x1040 = 10.4.0).
  static SInt32 GetOSVersion();

 private:
  static void EnsureInitialized();
  static bool sInitialized;
  static EnvironmentFeature sFeatures;
  static SInt32 sOSVersion;
};
