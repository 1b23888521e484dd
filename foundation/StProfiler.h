// Marks a named scope for profiling; it only keeps the name.
#pragma once

#include <string>

class StProfiler {
 public:
  explicit StProfiler(const char* name) : mName(name != nullptr ? name : "") {}
  ~StProfiler() = default;
  StProfiler(const StProfiler&) = delete;
  StProfiler& operator=(const StProfiler&) = delete;

 private:
  std::string mName;
};
