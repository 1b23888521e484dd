// The path of a scratch folder for the running test, in the temporary folder: named after a
// tag, the process and the test, with the '/' of a parameterised test's name made '-' so the
// folder is one level deep and goes whole when the test removes it.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

inline std::filesystem::path TestScratchFolder(const std::string& inTag) {
  std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(test.begin(), test.end(), '/', '-');
  return std::filesystem::temp_directory_path() / (inTag + "-" + std::to_string(::getpid()) + "-" + test);
}
