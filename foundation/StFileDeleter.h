// Removes a file at the end of the scope unless released first; errors are ignored.
#pragma once

#include <cstdio>
#include <string>

class StFileDeleter {
 public:
  explicit StFileDeleter(const std::string& inPath) : mPath(inPath) {}
  ~StFileDeleter() {
    if (!mPath.empty()) {
      std::remove(mPath.c_str());
    }
  }
  StFileDeleter(const StFileDeleter&) = delete;
  StFileDeleter& operator=(const StFileDeleter&) = delete;

  // Keeps the file.
  void Release() { mPath.clear(); }

 private:
  std::string mPath;
};
