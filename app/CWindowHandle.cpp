/*
 * Tracks a window through a Watcher attachment the handle owns: Reset attaches a new watcher and
 * Get reads the window from it; when the window detaches it, SetOwnerHost with null clears the
 * pointer, so Get answers null.
 */
#include "app/CWindowHandle.h"

#include "platform/powerplant/LAttachment.h"
#include "platform/ppgui/LWindow.h"

// Listens to no message; forgets its window when the window releases it.
class CWindowHandle::Watcher : public LAttachment {
 public:
  explicit Watcher(LWindow* inWindow) : LAttachment(msg_Nothing), mWindow(inWindow) {}
  void SetOwnerHost(LAttachable* inOwnerHost) override {
    LAttachment::SetOwnerHost(inOwnerHost);
    if (inOwnerHost == nullptr) {
      mWindow = nullptr;
    }
  }
  LWindow* Window() const { return mWindow; }

 private:
  LWindow* mWindow;
};

CWindowHandle::CWindowHandle(LWindow* inWindow) { Reset(inWindow); }

CWindowHandle::~CWindowHandle() = default;

void CWindowHandle::Reset(LWindow* inWindow) {
  // Naming the window already held returns early, keeping one watcher per handle.
  if (inWindow != nullptr && inWindow == Get()) {
    return;
  }
  mWatcher.reset();
  if (inWindow == nullptr) {
    return;
  }
  auto watcher = std::make_unique<Watcher>(inWindow);
  inWindow->AddAttachment(watcher.get(), nullptr, false);
  mWatcher = std::move(watcher);
}

LWindow* CWindowHandle::Get() const { return mWatcher != nullptr ? mWatcher->Window() : nullptr; }
