/*
 * Answers Process Manager queries as if the running program were the only process. A serial number
 * counts as this process when it is {0, kCurrentProcess} or the {1, pid} pair that CurrentPSN
 * builds, and every query goes through IsCurrent to decide this. GetProcessInformation builds its
 * record from the executable path, /proc/self/stat and the CPU clock. It also reads two
 * process-wide atomics that the setters may change from any thread.
 */
#include "platform/toolbox/Processes.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/toolbox/TextUtils.h"

namespace {

std::atomic<OSType> gSignature{FOUR_CHAR_CODE("????")};
std::atomic<ProcessAppSpecMaker> gAppSpecMaker{nullptr};

// This process's serial number; its high word keeps it apart from the constant numbers.
ProcessSerialNumber CurrentPSN() { return {1, UInt32(getpid())}; }

// Accepts the constant {0, kCurrentProcess} and this process's own {1, pid}; {0, kNoProcess} and
// any other pid do not count.
bool IsCurrent(const ProcessSerialNumber& psn) {
  const ProcessSerialNumber me = CurrentPSN();
  if (psn.highLongOfPSN == 0 && psn.lowLongOfPSN == kCurrentProcess) return true;
  return psn.highLongOfPSN == me.highLongOfPSN && psn.lowLongOfPSN == me.lowLongOfPSN;
}

// Ticks from the start of the machine to the start of this process (field 22 of
// /proc/self/stat, in clock ticks since boot).
UInt32 LaunchTicks() {
  std::ifstream in("/proc/self/stat");
  std::string line;
  if (!std::getline(in, line)) return 0;
  // The command name may hold spaces; the fields after it start past the last ')'.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  unsigned long long start = 0;
  // The stream begins at field 3, so i is the field number; a line with fewer than 22 fields
  // leaves start at 0.
  for (int i = 3; i <= 22 && (fields >> field); ++i) {
    if (i == 22) start = std::strtoull(field.c_str(), nullptr, 10);
  }
  const long hz = sysconf(_SC_CLK_TCK);
  if (hz <= 0) return 0;
  // Clock ticks become sixtieths of a second: at 100 ticks per second, a start of 250 gives 150.
  return UInt32(start * 60 / UInt64(hz));
}

UInt32 ProcessorTicks() {
  const clock_t used = clock();
  if (used == clock_t(-1)) return 0;
  return UInt32(UInt64(used) * 60 / CLOCKS_PER_SEC);
}

}  // namespace

OSErr GetCurrentProcess(ProcessSerialNumber* psn) {
  if (psn == nullptr) return paramErr;
  *psn = CurrentPSN();
  return noErr;
}

OSErr GetFrontProcess(ProcessSerialNumber* psn) { return GetCurrentProcess(psn); }

OSErr GetNextProcess(ProcessSerialNumber* psn) {
  if (psn == nullptr) return paramErr;
  if (psn->highLongOfPSN == 0 && psn->lowLongOfPSN == kNoProcess) {
    *psn = CurrentPSN();
    return noErr;
  }
  const bool known = IsCurrent(*psn);
  *psn = {0, kNoProcess};
  return known ? procNotFound : paramErr;
}

OSErr SameProcess(const ProcessSerialNumber* a, const ProcessSerialNumber* b, Boolean* result) {
  if (a == nullptr || b == nullptr || result == nullptr) return paramErr;
  const bool aCurrent = IsCurrent(*a);
  const bool bCurrent = IsCurrent(*b);
  if (aCurrent || bCurrent) {
    *result = aCurrent && bCurrent;
  } else {
    *result = a->highLongOfPSN == b->highLongOfPSN && a->lowLongOfPSN == b->lowLongOfPSN;
  }
  return noErr;
}

OSErr GetProcessInformation(const ProcessSerialNumber* psn, ProcessInfoRec* info) {
  if (psn == nullptr || info == nullptr) return paramErr;
  if (!IsCurrent(*psn)) return procNotFound;
  const std::string path = GetApplicationPath();
  if (info->processAppSpec != nullptr) {
    const ProcessAppSpecMaker maker = gAppSpecMaker.load();
    // Checked before any other field is written, so on this error the record keeps its old
    // contents.
    if (maker == nullptr) return paramErr;
    const OSErr err = maker(path.c_str(), info->processAppSpec);
    if (err != noErr) return err;
  }
  if (info->processName != nullptr) {
    const auto slash = path.rfind('/');
    std::string name;
    UTF8ToMacRoman(path.substr(slash == std::string::npos ? 0 : slash + 1), name, '?');
    if (name.size() > 31) name.resize(31);
    StdStringToPascal(name, info->processName);
  }
  info->processNumber = CurrentPSN();
  info->processType = 'APPL';
  info->processSignature = gSignature.load();
  info->processMode = 0;
  info->processLocation = nullptr;
  info->processSize = 0;
  info->processFreeMem = 0;
  info->processLauncher = {0, kNoProcess};
  info->processLaunchDate = LaunchTicks();
  info->processActiveTime = ProcessorTicks();
  return noErr;
}

std::string GetApplicationPath() {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    // readlink neither terminates nor reports truncation, so a full buffer may be cut short: a
    // 300-byte path fills 256 bytes, then fits in 512.
    if (size_t(n) < buffer.size()) {
      buffer.resize(size_t(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

void SetCurrentProcessSignature(OSType signature) { gSignature.store(signature); }

void SetProcessAppSpecMaker(ProcessAppSpecMaker maker) { gAppSpecMaker.store(maker); }
