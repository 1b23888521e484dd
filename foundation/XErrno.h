// The exception thrown right after a failed POSIX call.
#pragma once

#include <stdexcept>
#include <string>

class XErrno : public std::runtime_error {
 public:
  // Reads errno at construction: throw it before anything else can change errno.
  XErrno();

  // "err=" number, blank, the strerror text in double quotes, line feed.
  static std::string ErrnoString();
};
