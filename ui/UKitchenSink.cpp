/*
 * Helpers for the toolkit's windows and panes: sending commands, loading NIB windows, keeping
 * windows on screen, reading and setting panes by ID, embedding controls, a log scale, the bundle
 * version, and text dumps for the log. A failed toolbox call or a missing required object becomes
 * an exception through ULog4Cpp, with the function name and line. The descriptor and enabling
 * helpers quietly skip an ID that finds no pane, while EnableIfChecked and FattenProgressBar
 * throw.
 */
#include "ui/UKitchenSink.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <typeinfo>

#include <log4cpp/Category.hh>

#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/hitoolbox/CarbonEvents.h"
#include "platform/ppgui/LControlImp.h"
#include "platform/ppgui/LControlPane.h"
#include "platform/ppgui/LControlView.h"
#include "platform/ppgui/LView.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/StDialogHandler.h"
#include "platform/toolbox/Timing.h"
#include "ui/StNibReference.h"

namespace {

log4cpp::Category* gKitchenSinkLog = &log4cpp::Category::getInstance("UKitchenSink");

// Each failure reports its enclosing function via __func__ and its line, so a log entry points at
// the exact check.
#define KSThrowNull_(name) ULog4Cpp::ThrowNull((name), __func__, "UKitchenSink", __LINE__)
// The status is evaluated once into a local, so an argument that is a call runs only once.
#define KSThrowIfErr_(status)                                              \
  do {                                                                     \
    const long status__ = long(status);                                    \
    if (status__ != 0) ULog4Cpp::Throw(status__, __func__, "UKitchenSink", __LINE__); \
  } while (false)

std::string ClassNameOf(const std::type_info& inType) {
  int status = 0;
  // __cxa_demangle allocates with malloc, hence the free deleter. On any failure the raw mangled
  // name is returned.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(inType.name(), nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(inType.name());
}

// The first byte is the length; no terminator is read.
std::string PString(ConstStringPtr inText) { return std::string(reinterpret_cast<const char*>(inText + 1), inText[0]); }

void ToPString(const std::string& inText, Str255 outText) {
  // Longer text is cut at 255 bytes, the most a length byte can hold.
  const size_t length = std::min<size_t>(inText.size(), 255);
  outText[0] = UInt8(length);
  std::memcpy(outText + 1, inText.data(), length);
}

}  // namespace

// ---- Windows and commands ----

void UKitchenSink::SendHICommandToWindow(UInt32 inCommandID, WindowRef inWindow) {
  EventRef event = nullptr;
  // The event carries the current tick time and goes straight to the window's target, so the
  // window's handlers have run by the time the send returns.
  KSThrowIfErr_(CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, TicksToEventTime(TickCount()),
                            0, &event));
  HICommand command{};
  command.commandID = inCommandID;
  KSThrowIfErr_(SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof(command), &command));
  const OSStatus status = SendEventToEventTarget(event, GetWindowEventTarget(inWindow));
  // The event is released before the send status is checked, so a failed send still frees it.
  ReleaseEvent(event);
  KSThrowIfErr_(status);
}

WindowRef UKitchenSink::CreateWindowFromNIB(CFStringRef inNibName, CFStringRef inWindowName) {
  StNibReference nib(inNibName);
  WindowRef window = nullptr;
  KSThrowIfErr_(CreateWindowFromNib(nib.get(), inWindowName, &window));
  return window;
}

void UKitchenSink::DuckTheDock(LWindow& inWindow) {
  WindowRef window = inWindow.GetMacWindow();
  GDHandle device = nullptr;
  Rect bounds{0, 0, 0, 0};
  // When the device holding most of the window cannot be found, empty bounds are passed on and the
  // error is only logged at debug level.
  OSStatus status = GetWindowGreatestAreaDevice(window, kWindowStructureRgn, &device, &bounds);
  if (status != noErr) {
    bounds = Rect{0, 0, 0, 0};
    if (gKitchenSinkLog->isDebugEnabled()) {
      std::ostringstream text;
      text << "DuckTheDock" << " err=" << status << " device=" << std::hex << reinterpret_cast<uintptr_t>(device)
           << std::dec << " bounds LTRB={ " << bounds.left << ", " << bounds.top << ", " << bounds.right << ", "
           << bounds.bottom << " }";
      gKitchenSinkLog->debug(text.str());
    }
  }
  // With this option the window is moved onto the screen even when it is too big to fit. Errors
  // are logged, not thrown.
  status = ConstrainWindowToScreen(window, kWindowStructureRgn, kWindowConstrainMoveRegardlessOfFit, &bounds, nullptr);
  if (status != noErr && gKitchenSinkLog->isDebugEnabled()) {
    std::ostringstream text;
    text << "DuckTheDock" << "  ConstrainWindowToScreen() returned err=" << status;
    gKitchenSinkLog->debug(text.str());
  }
}

void UKitchenSink::DuckTheDock(StDialogHandler& inHandler) {
  LWindow* window = inHandler.GetDialog();
  if (window == nullptr) KSThrowNull_("window");
  DuckTheDock(*window);
}

// ---- Panes by ID ----

std::string UKitchenSink::GetDescriptorForPaneID(const LView& inView, PaneIDT inID) {
  const LPane* pane = inView.FindConstPaneByID(inID);
  // An unknown ID gives an empty string, not an error.
  if (pane == nullptr) return {};
  Str255 text;
  pane->GetDescriptor(text);
  return PString(text);
}

void UKitchenSink::SetDescriptorForPaneID(LView& inView, PaneIDT inID, const std::string& inText) {
  LPane* pane = inView.FindPaneByID(inID);
  if (pane == nullptr) return;
  Str255 text;
  ToPString(inText, text);
  pane->SetDescriptor(text);
}

void UKitchenSink::EnableIf(LView& inView, bool inEnable, PaneIDT inA, PaneIDT inB, PaneIDT inC, PaneIDT inD) {
  // Zero marks an unused slot, so callers can name one to four panes. IDs with no pane are
  // skipped.
  for (PaneIDT id : {inA, inB, inC, inD}) {
    if (id == 0) continue;
    if (LPane* pane = inView.FindPaneByID(id)) {
      if (inEnable) {
        pane->Enable();
      } else {
        pane->Disable();
      }
    }
  }
}

void UKitchenSink::EnableIfChecked(LView& inView, PaneIDT inTest, PaneIDT inA, PaneIDT inB, PaneIDT inC,
                                   PaneIDT inD) {
  LPane* testPane = inView.FindPaneByID(inTest);
  if (testPane == nullptr) KSThrowNull_("testPane");
  // Any non-zero value of the test pane counts as checked.
  EnableIf(inView, testPane->GetValue() != 0, inA, inB, inC, inD);
}

void UKitchenSink::CheckIf(LView& inView, bool inChecked, PaneIDT inID) {
  inView.SetValueForPaneID(inID, inChecked ? 1 : 0);
}

void UKitchenSink::FattenProgressBar(LView& inView, PaneIDT inID) {
  // dynamic_cast makes a pane of another class fail like a missing one, by throwing.
  auto* pane = dynamic_cast<LControlPane*>(inView.FindPaneByID(inID));
  if (pane == nullptr) KSThrowNull_("pane");
  LControlImp* controlImp = pane->GetControlImp();
  if (controlImp == nullptr) KSThrowNull_("controlImp");
  ControlRef controlRef = controlImp->GetMacControl();
  if (controlRef == nullptr) KSThrowNull_("controlRef");
  const ControlSize size = kControlSizeLarge;
  KSThrowIfErr_(SetControlData(controlRef, kControlEntireControl, kControlSizeTag, sizeof(size), &size));
}

void UKitchenSink::EmbedInParentControl(ControlRef inControl, LPane& inPane) {
  gKitchenSinkLog->debug("EmbedInParentControl");
  if (inControl == nullptr) KSThrowNull_("inControl");
  ControlRef superControl = nullptr;
  // The search climbs the superviews to the first LControlView that has a control, passing over
  // views of other classes.
  for (LView* view = inPane.GetSuperView(); view != nullptr && superControl == nullptr; view = view->GetSuperView()) {
    if (auto* controlView = dynamic_cast<LControlView*>(view)) {
      if (LControlImp* imp = controlView->GetControlImp()) superControl = imp->GetMacControl();
    }
  }
  // Without such an ancestor, the window's root control becomes the parent.
  if (superControl == nullptr) {
    KSThrowIfErr_(GetRootControl(inPane.GetMacWindow(), &superControl));
    if (superControl == nullptr) KSThrowNull_("superControl");
  }
  gKitchenSinkLog->debug("EmbedInParentControl embedding");
  KSThrowIfErr_(EmbedControl(inControl, superControl));
}

void UKitchenSink::EmbedInParentControl(LControlPane& inPane) {
  LControlImp* imp = inPane.GetControlImp();
  if (imp == nullptr) KSThrowNull_("imp");
  EmbedInParentControl(imp->GetMacControl(), inPane);
}

// ---- Numbers ----

float UKitchenSink::CalcLogValue(long inMin, long inMax, long inValue) {
  // A zero minimum or value is taken as log 0. The result is log10(inValue) divided by the span in
  // decades, without subtracting lmin. For min 1, max 1000 and value 100, this gives 2 / 3.
  const float lmin = inMin == 0 ? 0.0f : std::log10(float(inMin));
  const float lmax = std::log10(float(inMax));
  const float lv = inValue == 0 ? 0.0f : std::log10(float(inValue));
  return lv / (lmax - lmin);
}

void UKitchenSink::ThrowRuntimeError(const std::string& inText, long inNumber) {
  // The number follows a space; for example "bad size" and 7 give "bad size 7".
  throw std::runtime_error(inText + " " + std::to_string(inNumber));
}

// ---- Texts ----

std::string UKitchenSink::GetVersionString() {
  gKitchenSinkLog->debug("GetVersionString()");
  CFBundleRef bundle = CFBundleGetMainBundle();
  if (bundle == nullptr) KSThrowNull_("bundle");
  return GetVersionString(bundle);
}

std::string UKitchenSink::GetVersionString(CFBundleRef inBundle) {
  if (gKitchenSinkLog->isDebugEnabled()) {
    std::ostringstream text;
    text << "GetVersionString" << "( bundle ) bundle=" << std::hex << reinterpret_cast<uintptr_t>(inBundle);
    gKitchenSinkLog->debug(text.str());
  }
  if (inBundle == nullptr) KSThrowNull_("inBundle");
  // Only the key is created here and released. The dictionary value is got, not created, so it is
  // not released.
  CFStringRef key = CFStringCreateWithCString(nullptr, "CFBundleVersion", kCFStringEncodingMacRoman);
  CFTypeRef version = CFBundleGetValueForInfoDictionaryKey(inBundle, key);
  CFRelease(key);
  if (version == nullptr) KSThrowNull_("version");
  return cf2stdstring(version);
}

std::string UKitchenSink::ToString(const Rect& inRect) {
  std::ostringstream text;
  // The order is left, top, right, bottom, unlike the field order of Rect.
  text << "{ " << inRect.left << " " << inRect.top << " " << inRect.right << " " << inRect.bottom << " }";
  return text.str();
}

std::string UKitchenSink::ToString(const LPane& inPane) {
  SPoint32 location;
  inPane.GetFrameLocation(location);
  SDimension16 size;
  inPane.GetFrameSize(size);
  Str255 descriptor;
  inPane.GetDescriptor(descriptor);
  std::ostringstream text;
  // Upper-case A, E and V mean active, enabled and visible; lower case means not. The ID is also
  // shown as four characters.
  text << ClassNameOf(typeid(inPane)) << " id=" << inPane.GetPaneID() << "(" << char4(UInt32(inPane.GetPaneID()))
       << ") " << (inPane.IsActive() ? 'A' : 'a') << (inPane.IsEnabled() ? 'E' : 'e')
       << (inPane.IsVisible() ? 'V' : 'v') << " frameLocation hv=" << location.h << "," << location.v
       << " frameSize wh=" << size.width << "," << size.height << " descriptor=\"" << PString(descriptor) << "\"";
  return text.str();
}

std::string UKitchenSink::ViewHierarchyToString(const LPane* inPane) { return RViewHierarchyToString(inPane, 0); }

// Each level indents two spaces. A null pane prints NULL at its depth, and only panes that are
// LViews are descended into.
std::string UKitchenSink::RViewHierarchyToString(const LPane* inPane, int inDepth) {
  std::string text;
  for (int i = 0; i < inDepth; ++i) text += "  ";
  if (inPane == nullptr) return text + "NULL\n";
  text += ToString(*inPane) + "\n";
  if (const auto* view = dynamic_cast<const LView*>(inPane)) {
    for (const LPane* sub : view->GetSubPanes()) text += RViewHierarchyToString(sub, inDepth + 1);
  }
  return text;
}

void UKitchenSink::DumpCommanderChain(log4cpp::Category& inCategory, LCommander* inCommander) {
  // Nothing is walked when debug logging is off.
  if (!inCategory.isDebugEnabled()) return;
  std::ostringstream text;
  for (LCommander* commander = inCommander; commander != nullptr; commander = commander->GetSuperCommander()) {
    text << "\n" << ClassNameOf(typeid(*commander)) << " ";
    if (const auto* pane = dynamic_cast<const LPane*>(commander)) {
      text << " paneID=" << pane->GetPaneID() << " " << char4(UInt32(pane->GetPaneID())) << " ";
    }
    const ETriState duty = commander->GetOnDutyState();
    // Any state other than off or latent prints as on.
    text << " duty=" << (duty == triState_Off ? "off" : duty == triState_Latent ? "latent" : "on");
  }
  inCategory.debug(text.str());
}
