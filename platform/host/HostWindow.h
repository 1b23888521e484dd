// A top-level host window. Its content area shows a raster image (the window port's
// pixels) and delivers input into the host event queue (HostEvents.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host/HostRaster.h"
#include "platform/host/HostTypes.h"

namespace host {

enum class HostWindowKind {
  Document,  // an ordinary window with a title bar
  Dialog,    // a dialog or alert
  Floating,  // a utility palette that floats over documents
  Help,      // a help tag: no frame, never takes the focus
};

class HostWindow {
 public:
  // contentBounds: the content area in global coordinates. The window starts hidden.
  HostWindow(HostWindowKind kind, const HostRect& contentBounds, bool resizable);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  HostWindowKind Kind() const;

  void SetTitle(const std::string& utf8);
  std::string Title() const;

  void Show();
  void Hide();
  bool IsVisible() const;
  // True once the window system shows the visible window (always headless).
  bool IsExposed() const;
  // Brings the window to the front and makes it the active window.
  void Activate();
  bool IsActive() const;

  // The content area in global coordinates.
  HostRect ContentBounds() const;
  void MoveContentTo(int left, int top);
  // Resizes the content area and its image at once (no Resized event). A resizable
  // window's content is never narrower than MinimumContentWidth().
  void ResizeContent(int width, int height);
  // The narrowest content that fills the window: the window's own parts (its menu bar)
  // need that width. 0 for a window without such parts.
  int MinimumContentWidth() const;
  // Limits of the content size that the user can drag the window to.
  void SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight);

  HostPoint GlobalToContent(HostPoint global) const;
  HostPoint ContentToGlobal(HostPoint local) const;

  // The content's pixels, the size of the content area.
  HostRaster& Raster();
  // Shows the image's changed area now (without waiting for ProcessEvents).
  void Flush();

  // Owner data for the layers above (the Window Manager keeps its window record here).
  void SetOwner(void* owner);
  void* Owner() const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Host windows that exist, in creation order.
std::vector<HostWindow*> AllWindows();
// The active window, or null.
HostWindow* ActiveWindow();
// Schedules the changed areas of every window image for display.
void FlushAllWindows();

}  // namespace host
