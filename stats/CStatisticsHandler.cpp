/*
 * Implements the statistics packet handler. ReceivePacket, on whichever thread the adapter calls
 * it, copies each packet into the newest ring block under mRingLock, adding a block when that one
 * is full or counting an overrun when no block can be added. SpendTime runs on idle turns and
 * calls ProcessPackets, which pulls batches from the oldest block through TakeBatch and hands each
 * packet to the context until the turn's tick budget runs out, then refreshes the summary once its
 * tick has passed. Reset gives every block the new medium, drops the pending batch, resets the
 * context and shrinks the ring back to one emptied block.
 */
#include "stats/CStatisticsHandler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "foundation/ULog4Cpp.h"
#include "stats/CStatContext.h"
#include "stats/IStatPluginHost.h"
#include "stats/StatClock.h"

namespace {

log4cpp::Category& gStatisticsHandlerLog = log4cpp::Category::getInstance("CStatisticsHandler");

// Formats a pointer for the debug lines with the C library's %p; snprintf cuts the text to fit the
// 32-byte buffer.
std::string Hex(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

}  // namespace

CStatisticsHandler::CStatisticsHandler(CStatContext& context, IStatPluginHost* plugins,
                                       CPluginClient* client)
    : mPluginManager(plugins), mClient(client), mContext(context) {
  // The ring always holds at least one block from here on: HasQueuedPackets, TakeBatch and Reset
  // read front() or back() without checking for an empty deque. This first block is Ethernet until
  // Reset sets a medium.
  mRingBuffer.push_back(std::make_unique<CPacketRingBuffer>(kMediaType_Ethernet, SInt32(kRingSize)));
  ThrowIfNull_(mRingBuffer.back());
  // Reserving a full batch lets TakeBatch's emplace_back calls run without reallocating;
  // mBatchBytes starts at 16,384 eight-byte words, 2 KB for each packet of a full batch.
  mBatch.reserve(kBatchPackets);
  mBatchBytes.resize(kBatchPackets * 256);
}

CStatisticsHandler::~CStatisticsHandler() = default;

void CStatisticsHandler::ReceivePacket(CPacket* packet) {
  if (gStatisticsHandlerLog.isDebugEnabled()) {
    gStatisticsHandlerLog.debug(std::string(__func__) + " this=" + Hex(this) +
                                " mCapturing=" + std::to_string(IsCapturing()));
  }
  if (!IsCapturing() || packet == nullptr) {
    return;
  }
  UInt32 unset = kUnsetTime;
  // Only the first call after a reset finds kUnsetTime and stores the time; every later exchange
  // fails and leaves the first value in place.
  mFirstPacketTime.compare_exchange_strong(unset, UStatClock::DateTime());
  OSErr err = noErr;
  {
    std::lock_guard<std::mutex> lock(mRingLock);
    err = mRingBuffer.back()->WritePacket(packet, 0, 0);
    // On kBufferFullErr a block is added and the same packet is written once more into it; the
    // full block stays in the deque for the reader to drain.
    if (err == kBufferFullErr && AddRingBlockLocked()) {
      err = mRingBuffer.back()->WritePacket(packet, 0, 0);
    }
    // Counted only when the retry failed too; any other error code is neither retried nor counted.
    if (err == kBufferFullErr) {
      ++mOverruns;
    }
  }
  if (gStatisticsHandlerLog.isDebugEnabled()) {
    // The logged value is 1 when anything waits and 0 otherwise, not a packet count.
    gStatisticsHandlerLog.debug("mRingBuffer->GetPacketCount()=" + std::to_string(HasQueuedPackets() ? 1 : 0) +
                                " err=" + std::to_string(err));
  }
}

void CStatisticsHandler::StartCapture() {
  gStatisticsHandlerLog.debug(" about to SetStartTime() ");
  mContext.SetStartTime(UStatClock::TimeStamp());
  CPacketHandler::StartCapture();
  if (mPluginManager != nullptr) {
    mPluginManager->StartCapture(mClient);
  }
  // The idling started below has no interval, so mQuiet is cleared to match, and the first
  // SpendTime that finds nothing queued switches to kQuietSeconds.
  mQuiet = false;
  StartIdling();
}

void CStatisticsHandler::StopCapture() {
  // Idling is stopped before the stop time is stamped and the base handler and plug-ins are told.
  StopIdling();
  mContext.SetStopTime(UStatClock::TimeStamp());
  CPacketHandler::StopCapture();
  if (mPluginManager != nullptr) {
    mPluginManager->StopCapture(mClient);
  }
}

void CStatisticsHandler::Reset(UInt8 mediaType, UInt8 physMedium, IStatSet* statSet) {
  // Cleared so GetDurationInSeconds reports 0 until the first packet after the reset arrives.
  mFirstPacketTime = kUnsetTime;
  {
    // The packets read back take the medium from the ring: both parts of it are set, or
    // 802.11 frames would be read as native ones.
    std::lock_guard<std::mutex> lock(mRingLock);
    // Kept beside the blocks so that AddRingBlockLocked gives any later block the same medium.
    mRingMediaType = mediaType;
    mRingPhysMedium = physMedium;
    for (const std::unique_ptr<CPacketRingBuffer>& block : mRingBuffer) {
      block->SetMediaType(mediaType);
      block->SetPhysMedium(physMedium);
    }
  }
  // The pending batch was copied under the old medium, so it is discarded before the context is
  // reset rather than counted into the new one.
  DropBatch();
  mContext.Reset(mClient, mediaType, physMedium, statSet);
  {
    // Packets written while the context was being reset belong to the old medium too.
    std::lock_guard<std::mutex> lock(mRingLock);
    // resize(1) frees every block but the oldest, and ResetBuffer empties that one; both overrun
    // counts restart from zero.
    mRingBuffer.resize(1);
    mRingBuffer.front()->ResetBuffer(false);
    mOverruns = 0;
  }
  mReportedOverruns = 0;
  // Only while capturing; otherwise StartCapture stamps the start time when capture begins.
  if (IsCapturing()) {
    gStatisticsHandlerLog.debug(" about to SetStartTime() ");
    mContext.SetStartTime(UStatClock::TimeStamp());
  }
}

void CStatisticsHandler::SpendTime(const EventRecord&) {
  if (gStatisticsHandlerLog.isDebugEnabled()) {
    gStatisticsHandlerLog.debug(std::string(__func__) + " this=" + Hex(this));
  }
  ProcessPackets();
  // Every pass of the event loop while packets wait; a few times a second otherwise, so
  // that an idle program sleeps.
  const bool quiet = !HasQueuedPackets();
  // StartIdling is called only when the quiet state flips: a turn that empties the ring sets 0.25
  // seconds, the next turn that finds packets sets 0 again.
  if (quiet != mQuiet) {
    mQuiet = quiet;
    StartIdling(quiet ? kQuietSeconds : 0);
  }
}

bool CStatisticsHandler::HasQueuedPackets() const {
  // Checked without the lock: exact on the reader's thread, since only ProcessPackets, TakeBatch
  // and DropBatch change it.
  if (mBatchLeft.load(std::memory_order_relaxed) != 0) {
    return true;
  }
  std::lock_guard<std::mutex> lock(mRingLock);
  // Any block beyond the first counts as queued even when empty, because TakeBatch pops a block
  // only after finding it empty; so extra blocks are given back only as the reader drains the
  // ring.
  return mRingBuffer.size() > 1 || mRingBuffer.front()->GetPacketCount() != 0;
}

UInt64 CStatisticsHandler::GetPacketOverruns() const {
  std::lock_guard<std::mutex> lock(mRingLock);
  return mOverruns;
}

UInt32 CStatisticsHandler::GetRingBlocks() const {
  std::lock_guard<std::mutex> lock(mRingLock);
  return UInt32(mRingBuffer.size());
}

bool CStatisticsHandler::AddRingBlockLocked() {
  if (mRingBuffer.size() >= kMaxRingBlocks) {
    return false;
  }
  try {
    // The new block takes the medium and physical medium that Reset last set, so its packets are
    // read back like those of the first block.
    auto block = std::make_unique<CPacketRingBuffer>(mRingMediaType, SInt32(kRingSize));
    block->SetPhysMedium(mRingPhysMedium);
    mRingBuffer.push_back(std::move(block));
  } catch (...) {
    // No memory for another block: the packet is dropped and counted.
    return false;
  }
  return true;
}

void CStatisticsHandler::ReportOverruns() {
  const UInt64 overruns = GetPacketOverruns();
  if (overruns == mReportedOverruns) {
    return;
  }
  // Reports the drops since the last report: with 120 overruns and 100 reported, it logs 20
  // dropped and 120 since the reset.
  gStatisticsHandlerLog.warn("Global statistics dropped " + std::to_string(overruns - mReportedOverruns) +
                             " packets (" + std::to_string(overruns) +
                             " since the last reset): the statistics ring was full");
  mReportedOverruns = overruns;
}

void CStatisticsHandler::ProcessPackets() {
  if (gStatisticsHandlerLog.isDebugEnabled()) {
    gStatisticsHandlerLog.debug(std::string(__func__) + " this=" + Hex(this) +
                                "mRingBuffer->GetPacketCount()=" + std::to_string(HasQueuedPackets() ? 1 : 0));
  }
  // The deadline is fixed before anything is counted; the loop counts until Ticks reaches it, at
  // most kTicksPerTurn (12) ticks.
  const UInt32 deadline = UStatClock::Ticks() + kTicksPerTurn;
  if (!HasQueuedPackets()) {
    mContext.ProcessNoPackets(mClient);
  } else {
    while (UStatClock::Ticks() < deadline) {
      // A new batch is taken only when the current one is used up; TakeBatch returns false on an
      // empty ring, ending the turn early.
      if (mBatchNext == mBatch.size() && !TakeBatch()) {
        break;
      }
      const std::span<CPacket> batch(mBatch);
      // The context sees the whole batch and the index of the packet about to be counted, before
      // mBatchNext moves past it.
      mContext.PrefetchAhead(batch, mBatchNext);
      CPacket& packet = mBatch[mBatchNext++];
      // Stored before counting, so mBatchLeft excludes the packet in hand.
      mBatchLeft.store(UInt32(mBatch.size() - mBatchNext), std::memory_order_relaxed);
      // An invalid packet raises only a soft assertion and is still passed to the context.
      if (!packet.IsValid()) {
        SoftAssert_(packet.IsValid());
      }
      ProcessPacketStats(packet);
    }
  }
  const UInt32 now = UStatClock::Ticks();
  // At most once every kSummaryTicks (30) ticks, on turns with or without packets;
  // mNextSummaryTick starts at 0, so the first turn updates.
  if (mNextSummaryTick < now) {
    mNextSummaryTick = now + kSummaryTicks;
    UpdateSummary();
  }
}

bool CStatisticsHandler::TakeBatch() {
  // The previous batch's packets read records in mBatchBytes, which the loop below overwrites and
  // may reallocate.
  DropBatch();
  std::size_t used = 0;  // in words
  // Offsets in words, turned into pointers only after the loop, since a resize of mBatchBytes
  // mid-loop would move the records already copied.
  std::size_t offsets[kBatchPackets];
  UInt32 count = 0;
  UInt8 mediaType = 0;
  UInt8 physMedium = 0;
  {
    std::lock_guard<std::mutex> lock(mRingLock);
    // Read under the same hold of the lock as the packets, so the batch and its medium always
    // match.
    mediaType = mRingMediaType;
    physMedium = mRingPhysMedium;
    for (; count < kBatchPackets; ++count) {
      CPacketRingBuffer* ring = mRingBuffer.front().get();
      CPacket view = ring->GetPacket(0, false);
      if (!view.IsValid() && mRingBuffer.size() > 1) {
        // The writer has moved on to a newer block: this one is done with.
        mRingBuffer.pop_front();
        ring = mRingBuffer.front().get();
        view = ring->GetPacket(0, false);
      }
      if (!view.IsValid()) {
        break;
      }
      // Each record is rounded up to whole 8-byte words so the next starts 8-byte aligned: a
      // 93-byte record takes 12 words, 96 bytes.
      const std::size_t bytes = CPacketBuffer::GetRecordSize(&view, 0);
      const std::size_t words = (bytes + 7) / 8;
      if (mBatchBytes.size() < used + words) {
        // Grows rarely: the block keeps its size from batch to batch.
        mBatchBytes.resize(std::max(used + words, mBatchBytes.size() * 2));
      }
      std::memcpy(mBatchBytes.data() + used, view.GetPacketHeader(), bytes);
      offsets[count] = used;
      used += words;
      // The ring's room is freed right after the copy, so the writer has space again while the
      // batch is counted outside the lock.
      ring->ReleasePacket(0);
    }
  }
  for (UInt32 n = 0; n < count; ++n) {
    mBatch.emplace_back(mediaType, physMedium,
                        reinterpret_cast<QuibPacket7*>(mBatchBytes.data() + offsets[n]), nullptr,
                        false, 0, nullptr);
  }
  // Set to the whole batch; ProcessPackets lowers it packet by packet.
  mBatchLeft.store(count, std::memory_order_relaxed);
  return count != 0;
}

void CStatisticsHandler::DropBatch() {
  mBatch.clear();
  mBatchNext = 0;
  mBatchLeft.store(0, std::memory_order_relaxed);
}

void CStatisticsHandler::ProcessPacketStats(CPacket& packet) {
  mContext.ProcessPacket(packet, mClient);
}

void CStatisticsHandler::UpdateSummary() {
  if (gStatisticsHandlerLog.isDebugEnabled()) {
    gStatisticsHandlerLog.debug(std::string(__func__) + " this=" + Hex(this));
  }
  CSummaryStats* summary = mContext.GetSummaryStats();
  // Stamping the stop time at each update keeps the context's duration running up to the present.
  mContext.SetStopTime(UStatClock::TimeStamp());
  mContext.UpdateSummary(mClient);
  const UInt64 overruns = GetPacketOverruns();
  // The entry is written only once a packet has been dropped, so a summary without drops has no
  // "Packet Overruns" row.
  if (overruns != 0) {
    summary->ModifyEntry("Packet Overruns", "General", kSummarySize_UInt64 | kSummaryType_Packets,
                         &overruns);
  }
  ReportOverruns();
}

UInt32 CStatisticsHandler::GetMemoryUsed() const {
  UInt32 ring = 0;
  {
    std::lock_guard<std::mutex> lock(mRingLock);
    for (const std::unique_ptr<CPacketRingBuffer>& block : mRingBuffer) {
      // Ring blocks plus the context; the batch vectors are not part of the total.
      ring += UInt32(block->GetBufferSize());
    }
  }
  return ring + mContext.GetMemoryUsed();
}

UInt32 CStatisticsHandler::GetDurationInSeconds() const {
  // Read once from the atomic so the unset check and the subtraction use the same value.
  const UInt32 first = mFirstPacketTime;
  if (first == kUnsetTime) {
    return 0;
  }
  return UStatClock::DateTime() - first;
}
