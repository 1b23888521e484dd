// The part of a window that QuickDraw knows: a port over the host window's image and
// the update region. The Window Manager derives its window record from this struct
// and keeps everything else (kind, title, attributes, controls) there.
#pragma once

#include <memory>

#include "platform/quickdraw/Quickdraw.h"

namespace host {
class HostWindow;
}

struct OpaqueWindowPtr {
  // Takes the host window; the port draws into its image.
  explicit OpaqueWindowPtr(std::unique_ptr<host::HostWindow> hostWindow);
  virtual ~OpaqueWindowPtr();
  OpaqueWindowPtr(const OpaqueWindowPtr&) = delete;
  OpaqueWindowPtr& operator=(const OpaqueWindowPtr&) = delete;

  host::HostWindow& HostWindow() { return *hostWindow_; }
  CGrafPtr Port() const { return port_; }

  // The area that needs drawing, in content (pixel) coordinates.
  RgnHandle UpdateRegion() const { return updateRgn_; }

 private:
  std::unique_ptr<host::HostWindow> hostWindow_;
  CGrafPtr port_;
  RgnHandle updateRgn_;
  RgnHandle savedVisRgn_ = nullptr;  // pixel coordinates, during an update
  bool savedVisWhole_ = true;
  friend void BeginUpdate(OpaqueWindowPtr*);
  friend void EndUpdate(OpaqueWindowPtr*);
};
using WindowRef = OpaqueWindowPtr*;
using WindowPtr = WindowRef;

CGrafPtr GetWindowPort(WindowRef window);
// The window whose port this is, or null.
WindowRef GetWindowFromPort(CGrafPtr port);
void SetPortWindowPort(WindowRef window);

// Update region bookkeeping; rectangles and regions in the port's local coordinates.
OSStatus InvalWindowRect(WindowRef window, const Rect* bounds);
OSStatus InvalWindowRgn(WindowRef window, RgnHandle region);
OSStatus ValidWindowRect(WindowRef window, const Rect* bounds);
OSStatus ValidWindowRgn(WindowRef window, RgnHandle region);
Boolean QDWindowNeedsUpdate(WindowRef window);
// The update region in local coordinates of the window's port.
void QDGetWindowUpdateRgn(WindowRef window, RgnHandle localRgn);

// Drawing an update: BeginUpdate limits the visible region to the update region and
// empties the update region; EndUpdate restores the visible region.
void BeginUpdate(WindowRef window);
void EndUpdate(WindowRef window);
