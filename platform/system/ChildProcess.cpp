/*
 * Marks inherited descriptors close-on-exec, preferring a single close_range call and falling back
 * to an fcntl loop over each descriptor.
 */
#include "platform/system/ChildProcess.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

void CloseOnExecFrom3() {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) == 0) {
    return;
  }
#endif
  long maximum = ::sysconf(_SC_OPEN_MAX);
  // Unknown or very large limits are capped at 65536 to bound the fallback loop.
  if (maximum < 0 || maximum > 65536) {
    maximum = 65536;
  }
  for (int fd = 3; fd < maximum; ++fd) {
    int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) {
      ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
  }
}
