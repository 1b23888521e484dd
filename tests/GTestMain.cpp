// The test programs' main: GoogleTest's own, except for a run in which no test passed, none
// failed and some skipped themselves (they need rights or things this machine lacks). With
// SKELVAR_ALL_SKIPPED_STATUS set (ctest sets it, with the same number as the tests' skip
// status), such a run ends with that status, so that ctest shows the suite as skipped and
// not as passed. A run with a failure keeps GoogleTest's status. The tests run in a process
// with the program's own settings.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "foundation/UProcessSettings.h"

int main(int argc, char** argv) {
  UProcessSettings::Apply();
  testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  const char* skippedStatus = std::getenv("SKELVAR_ALL_SKIPPED_STATUS");
  if (status == 0 && unit.Passed() && unit.successful_test_count() == 0 && unit.failed_test_count() == 0 &&
      unit.skipped_test_count() > 0 && skippedStatus != nullptr && *skippedStatus != 0) {
    return std::atoi(skippedStatus);
  }
  return status;
}
