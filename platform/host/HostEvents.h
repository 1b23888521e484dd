// Input and window events of the host, queued in arrival order for the Event Manager
// to drain. Modifier bits, key codes and character codes are already the Mac ones.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host/HostTypes.h"

namespace host {

class HostWindow;

enum class HostEventKind {
  MouseDown,
  MouseUp,
  MouseMoved,
  KeyDown,
  KeyUp,
  AutoKey,       // a key held down, repeating
  Wheel,
  Activate,      // the window became the active (key) window
  Deactivate,
  Resized,       // the content area changed size; area holds the new content rectangle
  Moved,         // the content area moved; area holds it in global coordinates
  CloseRequest,  // the user asked to close the window; nothing is closed yet
  Update,        // area (content coordinates) needs drawing
};

// Modifier bits, as the Event Manager reports them. The Command key is Ctrl.
enum : std::uint16_t {
  kModButtonState = 0x0080,  // set while the mouse button is up
  kModCmd = 0x0100,
  kModShift = 0x0200,
  kModCapsLock = 0x0400,
  kModOption = 0x0800,
  kModControl = 0x1000,
};

struct HostEvent {
  HostEventKind kind = HostEventKind::MouseMoved;
  HostWindow* window = nullptr;
  HostPoint global;      // mouse position in global coordinates
  HostPoint local;       // the same in the window's content coordinates
  std::uint16_t modifiers = 0;
  std::uint8_t charCode = 0;  // Mac Roman, key events
  std::uint8_t keyCode = 0;   // Mac virtual key code, key events
  std::uint32_t when = 0;     // ticks
  int clickCount = 0;         // 1 for a single click, 2 for a double click ...
  int wheelX = 0;             // wheel steps; positive = away from the user / to the right
  int wheelY = 0;
  HostRect area;
};

// The queue. Events are appended by ProcessEvents (HostApp.h) and by PostEvent.
bool NextEvent(HostEvent& out);
std::size_t PendingEventCount();
const HostEvent& PendingEventAt(std::size_t index);
void RemovePendingEvent(std::size_t index);
void PostEvent(const HostEvent& event);
void FlushPendingEvents();

// Input state as of the last event the host delivered.
bool IsMouseButtonDown();
HostPoint MousePosition();
std::uint16_t CurrentModifiers();
// Bit k of keys[k / 8] (k = Mac virtual key code, bit k % 8) is set while key k is held.
void KeysDown(std::uint8_t keys[16]);

// Mac virtual key codes of keys without a printing character.
enum : std::uint8_t {
  kKeyReturn = 0x24,
  kKeyTab = 0x30,
  kKeySpace = 0x31,
  kKeyDelete = 0x33,  // backspace
  kKeyEscape = 0x35,
  kKeyEnter = 0x4C,
  kKeyHelp = 0x72,
  kKeyHome = 0x73,
  kKeyPageUp = 0x74,
  kKeyForwardDelete = 0x75,
  kKeyEnd = 0x77,
  kKeyPageDown = 0x79,
  kKeyLeft = 0x7B,
  kKeyRight = 0x7C,
  kKeyDown = 0x7D,
  kKeyUp = 0x7E,
};

}  // namespace host
