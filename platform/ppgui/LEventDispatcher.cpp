/*
 * Runs the event loop. DoEventTurn waits for one event, lets the host's attachments see it, and
 * then either dispatches it or spends idle time. Idle time adjusts the cursor and sets the mouse
 * region that WaitNextEvent watches. It also rebuilds the menus after any event that raised the
 * update-command-status flag. Dispatchers nest: each new one becomes current and remembers the one
 * before it. Each one also hooks app-modal toolbox loops, so windows are drawn and periodicals get
 * time inside those loops.
 */
#include "platform/ppgui/LEventDispatcher.h"

#include <exception>

#include "platform/hitoolbox/CarbonEvents.h"
#include "platform/hitoolbox/Events.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/hitoolbox/Menus.h"
#include "platform/powerplant/LAttachable.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LMenu.h"
#include "platform/ppgui/LMenuBar.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/UDesktop.h"

LEventDispatcher* LEventDispatcher::sCurrentDispatcher = nullptr;

namespace {

// The events of an app-modal loop of the Carbon events: windows are drawn and
// activated, and periodicals get their time, as in our own loops. Clicks and keys stay
// with the modal window.
void ModalLoopEvent(const EventRecord& inMacEvent) {
  // Between construction and destruction, this is the newest dispatcher still alive.
  LEventDispatcher* dispatcher = LEventDispatcher::GetCurrentEventDispatcher();
  if (dispatcher == nullptr) {
    return;
  }
  try {
    switch (inMacEvent.what) {
      case nullEvent:
        LPeriodical::DevoteTimeToIdlers(inMacEvent);
        break;
      case updateEvt:
      case activateEvt:
      case osEvt:
        dispatcher->DispatchEvent(inMacEvent);
        break;
      default:
        break;
    }
    // Repeaters get time on every event of the modal loop, as in DoEventTurn.
    LPeriodical::DevoteTimeToRepeaters(inMacEvent);
  } catch (const LException& e) {
    Str255 text;
    e.GetErrorString(text);
    SignalPStr_(text);
  } catch (const std::exception& e) {
    SignalString_(e.what());
  } catch (...) {
    SignalString_("unknown exception in an app-modal loop");
  }
}

}  // namespace

LEventDispatcher::LEventDispatcher() : mMouseRgn(NewRgn()), mPreviousDispatcher(sCurrentDispatcher) {
  // The new dispatcher becomes current and restores the previous one when it dies. A dispatcher
  // that is no longer on top leaves the current one alone.
  sCurrentDispatcher = this;
  hitoolbox::SetModalLoopEventHook(&ModalLoopEvent);
}

LEventDispatcher::~LEventDispatcher() {
  if (sCurrentDispatcher == this) {
    sCurrentDispatcher = mPreviousDispatcher;
  }
  DisposeRgn(mMouseRgn);
}

void LEventDispatcher::DoEventTurn(LAttachable* inHost, UInt32 inSleep) {
  EventRecord event{};
  const bool gotEvent = WaitNextEvent(everyEvent, &event, inSleep, mMouseRgn);
  // When the host's attachments return false, the event is neither dispatched nor used as idle
  // time. Repeaters still get their turn.
  if (inHost == nullptr || inHost->ExecuteAttachments(msg_Event, &event)) {
    if (gotEvent) {
      DispatchEvent(event);
    } else {
      UseIdleTime(event);
    }
  }
  LPeriodical::DevoteTimeToRepeaters(event);
}

void LEventDispatcher::DispatchEvent(const EventRecord& inMacEvent) {
  switch (inMacEvent.what) {
    case mouseDown:
      EventMouseDown(inMacEvent);
      break;
    case mouseUp:
      // Mouse-up, key-up and high-level events reach handlers that do nothing here.
      EventMouseUp(inMacEvent);
      break;
    case keyDown:
    case autoKey:
      EventKeyDown(inMacEvent);
      break;
    case keyUp:
      EventKeyUp(inMacEvent);
      break;
    case updateEvt:
      EventUpdate(inMacEvent);
      break;
    case activateEvt:
      EventActivate(inMacEvent);
      break;
    case osEvt:
      EventOS(inMacEvent);
      break;
    case kHighLevelEvent:
      EventHighLevel(inMacEvent);
      break;
    default:
      break;
  }
}

void LEventDispatcher::UseIdleTime(const EventRecord& inMacEvent) {
  AdjustCursor(inMacEvent);
  LPeriodical::DevoteTimeToIdlers(inMacEvent);
  // Menus are rebuilt only at idle time after something raised the flag, not on every turn.
  if (LCommander::GetUpdateCommandStatus()) {
    UpdateMenus();
  }
}

void LEventDispatcher::UpdateMenus() {
  // The flag is cleared first, so a command status that raises it again is rebuilt on the next
  // idle.
  LCommander::SetUpdateCommandStatus(false);
  LMenuBar* menuBar = LMenuBar::GetCurrentMenuBar();
  if (menuBar == nullptr) {
    return;
  }
  LCommander* target = LCommander::GetTarget();
  // With no target, the top commander answers for every menu command.
  if (target == nullptr) {
    target = LCommander::GetTopCommander();
  }
  for (LMenu* menu : menuBar->GetMenus()) {
    MenuRef macMenu = menu->GetMacMenuH();
    SInt16 item = 0;
    CommandT command;
    while (menu->FindNextCommand(item, command)) {
      Boolean enabled = false;
      Boolean usesMark = false;
      UInt16 mark = 0;
      Str255 name;
      name[0] = 0;
      if (target != nullptr) {
        target->ProcessCommandStatus(command, enabled, usesMark, mark, name);
      }
      if (enabled) {
        EnableMenuItem(macMenu, MenuItemIndex(item));
      } else {
        DisableMenuItem(macMenu, MenuItemIndex(item));
      }
      if (usesMark) {
        SetItemMark(macMenu, MenuItemIndex(item), CharParameter(mark));
      }
      // An empty name keeps the item's text as it is.
      if (name[0] > 0) {
        SetMenuItemText(macMenu, MenuItemIndex(item), name);
      }
    }
  }
}

void LEventDispatcher::ProcessMenuChoice(SInt32 inMenuChoice) {
  // The high word holds the menu ID and the low word the item. For example, 0x00800003 gives menu
  // 128, item 3.
  const ResIDT menuID = ResIDT(inMenuChoice >> 16);
  const SInt16 item = SInt16(inMenuChoice & 0xFFFF);
  LMenuBar* menuBar = LMenuBar::GetCurrentMenuBar();
  CommandT command = menuBar != nullptr ? menuBar->FindCommand(menuID, item) : cmd_Nothing;
  if (command == cmd_Nothing) {
    // An item with no command in the menu bar gets a synthetic command built from its menu and
    // item.
    command = LCommander::SyntheticCommandFor(menuID, item);
  }
  LCommander* target = LCommander::GetTarget();
  if (target == nullptr) {
    target = LCommander::GetTopCommander();
  }
  if (target != nullptr) {
    SInt32 choice = inMenuChoice;
    target->ProcessCommand(command, &choice);
  }
  // The menu title is unhighlighted only after the command has run.
  HiliteMenu(0);
  LCommander::SetUpdateCommandStatus(true);
}

void LEventDispatcher::AdjustCursor(const EventRecord& inMacEvent) {
  WindowRef macWindow = nullptr;
  const SInt16 part = FindWindow(inMacEvent.where, &macWindow);
  LWindow* window = LWindow::FetchWindowObject(macWindow);
  // The window fills the mouse region with the area where its cursor holds. Outside any content
  // area, the last pane the mouse was in gets its leave.
  SetEmptyRgn(mMouseRgn);
  if (window != nullptr && (part == inContent || part == inGrow)) {
    Point portPt = inMacEvent.where;
    window->GlobalToPortPoint(portPt);
    window->AdjustContentMouse(portPt, inMacEvent, mMouseRgn);
  } else {
    if (LPane* last = LPane::GetLastPaneMoused()) {
      LPane::SetLastPaneMoused(nullptr);
      if (last->ExecuteAttachments(msg_MouseLeft, nullptr)) {
        last->MouseLeave();
      }
    }
    Cursor arrow;
    SetCursor(GetQDGlobalsArrow(&arrow));
  }
  // If the region does not contain the mouse, it becomes the single pixel under the mouse, so any
  // move brings a mouse-moved event.
  if (!PtInRgn(inMacEvent.where, mMouseRgn)) {
    // Nothing changes until the mouse moves.
    const Rect spot{inMacEvent.where.v, inMacEvent.where.h, SInt16(inMacEvent.where.v + 1),
                    SInt16(inMacEvent.where.h + 1)};
    RectRgn(mMouseRgn, &spot);
  }
}

void LEventDispatcher::EventMouseDown(const EventRecord& inMacEvent) {
  WindowRef macWindow = nullptr;
  const SInt16 part = FindWindow(inMacEvent.where, &macWindow);
  if (part == inMenuBar) {
    ClickMenuBar(inMacEvent);
    return;
  }
  LWindow* window = LWindow::FetchWindowObject(macWindow);
  if (window == nullptr) {
    return;
  }
  // While a modal window is in front, the others take no clicks.
  LWindow* modal = UDesktop::FetchTopModal();
  if (modal != nullptr && UDesktop::FrontWindowIsModal() && window != modal &&
      !window->HasAttribute(windAttr_Floating)) {
    SysBeep(1);
    return;
  }
  window->HandleClick(inMacEvent, part);
  LCommander::SetUpdateCommandStatus(true);
}

void LEventDispatcher::EventMouseUp(const EventRecord&) {}

void LEventDispatcher::EventKeyDown(const EventRecord& inMacEvent) {
  if (inMacEvent.modifiers & cmdKey) {
    // The menus are brought up to date before the key is matched, so the shortcut sees the
    // target's current command states.
    UpdateMenus();
    if (const UInt32 choice = MenuEvent(&inMacEvent); choice != 0) {
      ProcessMenuChoice(SInt32(choice));
      return;
    }
  }
  LCommander* target = LCommander::GetTarget();
  if (target != nullptr) {
    target->ProcessKeyPress(inMacEvent);
  }
  // Keys and clicks may change what commands can do.
  LCommander::SetUpdateCommandStatus(true);
}

void LEventDispatcher::EventKeyUp(const EventRecord&) {}

void LEventDispatcher::EventUpdate(const EventRecord& inMacEvent) {
  WindowRef macWindow = EventMessageToWindow(inMacEvent.message);
  if (LWindow* window = LWindow::FetchWindowObject(macWindow)) {
    window->UpdatePort();
  } else if (macWindow != nullptr) {
    // Nobody draws it: take the update away so that it does not come again.
    BeginUpdate(macWindow);
    EndUpdate(macWindow);
  }
}

void LEventDispatcher::EventActivate(const EventRecord& inMacEvent) {
  LWindow* window = LWindow::FetchWindowObject(EventMessageToWindow(inMacEvent.message));
  if (window == nullptr) {
    return;
  }
  if (inMacEvent.modifiers & activeFlag) {
    window->Activate();
  } else {
    window->Deactivate();
  }
}

void LEventDispatcher::EventOS(const EventRecord& inMacEvent) {
  // The high byte of the message tells mouse-moved from suspend/resume.
  const UInt32 kind = inMacEvent.message >> 24;
  if (kind == mouseMovedMessage) {
    AdjustCursor(inMacEvent);
  } else if (kind == suspendResumeMessage) {
    if (inMacEvent.message & resumeFlag) {
      UDesktop::Activate();
    } else {
      UDesktop::Deactivate();
    }
  }
}

void LEventDispatcher::EventHighLevel(const EventRecord&) {}

void LEventDispatcher::ClickMenuBar(const EventRecord& inMacEvent) {
  // Menu states are refreshed before the menu opens, so the user sees them as the target has them
  // now.
  UpdateMenus();
  if (const SInt32 choice = MenuSelect(inMacEvent.where); choice != 0) {
    ProcessMenuChoice(choice);
  }
}
