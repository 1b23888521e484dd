// A weak reference to a window: Get names the window until it goes, however it goes
// (closed by the user, deleted by its super commander or by anyone else), and null from
// then on. The handle sits on the window as an attachment the window neither owns nor
// executes; a dying window lets go of its attachments, which is how the handle learns.
// A handle that goes first takes itself off the window.
#pragma once

#include <memory>

class LWindow;

class CWindowHandle {
 public:
  explicit CWindowHandle(LWindow* inWindow = nullptr);
  ~CWindowHandle();
  CWindowHandle(const CWindowHandle&) = delete;
  CWindowHandle& operator=(const CWindowHandle&) = delete;

  // Names inWindow instead (null: none); the window it named is left alone.
  void Reset(LWindow* inWindow = nullptr);
  LWindow* Get() const;

 private:
  class Watcher;
  std::unique_ptr<Watcher> mWatcher;
};
