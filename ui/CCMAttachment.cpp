/*
 * Builds a contextual menu from a 'MENU' template, asking the command target for each item's
 * status, text and mark. It also forwards the pre- and post-selection calls to a target that is a
 * CCMClient. With no template ID, it falls back to the base attachment's menu.
 */
#include "ui/CCMAttachment.h"

#include <log4cpp/Category.hh>

#include "platform/powerplant/LStream.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LMenu.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/UCMMUtils.h"
#include "ui/CCMClient.h"

namespace {
log4cpp::Category* gCMAttachmentLog = &log4cpp::Category::getInstance("CCMAttachment");

// Items added with AddCommand go after everything added before them.
constexpr SInt16 kAppendItem = 32000;
}  // namespace

CCMAttachment::CCMAttachment() = default;

CCMAttachment::CCMAttachment(LCommander* inTarget, MessageT inMessage) : LCMAttachment(inTarget, inMessage) {}

CCMAttachment::CCMAttachment(LStream* inStream) : LCMAttachment(inStream) {
  *inStream >> m_nTemplateID;
  gCMAttachmentLog->debug("template ID %d", int(m_nTemplateID));
}

CCMAttachment::~CCMAttachment() = default;

void CCMAttachment::SetTemplateMenuID(SInt16 inTemplateID) { m_nTemplateID = inTemplateID; }

void CCMAttachment::PreCMSelect(const EventRecord& inMacEvent) {
  // Targets that do not derive from CCMClient are skipped without notice.
  if (auto* client = dynamic_cast<CCMClient*>(FindCommandTarget())) {
    client->PreCMSelect(inMacEvent);
  }
}

void CCMAttachment::PostCMSelect(const EventRecord& inMacEvent) {
  if (auto* client = dynamic_cast<CCMClient*>(FindCommandTarget())) {
    client->PostCMSelect(inMacEvent);
  }
}

void CCMAttachment::PopulateMenu(MenuRef inMenu) {
  if (m_nTemplateID == 0) {
    LCMAttachment::PopulateMenu(inMenu);
    return;
  }
  LMenu templateMenu(m_nTemplateID);
  MenuRef source = templateMenu.GetMacMenuH();
  const SInt16 count = templateMenu.CountItems();
  gCMAttachmentLog->debug("template items %d", int(count));
  LCommander* target = FindCommandTarget();
  for (SInt16 item = 1; item <= count; ++item) {
    Str255 text;
    GetMenuItemText(source, MenuItemIndex(item), text);
    const CommandT command = templateMenu.CommandFromIndex(item);
    Boolean enabled = true;
    Boolean usesMark = false;
    UInt16 mark = 0;
    // The target may rewrite the item text and set its enabled state and mark; items without a
    // command, or with no target, keep the template's text and stay enabled.
    if (command != cmd_Nothing && target != nullptr) {
      target->FindCommandStatus(command, enabled, usesMark, mark, text);
    }
    // Disabled commands are left out of the menu rather than shown dimmed.
    if (!enabled) {
      continue;
    }
    AddCommand(inMenu, command, text, kAppendItem, false);
    if (usesMark) {
      // The item just added is the menu's last, so its index is the current item count.
      SetItemMark(inMenu, MenuItemIndex(CountMenuItems(inMenu)), CharParameter(mark));
    }
  }
  // Leaving items out can leave a divider at either end, so both ends are stripped.
  UCMMUtils::StripFirstDivider(inMenu);
  UCMMUtils::StripLastDivider(inMenu);
}
