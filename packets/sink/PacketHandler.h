// The base of every packet sink. An adapter hands each captured or replayed packet to the
// handlers registered with it by calling ReceivePacket; the packet is valid only for the
// call. Delivery runs on the main thread during live capture and on the replay thread while
// a packet file is replayed, so ReceivePacket and the filter test may run while the main
// thread starts or stops the handler or changes its filters.
#pragma once

#include <atomic>

#include "filters/CFilterPack.h"
#include "packets/CPacket.h"
#include "packets/CPacketBuffer.h"
#include "platform/powerplant/LListener.h"

class CPluginClient;

class CPacketHandler : public LListener {
 public:
  // Empty filter pack, capturing, not filtering.
  CPacketHandler();
  ~CPacketHandler() override;
  CPacketHandler(const CPacketHandler&) = delete;
  CPacketHandler& operator=(const CPacketHandler&) = delete;

  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  // Entered for every delivered packet; the base only logs.
  virtual void ReceivePacket(CPacket* packet);
  virtual void StartCapture();
  virtual void StopCapture();
  virtual bool IsCapturing() const { return mCapturing.load(std::memory_order_acquire); }
  // Filter IDs 0 and 0xFFFF are refused by throwing 'asrt'; the pack stays unchanged.
  virtual void AddFilter(FILTER_ID id);
  virtual void RemoveFilter(FILTER_ID id);
  // 0xFFFF while filtering is off; else the ID of the first filter of the pack that
  // matches, 0 when none does or the pack is empty. A plug-in filter may lower slice.
  virtual FILTER_ID FilterPacket(CPacket* packet, CPluginClient* client, UInt16& slice);
  virtual bool IsFiltering() const { return mFiltering.load(std::memory_order_acquire); }
  virtual void EnableFiltering() { mFiltering.store(true, std::memory_order_release); }
  virtual void DisableFiltering() { mFiltering.store(false, std::memory_order_release); }

  bool IsUsingFilter(FILTER_ID id) const { return mFilterPack.Contains(id); }
  CFilterPack& GetFilterPack() { return mFilterPack; }
  const CFilterPack& GetFilterPack() const { return mFilterPack; }

 protected:
  CFilterPack mFilterPack;
  // Read on the delivering thread, written on the main thread.
  std::atomic<bool> mCapturing{true};
  std::atomic<bool> mFiltering{false};
};
