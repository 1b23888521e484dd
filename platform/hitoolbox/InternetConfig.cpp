/*
 * Opens URLs by pulling one out of the selected Mac Roman text and starting xdg-open on it with
 * posix_spawnp, with no shell involved. An ICInstance only records its creator. A process-wide
 * test hook, when set, receives the program and arguments in place of the spawn and makes
 * ICCanLaunchURLs answer true. Each real child is reaped by a detached thread.
 */
#include "platform/hitoolbox/InternetConfig.h"

#include <spawn.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "platform/toolbox/TextUtils.h"

// Passed to posix_spawnp so the handler inherits this process's environment.
extern char** environ;

struct OpaqueICInstance {
  OSType creator = 0;
};

namespace {

// Empty until SetLaunchHook stores one; an empty std::function tests false, so Spawn falls back to
// a real spawn.
ICTesting::LaunchHook& Hook() {
  static ICTesting::LaunchHook hook;
  return hook;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // Only s is lowercased, so every prefix passed in must already be lowercase.
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}

// The URL of the selected text, or empty when it is none this system opens.
std::string UrlOf(std::string_view text) {
  text = Trim(text);
  if (text.size() >= 2 && text.front() == '<' && text.back() == '>') text = Trim(text.substr(1, text.size() - 2));
  if (StartsWithNoCase(text, "url:")) text = Trim(text.substr(4));
  if (text.empty()) return {};
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return {};  // blanks and control characters never belong to a URL
  }
  bool allowed = false;
  for (std::string_view scheme : {"http://", "https://", "file://"}) {
    if (StartsWithNoCase(text, scheme) && text.size() > scheme.size()) allowed = true;
  }
  if (StartsWithNoCase(text, "mailto:") && text.size() > 7) allowed = true;
  if (!allowed) return {};
  return MacRomanToUTF8(text);
}

int Spawn(const std::string& program, const std::vector<std::string>& args) {
  if (Hook()) return Hook()(program, args);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The return value is an error number, or 0 once the child has started; a missing program is
  // reported here and not by a shell.
  const int err = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (err != 0) return err;
  // The handler may outlive this call; a waiting thread keeps it from staying a zombie.
  std::thread([pid] {
    int status = 0;
    // The wait is retried only when a signal interrupts it; any other failure ends the thread.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return 0;
}

}  // namespace

OSStatus ICStart(ICInstance* outInstance, OSType inCreator) {
  if (outInstance == nullptr) return paramErr;
  *outInstance = new OpaqueICInstance{inCreator};
  return noErr;
}

OSStatus ICStop(ICInstance inInstance) {
  if (inInstance == nullptr) return badComponentInstance;
  delete inInstance;
  return noErr;
}

OSStatus ICLaunchURL(ICInstance inInstance, ConstStr255Param, const void* inData, long inLength, long* ioSelStart,
                     long* ioSelEnd) {
  if (inInstance == nullptr) return badComponentInstance;
  if (inData == nullptr || inLength < 0) return paramErr;
  // Null bounds select the whole buffer, and both bounds are clamped with end kept at or after
  // start. With start 5, end 3 and length 10, the range becomes empty and the result is
  // icNoURLErr. The selection is not written back.
  long start = ioSelStart != nullptr ? *ioSelStart : 0;
  long end = ioSelEnd != nullptr ? *ioSelEnd : inLength;
  start = std::clamp(start, 0L, inLength);
  end = std::clamp(end, start, inLength);
  const std::string url =
      UrlOf(std::string_view(static_cast<const char*>(inData) + start, size_t(end - start)));
  if (url.empty()) return icNoURLErr;
  // Any nonzero spawn result, whether from the hook or posix_spawnp, becomes icInternalErr.
  return Spawn("xdg-open", {url}) == 0 ? OSStatus(noErr) : OSStatus(icInternalErr);
}

Boolean ICCanLaunchURLs() {
  if (Hook()) return true;
  // The search runs once per process, so later PATH changes are not seen. It falls back to
  // "/usr/bin:/bin" when PATH is unset and skips empty segments.
  static const bool found = [] {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      const std::string folder(rest.substr(0, colon));
      if (!folder.empty() && access((folder + "/xdg-open").c_str(), X_OK) == 0) return true;
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return false;
  }();
  return found;
}

namespace ICTesting {

void SetLaunchHook(LaunchHook hook) { Hook() = std::move(hook); }

}  // namespace ICTesting
