/*
 * Keeps one shared set of window makers and reads the buffer-options preference.
 */
#include "app/HubWindows.h"

#include "app/CPrefsFile.h"
#include "app/IQuibSetup.h"

namespace HubWindows {

SHubWindowMakers& Makers() {
  static SHubWindowMakers sMakers;
  return sMakers;
}

bool ShowDialogBeforeNew(IQuibSetup& inSetup) {
  CPrefsFile* prefs = inSetup.GetPrefsFile();
  bool ask = true;
  // Without a store or a stored key, the answer is true.
  if (prefs != nullptr && !prefs->GetValueByKey("ask buffer options on new", ask)) {
    ask = true;
  }
  return ask;
}

}  // namespace HubWindows
