/*
 * Keeps a process-wide list of live commanders so that the commander for a given filter manager
 * can be found. Construction adds an entry and destruction removes it. The commander also forgets
 * its filter window when that window is removed as a subcommander.
 */
#include "filters/ui/CFilterManagerCommander.h"

#include <algorithm>
#include <vector>

#include "platform/ppgui/LWindow.h"

namespace {

std::vector<CFilterManagerCommander*>& LiveFilterManagerCommanders() {
  static std::vector<CFilterManagerCommander*> live;
  return live;
}

}  // namespace

CFilterManagerCommander::CFilterManagerCommander(LCommander* super, CFilterManager& manager)
    : LCommander(super), mManager(manager) {
  LiveFilterManagerCommanders().push_back(this);
}

CFilterManagerCommander::~CFilterManagerCommander() { std::erase(LiveFilterManagerCommanders(), this); }

CFilterManagerCommander* CFilterManagerCommander::Of(const CFilterManager& manager) {
  const auto& live = LiveFilterManagerCommanders();
  // Searches from the newest entry, so if two commanders share a manager, the one made last is
  // found.
  const auto found = std::find_if(live.rbegin(), live.rend(),
                                  [&](const CFilterManagerCommander* c) { return &c->mManager == &manager; });
  return found != live.rend() ? *found : nullptr;
}

Boolean CFilterManagerCommander::AllowSubRemoval(LCommander* sub) {
  // Clears the window pointer only when the window is the sub being removed.
  if (mWindow != nullptr && sub == static_cast<LCommander*>(mWindow)) {
    mWindow = nullptr;
  }
  return LCommander::AllowSubRemoval(sub);
}
