// The base of packet sinks that the statistics handler derives from. The packet model
// owns it; until its header exists, the least of it that the statistics handler needs
// is declared here (capturing flag, capture start and stop, the per-packet entry).
#pragma once

#if __has_include("packets/PacketHandler.h")
#include "packets/PacketHandler.h"
#elif __has_include("packets/CPacketHandler.h")
#include "packets/CPacketHandler.h"
#else

#include <atomic>

#include "packets/CPacket.h"
#include "platform/powerplant/LListener.h"

class CPacketHandler : public LListener {
 public:
  CPacketHandler() = default;
  ~CPacketHandler() override = default;

  void ListenToMessage(MessageT, void*) override {}
  // Entered for every delivered packet, possibly on the replay thread; the packet is
  // valid only for the call.
  virtual void ReceivePacket(CPacket*) {}
  virtual void StartCapture() { mCapturing = true; }
  virtual void StopCapture() { mCapturing = false; }
  virtual bool IsCapturing() const { return mCapturing; }
  virtual bool IsFiltering() const { return mFiltering; }

 protected:
  // Read by the delivering thread, written on the main thread.
  std::atomic<bool> mCapturing{true};
  bool mFiltering = false;
};

#endif
