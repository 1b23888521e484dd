/*
 * Keeps the commander tree and the one target. Each commander holds links to its super commander,
 * its subs and its latent sub, plus its own duty state, while sTarget, sTopCommander and
 * sDefaultCommander are shared. MoveTarget rewrites duty states and latent subs, and the
 * destructor and SetSuperCommander call it before unlinking, so the target leaves a branch before
 * that branch is detached. Commands, status queries and keys each run the commander's attachments
 * first, then climb the super commanders until one handles them.
 */
#include "platform/ppgui/LCommander.h"

#include <algorithm>

#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/UViewReanimator.h"

LCommander* LCommander::sTarget = nullptr;
LCommander* LCommander::sTopCommander = nullptr;
LCommander* LCommander::sDefaultCommander = nullptr;
bool LCommander::sUpdateCommandStatus = false;

// Commanders made while a layout is built hang under the default commander; with none set, the
// commander starts as a root.
LCommander::LCommander() : LCommander(sDefaultCommander) {}

LCommander::LCommander(LCommander* inSuper) {
  UViewReanimator::InstallBuildObserver();
  if (inSuper != nullptr) {
    mSuperCommander = inSuper;
    inSuper->mSubCommanders.push_back(this);
  }
}

LCommander::~LCommander() {
  // The target moves to the super commander before the subs are deleted, so each sub's destructor
  // already finds the target outside it.
  if (ContainsTarget()) {
    MoveTarget(mSuperCommander);
  }
  // Each sub takes itself out of the list as it goes.
  while (!mSubCommanders.empty()) {
    delete mSubCommanders.back();
  }
  if (mSuperCommander != nullptr) {
    auto& subs = mSuperCommander->mSubCommanders;
    // Erase-remove takes out every copy of this pointer, and the latent sub is cleared so
    // RestoreTarget cannot walk into a deleted commander.
    subs.erase(std::remove(subs.begin(), subs.end(), this), subs.end());
    if (mSuperCommander->mLatentSub == this) {
      mSuperCommander->mLatentSub = nullptr;
    }
  }
  // The static links are cleared too, so none is left pointing at a deleted commander.
  if (sTarget == this) {
    sTarget = nullptr;
  }
  if (sTopCommander == this) {
    sTopCommander = nullptr;
  }
  if (sDefaultCommander == this) {
    sDefaultCommander = nullptr;
  }
}

bool LCommander::ContainsTarget() const {
  // Climbs from the target: true when this commander is the target or above it; false when there
  // is no target.
  for (LCommander* c = sTarget; c != nullptr; c = c->mSuperCommander) {
    if (c == this) {
      return true;
    }
  }
  return false;
}

void LCommander::SetSuperCommander(LCommander* inSuper) {
  if (inSuper == mSuperCommander) {
    return;
  }
  // Rejects a super commander that is this commander or lies below it. For example, moving A under
  // its own sub B finds A while climbing from B, and paramErr is thrown.
  for (LCommander* c = inSuper; c != nullptr; c = c->mSuperCommander) {
    if (c == this) {
      Throw_(paramErr);  // would make a loop
    }
  }
  // As in the destructor, the target leaves the branch before it is unlinked, landing on the old
  // super commander.
  if (ContainsTarget()) {
    MoveTarget(mSuperCommander);
  }
  if (mSuperCommander != nullptr) {
    auto& subs = mSuperCommander->mSubCommanders;
    subs.erase(std::remove(subs.begin(), subs.end(), this), subs.end());
    if (mSuperCommander->mLatentSub == this) {
      mSuperCommander->mLatentSub = nullptr;
    }
  }
  mSuperCommander = inSuper;
  if (inSuper != nullptr) {
    inSuper->mSubCommanders.push_back(this);
  }
}

void LCommander::SetLatentSub(LCommander* inSub) {
  // A latent sub must already be a direct sub; otherwise a debug signal is raised and nothing
  // changes.
  if (inSub != nullptr && inSub->mSuperCommander != this) {
    SignalString_("latent sub is not a sub-commander");
    return;
  }
  mLatentSub = inSub;
  // Only a commander that is on duty or latent marks the new path; an off commander leaves duty
  // states alone.
  if (inSub != nullptr && mOnDuty != triState_Off && !inSub->IsOnDuty()) {
    // The new latent path below the target (or below a latent commander) is latent.
    for (LCommander* c = inSub; c != nullptr; c = c->mLatentSub) {
      c->mOnDuty = triState_Latent;
    }
  }
}

bool LCommander::SwitchTarget(LCommander* inNewTarget) {
  // Switching to the current target does nothing, so BeTarget is not called twice; the result is
  // always true.
  if (inNewTarget != sTarget) {
    MoveTarget(inNewTarget);
  }
  return true;
}

void LCommander::MoveTarget(LCommander* inNewTarget) {
  // Example: moving the target from pane P in window W to pane Q in W turns P off, leaves W and
  // everything above it on, makes Q W's latent sub, and marks Q's latent path latent.
  LCommander* oldTarget = sTarget;
  std::vector<LCommander*> newChain;
  for (LCommander* c = inNewTarget; c != nullptr; c = c->mSuperCommander) {
    newChain.push_back(c);
  }
  if (oldTarget != nullptr) {
    oldTarget->DontBeTarget();
  }
  // Everything that was on duty and is not above the new target goes off duty, and so
  // does the latent path hanging below it.
  for (LCommander* c = oldTarget; c != nullptr; c = c->mSuperCommander) {
    // The climb stops at the first commander shared with the new chain; from there up, commanders
    // stay on duty.
    if (std::find(newChain.begin(), newChain.end(), c) != newChain.end()) {
      break;
    }
    c->mOnDuty = triState_Off;
  }
  for (LCommander* c = oldTarget == nullptr ? nullptr : oldTarget->mLatentSub; c != nullptr; c = c->mLatentSub) {
    c->mOnDuty = triState_Off;
  }
  // Top down, each commander of the new chain goes on duty and becomes its super commander's
  // latent sub, so the latent path now ends at the new target.
  for (auto it = newChain.rbegin(); it != newChain.rend(); ++it) {
    LCommander* c = *it;
    c->mOnDuty = triState_On;
    if (c->mSuperCommander != nullptr) {
      c->mSuperCommander->mLatentSub = c;
    }
  }
  if (inNewTarget != nullptr) {
    for (LCommander* c = inNewTarget->mLatentSub; c != nullptr; c = c->mLatentSub) {
      c->mOnDuty = triState_Latent;
    }
  }
  sTarget = inNewTarget;
  // Menus are flagged for an update before BeTarget runs.
  SetUpdateCommandStatus(true);
  if (inNewTarget != nullptr) {
    inNewTarget->BeTarget();
  }
}

void LCommander::RestoreTarget() {
  LCommander* target = this;
  // Follows latent subs down; with none, this commander itself becomes the target.
  while (target->mLatentSub != nullptr) {
    target = target->mLatentSub;
  }
  SwitchTarget(target);
}

Boolean LCommander::ObeyCommand(CommandT inCommand, void* ioParam) {
  if (mSuperCommander != nullptr) {
    return mSuperCommander->ProcessCommand(inCommand, ioParam);
  }
  return false;
}

void LCommander::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                   UInt16& outMark, Str255 outName) {
  if (mSuperCommander != nullptr) {
    mSuperCommander->ProcessCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
  } else {
    outEnabled = false;
  }
}

Boolean LCommander::ProcessCommand(CommandT inCommand, void* ioParam) {
  // An attachment that returns false stops the host, and the command counts as handled.
  if (!ExecuteAttachments(MessageT(inCommand), ioParam)) {
    return true;
  }
  return ObeyCommand(inCommand, ioParam);
}

void LCommander::ProcessCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                      UInt16& outMark, Str255 outName) {
  SCommandStatus status{&outEnabled, inCommand, &outUsesMark, &outMark, outName};
  // When an attachment stops the host, the status it wrote through the pointers in status stands.
  if (ExecuteAttachments(msg_CommandStatus, &status)) {
    FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
  }
}

Boolean LCommander::HandleKeyPress(const EventRecord& inKeyEvent) {
  if (mSuperCommander != nullptr) {
    return mSuperCommander->ProcessKeyPress(inKeyEvent);
  }
  return false;
}

Boolean LCommander::ProcessKeyPress(const EventRecord& inKeyEvent) {
  // The attachments get a copy of the event, so changes they make to it do not reach
  // HandleKeyPress.
  EventRecord event = inKeyEvent;
  if (!ExecuteAttachments(msg_KeyPress, &event)) {
    return true;
  }
  return HandleKeyPress(inKeyEvent);
}

Boolean LCommander::AllowSubRemoval(LCommander*) { return true; }

Boolean LCommander::AttemptQuit(SInt32 inSaveOption) {
  // Copy: a sub may close (and delete itself) while it is asked.
  std::vector<LCommander*> subs = mSubCommanders;
  for (LCommander* sub : subs) {
    // A sub no longer in the live list was deleted while an earlier sub quit, and is skipped. The
    // first sub that refuses stops the quit before AttemptQuitSelf.
    if (std::find(mSubCommanders.begin(), mSubCommanders.end(), sub) == mSubCommanders.end()) {
      continue;
    }
    if (!sub->AttemptQuit(inSaveOption)) {
      return false;
    }
  }
  return AttemptQuitSelf(inSaveOption);
}

Boolean LCommander::AttemptQuitSelf(SInt32) { return true; }

bool LCommander::IsSyntheticCommand(CommandT inCommand, ResIDT& outMenuID, SInt16& outMenuItem) {
  // Only negatives whose negation fits in a long qualify, and the menu ID must be 1 to 0x7FFF. For
  // example, -0x00800003 gives menu 128 and item 3.
  if (inCommand >= 0 || inCommand < -0x7FFFFFFFL) {
    return false;
  }
  const long positive = -inCommand;
  const long menuID = positive >> 16;
  if (menuID <= 0 || menuID > 0x7FFF) {
    return false;
  }
  outMenuID = ResIDT(menuID);
  outMenuItem = SInt16(positive & 0xFFFF);
  return true;
}

CommandT LCommander::SyntheticCommandFor(ResIDT inMenuID, SInt16 inMenuItem) {
  // The item goes through UInt16 so a negative item cannot set the high bits. Menu 128, item 3
  // gives -((128 << 16) | 3) = -8388611.
  return -((CommandT(inMenuID) << 16) | CommandT(UInt16(inMenuItem)));
}
