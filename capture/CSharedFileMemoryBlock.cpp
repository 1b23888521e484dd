#include "capture/CSharedFileMemoryBlock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

CSharedFileMemoryBlock::~CSharedFileMemoryBlock() {
  if (mAddress != nullptr) {
    ::munmap(mAddress, mByteCount);
  }
  mAddress = nullptr;
  mByteCount = 0;
}
