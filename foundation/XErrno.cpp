/*
 * Turns the current errno into an exception message.
 */
#include "foundation/XErrno.h"

#include <cerrno>
#include <cstring>

XErrno::XErrno() : std::runtime_error(ErrnoString()) {}

std::string XErrno::ErrnoString() {
  // Copied first, since building the message may itself change errno.
  int error = errno;
  char buffer[256];
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return "err=" + std::to_string(error) + " \"" + text + "\"\n";
}
