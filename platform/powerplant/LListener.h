// Receives the messages of the broadcasters it listens to. Deleting a listener takes it
// out of every broadcaster.
#pragma once

#include <vector>

#include "platform/powerplant/PPTypes.h"

class LBroadcaster;

class LListener {
 public:
  LListener() = default;
  // A copy listens to nothing.
  LListener(const LListener& inOriginal);
  LListener& operator=(const LListener&) { return *this; }
  virtual ~LListener();

  bool HasBroadcaster(const LBroadcaster* inBroadcaster) const;

  // While not listening, messages are dropped.
  void StartListening() { mIsListening = true; }
  void StopListening() { mIsListening = false; }
  bool IsListening() const { return mIsListening; }

  virtual void ListenToMessage(MessageT inMessage, void* ioParam) = 0;

 private:
  friend class LBroadcaster;
  void AddBroadcaster(LBroadcaster* inBroadcaster);
  void RemoveBroadcaster(LBroadcaster* inBroadcaster);

  std::vector<LBroadcaster*> mBroadcasters;
  bool mIsListening = true;
};
