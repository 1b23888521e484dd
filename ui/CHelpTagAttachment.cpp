/*
 * When the mouse enters its host, this installs the system help tag on the control the host wraps.
 * The tag and extended texts are read by index from one 'STR#' list. Only LStdControl and
 * LControlPane hosts are served; any other host is ignored.
 */
#include "ui/CHelpTagAttachment.h"

#include <cstring>

#include "foundation/ULog4Cpp.h"
#include "platform/hitoolbox/MacHelp.h"
#include "platform/powerplant/LStream.h"
#include "platform/ppgui/LControlImp.h"
#include "platform/ppgui/LControlPane.h"
#include "platform/ppgui/LStdControl.h"
#include "platform/resources/Resources.h"
#include "ui/UKitchenSink.h"

CHelpTagAttachment::CHelpTagAttachment(LStream* inStream) : LAttachment(inStream) {
  *inStream >> mTagSide >> mStringListID >> mTagIndex >> mExtendedIndex;
}

CHelpTagAttachment::~CHelpTagAttachment() = default;

void CHelpTagAttachment::ExecuteSelf(MessageT inMessage, void*) {
  if (inMessage != msg_MouseEntered) return;

  ControlRef control = nullptr;
  LPane* host = nullptr;
  // Each host kind hands out its ControlRef in its own way; host keeps the pane for the embedding
  // step at the end.
  if (auto* std = dynamic_cast<LStdControl*>(mOwnerHost)) {
    control = std->GetMacControl();
    host = std;
  } else if (auto* pane = dynamic_cast<LControlPane*>(mOwnerHost)) {
    LControlImp* imp = pane->GetControlImp();
    ThrowIfNull_(imp);
    control = imp->GetMacControl();
    host = pane;
  } else {
    return;
  }

  HMHelpContentRec content;
  // Zeroing first leaves every content field that is not set below empty.
  std::memset(&content, 0, sizeof content);
  content.version = kMacHelpVersion;
  content.tagSide = mTagSide;
  // The minimum content slot holds the tag text and the maximum slot holds the extended text.
  content.content[kHMMinimumContentIndex].contentType = kHMPascalStrContent;
  GetIndString(content.content[kHMMinimumContentIndex].u.tagString, mStringListID, SInt16(mTagIndex));
  content.content[kHMMaximumContentIndex].contentType = kHMPascalStrContent;
  if (mExtendedIndex != 0) {
    GetIndString(content.content[kHMMaximumContentIndex].u.tagString, mStringListID, SInt16(mExtendedIndex));
  } else {
    // With extended index 0, the extended text is a copy of the whole Str255 tag text.
    std::memcpy(content.content[kHMMaximumContentIndex].u.tagString, content.content[kHMMinimumContentIndex].u.tagString,
                sizeof(Str255));
  }
  const OSStatus status = HMSetControlHelpContent(control, &content);
  // A failed install throws its status, so the embedding below is skipped.
  if (status != noErr) ThrowCode_(status);
  // The control is embedded in its parent only after its help content is in place.
  UKitchenSink::EmbedInParentControl(control, *host);
}
