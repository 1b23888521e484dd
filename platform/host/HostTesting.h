// Input injection for tests: the events take Qt's normal delivery path to the window
// and arrive in the host event queue at the next ProcessEvents.
#pragma once

#include <cstdint>

#include "platform/host/HostTypes.h"

namespace host {

class HostWindow;

namespace HostTesting {

// local: content coordinates; modifiers: Mac modifier bits (HostEvents.h).
void InjectMouseDown(HostWindow& window, HostPoint local, std::uint16_t modifiers = 0);
void InjectMouseUp(HostWindow& window, HostPoint local, std::uint16_t modifiers = 0);
void InjectMouseMove(HostWindow& window, HostPoint local, bool buttonDown, std::uint16_t modifiers = 0);
// A key by Mac virtual key code and Mac Roman character code.
void InjectKeyDown(HostWindow& window, std::uint8_t keyCode, std::uint8_t charCode, std::uint16_t modifiers = 0);
void InjectKeyUp(HostWindow& window, std::uint8_t keyCode, std::uint8_t charCode, std::uint16_t modifiers = 0);
// The user's click in the close box.
void InjectCloseRequest(HostWindow& window);

}  // namespace HostTesting

}  // namespace host
