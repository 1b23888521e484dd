/*
 * Implements the helpers the statistics lists share: one hooks object, string-list lookups into
 * text or menu items, the save and many-filter alerts, filter creation through the current filter
 * manager, and select-related, which chains filter nodes into one filter and sends it up the
 * commander chain.
 */
#include "statviews/CStatListCommands.h"

#include <cstring>
#include <memory>

#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "filters/CFilterNode.h"
#include "platform/ppgui/LCommander.h"
#include "platform/resources/Resources.h"
#include "statviews/StatListHooks.h"
#include "ui/UAlertUtils.h"

// A function-local static, created on first call, so every caller shares the same hooks.
SStatListHooks& StatListHooks::Hooks() {
  static SStatListHooks hooks;
  return hooks;
}

namespace StatListCommands {

std::string ListText(SInt16 inListID, SInt16 inItem) {
  Str255 text;
  GetIndString(text, inListID, inItem);
  // Pascal string: byte 0 is the length, and the text follows it.
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void SetItemText(Str255 outName, SInt16 inListID, SInt16 inItem) {
  if (outName == nullptr) {
    return;
  }
  Str255 text;
  GetIndString(text, inListID, inItem);
  // An empty item leaves the menu item name unchanged.
  if (text[0] != 0) {
    std::memcpy(outName, text, size_t(text[0]) + 1);
  }
}

void ShowSaveUnavailable() {
  Str255 text;
  GetIndString(text, 130, 2);
  UAlertUtils::ShowAlert(10000, 0, text, 128, -1);
}

bool ConfirmMakeFilters(SInt32 inSelectedCount) {
  // Up to 10 selections need no confirmation alert.
  if (inSelectedCount <= 10) {
    return true;
  }
  Str255 text;
  GetIndString(text, 2000, 65);
  return UAlertUtils::ShowAlert(10001, 2, text, 128, -1) != UAlertUtils::kAlertCancel;
}

std::vector<UInt16> MakeFilters(const std::vector<SFilterParties>& inParties) {
  std::vector<UInt16> kept;
  CFilterManager* manager = CFilterManager::GetCurManager();
  if (manager == nullptr) {
    return kept;
  }
  for (const SFilterParties& parties : inParties) {
    CMediaSpec address1 = parties.address1;
    CMediaSpec address2 = parties.address2;
    CMediaSpec protocol = parties.protocol;
    // Parties of type 0 are passed as null. An ID of 0xFFFF means creation failed, and that
    // element is skipped.
    const FILTER_ID id = manager->MakeFilterFromConversation(
        address1.fType != 0 ? &address1 : nullptr, address2.fType != 0 ? &address2 : nullptr, nullptr, nullptr,
        protocol.fType != 0 ? &protocol : nullptr, parties.bothWays);
    if (id == 0xFFFF) {
      continue;
    }
    // Only a dialog result of 900 keeps the filter; any other result deletes it.
    if (manager->EditFilter(id, true) == 900) {
      kept.push_back(id);
    } else {
      manager->DeleteFilter(id);
    }
  }
  return kept;
}

void SelectRelated(LCommander& inFrom, const std::vector<CFilterNode*>& inNodes) {
  CFilter filter;
  CFilterNode* previous = nullptr;
  // The first node becomes the root, and each later node is an or-child of the one before. An
  // empty vector sends a filter with no root.
  for (CFilterNode* node : inNodes) {
    if (previous == nullptr) {
      filter.SetRootNode(node);
    } else {
      previous->AddOrNode(node);
    }
    previous = node;
  }
  inFrom.ProcessCommand(cmd_DoSelectRelated, &filter);
}

bool CanSelectRelated(LCommander& inFrom) {
  Boolean enabled = false;
  Boolean usesMark = false;
  UInt16 mark = 0;
  Str255 name = {0};
  // enabled stays false unless some commander in the chain enables the command.
  inFrom.ProcessCommandStatus(cmd_DoSelectRelated, enabled, usesMark, mark, name);
  return enabled;
}

}  // namespace StatListCommands
