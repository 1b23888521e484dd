// The windows of the application as a desktop: which one is in front, selecting one,
// and deactivating them all while something else is modal.
#pragma once

class LWindow;

class UDesktop {
 public:
  // Brings the window to the front of its layer and makes it the active window.
  static void SelectDeskWindow(LWindow* inWindow);

  // The front-most visible window object of a layer, or null.
  static LWindow* FetchTopRegular();
  static LWindow* FetchTopModal();
  static LWindow* FetchTopFloater();
  // The next visible regular window object behind inWindow, or null.
  static LWindow* FetchNextRegular(const LWindow* inWindow);
  static bool FrontWindowIsModal();

  // The front window (and the floaters) stop being active, for instance while a modal
  // interface of another module runs; Activate makes them active again.
  static void Deactivate();
  static void Activate();
};
