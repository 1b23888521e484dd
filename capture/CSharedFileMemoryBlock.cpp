#include "capture/CSharedFileMemoryBlock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <limits>
#include <string>
#include <stdexcept>

#include <log4cpp/Category.hh>

#include "foundation/XErrno.h"

namespace {

log4cpp::Category* gSharedFileMemoryBlockLog = &log4cpp::Category::getInstance("CSharedFileMemoryBlock");

// Closes the descriptor on every way out of the constructor.
class StDescriptor {
 public:
  explicit StDescriptor(int fd) : mFd(fd) {}
  ~StDescriptor() {
    if (mFd >= 0) {
      ::close(mFd);
    }
  }
  StDescriptor(const StDescriptor&) = delete;
  StDescriptor& operator=(const StDescriptor&) = delete;
  int get() const { return mFd; }

 private:
  int mFd;
};

// Blocks guarded against shrinking, looked up by the SIGBUS handler without a lock: a slot
// is taken by setting its start, published by setting its end, and freed in reverse.
struct SGuardedBlock {
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> shrunk{false};
};
constexpr int kGuardedBlockSlots = 16;
SGuardedBlock gGuardedBlocks[kGuardedBlockSlots];
struct sigaction gPreviousBusAction;
std::atomic<bool> gBusHandlerInstalled{false};

struct sigaction gBusAction;

// Passes the signal on as if this handler were not there; the handler stays installed.
void PassBusSignalOn(int inSignal, siginfo_t* inInfo, void* inContext, bool inFault) {
  // SIG_DFL and SIG_IGN are what they are whatever the flags say.
  const bool ignored = gPreviousBusAction.sa_handler == SIG_IGN;
  const bool byDefault = gPreviousBusAction.sa_handler == SIG_DFL;
  if (!ignored && !byDefault) {
    if ((gPreviousBusAction.sa_flags & SA_SIGINFO) != 0) {
      gPreviousBusAction.sa_sigaction(inSignal, inInfo, inContext);
    } else {
      gPreviousBusAction.sa_handler(inSignal);
    }
    return;
  }
  // An ignored SIGBUS that someone sent is dropped; a fault cannot be ignored (the access
  // would run again for ever): the kernel ends the process then, and so does this.
  if (ignored && !inFault) {
    return;
  }
  // The default action ends the process: a fault by running the access again, a signal
  // sent by someone by being raised again.
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  ::sigaction(SIGBUS, &defaultAction, nullptr);
  if (!inFault) {
    ::raise(SIGBUS);
    // Not ended (the signal is blocked somewhere): the guard stays.
    ::sigaction(SIGBUS, &gBusAction, nullptr);
  }
}

void OnBusError(int inSignal, siginfo_t* inInfo, void* inContext) {
  // Only a fault of this process has a faulting address; a SIGBUS sent with kill or
  // sigqueue (si_code 0 or below) says nothing about any block.
  const bool fault = inInfo != nullptr && inInfo->si_code > 0;
  const uintptr_t address = fault ? reinterpret_cast<uintptr_t>(inInfo->si_addr) : 0;
  for (SGuardedBlock& block : gGuardedBlocks) {
    if (!fault) {
      break;
    }
    const uintptr_t begin = block.begin.load();
    const uintptr_t end = block.end.load();
    if (begin != 0 && address >= begin && address < end) {
      // Zero pages in place of the whole block: the faulting access runs again on them.
      void* done = ::mmap(reinterpret_cast<void*>(begin), end - begin, PROT_READ | PROT_WRITE,
                          MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (done != MAP_FAILED) {
        block.shrunk.store(true);
        return;
      }
    }
  }
  PassBusSignalOn(inSignal, inInfo, inContext, fault);
}

void InstallBusHandler() {
  if (gBusHandlerInstalled.exchange(true)) {
    return;
  }
  gBusAction = {};
  gBusAction.sa_sigaction = &OnBusError;
  gBusAction.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&gBusAction.sa_mask);
  ::sigaction(SIGBUS, &gBusAction, &gPreviousBusAction);
}

int OpenFlags(CSharedFileMemoryBlock::Disposition disposition) {
  int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
  switch (disposition) {
    case CSharedFileMemoryBlock::kOpenOrCreate:
      return flags | O_CREAT;
    case CSharedFileMemoryBlock::kCreateNew:
      return flags | O_CREAT | O_EXCL;
    case CSharedFileMemoryBlock::kOpenPrivate:
      return flags;
  }
  return flags;
}

}  // namespace

CSharedFileMemoryBlock::CSharedFileMemoryBlock(const std::string& inFilePath,
                                               unsigned long inByteCount,
                                               Disposition inDisposition) {
  if (inFilePath.empty()) {
    throw std::invalid_argument("inFilePath must not be empty");
  }
  if (inByteCount == 0) {
    throw std::invalid_argument("inByteCount must be greater than zero");
  }
  if (inByteCount > std::numeric_limits<UInt32>::max()) {
    throw std::invalid_argument("inByteCount must fit in 32 bits");
  }
  StDescriptor fd(::open(inFilePath.c_str(), OpenFlags(inDisposition), kMode));
  if (fd.get() < 0) {
    throw XErrno();
  }
  if (inDisposition == kOpenPrivate) {
    struct stat info;
    if (::fstat(fd.get(), &info) != 0) {
      throw XErrno();
    }
    if (!S_ISREG(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
      throw std::runtime_error("shared file is not a private file of this user: " + inFilePath);
    }
    // The maker of the file gave it its size: it is mapped as far as it goes, never grown.
    if (info.st_size < off_t(inByteCount)) {
      throw std::invalid_argument("byte count " + std::to_string(inByteCount) +
                                  " exceeds the shared file's size " +
                                  std::to_string(info.st_size) + ": " + inFilePath);
    }
  } else {
    if (::lseek(fd.get(), off_t(inByteCount - 1), SEEK_SET) < 0) {
      throw XErrno();
    }
    const char last = 'Z';
    ssize_t written;
    do {
      written = ::write(fd.get(), &last, 1);
    } while (written < 0 && errno == EINTR);
    if (written != 1) {
      throw XErrno();
    }
  }
  void* address = ::mmap(nullptr, inByteCount, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  if (address == MAP_FAILED) {
    throw XErrno();
  }
  mAddress = address;
  mByteCount = UInt32(inByteCount);
  if (gSharedFileMemoryBlockLog->isDebugEnabled()) {
    gSharedFileMemoryBlockLog->debug("CSharedFileMemoryBlock() path=%s byteCount=%lu", inFilePath.c_str(),
                inByteCount);
  }
}

void CSharedFileMemoryBlock::GuardAgainstShrinking() {
  if (mGuardSlot >= 0 || mAddress == nullptr) {
    return;
  }
  InstallBusHandler();
  const uintptr_t begin = reinterpret_cast<uintptr_t>(mAddress);
  for (int slot = 0; slot < kGuardedBlockSlots; ++slot) {
    uintptr_t expected = 0;
    if (gGuardedBlocks[slot].begin.compare_exchange_strong(expected, begin)) {
      gGuardedBlocks[slot].shrunk.store(false);
      gGuardedBlocks[slot].end.store(begin + mByteCount);
      mGuardSlot = slot;
      return;
    }
  }
  throw std::runtime_error("too many shared blocks guarded at once");
}

bool CSharedFileMemoryBlock::WasShrunk() const {
  return mGuardSlot >= 0 && gGuardedBlocks[mGuardSlot].shrunk.load();
}

CSharedFileMemoryBlock::~CSharedFileMemoryBlock() {
  if (mGuardSlot >= 0) {
    gGuardedBlocks[mGuardSlot].end.store(0);
    gGuardedBlocks[mGuardSlot].begin.store(0);
  }
  if (mAddress != nullptr) {
    ::munmap(mAddress, mByteCount);
  }
  mAddress = nullptr;
  mByteCount = 0;
}
