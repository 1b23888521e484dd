// The windows an owner keeps at most one of each kind of, by weak handle: asked for the
// window of a kind, the registry answers null once that window went, however it went, so
// that no slot can name a deleted window. The owner picks the kinds (the hub uses the
// command that opens each window).
#pragma once

#include <map>

#include "app/CWindowHandle.h"

class LCommander;
class LWindow;

class CWindowRegistry {
 public:
  using Kind = long;

  CWindowRegistry() = default;
  // Lets go of the windows it names; deletes none.
  ~CWindowRegistry() = default;
  CWindowRegistry(const CWindowRegistry&) = delete;
  CWindowRegistry& operator=(const CWindowRegistry&) = delete;

  // The window of the kind; null when there is none or it went.
  LWindow* Find(Kind inKind) const;
  // Makes inWindow (null: none) the window of the kind; one named before is left alone.
  void Set(Kind inKind, LWindow* inWindow);
  // Forgets the window of the kind without deleting it: someone else is closing it.
  void Forget(Kind inKind) { Set(inKind, nullptr); }
  // Deletes the window of the kind when it is still there.
  void Close(Kind inKind);

  // Deletes inSuper's sub-commanders except inSpared, the first first, also those that
  // appear while the others go: windows and documents that are not registered.
  static void DeleteSubCommanders(LCommander& inSuper, const LCommander* inSpared);

 private:
  std::map<Kind, CWindowHandle> mWindows;
};
