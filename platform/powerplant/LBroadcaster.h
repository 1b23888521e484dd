// Sends messages to the listeners that joined it, synchronously and in the order they
// joined. Listeners may join or leave, and the broadcaster or any listener may be
// deleted, while a message is being delivered: a listener that left is not called
// again, one that joined gets the next message.
#pragma once

#include <vector>

#include "platform/powerplant/PPTypes.h"

class LListener;

class LBroadcaster {
 public:
  LBroadcaster() = default;
  // A copy starts with no listeners.
  LBroadcaster(const LBroadcaster& inOriginal);
  LBroadcaster& operator=(const LBroadcaster&) { return *this; }
  // Leaves every listener.
  virtual ~LBroadcaster();

  // A listener joins once; adding it again changes nothing.
  void AddListener(LListener* inListener);
  void RemoveListener(LListener* inListener);
  bool HasListener(const LListener* inListener) const;

  // While stopped, messages are dropped, not kept.
  void StartBroadcasting() { mIsBroadcasting = true; }
  void StopBroadcasting() { mIsBroadcasting = false; }
  bool IsBroadcasting() const { return mIsBroadcasting; }

  virtual void BroadcastMessage(MessageT inMessage, void* ioParam = nullptr);

 private:
  friend class LListener;
  // Forgets a listener without telling it (it is leaving on its own).
  void DropListener(LListener* inListener);

  struct Delivery;
  std::vector<LListener*> mListeners;
  Delivery* mDeliveries = nullptr;  // messages being delivered, innermost first
  bool mIsBroadcasting = true;
};
