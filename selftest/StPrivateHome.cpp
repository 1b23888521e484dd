/*
 * The constructor makes the folder, then walks kVariables in order: it saves each old value,
 * creates the subfolder and points the variable at it. The destructor puts back the values saved
 * in that list, then deletes the tree.
 */
#include "selftest/StPrivateHome.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace {

// Relative to the private folder; "" is the folder itself.
constexpr std::pair<const char*, const char*> kVariables[] = {
    {"HOME", ""},
    {"XDG_CONFIG_HOME", "/.config"},
    {"XDG_STATE_HOME", "/.local/state"},
    {"XDG_CACHE_HOME", "/.cache"},
    {"XDG_DATA_HOME", "/.local/share"},
    {"TMPDIR", "/tmp"},
};

}  // namespace

StPrivateHome::StPrivateHome() {
  // TMPDIR is read before the loop redirects it, so the new folder lands under the caller's
  // temporary folder.
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/skelvar-home-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer ending in NUL.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    throw std::runtime_error(pattern + ": " + std::strerror(errno));
  }
  mPath = buffer.data();
  chmod(mPath.c_str(), 0700);  // mkdtemp's mode already; the umask cannot widen it
  for (const auto& [name, relative] : kVariables) {
    const char* previous = std::getenv(name);
    // An unset variable is saved as nullopt, so the destructor can unset it again rather than set
    // it to an empty value.
    mSaved.emplace_back(name, previous != nullptr ? std::optional<std::string>(previous) : std::nullopt);
    const std::string path = mPath + relative;
    std::error_code error;
    // Errors are ignored here; an existing folder is not an error.
    std::filesystem::create_directories(path, error);
    chmod(path.c_str(), 0700);
    setenv(name, path.c_str(), 1);
  }
}

StPrivateHome::~StPrivateHome() {
  for (const auto& [name, value] : mSaved) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::error_code error;
  // The error_code overload does not throw, so the destructor does not throw from here.
  std::filesystem::remove_all(mPath, error);
}
