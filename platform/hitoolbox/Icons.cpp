/*
 * Draws the host's standard icons through reference-counted icon handles. Each system icon type
 * has at most one live OpaqueIconRef, held in a map keyed by type. GetIconRef creates or reuses
 * that entry and adds an owner. GetIconRefFromFile chooses a type from the file's kind and then
 * calls GetIconRef. ReleaseIconRef erases and frees the entry when its count reaches zero. A
 * handle counts as valid only while it is found in the map, and PlotIconRef blends a host
 * rendering of it into the current port's raster.
 */
#include "platform/hitoolbox/Icons.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/host/HostIcons.h"
#include "platform/quickdraw/QDInternal.h"

// type is the key under which this icon sits in LiveIcons, icon is what the host renders, and
// owners is the reference count that frees the struct at zero.
struct OpaqueIconRef {
  OSType type = 0;
  host::StandardIcon icon = host::StandardIcon::Document;
  UInt16 owners = 0;
};

namespace {

// Holds one entry per icon type that currently has owners; validity checks search this map by
// value.
std::map<OSType, IconRef>& LiveIcons() {
  static std::map<OSType, IconRef> icons;
  return icons;
}

bool StandardIconFor(OSType type, host::StandardIcon* out) {
  switch (type) {
    case kLockedIcon: *out = host::StandardIcon::Locked; return true;
    case kUnlockedIcon: *out = host::StandardIcon::Unlocked; return true;
    case kGenericFolderIcon: *out = host::StandardIcon::Folder; return true;
    case kGenericDocumentIcon: *out = host::StandardIcon::Document; return true;
    case kGenericApplicationIcon: *out = host::StandardIcon::Application; return true;
    case kComputerIcon: *out = host::StandardIcon::Computer; return true;
    case kAlertCautionIcon: *out = host::StandardIcon::Caution; return true;
    case kAlertNoteIcon: *out = host::StandardIcon::Note; return true;
    case kAlertStopIcon: *out = host::StandardIcon::Stop; return true;
    case kTrashIcon: *out = host::StandardIcon::Trash; return true;
    default: return false;
  }
}

// Blends each of the three low channels as (a*(255-t)+b*t+127)/255, rounding to nearest, and drops
// the top byte. For example, channel 0x00 over 0xFF at t=128 gives 32767/255, which is 128.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, int t) {  // t/255 of b over a
  auto ch = [&](int s) {
    return std::uint32_t(((int((a >> s) & 0xFF) * (255 - t)) + int((b >> s) & 0xFF) * t + 127) / 255) << s;
  };
  return ch(16) | ch(8) | ch(0);
}

// Where the icon goes in the rectangle.
Rect Place(const Rect& r, IconAlignmentType align) {
  // Bits 0-1 choose the vertical edge and bits 2-3 the horizontal edge; any other value centres on
  // that axis. For a rect 40 wide and 20 tall, side is 20 and the centred left is 10.
  if (align == kAlignNone) return r;
  const int side = std::min(r.right - r.left, r.bottom - r.top);
  int left = r.left + (r.right - r.left - side) / 2;
  int top = r.top + (r.bottom - r.top - side) / 2;
  switch (align & 0x03) {
    case 0x02: top = r.top; break;
    case 0x03: top = r.bottom - side; break;
    default: break;
  }
  switch (align & 0x0C) {
    case 0x08: left = r.left; break;
    case 0x0C: left = r.right - side; break;
    default: break;
  }
  return Rect{SInt16(top), SInt16(left), SInt16(top + side), SInt16(left + side)};
}

}  // namespace

// The output is nulled first so every failure leaves null. operator[] runs only after
// StandardIconFor accepts the type, so only known types ever get map entries.
OSErr GetIconRef(SInt16, OSType creator, OSType iconType, IconRef* theIconRef) {
  if (theIconRef == nullptr) return paramErr;
  *theIconRef = nullptr;
  host::StandardIcon icon;
  if (creator != kSystemIconsCreator || !StandardIconFor(iconType, &icon)) return noSuchIconErr;
  IconRef& ref = LiveIcons()[iconType];
  if (ref == nullptr) {
    ref = new OpaqueIconRef;
    ref->type = iconType;
    ref->icon = icon;
  }
  ++ref->owners;
  *theIconRef = ref;
  return noErr;
}

// A directory named "*.app" counts as an application. A plain file is an application only if its
// Finder type reads as 'APPL'; if FSpGetFInfo fails, it stays a document. A status error is
// reported as fnfErr.
OSErr GetIconRefFromFile(const FSSpec* theFile, IconRef* theIconRef, SInt16* theLabel) {
  if (theIconRef != nullptr) *theIconRef = nullptr;
  if (theFile == nullptr || theIconRef == nullptr) return paramErr;
  if (theLabel != nullptr) *theLabel = 0;
  UInt8 path[kFSPathCapacity];
  if (OSErr err = FSpMakePath(theFile, path, sizeof path)) return err;
  std::error_code ec;
  const std::filesystem::path item(reinterpret_cast<const char*>(path));
  const auto status = std::filesystem::status(item, ec);
  if (ec || !std::filesystem::exists(status)) return fnfErr;
  OSType type = kGenericDocumentIcon;
  if (std::filesystem::is_directory(status)) {
    type = item.extension() == ".app" ? kGenericApplicationIcon : kGenericFolderIcon;
  } else {
    FInfo info{};
    if (FSpGetFInfo(theFile, &info) == noErr && info.fdType == FOUR_CHAR_CODE("APPL")) type = kGenericApplicationIcon;
  }
  return GetIconRef(kOnSystemDisk, kSystemIconsCreator, type, theIconRef);
}

// This is a linear search over the live entries, so a pointer whose entry was erased is rejected.
Boolean IsValidIconRef(IconRef theIconRef) {
  if (theIconRef == nullptr) return false;
  for (const auto& [type, ref] : LiveIcons()) {
    if (ref == theIconRef) return true;
  }
  return false;
}

OSErr AcquireIconRef(IconRef theIconRef) {
  if (!IsValidIconRef(theIconRef)) return invalidIconRefErr;
  ++theIconRef->owners;
  return noErr;
}

// The entry is erased by the struct's type before the delete, because that field cannot be read
// afterwards.
OSErr ReleaseIconRef(IconRef theIconRef) {
  if (!IsValidIconRef(theIconRef)) return invalidIconRefErr;
  if (--theIconRef->owners == 0) {
    LiveIcons().erase(theIconRef->type);
    delete theIconRef;
  }
  return noErr;
}

OSErr GetIconRefOwners(IconRef theIconRef, UInt16* owners) {
  if (!IsValidIconRef(theIconRef)) return invalidIconRefErr;
  if (owners == nullptr) return paramErr;
  *owners = theIconRef->owners;
  return noErr;
}

// Drawing happens in raster pixel coordinates, clipped to the port's drawable region, and only the
// touched bounds are marked dirty.
OSErr PlotIconRef(const Rect* theRect, IconAlignmentType align, IconTransformType transform, IconServicesUsageFlags,
                  IconRef theIconRef) {
  if (theRect == nullptr) return paramErr;
  if (!IsValidIconRef(theIconRef)) return invalidIconRefErr;
  const Rect dst = Place(*theRect, align);
  const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  CGrafPtr port = qd::CurrentPort();
  // An empty placed rectangle or a port without a raster draws nothing but still succeeds.
  if (dw <= 0 || dh <= 0 || port->raster == nullptr) return noErr;
  // The icon is rendered square at the larger side, so a non-square kAlignNone rectangle stretches
  // it along the shorter side.
  const int size = std::max(dw, dh);
  const std::vector<std::uint32_t> argb = host::RenderStandardIcon(theIconRef->icon, size);
  if (argb.empty()) return noErr;
  const qd::Region area = qd::LocalToPixel(port, qd::Region::FromRect(dst)).Intersect(qd::DrawableRegion(port));
  std::uint32_t* bits = port->raster->Bits();
  const int stride = port->raster->StridePixels();
  const int kind = transform & 0x0F;
  const bool selected = (transform & kTransformSelected) != 0;
  for (const qd::IntRect& r : area.Rects()) {
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        // Each pixel is mapped back to local coordinates and then to the nearest source pixel.
        // With dw=16 and size=32, offset 8 samples source column 16.
        const int sx = (x + port->origin.h - dst.left) * size / dw;
        const int sy = (y + port->origin.v - dst.top) * size / dh;
        const std::uint32_t s = argb[std::size_t(sy) * std::size_t(size) + std::size_t(sx)];
        const int a = int(s >> 24);
        if (a == 0) continue;
        std::uint32_t c = s & 0xFFFFFFu;
        if (kind == kTransformDisabled) {
          c = Mix(c, 0xFFFFFF, 128);
        } else if (kind == kTransformOpen) {
          c = Mix(c, 0x808080, 160);
        } else if (kind == kTransformOffline && ((x + y) & 1)) {
          continue;
        }
        if (selected) c = Mix(c, 0x000000, 90);
        std::uint32_t* p = &bits[std::size_t(y) * std::size_t(stride) + std::size_t(x)];
        // The source alpha blends the tinted colour over the existing pixel, and the stored pixel
        // is always opaque.
        qd::StorePixel(port, p, 0xFF000000u | Mix(*p & 0xFFFFFFu, c, a));
      }
    }
  }
  qd::MarkDirty(port, area.Bounds());
  return noErr;
}
