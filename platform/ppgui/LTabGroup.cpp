/*
 * Handles plain Tab and Shift-Tab by stepping the target through the sub-commanders with
 * wrap-around, taking the first that accepts msg_TabSelect.
 */
#include "platform/ppgui/LTabGroup.h"

#include <algorithm>

#include "platform/hitoolbox/Events.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/PPKeyCodes.h"

LTabGroup::LTabGroup(LCommander* inSuper) : LCommander(inSuper != nullptr ? inSuper : GetDefaultCommander()) {}

LTabGroup::LTabGroup(LStream*) : LCommander() {}

Boolean LTabGroup::HandleKeyPress(const EventRecord& inKeyEvent) {
  const UInt8 character = UInt8(inKeyEvent.message & charCodeMask);
  // Tab with Command, Option or Control goes to the base class; Shift only sets the direction.
  if (character == char_Tab && (inKeyEvent.modifiers & (cmdKey | optionKey | controlKey)) == 0) {
    RotateTarget((inKeyEvent.modifiers & shiftKey) != 0);
    return true;
  }
  return LCommander::HandleKeyPress(inKeyEvent);
}

bool LTabGroup::RotateTarget(bool inBackward) {
  const std::vector<LCommander*> subs = GetSubCommanders();
  if (subs.empty()) {
    return false;
  }
  // The sub-commander on the target's way up, or the latent one.
  LCommander* from = GetLatentSub();
  for (LCommander* c = GetTarget(); c != nullptr; c = c->GetSuperCommander()) {
    if (c->GetSuperCommander() == this) {
      from = c;
      break;
    }
  }
  const auto at = std::find(subs.begin(), subs.end(), from);
  const size_t n = subs.size();
  // With no starting point, the first step lands on the first sub-commander going forward (n-1
  // then 0) or the last going back (0 then n-1).
  size_t index = at == subs.end() ? (inBackward ? 0 : n - 1) : size_t(at - subs.begin());
  // At most n tries, so the current one is tried last and false means none accepted.
  for (size_t step = 0; step < n; ++step) {
    index = inBackward ? (index + n - 1) % n : (index + 1) % n;
    LCommander* next = subs[index];
    if (next->ObeyCommand(msg_TabSelect, nullptr)) {
      SwitchTarget(next);
      return true;
    }
  }
  return false;
}
