// A fixed time zone and start-up offset for tests of local dates and times.
#pragma once

#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "foundation/TimeStamp.h"

namespace testzone {

// Central European time with its summer time, written as a rule so that it needs no zone
// files and holds for any year.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// A time zone and a start-up offset for the scope; both are put back afterwards.
class StZone {
 public:
  StZone(const char* inZone, SInt32 inStartupOffset) {
    if (const char* zone = std::getenv("TZ")) mSavedZone = zone;
    mSavedOffset = CTimeStamp::gGMTOffsetSeconds.load();
    mSavedValid = CTimeStamp::gGMTOffsetSecondsValid.load();
    ::setenv("TZ", inZone, 1);
    ::tzset();
    CTimeStamp::gGMTOffsetSeconds.store(inStartupOffset);
    CTimeStamp::gGMTOffsetSecondsValid.store(true);
  }
  ~StZone() {
    if (mSavedZone) {
      ::setenv("TZ", mSavedZone->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
    CTimeStamp::gGMTOffsetSeconds.store(mSavedOffset);
    CTimeStamp::gGMTOffsetSecondsValid.store(mSavedValid);
  }
  StZone(const StZone&) = delete;
  StZone& operator=(const StZone&) = delete;

 private:
  std::optional<std::string> mSavedZone;
  SInt32 mSavedOffset = 0;
  bool mSavedValid = false;
};

}  // namespace testzone
