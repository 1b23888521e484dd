#include "platform/powerplant/LBroadcaster.h"

#include <algorithm>

#include "platform/powerplant/LListener.h"

// One message on its way. Listeners that leave during delivery are nulled out in
// mListeners (and the list compacted when the last delivery ends), so positions stay
// valid; a broadcaster deleted during delivery marks the delivery dead.
struct LBroadcaster::Delivery {
  Delivery* outer;
  bool broadcasterAlive;
};

LBroadcaster::LBroadcaster(const LBroadcaster& inOriginal)
    : mIsBroadcasting(inOriginal.mIsBroadcasting) {}

LBroadcaster::~LBroadcaster() {
  for (Delivery* d = mDeliveries; d != nullptr; d = d->outer) {
    d->broadcasterAlive = false;
  }
  for (LListener* listener : mListeners) {
    if (listener != nullptr) {
      listener->RemoveBroadcaster(this);
    }
  }
}

void LBroadcaster::AddListener(LListener* inListener) {
  if (inListener == nullptr || HasListener(inListener)) {
    return;
  }
  mListeners.push_back(inListener);
  inListener->AddBroadcaster(this);
}

void LBroadcaster::RemoveListener(LListener* inListener) {
  if (inListener == nullptr || !HasListener(inListener)) {
    return;
  }
  DropListener(inListener);
  inListener->RemoveBroadcaster(this);
}

bool LBroadcaster::HasListener(const LListener* inListener) const {
  return inListener != nullptr &&
         std::find(mListeners.begin(), mListeners.end(), inListener) != mListeners.end();
}

void LBroadcaster::DropListener(LListener* inListener) {
  auto it = std::find(mListeners.begin(), mListeners.end(), inListener);
  if (it == mListeners.end()) {
    return;
  }
  if (mDeliveries != nullptr) {
    *it = nullptr;
  } else {
    mListeners.erase(it);
  }
}

void LBroadcaster::BroadcastMessage(MessageT inMessage, void* ioParam) {
  if (!mIsBroadcasting) {
    return;
  }
  // Ends the delivery also when a listener throws.
  struct Scope {
    LBroadcaster* self;
    Delivery delivery;
    ~Scope() {
      if (!delivery.broadcasterAlive) {
        return;
      }
      self->mDeliveries = delivery.outer;
      if (self->mDeliveries == nullptr) {
        auto& listeners = self->mListeners;
        listeners.erase(std::remove(listeners.begin(), listeners.end(), nullptr), listeners.end());
      }
    }
  } scope{this, {mDeliveries, true}};
  mDeliveries = &scope.delivery;

  // Listeners that join during the delivery wait for the next message.
  size_t count = mListeners.size();
  for (size_t i = 0; i < count; ++i) {
    LListener* listener = mListeners[i];
    if (listener != nullptr && listener->IsListening()) {
      listener->ListenToMessage(inMessage, ioParam);
      if (!scope.delivery.broadcasterAlive) {
        return;
      }
    }
  }
}
