// Helpers of the printing, drag, appearance and icon tests.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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
  // "/Type", optional white space, "/Page" not followed by "s" or a word character.
  const auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  int count = 0;
  for (std::size_t at = bytes.find("/Type"); at != std::string::npos; at = bytes.find("/Type", at + 1)) {
    std::size_t i = at + 5;
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
    if (bytes.compare(i, 5, "/Page") == 0 && (i + 5 == bytes.size() || !isWord(bytes[i + 5]))) ++count;
  }
  return count;
}

}  // namespace printtest
