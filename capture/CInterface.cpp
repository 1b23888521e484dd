/*
 * Base of the capture adapters: it keeps the state, the packet handlers and one packet to send
 * with its flags, and sends that packet from a timer. InternalPacketToSendBuffer formats a packet
 * into a header-plus-data image, which is kept under mSendMutex and saved to the preferences;
 * FinishCreate loads it back from there. The timer task copies the image under the lock and passes
 * it count times to the subclass's InternalSendPacket. Incoming packets get their tier key and go
 * to each handler under a recursive lock. Open, StartCollection, StopCollection and Close call the
 * subclass's Self hooks and then move the state.
 */
#include "capture/CInterface.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include <log4cpp/Category.hh>

#include "capture/ICapturePrefsStore.h"
#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "packets/sink/PacketHandler.h"
#include "packets/Tkyr.h"

namespace {

log4cpp::Category* gInterfaceLog = &log4cpp::Category::getInstance("CInterface");

// The bytes stored after the header: the slice length when it is set, otherwise the packet length.
UInt16 ActualLength(const QuibPacket7& header) {
  UInt16 slice = header.fSliceLength;
  return slice != 0 ? slice : UInt16(header.fPacketLength);
}

}  // namespace

void CInterface::TimerRunnable::Run() { mInterface.SendFromTimerTask(); }

CInterface::CInterface() = default;

// The timer is stopped before the members its task reads are destroyed.
CInterface::~CInterface() { mSendTimer.Stop(); }

SInt32 CInterface::SetSendPacket(CPacket& packet, UInt8 flags) {
  ThrowIfNull_(packet.GetPacketHeader());
  ThrowIfNull_(packet.GetPacketData());
  // Built aside first: a refused packet leaves the stored one as it was, and the send
  // timer never reads a half-written image.
  auto image = std::make_unique<UInt8[]>(kSendBufferSize);
  InternalPacketToSendBuffer(packet.GetPacketHeader(), packet.GetPacketData(), flags, image.get(),
                             kSendBufferSize);
  {
    std::lock_guard<std::mutex> lock(mSendMutex);
    std::memcpy(mSendBuffer, image.get(), kSendBufferSize);
    // The packet length is stored rather than the slice; SendFromTimerTask copies kHeaderSize plus
    // this many bytes, and InternalPacketToSendBuffer zero-filled everything past the slice.
    mSendPacketSize = packet.GetPacketLength();
    mSendFlags = flags;
  }
  // Called outside the lock because SaveSendPacket takes mSendMutex again through its getters, and
  // std::mutex is not recursive.
  SaveSendPacket();
  return 0;
}

void CInterface::SaveSendPacket() {
  // Nothing is saved once DoCleanup has begun.
  if (mCleaningUp) {
    return;
  }
  UInt16 size = GetSendPacketSize();
  // kNoSendPacket means no packet was set; a size of 0 has nothing to keep.
  if (size == 0 || size == kNoSendPacket) {
    return;
  }
  CPacket packet = GetSendPacket();
  if (!packet.IsValid()) {
    ThrowCode_('asrt');
  }
  // The record is one flags byte, then the header, then the stored bytes; FinishCreate reads back
  // this same layout.
  std::vector<UInt8> record;
  record.push_back(GetSendFlags());
  const UInt8* header = reinterpret_cast<const UInt8*>(packet.GetPacketHeader());
  record.insert(record.end(), header, header + kHeaderSize);
  record.insert(record.end(), packet.GetPacketData(),
                packet.GetPacketData() + packet.GetActualLength());
  if (gInterfaceLog->isDebugEnabled()) {
    gInterfaceLog->debug(" saving send packet:\n" + hexDump(record.data(), UInt32(record.size()), 16));
  }
  UCapturePrefs::SetSendPacket(record);
}

CPacket CInterface::GetSendPacket() {
  std::lock_guard<std::mutex> lock(mSendMutex);
  // Returns an invalid CPacket when no packet is set.
  if (mSendPacketSize == kNoSendPacket) {
    return CPacket();
  }
  return CPacket(GetMediaType(), GetPhysMedium(), reinterpret_cast<QuibPacket7*>(mSendBuffer),
                 mSendBuffer + kHeaderSize, true, 0, nullptr);
}

UInt8 CInterface::GetSendFlags() {
  std::lock_guard<std::mutex> lock(mSendMutex);
  return mSendFlags;
}

void CInterface::SetSendFlag(UInt8 mask) {
  std::lock_guard<std::mutex> lock(mSendMutex);
  mSendFlags = UInt8(mSendFlags | mask);
}

bool CInterface::CheckSendFlag(UInt8 mask) const {
  std::lock_guard<std::mutex> lock(mSendMutex);
  return (mSendFlags & mask) == mask;
}

void CInterface::ClearSendFlag(UInt8 mask) {
  std::lock_guard<std::mutex> lock(mSendMutex);
  mSendFlags = UInt8(mSendFlags & ~mask);
}

UInt16 CInterface::GetSendPacketSize() {
  std::lock_guard<std::mutex> lock(mSendMutex);
  return mSendPacketSize;
}

// Sends once and directly, leaving the stored send packet untouched; the image is built as
// SetSendPacket builds it.
bool CInterface::SendPacket(CPacket& packet, UInt8 flags) {
  ThrowIfNull_(packet.GetPacketHeader());
  ThrowIfNull_(packet.GetPacketData());
  auto image = std::make_unique<UInt8[]>(kSendBufferSize);
  InternalPacketToSendBuffer(packet.GetPacketHeader(), packet.GetPacketData(), flags, image.get(),
                             kSendBufferSize);
  UInt16 length = packet.GetPacketLength();
  InternalSendPacket(image.get(), length, flags);
  // The send is counted here only when CountsSendsWhenTaken is false.
  if (!CountsSendsWhenTaken()) SentOnePacket(length);
  return true;
}

void CInterface::SetSendInterval(UInt32 milliseconds, UInt32 count) {
  std::lock_guard<std::mutex> lock(mSendMutex);
  mSendInterval = milliseconds;
  // The count is narrowed to 16 bits, so a count of 70000 is stored as 4464.
  mHowMany = UInt16(count);
}

void CInterface::GetSendInterval(UInt32& milliseconds, UInt32& count) const {
  std::lock_guard<std::mutex> lock(mSendMutex);
  milliseconds = mSendInterval;
  count = mHowMany;
}

SInt32 CInterface::InitiateSend() {
  UInt32 interval;
  UInt32 count;
  GetSendInterval(interval, count);
  // mSending is set before the timer starts because SendFromTimerTask ends its loop as soon as it
  // reads false.
  mSending.store(true);
  mSendTimer.Start(SInt32(interval));
  return 0;
}

SInt32 CInterface::HaltSend() {
  // A task already inside its loop sees false at its next packet and stops.
  mSendTimer.Stop();
  mSending.store(false);
  return 0;
}

bool CInterface::IsSending() { return mSending.load(); }

SInt32 CInterface::CheckHardwareStatus() { return 0; }

SInt32 CInterface::ReadStatistics() { return 0; }

void CInterface::HandleIncomingPacket(QuibPacket7* header, UInt8* data) {
  UInt16 length = ActualLength(*header);
  // The tier key is written into the caller's header before any handler sees it.
  header->fTierkey =
      UTierkeyUtils::GetPacketTierkey(GetMediaType(), GetPhysMedium(), data, length);
  CPacket packet(GetMediaType(), GetPhysMedium(), header, data, false, 0, nullptr);
  std::lock_guard<std::recursive_mutex> lock(mHandlerMutex);
  // The size is read again on each pass, so a handler that removes handlers from ReceivePacket
  // (the recursive lock allows this) cannot run the loop past the end.
  for (std::size_t i = 0; i < mHandlers.size(); ++i) {
    mHandlers[i]->ReceivePacket(&packet);
  }
}

void CInterface::Cleanup() {
  if (IsSending()) {
    HaltSend();
  }
  // The order is: sending halted, then collection stopped, then the adapter closed.
  if (GetState() == kStateCollecting) {
    StopCollection();
  }
  Close();
}

void CInterface::AddPacketHandler(CPacketHandler* handler) {
  if (handler == nullptr) {
    ULog4Cpp::ThrowNull("inPacketHandler", PP_FAIL_WHERE__);
  }
  std::lock_guard<std::recursive_mutex> lock(mHandlerMutex);
  // New handlers are inserted first, so the latest one added gets each packet before the earlier
  // ones.
  mHandlers.insert(mHandlers.begin(), handler);
}

void CInterface::RemovePacketHandler(CPacketHandler* handler) {
  std::lock_guard<std::recursive_mutex> lock(mHandlerMutex);
  auto found = std::find(mHandlers.begin(), mHandlers.end(), handler);
  if (found != mHandlers.end()) {
    mHandlers.erase(found);
  }
}

std::size_t CInterface::GetHandlerCount() const {
  std::lock_guard<std::recursive_mutex> lock(mHandlerMutex);
  return mHandlers.size();
}

void CInterface::ResetSendCounts() {
  mSentPackets.store(0);
  mSentBytes.store(0);
}

void CInterface::FinishCreate() {
  // Load errors are logged and swallowed, so a bad saved record never stops creation, and
  // FinishCreateSelf runs in every case.
  try {
    if (ICapturePrefsStore::GetPrefsFile() == nullptr) {
      ULog4Cpp::ThrowNull("prefs", PP_FAIL_WHERE__);
    }
    std::vector<UInt8> record;
    if (UCapturePrefs::GetSendPacket(record)) {
      if (gInterfaceLog->isDebugEnabled()) {
        gInterfaceLog->debug(" loaded send packet:\n" +
                    hexDump(record.data(), UInt32(record.size()), 16));
      }
      // The record must hold its flags byte, the header and every byte the header names.
      if (record.size() < 1 + kHeaderSize) {
        throw std::runtime_error("send packet record too short byte count=" +
                                 std::to_string(record.size()));
      }
      QuibPacket7 header;
      std::memcpy(&header, record.data() + 1, kHeaderSize);
      std::size_t stored = record.size() - 1 - kHeaderSize;
      // Example: a header naming 60 stored bytes in a record of 1 + kHeaderSize + 40 bytes is
      // refused.
      if (ActualLength(header) > stored) {
        throw std::runtime_error("send packet record truncated length=" +
                                 std::to_string(ActualLength(header)) +
                                 " stored=" + std::to_string(stored));
      }
      CPacket packet(GetMediaType(), GetPhysMedium(),
                     reinterpret_cast<QuibPacket7*>(record.data() + 1),
                     record.data() + 1 + kHeaderSize, false, 0, nullptr);
      // An invalid packet is silently left unset.
      if (packet.IsValid()) {
        SetSendPacket(packet, 0);
      }
    }
  }
  SquelchExceptions_(*gInterfaceLog, log4cpp::Priority::ERROR, "FinishCreate")
  FinishCreateSelf();
}

void CInterface::Open() {
  OpenSelf();
  SetState(kStateIdle);
}

void CInterface::Close() {
  CloseSelf();
  SetState(kStateClosed);
}

std::string CInterface::GetResumeHint(bool inDeviceGone) const {
  // A hint set through mResumeHint wins; otherwise the default text is used.
  return mResumeHint ? mResumeHint(inDeviceGone) : StartResumeHint(inDeviceGone);
}

std::string CInterface::StartResumeHint(bool inDeviceGone) {
  return inDeviceGone ? ". Press Start when it is back, or choose the adapter again."
                      : ". Press Start to capture again.";
}

void CInterface::StartCollection() {
  CheckCollectable();
  // Collecting before the adapter starts: an adapter may end its collection from its own
  // thread at once (a replayed file with nothing to play), and must find the state it ends.
  const StateT before = mState.load();
  SetState(kStateCollecting);
  try {
    StartCollectionSelf();
  } catch (...) {
    // A failed start restores the earlier state and rethrows.
    SetState(before);
    throw;
  }
  // Cleared only after a successful start, so a failed start leaves a self-ended adapter still
  // resumable.
  mEndedByItself = false;
}

void CInterface::StopCollection() {
  StopCollectionSelf();
  SetState(kStateIdle);
}

void CInterface::EndCollectionByItself() {
  StopCollection();
  // Set after StopCollection, which itself leaves this flag unchanged.
  mEndedByItself = true;
}

bool CInterface::ResumeIfEnded() {
  // Restarts only an adapter that ended its own collection and is not collecting now.
  if (!mEndedByItself || GetState() == kStateCollecting) {
    return false;
  }
  StartCollection();
  return true;
}

void CInterface::SetState(StateT state) {
  // exchange yields the old state for the log in the same atomic step that sets the new one.
  StateT old = mState.exchange(state);
  if (gInterfaceLog->isDebugEnabled()) {
    gInterfaceLog->debug(" state " + char4(old) + " -> " + char4(state));
  }
}

void CInterface::SendFromTimerTask() {
  // A copy of the send packet: the main thread may replace it meanwhile.
  auto image = std::make_unique<UInt8[]>(kSendBufferSize);
  UInt16 size;
  UInt8 flags;
  UInt16 count;
  {
    std::lock_guard<std::mutex> lock(mSendMutex);
    size = mSendPacketSize;
    flags = mSendFlags;
    count = mHowMany;
    if (size == kNoSendPacket) {
      return;
    }
    // Only the header and size data bytes are copied into the image.
    std::memcpy(image.get(), mSendBuffer, kHeaderSize + size);
  }
  // Sends up to count packets per tick and stops early once HaltSend clears mSending; a count of 0
  // sends nothing.
  for (UInt16 n = count; mSending.load() && n != 0; --n) {
    InternalSendPacket(image.get(), size, flags);
    if (!CountsSendsWhenTaken()) SentOnePacket(size);
  }
}

void CInterface::SentOnePacket(UInt32 byteCount) {
  mSentPackets.fetch_add(1);
  mSentBytes.fetch_add(byteCount);
}

void CInterface::SentPackets(UInt64 inCount, UInt64 inByteCount) {
  mSentPackets.fetch_add(inCount);
  mSentBytes.fetch_add(inByteCount);
}

SInt32 CInterface::InternalPacketToSendBuffer(const QuibPacket7* header, const UInt8* data,
                                              UInt8 flags, UInt8* buffer, UInt32 capacity) {
  (void)flags;
  UInt16 packetLength = header->fPacketLength;
  // The room left for data after the header; a capacity below kHeaderSize gives 0 instead of
  // wrapping around.
  UInt32 room = capacity >= kHeaderSize ? capacity - UInt32(kHeaderSize) : 0;
  if (room < packetLength) {
    throw std::runtime_error("send packet too large byte count=" + std::to_string(packetLength) +
                             " capacity=" + std::to_string(room));
  }
  // The stored bytes never exceed the packet: a longer slice would run past the image.
  UInt16 stored = ActualLength(*header);
  if (stored > packetLength) {
    throw std::runtime_error("send packet slice longer than packet slice=" +
                             std::to_string(stored) + " length=" + std::to_string(packetLength));
  }
  std::memcpy(buffer, header, kHeaderSize);
  // The bytes past the slice are zeros; for example, a 100-byte packet sliced to 60 gets 60 data
  // bytes and 40 zero bytes.
  std::memset(buffer + kHeaderSize, 0, packetLength);
  std::memcpy(buffer + kHeaderSize, data, stored);
  return 0;
}

void CInterface::DoCleanup() {
  // Set before Cleanup so that SaveSendPacket saves nothing during teardown.
  mCleaningUp = true;
  Cleanup();
}
