// Helpers of the printing, drag, appearance and icon tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace printtest {

// A fresh folder for the test's files, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/skelvar-print-XXXXXX";
    mPath = mkdtemp(name);
  }
  ~TempFolder() { std::filesystem::remove_all(mPath); }
  std::string File(const std::string& name) const { return (mPath / name).string(); }

 private:
  std::filesystem::path mPath;
};

// The number of page objects in a PDF file; -1 when there is no PDF there.
inline int PdfPageCount(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return -1;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.rfind("%PDF-", 0) != 0) return -1;
  static const std::regex page(R"(/Type\s*/Page(?![s\w]))");
  return int(std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), page), std::sregex_iterator()));
}

}  // namespace printtest
