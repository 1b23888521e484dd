/*
 * Keeps the list of broadcasters a listener is attached to, without duplicates, so that the
 * destructor can tell each of them to drop it.
 */
#include "platform/powerplant/LListener.h"

#include <algorithm>

#include "platform/powerplant/LBroadcaster.h"

LListener::LListener(const LListener& inOriginal) : mIsListening(inOriginal.mIsListening) {}

LListener::~LListener() {
  // Each broadcaster forgets this listener; the list is ours to drop afterwards.
  for (LBroadcaster* broadcaster : mBroadcasters) {
    broadcaster->DropListener(this);
  }
}

bool LListener::HasBroadcaster(const LBroadcaster* inBroadcaster) const {
  return std::find(mBroadcasters.begin(), mBroadcasters.end(), inBroadcaster) !=
         mBroadcasters.end();
}

void LListener::AddBroadcaster(LBroadcaster* inBroadcaster) {
  // Adding the same broadcaster twice keeps one entry, so the destructor drops the listener from
  // it only once.
  if (!HasBroadcaster(inBroadcaster)) {
    mBroadcasters.push_back(inBroadcaster);
  }
}

void LListener::RemoveBroadcaster(LBroadcaster* inBroadcaster) {
  auto it = std::find(mBroadcasters.begin(), mBroadcasters.end(), inBroadcaster);
  if (it != mBroadcasters.end()) {
    mBroadcasters.erase(it);
  }
}
