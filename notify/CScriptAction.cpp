/*
 * Runs a chosen script for each notification on a background thread, passing the handler name,
 * both texts, the severity name and the current date and time as arguments. Start copies the path,
 * the arguments and the time limit into the thread's job. RunScript spawns the script in its own
 * process group and waits for it and for everything it left in that group. It turns a time-out, a
 * quit, a signal or a non-zero exit status into an exception, which DoNotify's callback only logs.
 * SaveToStream and ReadStream keep the script as a file spec, a chosen flag and a path.
 */
#include "notify/CScriptAction.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <log4cpp/Category.hh>

#include "foundation/ByteStream.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/UReporter.h"
#include "notify/CNotificationSetup.h"
#include "notify/UActionThreads.h"
#include "packets/BigEndian.h"
#include "platform/powerplant/LException.h"
#include "platform/toolbox/DateTimeUtils.h"
#include "platform/toolbox/TextUtils.h"

// This program's environment, passed unchanged to the script.
extern char** environ;

namespace {

log4cpp::Category& ScriptActionLog() { return log4cpp::Category::getInstance("CScriptAction"); }

// 2 bytes of volume, 4 of parent ID and 64 of name make the 70 bytes of each stored spec.
constexpr UInt32 kSpecRecordSize = 70;

void EncodeSpec(const FSSpec& spec, UInt8* out) {
  BigEndian::Store16(out, UInt16(spec.vRefNum));
  BigEndian::Store32(out + 2, UInt32(spec.parID));
  std::memcpy(out + 6, spec.name, 64);
}

void DecodeSpec(const UInt8* in, FSSpec& spec) {
  spec.vRefNum = FSVolumeRefNum(SInt16(BigEndian::Load16(in)));
  spec.parID = SInt32(BigEndian::Load32(in + 2));
  std::memcpy(spec.name, in + 6, 64);
  // The path is cleared so that GetScriptPath rebuilds it from the decoded fields.
  spec.path[0] = 0;
}

std::string Utf8(const std::string& macRoman) { return MacRomanToUTF8(macRoman); }

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

std::string SpawnFailure(const std::string& path, int error) {
  // error is the value posix_spawn returned, not errno; the three common cases get a plain reason,
  // and the rest get the system's text.
  switch (error) {
    case ENOENT:
      return "script \"" + NameForDisplay(path) + "\" cannot be run: it was not found";
    case EACCES:
      return "script \"" + NameForDisplay(path) + "\" cannot be run: it is not executable (permission denied)";
    case ENOEXEC:
      return "script \"" + NameForDisplay(path) + "\" cannot be run: it is not a program or script the system can run";
    default:
      return "script \"" + NameForDisplay(path) + "\" cannot be run: " + std::strerror(error);
  }
}

// True while a process other than leader (which has ended and waits to be reaped) is in
// the process group leader leads. Processes that have ended count as gone.
bool GroupHasOthers(pid_t leader) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) {
    return kill(-leader, 0) == 0;  // the leader's corpse counts too: waits out the limit
  }
  bool found = false;
  while (!found) {
    const dirent* entry = readdir(proc);
    if (entry == nullptr) {
      break;
    }
    char* end = nullptr;
    // Only all-digit entry names are process IDs; other names fail the *end check, and the leader
    // itself is skipped.
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != 0 || pid == leader) {
      continue;
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    char text[512];
    // At most 511 bytes are read, which leaves room for the NUL added after them.
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) {
      continue;
    }
    text[n] = 0;
    // "pid (name) state ppid pgrp ...": the name may hold anything, so parse from its end.
    const char* nameEnd = std::strrchr(text, ')');
    char state = 0;
    long ppid = 0;
    long group = 0;
    if (nameEnd != nullptr && std::sscanf(nameEnd + 1, " %c %ld %ld", &state, &ppid, &group) == 3) {
      // A process counts only if it is in the leader's group and is neither a zombie ('Z') nor
      // dead ('X'); the scan stops at the first such process.
      found = group == leader && state != 'Z' && state != 'X';
    }
  }
  closedir(proc);
  return found;
}

}  // namespace

// The limit in seconds for each run; Start copies it, so a change applies only to later runs.
double CScriptAction::sTimeLimit = 30.0;

CScriptAction::CScriptAction() { std::memset(&mScriptFile, 0, sizeof mScriptFile); }

CScriptAction::CScriptAction(const CScriptAction& other)
    : CAction(other), mScriptFile(other.mScriptFile), mScriptChosen(other.mScriptChosen) {}

CScriptAction::~CScriptAction() = default;

void CScriptAction::SetScriptFile(const FSSpec& file) {
  mScriptFile = file;
  mScriptChosen = 1;
}

std::string CScriptAction::GetScriptPath() const {
  if (mScriptChosen == 0) {
    return std::string();
  }
  // A stored path comes first: ReadStream keeps one when the file could not be found, so the
  // failure names it.
  if (mScriptFile.path[0] != 0) {
    return mScriptFile.path;
  }
  std::vector<UInt8> path(kFSPathCapacity);
  // Otherwise the path is built from the spec; a failure gives an empty string, which Start
  // reports as fnfErr.
  if (FSpMakePath(&mScriptFile, path.data(), UInt32(path.size())) != noErr) {
    return std::string();
  }
  return reinterpret_cast<const char*>(path.data());
}

void CScriptAction::SaveToStream(CByteStream* stream) {
  CAction::SaveToStream(stream);
  // After the base action data come the 70-byte spec, the 1-byte chosen flag and the path with its
  // length prefix.
  UInt8 record[kSpecRecordSize];
  EncodeSpec(mScriptFile, record);
  stream->WriteBytes(record, kSpecRecordSize);
  stream->WriteBytes(&mScriptChosen, 1);
  WriteLengthPrefixed(stream, GetScriptPath());
}

void CScriptAction::ReadStream(CByteStream* stream) {
  CAction::ReadStream(stream);
  // An early end of stream is only signalled, and reading goes on.
  if (stream->AtEnd()) {
    SignalText_("!(!inByteStream->AtEnd())");
  }
  UInt8 record[kSpecRecordSize];
  ReadExactly(stream, record, kSpecRecordSize);
  DecodeSpec(record, mScriptFile);
  if (stream->AtEnd()) {
    SignalText_("!(!inByteStream->AtEnd())");
  }
  ReadExactly(stream, &mScriptChosen, 1);
  const std::string path = ReadLengthPrefixed(stream);
  // The stored path wins over the spec fields when it still names a file; an empty path keeps the
  // decoded spec.
  if (!path.empty()) {
    FSSpec spec;
    if (FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr) == noErr) {
      mScriptFile = spec;
    } else if (path.size() < kFSPathCapacity) {
      // The file is gone for now; keep its path so that the failure names it.
      std::memcpy(mScriptFile.path, path.c_str(), path.size() + 1);
    }
  }
}

CAction* CScriptAction::Duplicate() { return new CScriptAction(*this); }

void CScriptAction::RunScript(const std::string& path, const std::vector<std::string>& arguments,
                              double timeLimit) {
  // argv points into path and arguments, which outlive the spawn call, and it ends with the null
  // entry posix_spawn needs.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The program's own files and sockets stay the program's.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // A process group of its own: whatever the script starts ends with it at the time limit
  // and at quit.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 asks for a new group whose ID is the script's PID, so -pid reaches the script and
  // whatever it starts.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    throw std::runtime_error(SpawnFailure(path, rc));
  }
  // The leader is reaped only after its group has ended: until then its number stays
  // taken, so the group that kill reaches is still the script's.
  const auto endGroup = [pid] {
    kill(-pid, SIGKILL);
    int ignored = 0;
    while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
  };

  // The deadline counts from the successful spawn; for example, a limit of 30 ends the wait 30
  // seconds later.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(timeLimit));
  bool leaderEnded = false;
  // Each round waits longer than the last, doubling from 1 ms up to a cap of 50 ms: 1, 2, 4, 8,
  // 16, 32, 50, 50, and so on.
  for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(50))) {
    if (!leaderEnded) {
      siginfo_t info{};
      // WNOWAIT only notes that the leader ended, without reaping it; an interrupted call is
      // retried next round, and any other error ends the wait.
      if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno != EINTR) {
        throw std::runtime_error("script \"" + NameForDisplay(path) + "\": lost track of its process");
      }
      // info is zeroed on each round, so si_pid equals pid only once the leader has ended.
      leaderEnded = info.si_pid == pid;
    }
    // What the script left running in its group is waited for like the script itself.
    if (leaderEnded && !GroupHasOthers(pid)) {
      break;
    }
    // The message tells whether the script itself or only what it left behind ran past the limit.
    if (std::chrono::steady_clock::now() >= deadline) {
      endGroup();
      throw std::runtime_error(
          leaderEnded ? "script \"" + NameForDisplay(path) + "\" left processes running past its time limit of " + Seconds(timeLimit) +
                            "; they were stopped"
                      : "script \"" + NameForDisplay(path) + "\" did not finish within its time limit of " + Seconds(timeLimit) +
                            " and was stopped");
    }
    pollfd stop{UActionThreads::StopDescriptor(), POLLIN, 0};
    // The pause is spent waiting on the stop descriptor. With no descriptor, poll watches nothing
    // and only sleeps; a ready descriptor is taken as quitting.
    if (poll(&stop, stop.fd >= 0 ? 1 : 0, int(pause.count())) > 0) {
      endGroup();
      throw std::runtime_error("script \"" + NameForDisplay(path) + "\" was stopped: the program quits");
    }
  }
  int status = 0;
  // The leader is now reaped for its status, and only EINTR retries.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error("script \"" + NameForDisplay(path) + "\": lost track of its process");
    }
  }
  if (WIFSIGNALED(status)) {
    throw std::runtime_error("script \"" + NameForDisplay(path) + "\" ended by signal " +
                             std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")");
  }
  // Only a normal exit with status 0 succeeds; a signal or any other status throws with its
  // number.
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    throw std::runtime_error("script \"" + NameForDisplay(path) + "\" failed with status " +
                             std::to_string(WEXITSTATUS(status)) + " (its exit status)");
  }
}

void CScriptAction::DoNotify(const char* shortText, const char* longText, UInt8 severity,
                             CPluginClient*) {
  // The outer catch takes failures from Start itself, such as no script chosen, and the callback
  // takes failures of the run; both are logged at debug level.
  try {
    Start(shortText, longText, severity, [](std::exception_ptr failure) {
      if (failure == nullptr) {
        return;
      }
      try {
        std::rethrow_exception(failure);
      }
      SquelchExceptions_(ScriptActionLog(), log4cpp::Priority::DEBUG, "DoNotify")
    });
  }
  SquelchExceptions_(ScriptActionLog(), log4cpp::Priority::DEBUG, "DoNotify")
}

std::vector<std::string> CScriptAction::MakeArguments(const char* shortText, const char* longText,
                                                      UInt8 severity) const {
  UInt32 now = 0;
  GetDateTime(&now);
  Str255 date;
  Str255 time;
  DateString(long(now), shortDate, date, nullptr);
  TimeString(long(now), true, time, nullptr);
  // Null texts become empty strings, and every argument after the handler name is converted from
  // Mac Roman to UTF-8.
  return {
      kHandlerName,
      Utf8(shortText != nullptr ? shortText : ""),
      Utf8(longText != nullptr ? longText : ""),
      Utf8(CNotificationSetup::GetSeverityString(severity)),
      Utf8(PascalToStdString(date)),
      Utf8(PascalToStdString(time)),
  };
}

void CScriptAction::Start(const char* shortText, const char* longText, UInt8 severity,
                          DoneProc done) const {
  // Both checks throw before any thread starts, so the caller's catch receives them.
  if (mScriptChosen == 0) {
    ThrowCode_(FOUR_CHAR_CODE("asrt"));
  }
  const std::string path = GetScriptPath();
  if (path.empty()) {
    LException::Throw(fnfErr);
  }
  // The thread keeps copies of what it needs: the action may be gone before the script ends.
  auto failure = std::make_shared<std::exception_ptr>();
  const bool started = UActionThreads::Start(
      GetID(), "script action \"" + GetName() + "\"",
      [failure, path, arguments = MakeArguments(shortText, longText, severity), timeLimit = sTimeLimit] {
        try {
          RunScript(path, arguments, timeLimit);
        } catch (...) {
          *failure = std::current_exception();
        }
      },
      [failure, done = std::move(done)] {
        if (done) {
          done(*failure);
        }
      });
  // Too many runs wait: told, though a failing script is only logged.
  if (!started && !UActionThreads::IsStopping()) {
    UReporter::Dropped("script action " + std::to_string(GetID()), "The script action \"" + GetName() + "\"",
                       "run");
  }
}
