/*
 * Keeps the installed failure hooks and the two debug actions, and turns throw and signal calls
 * into hook calls, each throw ending in an LException.
 */
#include "platform/powerplant/UDebugging.h"

#include <atomic>
#include <cstring>

namespace UDebugging {
namespace {

FailureHooks sHooks;
// The actions are atomics, so they can be read and set from any thread; the hooks are a plain copy
// replaced by SetFailureHooks.
std::atomic<EDebugAction> sThrowAction{debugAction_Nothing};
std::atomic<EDebugAction> sSignalAction{debugAction_Nothing};

}  // namespace

void SetFailureHooks(const FailureHooks& hooks) { sHooks = hooks; }
const FailureHooks& GetFailureHooks() { return sHooks; }

EDebugAction GetDebugThrow() { return sThrowAction.load(); }
void SetDebugThrow(EDebugAction action) { sThrowAction.store(action); }
EDebugAction GetDebugSignal() { return sSignalAction.load(); }
void SetDebugSignal(EDebugAction action) { sSignalAction.store(action); }

void DoThrow(long code, const char* function, const char* file, long line) {
  if (sHooks.onThrow != nullptr) {
    sHooks.onThrow(code, function, file, line);
  }
  // A hook that returns leaves the throw to us.
  LException::Throw(ExceptionCode(code));
}

void DoThrowNull(const char* expression, const char* function, const char* file, long line) {
  if (sHooks.onThrowNull != nullptr) {
    sHooks.onThrowNull(expression, function, file, line);
  }
  // A null-pointer failure throws the code 'nilP' whenever its hook returns.
  LException::Throw(ExceptionCode(FOUR_CHAR_CODE("nilP")));
}

void DoSignal(const unsigned char* message, const char* function, const char* file, long line) {
  if (sHooks.onSignal != nullptr) {
    sHooks.onSignal(message, function, file, line);
  }
}

void DoSignalCString(const char* message, const char* function, const char* file, long line) {
  Str255 text;
  size_t n = message == nullptr ? 0 : std::strlen(message);
  // Longer text is cut to the 255 bytes a Pascal string holds, so a 300-byte message is signalled
  // as its first 255 bytes; a null message becomes an empty string.
  n = n > 255 ? 255 : n;
  text[0] = static_cast<unsigned char>(n);
  if (n > 0) {
    std::memcpy(text + 1, message, n);
  }
  DoSignal(text, function, file, line);
}

}  // namespace UDebugging
