// For tests: sets the time from the dismissal of a source's alert to its next one while it
// lives.
#pragma once

#include <chrono>

#include "foundation/UReporter.h"

class StRetellInterval {
 public:
  explicit StRetellInterval(std::chrono::milliseconds interval) : mSaved(UReporter::SetRetellInterval(interval)) {}
  ~StRetellInterval() { UReporter::SetRetellInterval(mSaved); }
  StRetellInterval(const StRetellInterval&) = delete;
  StRetellInterval& operator=(const StRetellInterval&) = delete;

 private:
  std::chrono::milliseconds mSaved;
};
