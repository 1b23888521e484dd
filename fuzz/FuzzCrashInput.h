// For the plain drivers: keeps the input being run when the process dies of a sanitizer
// report, an abort or a fault. It is written to "crash-<process ID>" in the working
// folder, to be replayed and kept as a seed.
#pragma once

#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>

extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace fuzzcrash {

struct Current {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

inline Current& Input() {
  static Current current;
  return current;
}

inline void Keep() {
  char name[32];
  std::snprintf(name, sizeof name, "crash-%d", int(::getpid()));
  if (FILE* f = std::fopen(name, "wb")) {
    if (Input().size > 0) std::fwrite(Input().data, 1, Input().size, f);
    std::fclose(f);
    std::fprintf(stderr, "the input is kept as %s\n", name);
  }
}

inline void KeepAndDie(int signal) {
  Keep();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Call once before the first input.
inline void Install() {
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(&Keep);
  std::signal(SIGABRT, &KeepAndDie);
  std::signal(SIGSEGV, &KeepAndDie);
}

// Call before running each input.
inline void Running(const uint8_t* data, size_t size) { Input() = {data, size}; }

}  // namespace fuzzcrash
