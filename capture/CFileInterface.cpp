#include "capture/CFileInterface.h"

#include <cstring>
#include <fstream>
#include <string>

#include <log4cpp/Category.hh>

#include "foundation/TimeStamp.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/UReporter.h"
#include "packets/BigEndian.h"
#include "platform/powerplant/LException.h"
#include "platform/resources/Resources.h"

namespace {

log4cpp::Category* gFileInterfaceLog = &log4cpp::Category::getInstance("CFileInterface");

constexpr std::size_t kRecordHeaderSize = sizeof(QuibPacket7);

UInt16 StoredLength(const QuibPacket7& header) {
  UInt16 slice = header.fSliceLength;
  return slice != 0 ? slice : UInt16(header.fPacketLength);
}

UInt64 TimeStampAt(const UInt8* record) {
  QuibPacket7 header;
  std::memcpy(&header, record, kRecordHeaderSize);
  return header.fTimeStamp;
}

[[noreturn]] void RefuseFile(SInt16 inIndex) {
  Str255 text;
  GetIndString(text, CFileInterface::kMessagesStringListID, inIndex);
  UReporter::Alert(10000, text, 128, -1);
  // The user has been told: callers end quietly on this code.
  throw LException(userCanceledErr);
}

}  // namespace

CFileInterface::CFileInterface(const FSRef& inFile) : mFile(inFile), mTask{} {
  mTask.mTask.tmAddr = &RcvTimerProc;
  mTask.mThis = this;
}

CFileInterface::~CFileInterface() { RemoveTask(); }

void CFileInterface::InternalSendPacket(UInt8*, UInt16 inSize, UInt8) {
  gFileInterfaceLog->debug(" a replayed file sends nothing inSize=" + std::to_string(inSize));
}

void CFileInterface::OpenSelf() {
  if (mFile.path[0] == '\0') {
    ThrowCode_(fnfErr);
  }
  std::ifstream in(mFile.path, std::ios::binary | std::ios::ate);
  if (!in) {
    ThrowCode_(fnfErr);
  }
  std::streamoff size = in.tellg();
  if (size < 0 || size > std::streamoff(0xFFFFFFFFu)) {
    ThrowCode_('asrt');
  }
  m_nBufferSize = UInt32(size);
  std::vector<UInt8> contents(m_nBufferSize);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(contents.data()), std::streamsize(contents.size()));
  if (std::size_t(in.gcount()) != contents.size()) {
    SignalText_("!(readSize == m_nBufferSize)");
    // Only what was read exists.
    contents.resize(std::size_t(in.gcount()));
    m_nBufferSize = UInt32(contents.size());
  }
  mContents = std::move(contents);
  mHasContents = true;
}

void CFileInterface::CloseSelf() {
  mContents.clear();
  mContents.shrink_to_fit();
  mHasContents = false;
}

void CFileInterface::CheckCollectable() {
  if (!mHasContents) {
    ULog4Cpp::ThrowNull("handle", PP_FAIL_WHERE__);
  }
  // Too short to hold the version and the length: not a packet file of this version.
  if (m_nBufferSize < 6 || mContents[0] != kFileVersion) {
    RefuseFile(1);
  }
  if (BigEndian::Load32(mContents.data() + 2) != m_nBufferSize ||
      m_nBufferSize < kFileHeaderSize) {
    RefuseFile(2);
  }
}

void CFileInterface::StartCollectionSelf() {
  // StartCollection has checked the file (CheckCollectable).
  mCurrent = kFileHeaderSize;
  RemoveTask();
  mTask.mTask = TMTask{};
  mTask.mTask.tmAddr = &RcvTimerProc;
  ThrowIfOSErr_(InstallXTimeTask(&mTask.mTask));
  mTaskInstalled = true;
  ThrowIfOSErr_(PrimeTime(&mTask.mTask, 0));
}

void CFileInterface::StopCollectionSelf() {
  RemoveTask();
  if (!mHasContents) {
    ULog4Cpp::ThrowNull("handle", PP_FAIL_WHERE__);
  }
}

void CFileInterface::RemoveTask() {
  // A routine still running primes the task no more. RmvTime waits for it to end, also
  // after the routine removed the task itself (a replay with nothing to play): the
  // adapter never goes while its routine runs. From the routine itself it returns at once.
  mTaskInstalled.store(false);
  RmvTime(&mTask.mTask);
}

void CFileInterface::RcvTimerProc(TMTask* inTask) {
  auto* task = reinterpret_cast<SReadTMTask*>(inTask);
  if (task == nullptr || task->mThis == nullptr) {
    return;
  }
  task->mThis->SendFromDeferredTask();
}

void CFileInterface::SendFromDeferredTask() {
  long delay = long(kRestartGapMicroseconds);
  try {
    delay = PlayBatch();
  }
  SquelchExceptions_(*gFileInterfaceLog, log4cpp::Priority::ERROR, "SendFromDeferredTask")
  if (delay < 0 || !mTaskInstalled) {
    return;
  }
  mLastDelay = UInt32(delay);
  PrimeTime(&mTask.mTask, -delay);
}

long CFileInterface::PlayBatch() {
  UReporter::StDeliveringPackets delivering;
  const std::size_t end = m_nBufferSize;
  const std::size_t first = kFileHeaderSize;
  UInt64 sum = 0;
  std::size_t played = 0;
  for (;;) {
    if (mCurrent > end || end - mCurrent < kRecordHeaderSize) {
      mCurrent = first;
    }
    if (end < first + kRecordHeaderSize) {
      // Not even one record header: nothing to play.
      StopCollection();
      return -1;
    }
    const UInt8* record = mContents.data() + mCurrent;
    QuibPacket7 header;
    std::memcpy(&header, record, kRecordHeaderSize);
    const UInt64 t = header.fTimeStamp;
    const std::size_t n = StoredLength(header);
    if (end - mCurrent - kRecordHeaderSize < n) {
      if (mCurrent == first) {
        // The file holds no complete record.
        StopCollection();
        return -1;
      }
      // A last record cut short ends the file: a batch that played something waits as
      // at the end of the file, otherwise the first record follows at once.
      mCurrent = first;
      if (played != 0) {
        return long(kRestartGapMicroseconds);
      }
      sum = 0;
      continue;
    }
    header.fTimeStamp = CTimeStamp::GetTimeStamp();
    HandleIncomingPacket(&header, mContents.data() + mCurrent + kRecordHeaderSize);
    ++played;

    mCurrent += kRecordHeaderSize + n + (n & 1);
    UInt64 d;
    if (mCurrent > end || end - mCurrent < kRecordHeaderSize) {
      // Taken as it is: added to a stamp near the top of its range it would wrap round.
      mCurrent = first;
      d = kRestartGapMicroseconds;
    } else {
      // A packet stamped earlier than its predecessor plays at once.
      const UInt64 next = TimeStampAt(mContents.data() + mCurrent);
      d = next >= t ? next - t : 0;
    }
    sum += d;
    if (d < kBatchMicroseconds) {
      continue;
    }
    return long(sum < kMaxDelayMicroseconds ? sum : kMaxDelayMicroseconds);
  }
}
