/*
 * A process-wide atomic flag decides whether AEInteractWithUser succeeds;
 * SetUserInteractionAllowed replaces it and returns the previous setting.
 */
#include <atomic>

#include "platform/hitoolbox/AppleEvents.h"

namespace {

std::atomic<bool> sAllowed{true};

}  // namespace

OSErr AEInteractWithUser(SInt32, NMRec*, AEIdleUPP) { return sAllowed.load() ? OSErr(noErr) : OSErr(errAENoUserInteraction); }

namespace hitoolbox {

bool SetUserInteractionAllowed(bool allowed) { return sAllowed.exchange(allowed); }

}  // namespace hitoolbox
