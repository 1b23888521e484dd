/*
 * Builds windows from 'NIBw' resources named nib, slash, window. A nib reference holds only a nib
 * name that some such resource starts with. CreateWindowFromNib parses the named resource's bytes
 * into a window description, then creates the window and its controls from it. A per-window table
 * keeps the default and cancel buttons, and the optional standard handler reads it so that Return,
 * Enter, Escape and Command-period press those buttons. The same handler also tracks clicks, moves
 * the focus with Tab, passes other keys to the focused control and draws updates. Parse failures
 * come out as exceptions, which CreateWindowFromNib turns into status codes.
 */
#include "platform/hitoolbox/IBCarbonRuntime.h"

#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/hitoolbox/Appearance.h"
#include "platform/hitoolbox/ControlsInternal.h"
#include "platform/hitoolbox/DataBrowser.h"
#include "platform/hitoolbox/HIToolboxInternal.h"
#include "platform/quickdraw/QDBytes.h"
#include "platform/resources/Resources.h"

// Holds only the nib name; the window resources are looked up by name each time a window is
// created from it.
struct OpaqueIBNibRef {
  std::string name;  // Mac Roman
};

namespace hitoolbox {
namespace {

// Flags of a control description.
enum : UInt16 {
  kNibHidden = 0x0001,
  kNibDisabled = 0x0002,
  kNibDefaultButton = 0x0004,
  kNibCancelButton = 0x0008,
  kNibPassword = 0x0010,
  kNibSecondaryGroup = 0x0020,
  kNibIndeterminate = 0x0040,
  kNibNoAutoToggle = 0x0080,
  kNibSelectOnlyOne = 0x0100,
};

// Parse rejects any description whose leading version word differs from this.
constexpr UInt16 kNibFormatVersion = 1;

// Thrown by Parse for an unknown format version; CreateWindowFromNib turns it into
// kIBCarbonRuntimeObjectNotOfRequestedType.
struct Unsupported {};

// A length-prefixed string of the description.
std::string ReadPString(qd::ByteReader& r) {
  // One length byte and then that many bytes, so a string holds at most 255 bytes; the bytes are
  // kept as they stand (Mac Roman).
  const UInt8 n = r.U8();
  const UInt8* bytes = r.Bytes(n);
  return std::string(reinterpret_cast<const char*>(bytes), n);
}

struct ColumnDesc {
  OSType property = 0;
  UInt16 width = 0, minWidth = 0, maxWidth = 0;
  UInt32 flags = 0;
  std::string title;
};

// parent is 0 for a control placed directly in the window, else the 1-based position of an earlier
// control to embed into; columns is filled only for list views.
struct ControlDesc {
  OSType kind = 0;
  ControlID id{0, 0};
  UInt32 command = 0;
  SInt16 parent = 0;
  Rect bounds{};
  SInt32 value = 0, minimum = 0, maximum = 0;
  UInt16 flags = 0;
  SInt16 resID = 0;
  SInt16 titleWidth = 0;
  std::string text;
  std::vector<ColumnDesc> columns;
};

struct WindowDesc {
  WindowClass windowClass = kDocumentWindowClass;
  WindowAttributes attributes = 0;
  Rect bounds{};
  std::string title;
  std::vector<ControlDesc> controls;
};

// Reads the fields strictly in order: version, window class, attributes, bounds, title and control
// count, then each control in turn. A reader failure propagates as its exception, and any bytes
// after the last control are ignored.
WindowDesc Parse(std::span<const UInt8> bytes) {
  qd::ByteReader r(bytes.data(), bytes.size());
  WindowDesc w;
  if (r.U16() != kNibFormatVersion) throw Unsupported{};
  w.windowClass = r.U32();
  w.attributes = r.U32();
  w.bounds = r.ReadRect();
  w.title = ReadPString(r);
  const UInt16 count = r.U16();
  for (UInt16 i = 0; i < count; ++i) {
    ControlDesc c;
    c.kind = r.U32();
    c.id.signature = r.U32();
    c.id.id = r.S32();
    c.command = r.U32();
    c.parent = r.S16();
    c.bounds = r.ReadRect();
    c.value = r.S32();
    c.minimum = r.S32();
    c.maximum = r.S32();
    c.flags = r.U16();
    c.resID = r.S16();
    c.titleWidth = r.S16();
    c.text = ReadPString(r);
    // Only list views carry a column count and columns; for every other kind the next control
    // starts right after the text.
    if (c.kind == kDataBrowserListView) {
      const UInt16 columns = r.U16();
      for (UInt16 k = 0; k < columns; ++k) {
        ColumnDesc col;
        col.property = r.U32();
        col.width = r.U16();
        col.minWidth = r.U16();
        col.maxWidth = r.U16();
        col.flags = r.U32();
        col.title = ReadPString(r);
        c.columns.push_back(col);
      }
    }
    w.controls.push_back(std::move(c));
  }
  return w;
}

// Owns a CFString made from Mac Roman text and releases it when the holder leaves scope; copying
// is deleted so the string is released once.
struct CFHolder {
  explicit CFHolder(const std::string& macRoman) : ref(ToCFString(macRoman)) {}
  ~CFHolder() {
    if (ref != nullptr) CFRelease(ref);
  }
  CFHolder(const CFHolder&) = delete;
  CFHolder& operator=(const CFHolder&) = delete;
  CFStringRef ref;
};

// Maps the described kind to the matching Create call while the text string stays alive until that
// call returns. An unknown kind gives kIBCarbonRuntimeObjectNotOfRequestedType and makes no
// control.
OSStatus MakeControl(WindowRef window, const ControlDesc& d, ControlRef* out) {
  CFHolder text(d.text);
  const Rect* b = &d.bounds;
  // Check boxes, radio buttons and disclosure triangles toggle on click unless the description
  // sets the no-auto-toggle flag.
  const bool autoToggle = !(d.flags & kNibNoAutoToggle);
  switch (d.kind) {
    case kControlKindPushButton: return CreatePushButtonControl(window, b, text.ref, out);
    case kControlKindBevelButton: {
      ControlButtonContentInfo content{};
      // A nonzero resource ID shows an icon suite; zero gives a text-only bevel button.
      content.contentType = d.resID != 0 ? kControlContentIconSuiteRes : kControlContentTextOnly;
      content.u.resID = d.resID;
      return CreateBevelButtonControl(window, b, text.ref, kControlBevelButtonNormalBevel, kControlBehaviorPushbutton,
                                      &content, 0, kControlBehaviorCommandMenu, kControlBevelButtonMenuOnBottom, out);
    }
    case kControlKindCheckBox: return CreateCheckBoxControl(window, b, text.ref, d.value, autoToggle, out);
    case kControlKindRadioButton: return CreateRadioButtonControl(window, b, text.ref, d.value, autoToggle, out);
    case kControlKindPopupButton:
      return CreatePopupButtonControl(window, b, text.ref, d.resID, false, d.titleWidth, kJustLeft, normal, out);
    case kControlKindEditText:
      return CreateEditTextControl(window, b, text.ref, (d.flags & kNibPassword) != 0, false, nullptr, out);
    case kControlKindEditUnicodeText:
      return CreateEditUnicodeTextControl(window, b, text.ref, (d.flags & kNibPassword) != 0, nullptr, out);
    case kControlKindStaticText: return CreateStaticTextControl(window, b, text.ref, nullptr, out);
    case kControlKindGroupBox:
      // The secondary-group flag picks the secondary style; without it the box is primary.
      return CreateGroupBoxControl(window, b, text.ref, !(d.flags & kNibSecondaryGroup), out);
    case kControlKindPlacard: return CreatePlacardControl(window, b, out);
    case kControlKindProgressBar:
      return CreateProgressBarControl(window, b, d.value, d.minimum, d.maximum, (d.flags & kNibIndeterminate) != 0,
                                      out);
    case kControlKindLittleArrows:
      return CreateLittleArrowsControl(window, b, d.value, d.minimum, d.maximum, 1, out);
    case kControlKindScrollBar:
      return CreateScrollBarControl(window, b, d.value, d.minimum, d.maximum, 0, true, nullptr, out);
    case kControlKindSeparator: return CreateSeparatorControl(window, b, out);
    case kControlKindIcon: {
      ControlButtonContentInfo content{};
      content.contentType = kControlContentIconSuiteRes;
      content.u.resID = d.resID;
      return CreateIconControl(window, b, &content, true, out);
    }
    case kControlKindDisclosureTriangle:
      // The triangle's title is drawn only when the description has text.
      return CreateDisclosureTriangleControl(window, b, kControlDisclosureTrianglePointDefault, text.ref, d.value,
                                             !d.text.empty(), autoToggle, out);
    case kControlKindUserPane: return CreateUserPaneControl(window, b, 0, out);
    case kDataBrowserListView: return CreateDataBrowserControl(window, b, kDataBrowserListView, out);
    default: return kIBCarbonRuntimeObjectNotOfRequestedType;
  }
}

// Each column is a text column that sorts increasing and is appended after the existing ones, then
// given its width. The first failing call stops the setup with
// kIBCarbonRuntimeObjectNotOfRequestedType, and columns already added stay in place.
OSStatus SetUpList(ControlRef list, const ControlDesc& d) {
  if (d.flags & kNibSelectOnlyOne) SetDataBrowserSelectionFlags(list, kDataBrowserSelectOnlyOne);
  for (const ColumnDesc& col : d.columns) {
    DataBrowserListViewColumnDesc desc{};
    desc.propertyDesc.propertyID = col.property;
    desc.propertyDesc.propertyType = kDataBrowserTextType;
    desc.propertyDesc.propertyFlags = col.flags;
    desc.headerBtnDesc.minimumWidth = col.minWidth;
    desc.headerBtnDesc.maximumWidth = col.maxWidth;
    // The title string lives only for this loop iteration, around the column add.
    CFHolder title(col.title);
    desc.headerBtnDesc.titleString = title.ref;
    desc.headerBtnDesc.initialOrder = kDataBrowserOrderIncreasing;
    OSStatus err = AddDataBrowserListViewColumn(list, &desc, kDataBrowserListViewAppendColumn);
    if (err == noErr) err = SetDataBrowserTableViewNamedColumnWidth(list, col.property, col.width);
    if (err != noErr) return kIBCarbonRuntimeObjectNotOfRequestedType;
  }
  return noErr;
}

// Creates the window and then the controls in description order, so a parent always exists before
// its children. Example: parent 2 embeds into made[1], the second control made, and parent 0
// leaves the control in the window; a negative parent, or one beyond the controls made so far,
// fails. On any failure the window is disposed, its status is returned and outWindow is left
// unset.
OSStatus Build(const WindowDesc& d, WindowRef* outWindow) {
  WindowRef window = nullptr;
  OSStatus err = CreateNewWindow(d.windowClass, d.attributes, &d.bounds, &window);
  if (err != noErr) return err;
  {
    CFHolder title(d.title);
    SetWindowTitleWithCFString(window, title.ref);
  }
  // Every nib window gets the dialog background, set before any control is made.
  SetThemeWindowBackground(window, kThemeBrushDialogBackgroundActive, false);
  std::vector<ControlRef> made;
  ControlRef defaultButton = nullptr, cancelButton = nullptr;
  for (const ControlDesc& c : d.controls) {
    if (c.parent < 0 || size_t(c.parent) > made.size()) {
      err = kIBCarbonRuntimeObjectNotOfRequestedType;
      break;
    }
    ControlRef control = nullptr;
    err = MakeControl(window, c, &control);
    if (err == noErr && c.parent > 0) err = EmbedControl(control, made[size_t(c.parent) - 1]);
    if (err == noErr && c.kind == kDataBrowserListView) err = SetUpList(control, c);
    if (err != noErr) break;
    // Only controls that were made and set up without error enter made, so the parent numbers
    // count successful controls.
    made.push_back(control);
    SetControlID(control, &c.id);
    SetControlCommandID(control, c.command);
    // Only these kinds take the described value here; the others keep whatever their Create call
    // gave them.
    switch (c.kind) {
      case kControlKindCheckBox:
      case kControlKindRadioButton:
      case kControlKindDisclosureTriangle:
      case kControlKindPopupButton:
      case kControlKindProgressBar:
      case kControlKindLittleArrows:
      case kControlKindScrollBar:
        // Range first, so that the value is not pinned by the range it had.
        if (c.kind != kControlKindPopupButton) {
          SetControl32BitMinimum(control, c.minimum);
          SetControl32BitMaximum(control, c.maximum);
        }
        SetControl32BitValue(control, c.value);
        break;
      default: break;
    }
    if (c.flags & kNibHidden) SetControlVisibility(control, false, false);
    if (c.flags & kNibDisabled) DisableControl(control);
    // When several controls carry the default or cancel flag, the last one listed wins.
    if (c.flags & kNibDefaultButton) defaultButton = control;
    if (c.flags & kNibCancelButton) cancelButton = control;
  }
  if (err != noErr) {
    DisposeWindow(window);
    return err;
  }
  // Applied only after every control exists; SetWindowDefaultButton also gives the button its
  // default look.
  if (defaultButton) SetWindowDefaultButton(window, defaultButton);
  if (cancelButton) SetWindowCancelButton(window, cancelButton);
  if (d.attributes & kWindowStandardHandlerAttribute) InstallStandardEventHandler(window);
  *outWindow = window;
  return noErr;
}

// ---- Default and cancel buttons ----

struct WindowButtons {
  WindowRef window = nullptr;
  // The serial the window's record had when the entry was made, so that ButtonsOf can drop the
  // entry once that record is gone or replaced.
  UInt32 serial = 0;
  ControlRef defaultButton = nullptr;
  ControlRef cancelButton = nullptr;
};

// A function-local static, created on first use; entries are removed only in ButtonsOf.
std::vector<WindowButtons>& Buttons() {
  static std::vector<WindowButtons> all;
  return all;
}

// Returns null when the window has no record. Each call first drops entries whose window lost its
// record or now has a record with another serial, so a stale entry is never matched by a new
// window at the same address. It then returns the window's entry, adding an empty one only when
// create is set.
WindowButtons* ButtonsOf(WindowRef window, bool create) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return nullptr;
  auto& all = Buttons();
  std::erase_if(all, [](const WindowButtons& b) {
    WindowRecord* r = Record(b.window);
    return r == nullptr || r->serial != b.serial;
  });
  for (WindowButtons& b : all) {
    if (b.window == window) return &b;
  }
  if (!create) return nullptr;
  all.push_back(WindowButtons{window, w->serial, nullptr, nullptr});
  return &all.back();
}

ControlRef LiveButton(ControlRef c) {
  // Returns null unless the control passes IsLive and all three Effectively checks, so a dead,
  // hidden, disabled or inactive button is never pressed.
  return IsLive(c) && EffectivelyVisible(c) && EffectivelyEnabled(c) && EffectivelyActive(c) ? c : nullptr;
}

// The live push buttons of the window, counted through the control hierarchy.
int CountLivePushButtons(WindowRef window) {
  ControlRef root = nullptr;
  if (GetRootControl(window, &root) != noErr || root == nullptr) return 0;
  int count = 0;
  std::vector<ControlRef> pending{root};
  while (!pending.empty()) {
    ControlRef control = pending.back();
    pending.pop_back();
    UInt16 children = 0;
    CountSubControls(control, &children);
    for (UInt16 i = 1; i <= children; ++i) {
      ControlRef child = nullptr;
      if (GetIndexedSubControl(control, i, &child) == noErr && child != nullptr) pending.push_back(child);
    }
    ControlKind kind{};
    if (control != root && GetControlKind(control, &kind) == noErr && kind.kind == kControlKindPushButton &&
        LiveButton(control) != nullptr) {
      ++count;
    }
  }
  return count;
}

// A button pressed from the keyboard: it flashes and sends its command.
void Press(ControlRef button) {
  HiliteControl(button, kControlButtonPart);
  HiliteControl(button, kControlNoPart);
  UInt32 command = 0;
  GetControlCommandID(button, &command);
  if (command == 0) return;
  EventRef event = nullptr;
  if (CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, GetCurrentEventTime(), 0, &event) != noErr) return;
  HICommand hc{};
  hc.attributes = kHICommandFromControl;
  hc.commandID = command;
  SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof hc, &hc);
  SendEventToEventTarget(event, GetWindowEventTarget(button->window));
  ReleaseEvent(event);
}

// ---- The standard handler ----

constexpr UInt8 kTabChar = 0x09;
constexpr UInt8 kEnterChar = 0x03;
constexpr UInt8 kReturnChar = 0x0D;
constexpr UInt8 kEscapeChar = 0x1B;

// userData is the window the handler was installed on, and every event is declined once that
// window has no record.
OSStatus StandardHandler(EventHandlerCallRef, EventRef event, void* userData) {
  WindowRef window = static_cast<WindowRef>(userData);
  if (Record(window) == nullptr) return eventNotHandledErr;
  const UInt32 cls = GetEventClass(event);
  const UInt32 kind = GetEventKind(event);
  if (cls == kEventClassMouse && kind == kEventMouseDown) {
    Point global{};
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof global, nullptr, &global);
    WindowRef hit = nullptr;
    // Only clicks in this window's own content are handled; all others go on to other handlers.
    if (FindWindow(global, &hit) != inContent || hit != window) return eventNotHandledErr;
    // A click on a window that is not the front non-floating one only selects the window and is
    // consumed, unless the window is shown as a sheet.
    if (FrontNonFloatingWindow() != window && Record(window)->sheetParent == nullptr) {
      SelectWindow(window);
      return noErr;
    }
    UInt32 modifiers = 0;
    GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPortWindowPort(window);
    // The port is switched only for the coordinate conversion and restored before the control is
    // tracked.
    Point local = global;
    GlobalToLocal(&local);
    SetPort(saved);
    ControlPartCode part = kControlNoPart;
    ControlRef control = FindControlUnderMouse(local, window, &part);
    // The click is consumed even when it hits no control part.
    if (control != nullptr && part != kControlNoPart) HandleControlClick(control, local, EventModifiers(modifiers), nullptr);
    return noErr;
  }
  if (cls == kEventClassKeyboard && (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat)) {
    char ch = 0;
    UInt32 code = 0, modifiers = 0;
    GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr, &ch);
    GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
    GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
    const UInt8 c = UInt8(ch);
    // Looks up without creating, so a window with no buttons set gets null and the button branches
    // fall through.
    WindowButtons* buttons = ButtonsOf(window, false);
    if (c == kReturnChar || c == kEnterChar) {
      if (ControlRef b = buttons ? LiveButton(buttons->defaultButton) : nullptr) {
        Press(b);
        return noErr;
      }
    }
    if (c == kEscapeChar || ((modifiers & cmdKey) && c == '.')) {
      if (ControlRef b = buttons ? LiveButton(buttons->cancelButton) : nullptr) {
        Press(b);
        return noErr;
      }
      // Without a cancel button, the only button (a one-button alert's OK) takes them.
      ControlRef only = buttons && buttons->cancelButton == nullptr ? LiveButton(buttons->defaultButton) : nullptr;
      // Example: with a default OK set and no cancel set, Escape presses OK when it is the only
      // live push button. With OK and Cancel both live but no cancel set, the count is 2 and
      // nothing is pressed.
      if (only != nullptr && CountLivePushButtons(window) == 1) {
        Press(only);
        return noErr;
      }
    }
    if (modifiers & cmdKey) return eventNotHandledErr;  // menu keys
    // Tab moves the focus forward and Shift-Tab backward, and the key is always consumed.
    if (c == kTabChar) {
      if (modifiers & shiftKey) ReverseKeyboardFocus(window);
      else AdvanceKeyboardFocus(window);
      return noErr;
    }
    ControlRef focus = nullptr;
    GetKeyboardFocus(window, &focus);
    // With no focused control the key is declined.
    if (focus == nullptr) return eventNotHandledErr;
    HandleControlKey(focus, SInt16(code), SInt16(c), EventModifiers(modifiers));
    return noErr;
  }
  // Key-ups are declined; the install list does not ask for them either.
  if (cls == kEventClassKeyboard && kind == kEventRawKeyUp) return eventNotHandledErr;
  // Redraws the whole port between BeginUpdate and EndUpdate: it erases to the window background,
  // draws every control, then restores the caller's port.
  if (cls == kEventClassWindow && kind == kEventWindowUpdate) {
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPortWindowPort(window);
    BeginUpdate(window);
    Rect bounds;
    GetWindowPortBounds(window, &bounds);
    EraseRect(&bounds);
    DrawControls(window);
    EndUpdate(window);
    SetPort(saved);
    return noErr;
  }
  return eventNotHandledErr;
}

}  // namespace
}  // namespace hitoolbox

using namespace hitoolbox;

namespace {

// Window resources are named nib plus slash plus window; for example, window Prefs in nib Main is
// "Main/Prefs".
std::string NibPrefix(const std::string& nib) { return nib + "/"; }

// The 'NIBw' resource with that exact name in the current chain (it stays the Resource
// Manager's), or null.
Handle FindNibWindow(const std::string& name) {
  // A longer name cannot fit a Str255, so it is reported as not found.
  if (name.size() > 255) return nullptr;
  Str255 pname;
  StringToPascal(name, pname);
  Handle h = GetNamedResource(kNibWindowResourceType, pname);
  return h;
}

}  // namespace

// Succeeds when any 'NIBw' resource in the chain has a name beginning with the nib name and a
// slash; no window resource is parsed here.
OSStatus CreateNibReference(CFStringRef inNibName, IBNibRef* outNibRef) {
  if (outNibRef == nullptr) return paramErr;
  *outNibRef = nullptr;
  if (inNibName == nullptr) return paramErr;
  const std::string name = ToMacRoman(inNibName);
  if (name.empty()) return kIBCarbonRuntimeCantFindNibFile;
  const std::string prefix = NibPrefix(name);
  const ResourceCount count = CountResources(kNibWindowResourceType);
  bool found = false;
  // Resource loading is off during the scan so that only names are read, not resource data, and it
  // is switched on again afterwards.
  SetResLoad(false);
  // The scan stops at the first matching name.
  for (ResourceIndex i = 1; i <= count && !found; ++i) {
    Handle h = GetIndResource(kNibWindowResourceType, i);
    if (h == nullptr) continue;
    ResID id;
    ResType type;
    Str255 resName;
    GetResInfo(h, &id, &type, resName);
    found = PascalToString(resName).starts_with(prefix);
  }
  SetResLoad(true);
  if (!found) return kIBCarbonRuntimeCantFindNibFile;
  *outNibRef = new OpaqueIBNibRef{name};
  return noErr;
}

void DisposeNibReference(IBNibRef inNibRef) { delete inNibRef; }

OSStatus CreateWindowFromNib(IBNibRef inNibRef, CFStringRef inName, WindowRef* outWindow) {
  if (outWindow == nullptr) return paramErr;
  *outWindow = nullptr;
  if (inNibRef == nullptr || inName == nullptr) return paramErr;
  Handle h = FindNibWindow(NibPrefix(inNibRef->name) + ToMacRoman(inName));
  // A resource whose data is not in memory counts as missing.
  if (h == nullptr || *h == nullptr) return kIBCarbonRuntimeCantFindObject;
  WindowDesc desc;
  try {
    desc = Parse(std::span<const UInt8>(reinterpret_cast<const UInt8*>(*h), size_t(GetHandleSize(h))));
  } catch (const qd::BadData&) {
    return eofErr;
  } catch (const hitoolbox::Unsupported&) {
    return kIBCarbonRuntimeObjectNotOfRequestedType;
  }
  return Build(desc, outWindow);
}

// Handles mouse-downs, key-downs, key repeats and window updates, with the window itself passed as
// the handler data.
OSStatus InstallStandardEventHandler(WindowRef window) {
  if (Record(window) == nullptr) return errInvalidWindowRef;
  static const EventTypeSpec kTypes[] = {
      {kEventClassMouse, kEventMouseDown},      {kEventClassKeyboard, kEventRawKeyDown},
      {kEventClassKeyboard, kEventRawKeyRepeat}, {kEventClassWindow, kEventWindowUpdate},
  };
  return InstallWindowEventHandler(window, NewEventHandlerUPP(StandardHandler), ItemCount(std::size(kTypes)), kTypes,
                                   window, nullptr);
}

// Gives the window a table entry even when the control is null. The control must be live and in
// this window. The previous live default loses its default look before the new one gets it, and a
// null control only clears the default.
OSStatus SetWindowDefaultButton(WindowRef inWindow, ControlRef inControl) {
  WindowButtons* b = ButtonsOf(inWindow, true);
  if (b == nullptr) return errInvalidWindowRef;
  if (inControl != nullptr && (!IsLive(inControl) || inControl->window != inWindow)) return errUnknownControl;
  if (IsLive(b->defaultButton) && b->defaultButton != inControl) {
    const Boolean off = false;
    SetControlData(b->defaultButton, kControlEntireControl, kControlPushButtonDefaultTag, sizeof off, &off);
  }
  b->defaultButton = inControl;
  if (inControl != nullptr) {
    const Boolean on = true;
    SetControlData(inControl, kControlEntireControl, kControlPushButtonDefaultTag, sizeof on, &on);
  }
  return noErr;
}

// Unlike the default button, nothing about the control's look changes; the cancel button only
// matters to the standard handler's key mapping.
OSStatus SetWindowCancelButton(WindowRef inWindow, ControlRef inControl) {
  WindowButtons* b = ButtonsOf(inWindow, true);
  if (b == nullptr) return errInvalidWindowRef;
  if (inControl != nullptr && (!IsLive(inControl) || inControl->window != inWindow)) return errUnknownControl;
  b->cancelButton = inControl;
  return noErr;
}

// A missing entry or a dead button reads as null with noErr.
OSStatus GetWindowDefaultButton(WindowRef inWindow, ControlRef* outControl) {
  if (outControl == nullptr) return paramErr;
  if (Record(inWindow) == nullptr) return errInvalidWindowRef;
  WindowButtons* b = ButtonsOf(inWindow, false);
  *outControl = b && IsLive(b->defaultButton) ? b->defaultButton : nullptr;
  return noErr;
}

OSStatus GetWindowCancelButton(WindowRef inWindow, ControlRef* outControl) {
  if (outControl == nullptr) return paramErr;
  if (Record(inWindow) == nullptr) return errInvalidWindowRef;
  WindowButtons* b = ButtonsOf(inWindow, false);
  *outControl = b && IsLive(b->cancelButton) ? b->cancelButton : nullptr;
  return noErr;
}
