// The application window: a small Document window that holds the menu bar while no
// other Document window is shown, so that the application's menus and key equivalents
// stay reachable (at launch, and after the last document window closes). It has no
// owner: its input arrives in the host event queue with its own window pointer.
#pragma once

#include <string>

namespace host {

class HostWindow;

// Turns the window on or off. title (UTF-8) is the window's title and the heading it
// draws; message (UTF-8) the line below it.
void EnableApplicationWindow(bool on, const std::string& title = std::string(),
                             const std::string& message = std::string());
bool ApplicationWindowEnabled();

// Shows and activates the window when it is on and no other Document window is
// visible; hides it when one is. ProcessEvents calls this on every pass.
void UpdateApplicationWindow();

// The window once it was made, or null.
HostWindow* ApplicationWindow();
bool IsApplicationWindow(const HostWindow* window);

}  // namespace host
