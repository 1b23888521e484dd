// The filter manager's place in the commander chain: the super commander of the filter
// window and the filter dialog, below the commander the application gives. It keeps the
// filter window while that is open. The application makes one beside the manager and
// deletes it (with the windows it commands) before the manager.
#pragma once

#include "platform/ppgui/LCommander.h"

class CFilterManager;
class LWindow;

class CFilterManagerCommander : public LCommander {
 public:
  CFilterManagerCommander(LCommander* super, CFilterManager& manager);
  ~CFilterManagerCommander() override;
  CFilterManagerCommander(const CFilterManagerCommander&) = delete;
  CFilterManagerCommander& operator=(const CFilterManagerCommander&) = delete;

  // The commander of the manager; null when it has none.
  static CFilterManagerCommander* Of(const CFilterManager& manager);

  CFilterManager& GetManager() const { return mManager; }
  // The filter window while it is open (the user interface sets it when it makes it).
  LWindow* GetFilterWindow() const { return mWindow; }
  void SetFilterWindow(LWindow* window) { mWindow = window; }

  // Forgets the filter window when it goes away.
  Boolean AllowSubRemoval(LCommander* sub) override;

 private:
  CFilterManager& mManager;
  LWindow* mWindow = nullptr;
};
