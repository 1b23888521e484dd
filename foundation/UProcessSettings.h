// The settings of the process that every program of the suite starts with: the program's
// main and the test programs' main apply them before anything else runs, so that tests
// meet the process the program runs in.
#pragma once

#include <csignal>

class UProcessSettings {
 public:
  // A write past the file-size limit (RLIMIT_FSIZE) fails with EFBIG, as a write to a full
  // disk fails, and is told as such; by default SIGXFSZ would end the program.
  static void Apply() { std::signal(SIGXFSZ, SIG_IGN); }
};
