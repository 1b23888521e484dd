/*
 * Wraps a Window Manager window as the top view of a pane tree. The constructors gather an
 * SWindowInfo (from a stream, a PPob resource or parameters), and InitWindow creates the Mac
 * window, records it in a map from WindowRef to object, installs a bounds-changed and a
 * mouse-wheel handler and makes frame and image the size of the content. Every size change ends in
 * AdaptToMacBounds, which pins the content to the minimum and maximum size and resizes image and
 * frame to match. Clicks are routed by window part, wheel turns scroll the innermost text pane or
 * scroller under the mouse, and UpdatePort draws the pending update region through LView::Draw.
 */
#include "platform/ppgui/LWindow.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/hitoolbox/MacWindows.h"
#include "platform/powerplant/LHandleStream.h"
#include "platform/powerplant/LStream.h"
#include "platform/powerplant/StResource.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/powerplant/UReanimator.h"
#include "platform/ppgui/LMLTEPane.h"
#include "platform/ppgui/LScrollerView.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/UDesktop.h"
#include "platform/ppgui/UDrawingState.h"
#include "platform/ppgui/UViewReanimator.h"
#include "platform/toolbox/MacMemory.h"
#include "platform/toolbox/TextUtils.h"

namespace {

// Shared by all windows and built on first use. InitWindow adds the entry and the destructor
// erases it before DisposeWindow, so a WindowRef not made here, or already disposed, maps to
// nothing.
std::unordered_map<WindowRef, LWindow*>& WindowObjects() {
  static std::unordered_map<WindowRef, LWindow*> sObjects;
  return sObjects;
}

// The Window Manager class for a window kind and the layer attributes.
WindowClass ClassFor(SInt16 inProcID, UInt32 inAttributes) {
  // Floating and modal attributes take precedence over the proc ID; for example, a floating window
  // without a title bar gets the help class, and a modal one that is titled or uses
  // movableDBoxProc is movable modal.
  const bool titled = (inAttributes & windAttr_TitleBar) != 0;
  if (inAttributes & windAttr_Floating) {
    return titled ? kFloatingWindowClass : kHelpWindowClass;
  }
  if (inAttributes & windAttr_Modal) {
    return (titled || inProcID == movableDBoxProc) ? kMovableModalWindowClass : kModalWindowClass;
  }
  switch (inProcID) {
    case dBoxProc:
    case plainDBox:
    case altDBoxProc:
      return kPlainWindowClass;
    case movableDBoxProc:
      return kMovableModalWindowClass;
    default:
      // The plain dialog kinds of the newer window definitions.
      return (inProcID >= 1040 && inProcID < 1056) ? kPlainWindowClass : kDocumentWindowClass;
  }
}

// Either the resizable or the size-box attribute makes the window resizable; attributes not named
// here add nothing to the Mac window.
WindowAttributes MacAttributesFor(UInt32 inAttributes) {
  WindowAttributes attributes = kWindowNoAttributes;
  if (inAttributes & windAttr_CloseBox) attributes |= kWindowCloseBoxAttribute;
  if (inAttributes & (windAttr_Resizable | windAttr_SizeBox)) attributes |= kWindowResizableAttribute;
  if (inAttributes & windAttr_Zoomable) attributes |= kWindowFullZoomAttribute;
  if (inAttributes & windAttr_HideOnSuspend) attributes |= kWindowHideOnSuspendAttribute;
  return attributes;
}

// Both results are cut to 16 bits, as Rect sides are.
SInt16 Width(const Rect& inRect) { return SInt16(inRect.right - inRect.left); }
SInt16 Height(const Rect& inRect) { return SInt16(inRect.bottom - inRect.top); }

}  // namespace

// Creates no Mac window; only the activation state is set here.
LWindow::LWindow() { mActive = triState_Off; }

LWindow::LWindow(const SWindowInfo& inWindowInfo) { InitWindow(inWindowInfo, nullptr); }

LWindow::LWindow(ResIDT inPPobID, UInt32 inAttributes, LCommander* inSuperCommander)
    : LCommander(inSuperCommander) {
  // Only the window's own record is read: the resource is copied into a new handle for the stream,
  // the leading tag, length and class ID are skipped after checking the tag, and the layout's
  // attributes are replaced by inAttributes.
  StResource layout(FOUR_CHAR_CODE("PPob"), inPPobID);
  Handle copy = nullptr;
  ThrowIfOSErr_(PtrToHand(*layout.Get(), &copy, GetHandleSize(layout)));
  LHandleStream stream(copy);
  UInt32 tag, length;
  ClassIDT classID;
  stream >> tag >> length >> classID;
  if (tag != FOUR_CHAR_CODE("objd")) {
    Throw_(err_BadStreamData);
  }
  SWindowInfo info;
  ReadWindowInfo(&stream, info);
  info.attributes = inAttributes;
  InitWindow(info, nullptr);
}

LWindow::LWindow(LCommander* inSuperCommander, const Rect& inGlobalBounds, ConstStringPtr inTitle, SInt16 inProcID,
                 UInt32 inAttributes, WindowRef inBehind)
    : LCommander(inSuperCommander) {
  // Zero-initialised, so minimum and standard sizes are 0 (CalcStandardBounds then uses the whole
  // screen), the pane ID is 0 and the window stays hidden; a null title leaves an empty Pascal
  // string.
  SWindowInfo info{};
  info.procID = inProcID;
  info.bounds = inGlobalBounds;
  info.attributes = inAttributes;
  info.maximumSize = SDimension16{32767, 32767};
  if (inTitle != nullptr) {
    // Copies the length byte plus that many characters.
    std::memcpy(info.title, inTitle, size_t(inTitle[0]) + 1);
  }
  InitWindow(info, inBehind);
}

LWindow::LWindow(LStream* inStream) {
  SWindowInfo info;
  ReadWindowInfo(inStream, info);
  InitWindow(info, nullptr);
}

LWindow::~LWindow() {
  // The panes go while the Mac window still exists.
  DeleteAllSubPanes();
  // The handlers are removed before the window is disposed.
  if (mBoundsHandler != nullptr) {
    RemoveEventHandler(mBoundsHandler);
  }
  if (mWheelHandler != nullptr) {
    RemoveEventHandler(mWheelHandler);
  }
  if (mMacWindowP != nullptr) {
    WindowObjects().erase(mMacWindowP);
    DisposeWindow(mMacWindowP);
    mMacWindowP = nullptr;
  }
  // Focus may rest on a view of this window, so it is dropped for whichever view has it.
  OutOfFocus(nullptr);
}

// Fields come in stream order. Bounds must not be inverted, their sides may not exceed
// kMaxLayoutWindowSide, sizes may not be negative and each maximum must be at least its minimum; a
// minimum width of 200 with a maximum of 100, for example, throws err_BadStreamData.
void LWindow::ReadWindowInfo(LStream* inStream, SWindowInfo& outWindowInfo) {
  ThrowIfNil_(inStream);
  LStream& stream = *inStream;
  UInt8 visible;
  stream >> outWindowInfo.paneID;
  stream.ReadPString(outWindowInfo.title);
  stream >> outWindowInfo.procID >> visible >> outWindowInfo.bounds >> outWindowInfo.attributes >>
      outWindowInfo.minimumSize.width >> outWindowInfo.minimumSize.height >> outWindowInfo.maximumSize.width >>
      outWindowInfo.maximumSize.height >> outWindowInfo.standardSize.width >> outWindowInfo.standardSize.height >>
      outWindowInfo.userCon;
  outWindowInfo.visible = visible != 0;
  const Rect& b = outWindowInfo.bounds;
  const SDimension16& least = outWindowInfo.minimumSize;
  const SDimension16& most = outWindowInfo.maximumSize;
  if (b.right < b.left || b.bottom < b.top || b.right - b.left > kMaxLayoutWindowSide ||
      b.bottom - b.top > kMaxLayoutWindowSide || least.width < 0 || least.height < 0 || most.width < least.width ||
      most.height < least.height || outWindowInfo.standardSize.width < 0 || outWindowInfo.standardSize.height < 0) {
    Throw_(err_BadStreamData);
  }
}

void LWindow::InitWindow(const SWindowInfo& inWindowInfo, WindowRef inBehind) {
  mPaneID = inWindowInfo.paneID;
  mUserCon = inWindowInfo.userCon;
  mAttributes = inWindowInfo.attributes;
  // Packs the limits as top = minimum height, left = minimum width, bottom = maximum height, right
  // = maximum width; GetMinMaxSize and every clamp below read it this way.
  mMinMaxSize = Rect{inWindowInfo.minimumSize.height, inWindowInfo.minimumSize.width,
                     inWindowInfo.maximumSize.height, inWindowInfo.maximumSize.width};
  mStandardSize = inWindowInfo.standardSize;
  mUserBounds = inWindowInfo.bounds;
  // The window starts hidden and inactive; FinishCreate shows it when the record asked for that.
  mShowWhenFinished = inWindowInfo.visible != 0;
  mVisible = triState_Off;
  mActive = triState_Off;
  mEnabled = HasAttribute(windAttr_Enabled) ? triState_On : triState_Off;
  SetModelKind(FOUR_CHAR_CODE("cwin"));

  // A failure throws before the map entry and the handlers exist.
  ThrowIfOSStatus_(CreateNewWindow(ClassFor(inWindowInfo.procID, mAttributes), MacAttributesFor(mAttributes),
                                   &inWindowInfo.bounds, &mMacWindowP));
  WindowObjects()[mMacWindowP] = this;
  SetWTitle(mMacWindowP, inWindowInfo.title);
  // With kFirstWindowOfClass the window stays where the Window Manager placed it.
  if (inBehind != kFirstWindowOfClass) {
    SendBehind(mMacWindowP, inBehind);
  }
  // Both handlers get this object as user data; their references are kept for removal in the
  // destructor.
  static const EventTypeSpec kBoundsChanged{kEventClassWindow, kEventWindowBoundsChanged};
  InstallWindowEventHandler(mMacWindowP, &BoundsChangedHandler, 1, &kBoundsChanged, this, &mBoundsHandler);
  static const EventTypeSpec kWheel{kEventClassMouse, kEventMouseWheelMoved};
  InstallWindowEventHandler(mMacWindowP, &WheelHandler, 1, &kWheel, this, &mWheelHandler);

  // Frame and image both equal the content size at the origin, so there is nothing to scroll;
  // CalcPortOrigin derives the port origin from them.
  mFrameLocation = SPoint32{0, 0};
  mFrameSize = SDimension16{Width(inWindowInfo.bounds), Height(inWindowInfo.bounds)};
  mImageLocation = SPoint32{0, 0};
  mImageSize = SDimension32{mFrameSize.width, mFrameSize.height};
  CalcPortOrigin();
}

// A layout that fails to build, or that is not a window, yields null after a debugging signal; the
// non-window view is deleted first.
LWindow* LWindow::CreateWindow(ResIDT inWindowID, LCommander* inSuperCommander) {
  LView* view = nullptr;
  try {
    view = UViewReanimator::CreateView(inWindowID, nullptr, inSuperCommander);
  } catch (const LException&) {
    SignalString_("window layout could not be built");
    return nullptr;
  }
  auto* window = dynamic_cast<LWindow*>(view);
  if (window == nullptr) {
    delete view;
    SignalString_("the layout is not a window");
  }
  return window;
}

LWindow* LWindow::FetchWindowObject(WindowRef inMacWindow) {
  auto it = WindowObjects().find(inMacWindow);
  return it == WindowObjects().end() ? nullptr : it->second;
}

LWindow* LWindow::FindWindowByID(PaneIDT inWindowID) {
  // Walks the Window Manager's list front to back and returns the first match; Mac windows without
  // an object are skipped.
  for (WindowRef w = GetWindowList(); w != nullptr; w = GetNextWindow(w)) {
    LWindow* window = FetchWindowObject(w);
    if (window != nullptr && window->GetPaneID() == inWindowID) {
      return window;
    }
  }
  return nullptr;
}

void LWindow::FinishCreate() {
  // The host may have made the window larger than its layout (to fit its menu bar): the
  // panes follow before they finish.
  AdaptToMacBounds();
  LView::FinishCreate();
  // The flag is cleared before Show so a later FinishCreate cannot show again.
  if (mShowWhenFinished) {
    mShowWhenFinished = false;
    Show();
  }
}

GrafPtr LWindow::GetMacPort() const { return mMacWindowP != nullptr ? GetWindowPort(mMacWindowP) : nullptr; }

StringPtr LWindow::GetDescriptor(Str255 outDescriptor) const {
  // Without a Mac window the descriptor is the empty string.
  outDescriptor[0] = 0;
  if (mMacWindowP != nullptr) {
    GetWTitle(mMacWindowP, outDescriptor);
  }
  return outDescriptor;
}

void LWindow::SetDescriptor(ConstStringPtr inDescriptor) {
  if (mMacWindowP != nullptr) {
    SetWTitle(mMacWindowP, inDescriptor);
  }
}

std::string LWindow::GetTitleUTF8() const {
  CFStringRef title = nullptr;
  if (mMacWindowP == nullptr || CopyWindowTitleAsCFString(mMacWindowP, &title) != noErr || title == nullptr) {
    return std::string();
  }
  // CFStringGetLength counts UTF-16 units; one unit takes at most 3 UTF-8 bytes and a surrogate
  // pair 4, so 4 bytes per unit plus the terminator always suffice, e.g. 41 bytes for a 10-unit
  // title. A failed conversion gives an empty string.
  std::vector<char> utf8(size_t(CFStringGetLength(title)) * 4 + 1);
  const bool converted = CFStringGetCString(title, utf8.data(), CFIndex(utf8.size()), kCFStringEncodingUTF8);
  CFRelease(title);
  return converted ? std::string(utf8.data()) : std::string();
}

void LWindow::SetTitleUTF8(const std::string& inTitle) {
  if (mMacWindowP == nullptr) return;
  // A file's name may hold bytes that are not UTF-8, or a line feed: shown escaped.
  CFStringRef title =
      CFStringCreateWithCString(nullptr, NameForDisplay(inTitle).c_str(), kCFStringEncodingUTF8);
  // If the string cannot be created the old title stays.
  if (title == nullptr) return;
  SetWindowTitleWithCFString(mMacWindowP, title);
  CFRelease(title);
}

// ---- Showing and activation ----

void LWindow::Show() {
  // Showing an already visible window does nothing.
  if (mVisible == triState_On || mMacWindowP == nullptr) {
    return;
  }
  // Cleared so that FinishCreate does not show it again.
  mShowWhenFinished = false;
  // Done before ShowWindow so the window appears already placed on the desktop.
  FitToDesktop();
  // A modal window comes up in front of the others, as the one to answer first.
  if (HasAttribute(windAttr_Modal)) {
    BringToFront(mMacWindowP);
  }
  ShowWindow(mMacWindowP);
  LView::Show();
  // A floating window is active whenever it shows: its controls take clicks while the
  // window below keeps the activation and the target.
  if (HasAttribute(windAttr_Floating) && !IsActive()) {
    Activate();
  }
}

void LWindow::Hide() {
  if (mMacWindowP == nullptr) {
    return;
  }
  LView::Hide();
  HideWindow(mMacWindowP);
}

void LWindow::Select() { UDesktop::SelectDeskWindow(this); }

void LWindow::Activate() {
  LView::Activate();
  // The target is restored only when activation took effect and the window is targetable.
  if (IsActive() && HasAttribute(windAttr_Targetable)) {
    RestoreTarget();
  }
}

void LWindow::Deactivate() {
  LView::Deactivate();
  // A deactivated window gives up the target to its super commander if it held it.
  if (IsOnDuty()) {
    SwitchTarget(GetSuperCommander());
  }
}

// ---- Geometry ----

void LWindow::GetGlobalBounds(Rect& outBounds) const {
  // Without a Mac window the bounds are empty, so sizes derived from them are zero.
  outBounds = Rect{0, 0, 0, 0};
  if (mMacWindowP != nullptr) {
    GetWindowBounds(mMacWindowP, kWindowContentRgn, &outBounds);
  }
}

// For a resizable window the minimum width is raised to what the Window Manager allows and the
// maximum follows it: layout 100..120 with a system minimum of 150 gives 150..150.
void LWindow::GetMinMaxSize(Rect& outLimits) const {
  outLimits = mMinMaxSize;
  if (mMacWindowP != nullptr && HasAttribute(windAttr_Resizable)) {
    outLimits.left = std::max(outLimits.left, GetWindowMinimumContentWidth(mMacWindowP));
    outLimits.right = std::max(outLimits.right, outLimits.left);
  }
}

void LWindow::DoSetBounds(const Rect& inBounds) {
  if (mMacWindowP == nullptr) {
    return;
  }
  // AdaptToMacBounds may pin the new size again; the whole window is then refreshed.
  SetWindowBounds(mMacWindowP, kWindowContentRgn, &inBounds);
  AdaptToMacBounds();
  Refresh();
}

void LWindow::MoveWindowTo(SInt16 inHoriz, SInt16 inVert) {
  Rect bounds;
  GetGlobalBounds(bounds);
  // Offsets by the difference so the size stays: left 50 moved to 200 shifts by 150.
  OffsetRect(&bounds, SInt16(inHoriz - bounds.left), SInt16(inVert - bounds.top));
  DoSetBounds(bounds);
}

void LWindow::MoveWindowBy(SInt16 inHorizDelta, SInt16 inVertDelta) {
  Rect bounds;
  GetGlobalBounds(bounds);
  OffsetRect(&bounds, inHorizDelta, inVertDelta);
  DoSetBounds(bounds);
}

void LWindow::ResizeWindowTo(SInt16 inWidth, SInt16 inHeight) {
  Rect bounds;
  GetGlobalBounds(bounds);
  // Keeps the top-left corner and sets the far sides.
  bounds.right = SInt16(bounds.left + inWidth);
  bounds.bottom = SInt16(bounds.top + inHeight);
  DoSetBounds(bounds);
}

void LWindow::ResizeWindowBy(SInt16 inWidthDelta, SInt16 inHeightDelta) {
  Rect bounds;
  GetGlobalBounds(bounds);
  bounds.right = SInt16(bounds.right + inWidthDelta);
  bounds.bottom = SInt16(bounds.bottom + inHeightDelta);
  DoSetBounds(bounds);
}

void LWindow::AdaptToMacBounds() {
  Rect bounds;
  GetGlobalBounds(bounds);
  SInt16 width = Width(bounds);
  SInt16 height = Height(bounds);
  Rect limits;
  GetMinMaxSize(limits);
  // The upper bound is taken as at least the lower one because std::clamp needs lo <= hi. Width 80
  // with limits 100..500 becomes 100, and the Mac window is set to that.
  const SInt16 pinnedWidth = std::clamp(width, limits.left, std::max(limits.left, limits.right));
  const SInt16 pinnedHeight = std::clamp(height, limits.top, std::max(limits.top, limits.bottom));
  if (pinnedWidth != width || pinnedHeight != height) {
    // The user made it smaller or larger than the limits allow.
    width = pinnedWidth;
    height = pinnedHeight;
    bounds.right = SInt16(bounds.left + width);
    bounds.bottom = SInt16(bounds.top + height);
    SetWindowBounds(mMacWindowP, kWindowContentRgn, &bounds);
  }
  // Image is resized before frame, both without refresh, then one Refresh covers the window.
  if (width != mFrameSize.width || height != mFrameSize.height) {
    ResizeImageTo(width, height, false);
    ResizeFrameTo(width, height, false);
    Refresh();
  }
  // Port origin or clipping may now differ, so the next FocusDraw must set them again.
  OutOfFocus(nullptr);
}

// The desktop shrinks by the frame's margins on each side, so a content rectangle inside the
// result keeps the whole window on screen; a 22-pixel title bar above the content raises the top
// by 22. Without a Mac window the margins are zero.
Rect LWindow::AvailableDesktop() const {
  Rect desktop, content, structure;
  GetRegionBounds(GetGrayRgn(), &desktop);
  GetGlobalBounds(content);
  structure = content;
  if (mMacWindowP != nullptr) GetWindowBounds(mMacWindowP, kWindowStructureRgn, &structure);
  desktop.top = SInt16(desktop.top + (content.top - structure.top));
  desktop.left = SInt16(desktop.left + (content.left - structure.left));
  desktop.bottom = SInt16(desktop.bottom - (structure.bottom - content.bottom));
  desktop.right = SInt16(desktop.right - (structure.right - content.right));
  return desktop;
}

void LWindow::CalcBoundsOnDesktop(const Rect& inBounds, Rect& outBounds) const {
  const Rect desktop = AvailableDesktop();
  Rect limits{0, 0, 32767, 32767};
  const bool resizable = HasAttribute(windAttr_Resizable);
  if (resizable) GetMinMaxSize(limits);
  // A resizable window is cut to the desktop's extent but not below its minimum; then it moves so
  // its far side lies on the desktop without its near side going off. Desktop 0..1000 and a
  // fixed-size 900..1300 give near = max(0, min(900, 600)) = 600, so 600..1000.
  auto fit = [&](SInt16& ioNear, SInt16& ioFar, SInt16 inDeskNear, SInt16 inDeskFar, SInt16 inMinimum) {
    SInt32 size = ioFar - ioNear;
    if (resizable) size = std::max<SInt32>(std::min<SInt32>(size, inDeskFar - inDeskNear), inMinimum);
    const SInt32 near = std::max<SInt32>(inDeskNear, std::min<SInt32>(ioNear, inDeskFar - size));
    ioNear = SInt16(near);
    ioFar = SInt16(near + size);
  };
  outBounds = inBounds;
  fit(outBounds.left, outBounds.right, desktop.left, desktop.right, limits.left);
  fit(outBounds.top, outBounds.bottom, desktop.top, desktop.bottom, limits.top);
}

void LWindow::FitToDesktop() {
  const Rect desktop = AvailableDesktop();
  Rect content;
  GetGlobalBounds(content);
  Rect limits{0, 0, 32767, 32767};
  const bool resizable = HasAttribute(windAttr_Resizable);
  if (resizable) GetMinMaxSize(limits);
  // Along one axis: a resizable window keeps its place and gives up size (not below its
  // minimum); what still lies beyond the desktop moves onto it.
  auto fit = [&](SInt16& ioNear, SInt16& ioFar, SInt16 inDeskNear, SInt16 inDeskFar, SInt16 inMinimum) {
    SInt32 size = ioFar - ioNear;
    SInt32 near = ioNear;
    if (resizable) {
      // Unlike CalcBoundsOnDesktop, a resizable window first keeps its place, moved only so its
      // minimum still fits, and shrinks: desktop 0..1000, minimum 300 and 900..1300 give near 700
      // and size 300, so 700..1000.
      near = std::clamp<SInt32>(near, inDeskNear, std::max<SInt32>(inDeskNear, inDeskFar - inMinimum));
      size = std::max<SInt32>(std::min<SInt32>(size, inDeskFar - near), inMinimum);
    }
    near = std::max<SInt32>(inDeskNear, std::min<SInt32>(near, inDeskFar - size));
    ioNear = SInt16(near);
    ioFar = SInt16(near + size);
  };
  Rect fitted = content;
  fit(fitted.left, fitted.right, desktop.left, desktop.right, limits.left);
  fit(fitted.top, fitted.bottom, desktop.top, desktop.bottom, limits.top);
  // Only a real change goes to DoSetBounds, which would otherwise refresh the window for nothing.
  if (!(fitted == content)) DoSetBounds(fitted);
}

OSStatus LWindow::BoundsChangedHandler(EventHandlerCallRef, EventRef, void* inUserData) {
  if (auto* window = static_cast<LWindow*>(inUserData)) {
    window->AdaptToMacBounds();
  }
  // Reported as not handled so the event still reaches the other handlers.
  return eventNotHandledErr;
}

OSStatus LWindow::WheelHandler(EventHandlerCallRef, EventRef inEvent, void* inUserData) {
  auto* window = static_cast<LWindow*>(inUserData);
  SInt32 delta = 0;
  Point where{0, 0};
  EventMouseWheelAxis axis = kEventMouseWheelAxisY;
  // Without a delta or a location the event is left to others; the axis is optional and defaults
  // to vertical.
  if (window == nullptr ||
      GetEventParameter(inEvent, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof delta, nullptr, &delta) !=
          noErr ||
      GetEventParameter(inEvent, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where) !=
          noErr) {
    return eventNotHandledErr;
  }
  GetEventParameter(inEvent, kEventParamMouseWheelAxis, typeMouseWheelAxis, nullptr, sizeof axis, nullptr, &axis);
  if (delta == 0) {
    return eventNotHandledErr;
  }
  // From here the point is in port coordinates, as FindDeepSubPaneContaining needs.
  window->GlobalToPortPoint(where);
  // No exception leaves the event handler; a failure is signalled and the event passed on.
  try {
    if (window->WheelScroll(where, delta, axis == kEventMouseWheelAxisX)) {
      return noErr;
    }
  } catch (...) {
    SignalString_("the wheel could not scroll");
  }
  // Nothing here scrolls that way: the application may have a use for it.
  return eventNotHandledErr;
}

Boolean LWindow::WheelScroll(Point inPortPt, SInt32 inNotches, Boolean inHorizontal) {
  // Walks from the deepest pane under the point out through its superviews; the first text pane or
  // scroller that actually moves takes the turn, so an inner pane at its end lets an outer one
  // scroll.
  for (LPane* pane = FindDeepSubPaneContaining(inPortPt.h, inPortPt.v); pane != nullptr; pane = pane->GetSuperView()) {
    // A text pane scrolls its own text.
    auto* text = dynamic_cast<LMLTEPane*>(pane);
    if (text != nullptr && text->GetTextObject() != nullptr) {
      // A positive notch count scrolls towards the top or left. The chosen axis is bound to lines
      // and the other to zero; a zero left in lines after the call counts as no movement and the
      // walk goes on outward.
      SInt32 lines = -inNotches * kWheelLines;
      SInt32 none = 0;
      SInt32& vertical = inHorizontal ? none : lines;
      SInt32& horizontal = inHorizontal ? lines : none;
      if (TXNScroll(text->GetTextObject(), kTXNScrollUnitsInLines, kTXNScrollUnitsInLines, &vertical, &horizontal) ==
              noErr &&
          lines != 0) {
        text->Refresh();
        return true;
      }
      continue;
    }
    auto* scroller = dynamic_cast<LScrollerView*>(pane);
    LView* view = scroller != nullptr ? scroller->GetScrollingView() : nullptr;
    if (view == nullptr || !view->IsVisible()) {
      continue;
    }
    SPoint32 unit;
    view->GetScrollUnit(unit);
    // A scroll unit above 1 is the line height, otherwise kWheelLinePixels is used. With unit 16
    // and 2 notches the step is 16 * kWheelLines * -2 pixels, computed in 64 bits and clamped to
    // ±0x3FFFFFFF so large counts cannot overflow SInt32.
    const SInt32 line = std::max<SInt32>(inHorizontal ? unit.h : unit.v, 1);
    const SInt64 step = SInt64(line > 1 ? line : kWheelLinePixels) * kWheelLines * -SInt64(inNotches);
    const SInt32 pixels = SInt32(std::clamp<SInt64>(step, -0x3FFFFFFF, 0x3FFFFFFF));
    // view is non-null only when it came from a scroller, so scroller is set here.
    if (inHorizontal ? view->ScrollPinnedImageBy(pixels, 0, true) : view->ScrollPinnedImageBy(0, pixels, true)) {
      // The bars follow at once, not only at the next idle turn.
      scroller->AdjustScrollBars();
      return true;
    }
  }
  return false;
}

Boolean LWindow::CalcStandardBounds(Rect& outStdBounds) const {
  Rect current;
  GetGlobalBounds(current);
  Rect screen;
  // The gray region spans every screen.
  GetRegionBounds(GetGrayRgn(), &screen);
  // Room for the title bar above the content and a small margin all round.
  constexpr SInt16 kMargin = 4;
  screen.top = SInt16(screen.top + kTitleBarHeight + kMargin);
  InsetRect(&screen, kMargin, 0);
  screen.bottom = SInt16(screen.bottom - kMargin);
  // A standard size of 0 or less means the whole available extent.
  SInt16 width = mStandardSize.width > 0 ? std::min(mStandardSize.width, Width(screen)) : Width(screen);
  SInt16 height = mStandardSize.height > 0 ? std::min(mStandardSize.height, Height(screen)) : Height(screen);
  Rect limits;
  GetMinMaxSize(limits);
  width = std::clamp(width, limits.left, std::max(limits.left, limits.right));
  height = std::clamp(height, limits.top, std::max(limits.top, limits.bottom));
  SInt16 left = current.left;
  SInt16 top = current.top;
  // The window keeps its top-left unless it would pass the screen's right or bottom: with screen
  // right 1276, width 600 and left 900, left becomes 676, then never before the screen's left or
  // top.
  if (left + width > screen.right) left = SInt16(screen.right - width);
  if (top + height > screen.bottom) top = SInt16(screen.bottom - height);
  left = std::max(left, screen.left);
  top = std::max(top, screen.top);
  outStdBounds = Rect{top, left, SInt16(top + height), SInt16(left + width)};
  // True means the window is already at its standard bounds.
  return outStdBounds == current;
}

void LWindow::DoSetZoom(Boolean inZoomOut) {
  // Zooming a window without the zoom attribute throws errAENotModifiable.
  if (!HasAttribute(windAttr_Zoomable)) {
    Throw_(errAENotModifiable);
  }
  Rect current, standard;
  GetGlobalBounds(current);
  const bool atStandard = CalcStandardBounds(standard);
  if (inZoomOut) {
    // The user bounds are saved only when the window moves, so a second zoom-out keeps the earlier
    // ones.
    if (!atStandard) {
      mUserBounds = current;
      DoSetBounds(standard);
    }
  } else if (!EmptyRect(&mUserBounds)) {
    Rect user;
    CalcBoundsOnDesktop(mUserBounds, user);
    if (!(user == current)) DoSetBounds(user);
  }
}

void LWindow::SendAESetZoom() {
  Rect standard;
  // Toggles: a window at its standard bounds zooms back in, any other zooms out.
  const bool atStandard = CalcStandardBounds(standard);
  SendSelfAE(FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("setd"), false);
  DoSetZoom(!atStandard);
}

// ---- Closing ----

void LWindow::AttemptClose() {
  LCommander* super = GetSuperCommander();
  // Without a super commander the window always closes; otherwise it may refuse.
  if (super == nullptr || super->AllowSubRemoval(this)) {
    SendSelfAE(FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("clos"), false);
    DoClose();
  }
}

// The object is gone afterwards, so callers must not touch it.
void LWindow::DoClose() { delete this; }

Boolean LWindow::ObeyCommand(CommandT inCommand, void* ioParam) {
  if (inCommand == cmd_Close) {
    AttemptClose();
    return true;
  }
  return LCommander::ObeyCommand(inCommand, ioParam);
}

void LWindow::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                                Str255 outName) {
  if (inCommand == cmd_Close) {
    // Close is enabled only for windows with a close box; other commands go to the commander
    // chain.
    outEnabled = HasAttribute(windAttr_CloseBox);
    return;
  }
  LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

// ---- Events ----

void LWindow::HandleClick(const EventRecord& inMacEvent, SInt16 inPart) {
  switch (inPart) {
    case inContent: {
      // A floating window counts as front, so clicks in it act at once without selecting it.
      WindowRef front = HasAttribute(windAttr_Floating) ? mMacWindowP : FrontNonFloatingWindow();
      if (front != mMacWindowP) {
        Select();
        // The click that selects a window is swallowed unless the window asks for it.
        if (!HasAttribute(windAttr_GetSelectClick)) {
          return;
        }
      }
      ClickInContent(inMacEvent);
      break;
    }
    case inDrag: {
      Rect desktop;
      // Dragging is bounded by the gray region; AdaptToMacBounds then brings the panes up to date.
      GetRegionBounds(GetGrayRgn(), &desktop);
      DragWindow(mMacWindowP, inMacEvent.where, &desktop);
      AdaptToMacBounds();
      break;
    }
    case inGrow: {
      Rect limits;
      // The limits Rect is in the min/max layout ResizeWindow takes for its size constraints.
      GetMinMaxSize(limits);
      Rect newBounds;
      if (ResizeWindow(mMacWindowP, inMacEvent.where, &limits, &newBounds)) {
        AdaptToMacBounds();
      }
      break;
    }
    case inGoAway:
      if (TrackGoAway(mMacWindowP, inMacEvent.where)) {
        // Goes through ProcessCommand so the commander chain handles the close.
        ProcessCommand(cmd_Close, nullptr);
      }
      break;
    case inZoomIn:
    case inZoomOut:
      if (TrackBox(mMacWindowP, inMacEvent.where, inPart)) {
        DoSetZoom(inPart == inZoomOut);
      }
      break;
    default:
      break;
  }
}

void LWindow::ClickInContent(const EventRecord& inMacEvent) {
  SMouseDownEvent mouseDown;
  mouseDown.wherePort = inMacEvent.where;
  GlobalToPortPoint(mouseDown.wherePort);
  // Local and port point start equal; delaySelect is off.
  mouseDown.whereLocal = mouseDown.wherePort;
  mouseDown.macEvent = inMacEvent;
  mouseDown.delaySelect = false;
  Click(mouseDown);
}

void LWindow::AdjustContentMouse(Point inPortPt, const EventRecord& inMacEvent, RgnHandle ioMouseRgn) {
  LPane* pane = FindDeepSubPaneContaining(inPortPt.h, inPortPt.v);
  if (pane == nullptr) {
    // With no sub-pane under the point the window itself is the moused pane.
    pane = this;
  }
  EventRecord event = inMacEvent;
  LPane* last = GetLastPaneMoused();
  if (pane != last) {
    // Recorded before the attachments run; a leave handler that changes the last pane suppresses
    // the enter, and attachments that return false suppress the default MouseLeave, MouseEnter or
    // MouseWithin.
    SetLastPaneMoused(pane);
    if (last != nullptr && last->ExecuteAttachments(msg_MouseLeft, nullptr)) {
      last->MouseLeave();
    }
    if (GetLastPaneMoused() == pane && pane->ExecuteAttachments(msg_MouseEntered, &event)) {
      pane->MouseEnter(inPortPt, inMacEvent);
    }
  } else if (pane->ExecuteAttachments(msg_MouseWithin, &event)) {
    pane->MouseWithin(inPortPt, inMacEvent);
  }
  if (GetLastPaneMoused() == pane) {
    pane->AdjustMouse(inPortPt, inMacEvent, ioMouseRgn);
  }
}

void LWindow::UpdatePort() {
  if (mMacWindowP == nullptr) {
    return;
  }
  StGrafPortSaver saver;
  // Forgets any earlier focus so FocusDraw sets port, origin and clipping again.
  OutOfFocus(nullptr);
  FocusDraw();
  RgnHandle update = NewRgn();
  // Read before BeginUpdate, which empties the window's update region.
  QDGetWindowUpdateRgn(mMacWindowP, update);  // port coordinates: the window's origin is (0, 0)
  BeginUpdate(mMacWindowP);
  if (HasAttribute(windAttr_EraseOnUpdate)) {
    const Rect everywhere{-32768, -32768, 32767, 32767};
    // Erasing ignores the view's clipping; the focus is dropped afterwards so Draw sets its own.
    ClipRect(&everywhere);
    ApplyForeAndBackColors();
    EraseRgn(update);
    OutOfFocus(nullptr);
  }
  Draw(update);
  EndUpdate(mMacWindowP);
  DisposeRgn(update);
  // BeginUpdate and EndUpdate changed the port's visible region, so the focus is dropped again
  // before the buffer is flushed to screen.
  OutOfFocus(nullptr);
  QDFlushPortBuffer(GetWindowPort(mMacWindowP), nullptr);
}

void LWindow::GlobalToPortPoint(Point& ioPoint) const {
  Rect bounds;
  GetGlobalBounds(bounds);
  // The port origin is the content's top-left: with the content's left at 100, global h 130
  // becomes 30.
  ioPoint.h = SInt16(ioPoint.h - bounds.left);
  ioPoint.v = SInt16(ioPoint.v - bounds.top);
}

void LWindow::PortToGlobalPoint(Point& ioPoint) const {
  Rect bounds;
  GetGlobalBounds(bounds);
  ioPoint.h = SInt16(ioPoint.h + bounds.left);
  ioPoint.v = SInt16(ioPoint.v + bounds.top);
}

void LWindow::GetForeAndBackColors(RGBColor* outForeColor, RGBColor* outBackColor) const {
  // A null pointer skips that colour; these only read and store the window's colours.
  if (outForeColor != nullptr) {
    *outForeColor = mForeColor;
  }
  if (outBackColor != nullptr) {
    *outBackColor = mBackColor;
  }
}

void LWindow::SetForeAndBackColors(const RGBColor* inForeColor, const RGBColor* inBackColor) {
  if (inForeColor != nullptr) {
    mForeColor = *inForeColor;
  }
  if (inBackColor != nullptr) {
    mBackColor = *inBackColor;
  }
}
