/*
 * Caches what Gestalt reports: an Appearance bit, an Open Transport bit and the system version,
 * filled by the first query or by an explicit InitEnvironment. SetFeature can override a bit
 * afterwards; a later InitEnvironment call rebuilds the cache and drops such overrides.
 */
#include "platform/ppgui/UEnvironment.h"

#include "platform/toolbox/Gestalt.h"

bool UEnvironment::sInitialized = false;
EnvironmentFeature UEnvironment::sFeatures = 0;
SInt32 UEnvironment::sOSVersion = 0;

void UEnvironment::InitEnvironment() {
  sFeatures = 0;
  SInt32 response = 0;
  if (Gestalt(gestaltAppearanceAttr, &response) == noErr && (response & (1 << gestaltAppearanceExists)) != 0) {
    sFeatures |= env_HasAppearance;
  }
  response = 0;
  if (Gestalt(gestaltOpenTpt, &response) == noErr && (response & (1 << gestaltOpenTptPresent)) != 0) {
    sFeatures |= env_HasOpenTransport;
  }
  sOSVersion = 0;
  // A failed version query leaves the version at 0.
  if (Gestalt(gestaltSystemVersion, &response) == noErr) {
    sOSVersion = response;
  }
  sInitialized = true;
}

void UEnvironment::EnsureInitialized() {
  if (!sInitialized) {
    InitEnvironment();
  }
}

bool UEnvironment::HasFeature(EnvironmentFeature inFeature) {
  EnsureInitialized();
  // True only when every bit of inFeature is set, so env_HasOpenTransport | env_HasAppearance
  // needs both.
  return (sFeatures & inFeature) == inFeature;
}

void UEnvironment::SetFeature(EnvironmentFeature inFeature, bool inSetting) {
  EnsureInitialized();
  sFeatures = inSetting ? (sFeatures | inFeature) : (sFeatures & ~inFeature);
}

SInt32 UEnvironment::GetOSVersion() {
  EnsureInitialized();
  return sOSVersion;
}
