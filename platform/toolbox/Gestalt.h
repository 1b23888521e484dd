// Gestalt: answers what the system offers, by four-character selector.
#pragma once

#include "platform/toolbox/MacTypes.h"

enum : OSType {
  gestaltSystemVersion = 'sysv',
  gestaltAppearanceAttr = 'appr',
  gestaltQuickdrawFeatures = 'qdrw',
  gestaltFSAttr = 'fs  ',
  gestaltOSAttr = 'os  ',
  gestaltAddressingModeAttr = 'addr',
  gestaltOpenTpt = 'otan',
  gestaltSpeechAttr = 'ttsc',
};

enum {
  gestaltAppearanceExists = 0,     // 'appr'
  gestaltHasGrayishTextOr = 3,     // 'qdrw'
  gestaltFullExtFSDispatching = 0, // 'fs  '
  gestaltHasFSSpecCalls = 1,
  gestaltHasHFSPlusAPIs = 12,
  gestaltLaunchControl = 8,        // 'os  '
  gestalt32BitAddressing = 0,      // 'addr'
  gestaltOpenTptPresent = 0,       // 'otan'
  gestaltOpenTptLoaded = 1,
  gestaltOpenTptTCPPresent = 4,
  gestaltOpenTptTCPLoaded = 5,
  gestaltSpeechMgrPresent = 0,     // 'ttsc'
};

// The system version as four BCD digits (0x1040 = 10.4.0).
constexpr SInt32 kGestaltSystemVersionValue = 0x1040;

// noErr and the answer, or gestaltUndefSelectorErr for a selector nobody defined.
OSErr Gestalt(OSType selector, SInt32* response);

// Defines a new selector (gestaltDupSelectorErr when it exists).
OSErr NewGestaltValue(OSType selector, SInt32 newValue);
// Changes an existing selector (gestaltUndefSelectorErr when it does not exist).
OSErr ReplaceGestaltValue(OSType selector, SInt32 replacementValue);
// Defines or changes a selector.
OSErr SetGestaltValue(OSType selector, SInt32 newValue);
OSErr DeleteGestaltValue(OSType selector);

enum : OSErr { gestaltDupSelectorErr = -5552 };
