/*
 * Runs a thread that applies queued writes and truncations to a file descriptor and syncs them in
 * timed batches. Write and Truncate queue jobs under one mutex. Run wakes when the interval after
 * the first pending job passes, when SyncSoon asks, or when Drain waits; it then takes the jobs
 * present as a batch, and WriteJobs writes them with pwritev outside the lock. A job leaves the
 * queue only once written, so Read can lay the pending jobs over what pread returns. Errors are
 * kept in mLastError and in a report that TakeReport hands out.
 */
#include "notify/CFileCacheWriter.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/files/Files.h"

namespace {

// Caps the iovec array passed to one pwritev call.
constexpr std::size_t kMaxParts = 512;  // below IOV_MAX
// The most bytes that writes following one another gather in one job.
constexpr std::size_t kJoinedJobBytes = 64 * 1024;
// A process-wide replacement for fdatasync; atomic so it can be swapped while writer threads run.
std::atomic<CFileCacheWriter::SyncFunction> gSyncFunction{nullptr};

// Maps errno values to File Manager codes; any value not listed becomes ioErr.
OSErr WriterErrorOf(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return dskFulErr;
    case EFBIG:
      return fsDataTooBigErr;
    case EROFS:
      return wPrErr;
    case EACCES:
    case EPERM:
      return permErr;
    default:
      return ioErr;
  }
}

OSErr SyncFile(int fd) {
  const CFileCacheWriter::SyncFunction function = gSyncFunction.load();
  const int result = function != nullptr ? function(fd) : ::fdatasync(fd);
  return result == 0 ? OSErr(noErr) : WriterErrorOf(errno);
}

}  // namespace

CFileCacheWriter::CFileCacheWriter(int fd, long size, std::chrono::milliseconds interval)
    : mFd(fd), mInterval(interval), mDiskSize(off_t(size)) {
  // Checked before the thread starts, so a bad descriptor throws with no thread to join.
  if (mFd < 0) {
    throw std::runtime_error("file writer: no file");
  }
  // The thread starts in the body, after every member initialiser has run.
  mThread = std::thread([this] { Run(); });
}

CFileCacheWriter::~CFileCacheWriter() {
  // Stop drains and joins before the descriptor closes, so the thread never writes to a closed
  // descriptor.
  Stop();
  ::close(mFd);
}

OSErr CFileCacheWriter::Stop() {
  // Once the thread has been joined, further calls only answer the last error.
  if (!mThread.joinable()) {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLastError;
  }
  // Drains before setting mStop: Run returns as soon as it sees mStop, leaving whatever is queued
  // unwritten.
  const OSErr err = Drain();
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mStop = true;
  }
  mWake.notify_all();
  mThread.join();
  return err;
}

void CFileCacheWriter::SetSyncFunction(SyncFunction function) { gSyncFunction.store(function); }

void CFileCacheWriter::Write(long offset, const void* data, long length) {
  if (length <= 0) {
    return;
  }
  const auto* bytes = static_cast<const UInt8*>(data);
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    // With nothing untaken queued, this job starts a new wait: the interval counts from now, and
    // the thread is woken to compute its new due time.
    wake = mJobs.size() == mTaken;
    if (wake) {
      mPendingSince = Clock::now();
    }
    // Appends that follow the last job waiting join it, so that a long queue of small
    // records costs their bytes, not a job each. Each write stays whole in one job.
    SJob* last = mJobs.size() > mTaken ? &mJobs.back() : nullptr;
    // Joining needs an untaken last job that is a write ending exactly where this one starts, with
    // the total within 64 KiB. Taken jobs are never changed, because WriteJobs reads them outside
    // the lock.
    if (last != nullptr && !last->truncate && last->offset + long(last->bytes.size()) == offset &&
        last->bytes.size() + std::size_t(length) <= kJoinedJobBytes) {
      if (last->bytes.capacity() < kJoinedJobBytes) last->bytes.reserve(kJoinedJobBytes);
      // ends records where each earlier write in the job ends: after writes of 10 and 20 bytes,
      // ends is {10} and bytes holds 30.
      last->ends.push_back(UInt32(last->bytes.size()));
      last->bytes.insert(last->bytes.end(), bytes, bytes + length);
    } else {
      mJobs.push_back(SJob{offset, false, std::vector<UInt8>(bytes, bytes + length), {}});
    }
    mQueuedBytes += std::size_t(length);
  }
  if (wake) {
    mWake.notify_one();
  }
}

void CFileCacheWriter::Truncate(long size) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    wake = mJobs.size() == mTaken;
    if (wake) {
      mPendingSince = Clock::now();
    }
    // A truncation is a job of its own, never joined, so it stays ordered between the writes
    // queued before and after it.
    mJobs.push_back(SJob{size, true, {}, {}});
  }
  if (wake) {
    mWake.notify_one();
  }
}

void CFileCacheWriter::Read(long offset, void* buffer, long length) {
  auto* out = static_cast<UInt8*>(buffer);
  // Held through the read: jobs leave the queue only once they are in the file.
  std::lock_guard<std::mutex> lock(mMutex);
  long got = 0;
  while (got < length) {
    // Reads the file as it stands, retrying on EINTR and stopping at end of file; the bytes not
    // read are zero-filled.
    const ssize_t n = ::pread(mFd, out + got, std::size_t(length - got), off_t(offset + got));
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    got += long(n);
  }
  std::memset(out + got, 0, std::size_t(length - got));
  // Every pending write is laid over the result in queue order, so later writes win; truncation
  // jobs are skipped.
  for (const SJob& job : mJobs) {
    if (job.truncate) {
      continue;
    }
    // Example: reading 100 bytes at 1000, with a job of 80 bytes at 1050, copies the job's first
    // 50 bytes into out[50..99].
    const long from = std::max(offset, job.offset);
    const long to = std::min(offset + length, job.offset + long(job.bytes.size()));
    if (from < to) {
      std::memcpy(out + (from - offset), job.bytes.data() + (from - job.offset), std::size_t(to - from));
    }
  }
}

// Asks for the next batch without waiting out the interval; repeated calls before the thread runs
// wake it only once.
void CFileCacheWriter::SyncSoon() {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    wake = !mSoon;
    mSoon = true;
  }
  if (wake) {
    mWake.notify_one();
  }
}

OSErr CFileCacheWriter::Drain() {
  std::unique_lock<std::mutex> lock(mMutex);
  // Each call takes a ticket. A pass answers only the tickets issued before it took its batch, so
  // a drain always waits for a pass that started after it asked.
  const unsigned long wanted = ++mDrainWanted;
  mWake.notify_one();
  mDrained.wait(lock, [&] { return mDrainDone >= wanted; });
  // The error of the pass that answered; noErr means everything queued before the call is written
  // and synced.
  return mLastError;
}

std::size_t CFileCacheWriter::QueuedBytes() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mQueuedBytes;
}

namespace {

// The writes of job, not counting one to the file's first bytes (a header).
template <typename Job>
std::size_t WritesOf(const Job& job) {
  // A job's writes are its ends plus its last write; a job at offset 0 counts one fewer. Example:
  // ends {10, 20} at offset 0 gives 2.
  return job.truncate ? 0 : job.ends.size() + (job.offset == 0 ? 0 : 1);
}

}  // namespace

std::size_t CFileCacheWriter::WritesNotOnDisk() const {
  std::lock_guard<std::mutex> lock(mMutex);
  // Writes completed but not yet synced, plus every write still queued, whether taken or not.
  std::size_t writes = mUnsyncedWrites;
  for (const SJob& job : mJobs) writes += WritesOf(job);
  return writes;
}

CFileCacheWriter::SReport CFileCacheWriter::TakeReport() {
  std::lock_guard<std::mutex> lock(mMutex);
  SReport report = mReport;
  // failing is the present state, not an event, so it is copied in fresh rather than cleared with
  // the rest.
  report.failing = mFailing;
  mReport = SReport{};
  return report;
}

CFileCacheWriter::Clock::time_point CFileCacheWriter::DueTime() const {
  // While failing, retries are spaced one interval after the last attempt, whatever is asked.
  // Otherwise a batch is due one interval after its first job, or at once after SyncSoon, but
  // never within an interval of the last attempt.
  const Clock::time_point earliest = mAttempted ? mLastAttempt + mInterval : Clock::time_point::min();
  if (mFailing) {
    return earliest;
  }
  const Clock::time_point wanted = mSoon ? Clock::now() : mPendingSince + mInterval;
  return std::max(wanted, earliest);
}

void CFileCacheWriter::Run() {
  std::unique_lock<std::mutex> lock(mMutex);
  for (;;) {
    if (mStop) {
      return;
    }
    // A pending drain skips every wait, so Drain is answered even with nothing queued.
    const bool drain = mDrainWanted > mDrainDone;
    if (!drain) {
      if (mJobs.empty() && !mUnsynced) {
        mWake.wait(lock);
        continue;
      }
      const Clock::time_point due = DueTime();
      if (Clock::now() < due) {
        mWake.wait_until(lock, due);
        continue;
      }
    }
    const unsigned long answering = mDrainWanted;
    // mTaken marks the batch: Write never joins into these jobs, and they stay in the deque while
    // the thread works unlocked.
    mTaken = mJobs.size();
    mSoon = false;
    const std::size_t count = mTaken;
    // An empty batch still syncs after a failed pass, so the earlier writes get their sync
    // retried.
    const bool sync = count > 0 || mUnsynced;
    lock.unlock();
    std::size_t done = 0;
    std::size_t partDone = 0;
    OSErr err = WriteJobs(count, done, partDone);
    if (err == noErr && sync) {
      err = SyncFile(mFd);
    }
    lock.lock();
    // Written jobs are popped only now, under the lock, so Read saw their bytes until they were in
    // the file.
    for (std::size_t i = 0; i < done; ++i) {
      mQueuedBytes -= mJobs.front().bytes.size();
      mUnsyncedWrites += WritesOf(mJobs.front());
      mJobs.pop_front();
    }
    if (partDone > 0) {
      // The whole writes at the start of a joined job are in the file: the rest stays.
      SJob& job = mJobs.front();
      // The writes that got in whole, but a header's.
      std::size_t whole = 0;
      // Example: a job at offset 0 with ends {10, 25} and 30 bytes, 25 of them written: both ends
      // count, less one for the header, so one write is added. The job then holds 5 bytes at
      // offset 25 with no ends.
      for (UInt32 end : job.ends) whole += end <= partDone ? 1 : 0;
      if (job.offset == 0 && whole > 0) --whole;
      job.bytes.erase(job.bytes.begin(), job.bytes.begin() + long(partDone));
      job.offset += long(partDone);
      std::vector<UInt32> ends;
      for (UInt32 end : job.ends) {
        if (end > partDone) ends.push_back(UInt32(end - partDone));
      }
      job.ends = std::move(ends);
      mQueuedBytes -= partDone;
      mUnsyncedWrites += whole;
    }
    if (err == noErr && sync) {
      // A successful sync makes every completed write durable, so the unsynced count restarts at
      // 0.
      mUnsyncedWrites = 0;
    }
    mTaken = 0;
    mLastAttempt = Clock::now();
    mAttempted = true;
    // After a failed pass Run keeps taking passes, one interval apart, until a sync succeeds.
    mUnsynced = err != noErr;
    // A recovery, and each new error, is reported once; the same error repeating while failing
    // adds nothing.
    if (err == noErr && mFailing) {
      mFailing = false;
      mReport.recovered = true;
    } else if (err != noErr && (!mFailing || err != mLastError)) {
      // A failure, or a new reason for the one that goes on.
      mFailing = true;
      mReport.newError = err;
    }
    mLastError = err;
    // Only the tickets read before the pass began are answered; later drains wait for the next
    // pass.
    mDrainDone = answering;
    mDrained.notify_all();
  }
}

// Writes the first count jobs in queue order and stops at the first error. done gets the number of
// whole jobs written; partDone gets the number of leading bytes of the next job that hold whole
// writes.
OSErr CFileCacheWriter::WriteJobs(std::size_t count, std::size_t& done, std::size_t& partDone) {
  done = 0;
  partDone = 0;
  std::vector<SJob*> group;
  std::vector<iovec> parts;
  while (done < count) {
    // Jobs that follow one another in the file go out in one call. The taken jobs stay
    // where they are while the queue grows behind them.
    group.clear();
    {
      std::lock_guard<std::mutex> lock(mMutex);
      // Read under the lock while Write may push at the back; the pointers stay valid because
      // push_back on a deque does not move existing elements.
      group.push_back(&mJobs[done]);
      long end = group[0]->offset + long(group[0]->bytes.size());
      // A group is one truncation, or up to kMaxParts writes, each starting where the previous one
      // ends.
      while (!group[0]->truncate && done + group.size() < count && group.size() < kMaxParts) {
        SJob& next = mJobs[done + group.size()];
        if (next.truncate || next.offset != end) break;
        group.push_back(&next);
        end += long(next.bytes.size());
      }
    }
    if (group[0]->truncate) {
      if (::ftruncate(mFd, off_t(group[0]->offset)) != 0) {
        return WriterErrorOf(errno);
      }
      // mDiskSize follows the length this thread gave the file, so a later failed write is never
      // cut back below it.
      mDiskSize = off_t(group[0]->offset);
      ++done;
      continue;
    }
    parts.clear();
    std::size_t total = 0;
    for (SJob* job : group) {
      parts.push_back(iovec{job->bytes.data(), job->bytes.size()});
      total += job->bytes.size();
    }
    const off_t start = off_t(group[0]->offset);
    std::size_t written = 0;
    std::size_t part = 0;
    // pwritev may write less than asked; the loop resumes at the first byte not yet written.
    while (written < total) {
      const ssize_t n = ::pwritev(mFd, parts.data() + part, int(parts.size() - part), start + off_t(written));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A write that returns zero bytes is treated as a full disk.
        const int error = n < 0 ? errno : ENOSPC;
        // Whole jobs written stay; the part of the next one is cut off again, so the file
        // never ends in half a record (should the cut fail too, the next opening of the
        // file cuts the damaged end off).
        std::size_t whole = 0;
        std::size_t k = 0;
        // Example: jobs of 100 and 50 bytes with 120 written. The first is whole (whole = 100);
        // the second job's ends {10, 30} keep 10, since 100 + 30 > 120. The file is then cut to
        // start + 110 unless it already reached further.
        while (k < group.size() && whole + group[k]->bytes.size() <= written) {
          whole += group[k]->bytes.size();
          ++k;
        }
        done += k;
        if (k < group.size()) {
          // Of a joined job, the writes that got in whole stay.
          for (UInt32 end : group[k]->ends) {
            if (whole + end > written) break;
            partDone = end;
          }
          whole += partDone;
        }
        const off_t keep = std::max(mDiskSize, start + off_t(whole));
        if (start + off_t(written) > keep) {
          const int cut = ::ftruncate(mFd, keep);
          static_cast<void>(cut);
        }
        mDiskSize = keep;
        return WriterErrorOf(error);
      }
      written += std::size_t(n);
      // Advances the iovecs past the n bytes just written and skips those that are finished.
      for (std::size_t left = std::size_t(n); left > 0;) {
        const std::size_t step = std::min(left, parts[part].iov_len);
        parts[part].iov_base = static_cast<UInt8*>(parts[part].iov_base) + step;
        parts[part].iov_len -= step;
        left -= step;
        if (parts[part].iov_len == 0) ++part;
      }
    }
    // A completed group only ever extends mDiskSize.
    mDiskSize = std::max(mDiskSize, start + off_t(total));
    done += group.size();
  }
  return noErr;
}
