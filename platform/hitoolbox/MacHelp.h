// Help tags: a control's help content, shown as a small tag window under the control
// once the mouse has rested over it for the tag delay. The tag goes away when the mouse
// leaves the control (or its hot rectangle) or tags are switched off.
#pragma once

#include <string>

#include "platform/corefoundation/CoreFoundation.h"
#include "platform/hitoolbox/Controls.h"

using HMContentType = OSType;
enum : HMContentType {
  kHMNoContent = FOUR_CHAR_CODE("none"),
  kHMCFStringContent = FOUR_CHAR_CODE("cfst"),
  kHMPascalStrContent = FOUR_CHAR_CODE("pstr"),
  kHMStringResContent = FOUR_CHAR_CODE("str#"),
  kHMStrResContent = FOUR_CHAR_CODE("str "),
};

using HMTagDisplaySide = SInt16;
enum : HMTagDisplaySide { kHMDefaultSide = 0 };  // the tag goes centred below the control

struct HMStringResType {
  SInt16 hmmResID;  // 'STR#'
  SInt16 hmmIndex;  // 1-based
};

struct HMHelpContent {
  HMContentType contentType;
  union {
    CFStringRef tagCFString;
    Str255 tagString;
    HMStringResType tagStringRes;
    SInt16 tagStrRes;  // 'STR '
  } u;
};

constexpr SInt32 kMacHelpVersion = 3;
enum { kHMMinimumContentIndex = 0, kHMMaximumContentIndex = 1 };

// content[0] is the tag; content[1], when it has text, is shown instead while the
// Command key is down. An empty absHotRect means the control's bounds.
struct HMHelpContentRec {
  SInt32 version;
  Rect absHotRect;  // global
  HMTagDisplaySide tagSide;
  HMHelpContent content[2];
};

enum : OSStatus { hmHelpManagerNotInited = -855, hmUnknownHelpType = -859 };

// The content is copied; null removes the control's tag. hmUnknownHelpType for a
// content type not listed above, paramErr for a record of another version.
OSStatus HMSetControlHelpContent(ControlRef inControl, const HMHelpContentRec* inContent);
// Tags are shown (the default) or not.
OSStatus HMSetHelpTagsDisplayed(Boolean inDisplayTags);
Boolean HMAreHelpTagsDisplayed();
// How long the mouse rests before a tag appears, in milliseconds (default 750).
OSStatus HMSetTagDelay(SInt32 inDelay);
OSStatus HMGetTagDelay(SInt32* outDelay);
// Hides the tag shown now; the mouse must leave and come back to show it again.
OSStatus HMHideTag();

namespace MacHelpTesting {

// The text (Mac Roman) of the tag shown now, empty when none is.
std::string ShownTagText();
// The tag's window, null when none is shown.
WindowRef TagWindow();

}  // namespace MacHelpTesting
