// The path of a scratch folder for the running test, in the temporary folder: named after a
// tag, the process and the test, with the '/' of a parameterised test's name made '-' so the
// folder is one level deep and goes whole when the test removes it.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <gtest/gtest.h>

inline std::filesystem::path TestScratchFolder(const std::string& inTag) {
  std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(test.begin(), test.end(), '/', '-');
  return std::filesystem::temp_directory_path() / (inTag + "-" + std::to_string(::getpid()) + "-" + test);
}

// The contents of each file of a folder, by name: compared before and after, it tells what a
// step wrote, replaced or added there.
inline std::map<std::string, std::string> FolderContents(const std::filesystem::path& inFolder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(inFolder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    contents[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return contents;
}
