// Failure reporting of the class library. Every throw, null-check, signal and assert
// macro ends in one of three hooks; the program's logging installs them at start-up.
// Without hooks a throw still throws LException and a signal does nothing.
#pragma once

#include "platform/powerplant/LException.h"
#include "platform/toolbox/MacTypes.h"

// Values kept by SetDebugThrow and SetDebugSignal; the functions here only store and return them.
enum EDebugAction {
  debugAction_Nothing = 0,
  debugAction_Alert = 1,
  debugAction_Debugger = 2,
  debugAction_LowLevelDebugger = 3,
};

namespace UDebugging {

using ThrowHook = void (*)(long code, const char* function, const char* file, long line);
using ThrowNullHook = void (*)(const char* expression, const char* function, const char* file,
                               long line);
using SignalHook = void (*)(const unsigned char* message, const char* function, const char* file,
                            long line);

// A null member means no hook: the matching Do function then only throws, or for a signal does
// nothing.
struct FailureHooks {
  ThrowHook onThrow = nullptr;
  ThrowNullHook onThrowNull = nullptr;
  SignalHook onSignal = nullptr;
};

void SetFailureHooks(const FailureHooks& hooks);
const FailureHooks& GetFailureHooks();

EDebugAction GetDebugThrow();
void SetDebugThrow(EDebugAction action);
EDebugAction GetDebugSignal();
void SetDebugSignal(EDebugAction action);

[[noreturn]] void DoThrow(long code, const char* function, const char* file, long line);
[[noreturn]] void DoThrowNull(const char* expression, const char* function, const char* file,
                              long line);
void DoSignal(const unsigned char* message, const char* function, const char* file, long line);
void DoSignalCString(const char* message, const char* function, const char* file, long line);

// The file name without its folders.
constexpr const char* FileName(const char* path) {
  // Keeps the part after the last '/': "platform/powerplant/UDebugging.cpp" gives
  // "UDebugging.cpp", a name with no '/' comes back whole, and one ending in '/' gives an empty
  // string.
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/') {
      name = p + 1;
    }
  }
  return name;
}

}  // namespace UDebugging

// Holds the throw action for a scope (class-library code that expects a failure).
class StValueChanger_DebugThrow {
 public:
  // The current action is read before the new one is set, so nested holders bring back each
  // earlier value in reverse order as their scopes close.
  explicit StValueChanger_DebugThrow(EDebugAction action) : mSaved(UDebugging::GetDebugThrow()) {
    UDebugging::SetDebugThrow(action);
  }
  ~StValueChanger_DebugThrow() { UDebugging::SetDebugThrow(mSaved); }
  StValueChanger_DebugThrow(const StValueChanger_DebugThrow&) = delete;
  StValueChanger_DebugThrow& operator=(const StValueChanger_DebugThrow&) = delete;

 private:
  EDebugAction mSaved;
};

// Expands to three arguments (function name, bare file name and line) that fill the last three
// parameters of every Do function.
#define PP_FAIL_WHERE__ __func__, UDebugging::FileName(__FILE__), __LINE__

#define Throw_(err) UDebugging::DoThrow(long(err), PP_FAIL_WHERE__)
// The do-while(false) wrapper makes each macro a single statement that can stand before an else; a
// true test throws the code 'asrt'.
#define ThrowIf_(test) \
  do { if (test) Throw_(FOUR_CHAR_CODE("asrt")); } while (false)
#define ThrowIfNot_(test) \
  do { if (!(test)) Throw_(FOUR_CHAR_CODE("asrt")); } while (false)
// The error is evaluated once into err__, so an expression with side effects runs a single time.
#define ThrowIfOSErr_(err) \
  do { OSErr err__ = OSErr(err); if (err__ != noErr) Throw_(err__); } while (false)
#define ThrowIfOSStatus_(err) \
  do { OSStatus err__ = OSStatus(err); if (err__ != noErr) Throw_(err__); } while (false)
#define ThrowIfError_(err) \
  do { long err__ = long(err); if (err__ != 0) Throw_(err__); } while (false)
#define ThrowIfMemError_() \
  do { OSErr err__ = MemError(); if (err__ != noErr) Throw_(err__); } while (false)
#define ThrowIfResError_() \
  do { OSErr err__ = ResError(); if (err__ != noErr) Throw_(err__); } while (false)
#define ThrowIfNil_(ptr) \
  do { if ((ptr) == nullptr) UDebugging::DoThrowNull(#ptr, PP_FAIL_WHERE__); } while (false)
#define ThrowIfNULL_(ptr) ThrowIfNil_(ptr)
// MemError gives the reason for the null pointer; when it reports noErr the throw uses memFullErr
// instead.
#define ThrowIfMemFail_(ptr) \
  do { if ((ptr) == nullptr) { OSErr err__ = MemError(); Throw_(err__ != noErr ? err__ : OSErr(memFullErr)); } } while (false)
// The same pattern with ResError, falling back to resNotFound when the Resource Manager reports no
// error.
#define ThrowIfResFail_(h) \
  do { if ((h) == nullptr) { OSErr err__ = ResError(); Throw_(err__ != noErr ? err__ : OSErr(resNotFound)); } } while (false)

#define SignalPStr_(pstr) UDebugging::DoSignal((pstr), PP_FAIL_WHERE__)
#define SignalString_(cstr) UDebugging::DoSignalCString((cstr), PP_FAIL_WHERE__)
// The test's source text, made a string by #test, is the signalled message.
#define SignalIf_(test) \
  do { if (test) SignalString_(#test); } while (false)
#define SignalIfNot_(test) \
  do { if (!(test)) SignalString_(#test); } while (false)
// The message is "OSErr: " followed by the expression's text, not its numeric value.
#define SignalIfOSErr_(err) \
  do { if ((err) != noErr) SignalString_("OSErr: " #err); } while (false)
// An assertion only signals: with no hook installed a failed Assert_ does nothing and execution
// goes on.
#define Assert_(test) SignalIfNot_(test)
