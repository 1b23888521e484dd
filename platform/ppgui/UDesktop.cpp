/*
 * Answers questions about window layering by walking the Window Manager's list from front to back
 * and mapping each Mac window to its LWindow; Mac windows without a window object are skipped. The
 * Fetch functions consider only visible windows and sort them by the windAttr layer bits. Activate
 * and Deactivate bring the window objects in line with the system's highlighting.
 */
#include "platform/ppgui/UDesktop.h"

#include "platform/hitoolbox/MacWindows.h"
#include "platform/ppgui/LWindow.h"

namespace {

// The front-most visible window object that matches.
template <class F>
LWindow* FindWindow(F inMatch) {
  // The first match wins, so the answer is the front-most match.
  for (WindowRef w = GetWindowList(); w != nullptr; w = GetNextWindow(w)) {
    LWindow* window = LWindow::FetchWindowObject(w);
    if (window != nullptr && IsWindowVisible(w) && inMatch(window)) {
      return window;
    }
  }
  return nullptr;
}

// Regular means neither modal nor floating, whether or not windAttr_Regular is set.
bool IsRegular(const LWindow* inWindow) {
  return !inWindow->HasAttribute(windAttr_Modal) && !inWindow->HasAttribute(windAttr_Floating);
}

}  // namespace

void UDesktop::SelectDeskWindow(LWindow* inWindow) {
  if (inWindow != nullptr && inWindow->GetMacWindow() != nullptr) {
    SelectWindow(inWindow->GetMacWindow());
  }
}

LWindow* UDesktop::FetchTopRegular() { return FindWindow(IsRegular); }

LWindow* UDesktop::FetchTopModal() {
  return FindWindow([](const LWindow* w) { return w->HasAttribute(windAttr_Modal); });
}

LWindow* UDesktop::FetchTopFloater() {
  return FindWindow([](const LWindow* w) { return w->HasAttribute(windAttr_Floating); });
}

LWindow* UDesktop::FetchNextRegular(const LWindow* inWindow) {
  // The lambda keeps state across the walk: windows up to and including inWindow are skipped, then
  // the first regular one is answered; a null inWindow gives the top regular window. Visibility is
  // tested before the match, so a hidden inWindow is never passed and the answer is null.
  bool passed = inWindow == nullptr;
  return FindWindow([&](const LWindow* w) {
    if (!passed) {
      passed = w == inWindow;
      return false;
    }
    return IsRegular(w);
  });
}

bool UDesktop::FrontWindowIsModal() {
  // FrontNonFloatingWindow skips floaters, so a modal window behind a floater still counts.
  LWindow* front = LWindow::FetchWindowObject(FrontNonFloatingWindow());
  return front != nullptr && front->HasAttribute(windAttr_Modal);
}

void UDesktop::Deactivate() {
  for (WindowRef w = GetWindowList(); w != nullptr; w = GetNextWindow(w)) {
    if (LWindow* window = LWindow::FetchWindowObject(w); window != nullptr && window->IsActive()) {
      window->Deactivate();
    }
  }
}

void UDesktop::Activate() {
  LWindow* front = LWindow::FetchWindowObject(FrontNonFloatingWindow());
  // The front window is activated only when the system shows it highlighted; every visible floater
  // is then activated, whatever its state.
  if (front != nullptr && IsWindowHilited(front->GetMacWindow())) {
    front->Activate();
  }
  for (WindowRef w = GetWindowList(); w != nullptr; w = GetNextWindow(w)) {
    LWindow* window = LWindow::FetchWindowObject(w);
    if (window != nullptr && window->HasAttribute(windAttr_Floating) && IsWindowVisible(w)) {
      window->Activate();
    }
  }
}
