// Shows a contextual menu when its host is clicked with the Control key (or the host's
// secondary button): PreCMSelect, then PopulateMenu fills a new menu with commands
// (AddCommand), leading and trailing separators go, the menu pops up at the mouse, and
// after PostCMSelect the chosen command goes to the command target (ProcessCommand).
// Such a click goes no further than the attachment.
#pragma once

#include "platform/hitoolbox/Menus.h"
#include "platform/powerplant/LAttachment.h"
#include "platform/powerplant/PPEvents.h"

class LCommander;

class LCMAttachment : public LAttachment {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("cmat");

  // The command target is the host when it is a commander, else the target at the
  // time of the click, unless one is set.
  LCMAttachment();
  explicit LCMAttachment(LCommander* inTarget, MessageT inMessage = msg_Click);
  // The attachment record.
  explicit LCMAttachment(LStream* inStream);

  LCommander* GetCommandTarget() const { return mCommandTarget; }
  void SetCommandTarget(LCommander* inTarget) { mCommandTarget = inTarget; }

  // Inserts the item after inAfterItem (past the end: at the end) with the command.
  // "-" is a separator. inUseMetaCharacters is ignored: texts are taken literally.
  static void AddCommand(MenuRef inMenu, CommandT inCommand, ConstStringPtr inText, SInt16 inAfterItem,
                         Boolean inUseMetaCharacters = false);
  // The command of an item (cmd_Nothing for none).
  static CommandT CommandOfItem(MenuRef inMenu, MenuItemIndex inItem);

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;

  virtual void PreCMSelect(const EventRecord& inMacEvent) { (void)inMacEvent; }
  // The base adds nothing.
  virtual void PopulateMenu(MenuRef inMenu) { (void)inMenu; }
  virtual void PostCMSelect(const EventRecord& inMacEvent) { (void)inMacEvent; }

  // The commander that gets the chosen command.
  LCommander* FindCommandTarget() const;

  LCommander* mCommandTarget = nullptr;
};
