// The compiled protocol tables, opened once per test program. Tests that load tables of
// their own call ForgetTables so that the next user loads the real ones again.
#pragma once

#include <gtest/gtest.h>

#include "packets/Tkyr.h"
#include "platform/resources/Resources.h"

namespace testtables {

inline bool& Loaded() {
  static bool loaded = false;
  return loaded;
}

inline ResFileRefNum& OpenRef() {
  static ResFileRefNum ref = -1;
  return ref;
}

inline ResFileRefNum File() {
  if (OpenRef() == -1) {
    OpenRef() = OpenResFile(SKELVAR_PACKET_TABLES, 1);
  }
  return OpenRef();
}

// Opens the tables' file (making it current) and loads the tables when needed.
inline ::testing::AssertionResult UseRealTables() {
  const ResFileRefNum ref = File();
  if (ref == -1) {
    return ::testing::AssertionFailure() << "cannot open " << SKELVAR_PACKET_TABLES;
  }
  UseResFile(ref);
  if (!Loaded()) {
    if (!UTierkeyUtils::InitTierkeyUtils(nullptr)) {
      return ::testing::AssertionFailure() << "the compiled tables do not load";
    }
    Loaded() = true;
  }
  return ::testing::AssertionSuccess();
}

inline void ForgetTables() { Loaded() = false; }

// Takes the tables' file out of the resource chain.
inline void CloseTables() {
  ForgetTables();
  if (OpenRef() != -1) {
    CloseResFile(OpenRef());
    OpenRef() = -1;
  }
}

}  // namespace testtables
