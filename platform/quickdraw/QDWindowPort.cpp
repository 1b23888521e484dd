/*
 * Binds a window to a graphics port that draws into the host window's raster, and keeps an update
 * region in pixel coordinates. The four invalidation calls convert local rectangles or regions to
 * pixels and add them to that region or take them out of it. BeginUpdate saves the port's visible
 * region, narrows it to the update region and empties the update region. EndUpdate must follow to
 * restore the saved region.
 */
#include "platform/quickdraw/QDWindowPort.h"

#include "platform/host/HostWindow.h"
#include "platform/quickdraw/QDInternal.h"

using namespace qd;

OpaqueWindowPtr::OpaqueWindowPtr(std::unique_ptr<host::HostWindow> hostWindow)
    : hostWindow_(std::move(hostWindow)), port_(new OpaqueGrafPtr), updateRgn_(NewRgn()) {
  InitPort(port_);
  port_->kind = PortKind::Window;
  // hostWindow_ is declared before port_, so it already exists when its raster is taken here, and
  // it keeps the raster alive as long as the window.
  port_->raster = &hostWindow_->Raster();
  port_->window = this;
  hostWindow_->SetOwner(this);
}

OpaqueWindowPtr::~OpaqueWindowPtr() {
  ForgetPort(port_);
  delete port_;
  DisposeRgn(updateRgn_);
  DisposeRgn(savedVisRgn_);
}

CGrafPtr GetWindowPort(WindowRef window) { return window ? window->Port() : nullptr; }

WindowRef GetWindowFromPort(CGrafPtr port) { return IsLivePort(port) ? port->window : nullptr; }

void SetPortWindowPort(WindowRef window) {
  if (window) SetPort(window->Port());
}

namespace {

// Shared by the Inval and Valid calls: the local shape is moved into pixel coordinates through the
// window's port, then added to the update region when add is true and taken out when it is false.
// A null window gives paramErr, and the callers give paramErr for a null rectangle or region.
OSStatus Change(WindowRef window, const Region& local, bool add) {
  if (window == nullptr) return paramErr;
  CGrafPtr port = window->Port();
  const Region pixels = LocalToPixel(port, local);
  Region& update = window->UpdateRegion()->region;
  update = add ? update.Union(pixels) : update.Subtract(pixels);
  return noErr;
}

}  // namespace

OSStatus InvalWindowRect(WindowRef window, const Rect* bounds) {
  return bounds ? Change(window, Region::FromRect(*bounds), true) : paramErr;
}

OSStatus InvalWindowRgn(WindowRef window, RgnHandle region) {
  return region ? Change(window, region->region, true) : paramErr;
}

OSStatus ValidWindowRect(WindowRef window, const Rect* bounds) {
  return bounds ? Change(window, Region::FromRect(*bounds), false) : paramErr;
}

OSStatus ValidWindowRgn(WindowRef window, RgnHandle region) {
  return region ? Change(window, region->region, false) : paramErr;
}

Boolean QDWindowNeedsUpdate(WindowRef window) {
  if (window == nullptr) return false;
  CGrafPtr port = window->Port();
  // Only the part of the update region inside the port's image counts, so invalidating a rectangle
  // wholly outside the port leaves this false.
  const Region image(IntRect{0, 0, PortWidth(port), PortHeight(port)});
  return !window->UpdateRegion()->region.Intersect(image).IsEmpty();
}

void QDGetWindowUpdateRgn(WindowRef window, RgnHandle localRgn) {
  if (window == nullptr || localRgn == nullptr) return;
  localRgn->region = PixelToLocal(window->Port(), window->UpdateRegion()->region);
}

void BeginUpdate(WindowRef window) {
  if (window == nullptr) return;
  CGrafPtr port = window->Port();
  // The saved region is made here and disposed of by EndUpdate.
  if (window->savedVisRgn_ == nullptr) window->savedVisRgn_ = NewRgn();
  window->savedVisRgn_->region = port->vis;
  window->savedVisWhole_ = port->visIsWhole;
  const Region image(IntRect{0, 0, PortWidth(port), PortHeight(port)});
  // When visIsWhole is set, the vis field is not used, so the whole image stands in for it before
  // the intersection.
  const Region vis = port->visIsWhole ? image : port->vis;
  port->vis = vis.Intersect(window->UpdateRegion()->region);
  port->visIsWhole = false;
  // Emptying the region now means that anything invalidated while drawing collects for the next
  // update.
  SetEmptyRgn(window->UpdateRegion());
}

void EndUpdate(WindowRef window) {
  // Without a matching BeginUpdate, savedVisRgn_ is null and the port is left as it is.
  if (window == nullptr || window->savedVisRgn_ == nullptr) return;
  CGrafPtr port = window->Port();
  port->visIsWhole = window->savedVisWhole_;
  port->vis = window->savedVisRgn_->region;
  DisposeRgn(window->savedVisRgn_);
  window->savedVisRgn_ = nullptr;
}
