// A link of the command chain. Commanders form a tree under the top commander (the
// application); the target is the commander that gets keys and commands first, and
// whatever it does not handle goes up to its super commanders.
//
// Duty: the target and every commander above it are on duty (triState_On). Each
// commander remembers its latent sub, the sub-commander through which the target last
// went; commanders on that path below the target are latent, the rest are off.
// RestoreTarget makes the deepest commander of the latent path the target again.
//
// Deleting a commander deletes its sub-commanders; when the target was among them, its
// super commander becomes the target.
#pragma once

#include <vector>

#include "platform/powerplant/LAttachable.h"
#include "platform/powerplant/PPEvents.h"
#include "platform/powerplant/PPTypes.h"
#include "platform/ppgui/PPGuiTypes.h"

class LCommander : public virtual LAttachable {
 public:
  // Under the default commander (the one set while a layout is being built).
  LCommander();
  explicit LCommander(LCommander* inSuper);
  LCommander(const LCommander&) = delete;
  LCommander& operator=(const LCommander&) = delete;
  ~LCommander() override;

  LCommander* GetSuperCommander() const { return mSuperCommander; }
  // Moves the commander (and its subs) under another super commander; when the target
  // was in it, the old super commander becomes the target.
  virtual void SetSuperCommander(LCommander* inSuper);
  const std::vector<LCommander*>& GetSubCommanders() const { return mSubCommanders; }

  LCommander* GetLatentSub() const { return mLatentSub; }
  // inSub must be a sub-commander (or null).
  void SetLatentSub(LCommander* inSub);

  ETriState GetOnDutyState() const { return mOnDuty; }
  bool IsOnDuty() const { return mOnDuty == triState_On; }
  bool IsTarget() const { return sTarget == this; }

  static LCommander* GetTarget() { return sTarget; }
  // Makes inNewTarget (null: none) the target: the old target hears DontBeTarget, the
  // new one BeTarget, and menus are marked for an update.
  static bool SwitchTarget(LCommander* inNewTarget);
  // Makes the deepest commander on this commander's latent path the target.
  virtual void RestoreTarget();

  static LCommander* GetTopCommander() { return sTopCommander; }
  static void SetTopCommander(LCommander* inCommander) { sTopCommander = inCommander; }
  // The super commander of commanders made without one (layouts being built).
  static LCommander* GetDefaultCommander() { return sDefaultCommander; }
  static void SetDefaultCommander(LCommander* inCommander) { sDefaultCommander = inCommander; }

  // Handles a command; the default passes it to the super commander. True: handled.
  virtual Boolean ObeyCommand(CommandT inCommand, void* ioParam);
  // Tells whether a command is enabled, marked, and under which menu text (outName may
  // be left alone); the default asks the super commander, or answers disabled.
  virtual void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                 UInt16& outMark, Str255 outName);
  // The attachments first (message: the command), then ObeyCommand.
  virtual Boolean ProcessCommand(CommandT inCommand, void* ioParam = nullptr);
  // The attachments first (msg_CommandStatus), then FindCommandStatus.
  virtual void ProcessCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                    UInt16& outMark, Str255 outName);
  // A key for this commander; the default passes it to the super commander.
  virtual Boolean HandleKeyPress(const EventRecord& inKeyEvent);
  // The attachments first (msg_KeyPress), then HandleKeyPress.
  virtual Boolean ProcessKeyPress(const EventRecord& inKeyEvent);

  // Asked by a sub-commander that is about to go away (a closing window); false keeps it.
  virtual Boolean AllowSubRemoval(LCommander* inSub);
  // Asks every sub-commander, then AttemptQuitSelf.
  virtual Boolean AttemptQuit(SInt32 inSaveOption);

  // A menu item without a command of its own reports -((menuID << 16) | item).
  static bool IsSyntheticCommand(CommandT inCommand, ResIDT& outMenuID, SInt16& outMenuItem);
  static CommandT SyntheticCommandFor(ResIDT inMenuID, SInt16 inMenuItem);

  // Asks the event loop to bring the menus up to date with the target's command status.
  static void SetUpdateCommandStatus(bool inUpdate) { sUpdateCommandStatus = inUpdate; }
  static bool GetUpdateCommandStatus() { return sUpdateCommandStatus; }

 protected:
  virtual void BeTarget() {}
  virtual void DontBeTarget() {}
  virtual Boolean AttemptQuitSelf(SInt32 inSaveOption);

 private:
  static void MoveTarget(LCommander* inNewTarget);
  bool ContainsTarget() const;

  LCommander* mSuperCommander = nullptr;
  std::vector<LCommander*> mSubCommanders;
  LCommander* mLatentSub = nullptr;
  ETriState mOnDuty = triState_Off;

  static LCommander* sTarget;
  static LCommander* sTopCommander;
  static LCommander* sDefaultCommander;
  static bool sUpdateCommandStatus;
};
