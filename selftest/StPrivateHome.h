// A private home for the self-tests, so that they never touch the user's preferences,
// log or temporary files: a fresh folder (mode 0700) under $TMPDIR (default /tmp) that
// HOME, the XDG folders and TMPDIR point into while the object lives. The previous
// environment comes back and the folder is removed when it goes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

class StPrivateHome {
 public:
  // Throws std::runtime_error when the folder cannot be made.
  StPrivateHome();
  ~StPrivateHome();
  StPrivateHome(const StPrivateHome&) = delete;
  StPrivateHome& operator=(const StPrivateHome&) = delete;

  const std::string& Path() const { return mPath; }

 private:
  std::string mPath;
  std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};
