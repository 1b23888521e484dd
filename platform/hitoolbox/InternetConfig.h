// Internet Config as far as opening a URL: the desktop's handler opens it (xdg-open,
// started directly, never through a shell). Only http, https, mailto and file URLs are
// opened; anything else is refused with icNoURLErr.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/toolbox/MacTypes.h"

struct OpaqueICInstance;
using ICInstance = OpaqueICInstance*;

enum : OSStatus {
  icPrefNotFoundErr = -666,
  icNoURLErr = -673,
  icInternalErr = -675,
  badComponentInstance = -2147450880,  // 0x80008001
};

OSStatus ICStart(ICInstance* outInstance, OSType inCreator);
OSStatus ICStop(ICInstance inInstance);
// Opens the URL in data[*selStart, *selEnd) (Mac Roman; surrounding blanks and <...> or
// "URL:" wrappers are dropped). Null selStart/selEnd take the whole data. The hint is
// not used.
OSStatus ICLaunchURL(ICInstance inInstance, ConstStr255Param inHint, const void* inData, long inLength,
                     long* ioSelStart, long* ioSelEnd);

// Whether URLs can be opened at all: the handler is on the PATH (or a test hook is set).
Boolean ICCanLaunchURLs();

namespace ICTesting {

// Replaces the spawn of the URL handler: the hook gets the program and its arguments
// and answers 0 for a start or an errno value. An empty hook restores spawning.
using LaunchHook = std::function<int(const std::string& program, const std::vector<std::string>& args)>;
void SetLaunchHook(LaunchHook hook);

}  // namespace ICTesting
