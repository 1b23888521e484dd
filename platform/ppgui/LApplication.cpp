/*
 * Runs the application. The constructor makes it the top commander; Run builds the menu bar,
 * initializes, opens the documents named on the command line and turns the event loop until the
 * state is quitting. Quit and reopen requests are queued, and each is handled on its own loop
 * pass. Command-line paths are checked one by one before they become file specifications, and each
 * unusable one is reported with a reason.
 */
#include "platform/ppgui/LApplication.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/hitoolbox/EventLoop.h"
#include "platform/hitoolbox/Events.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/LMenuBar.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/resources/Resources.h"

LApplication* LApplication::sApplication = nullptr;

namespace {

// A sleep that only input, timers and wake-ups end.
constexpr UInt32 kSleepUntilEvent = 0x7FFFFFFF;

// The sleep of a turn: inSleep while idle time is wanted soon (an idler or repeater
// waits for every pass, or the menus are to be brought up to date), as long as the next
// timed periodical allows, or until an event when nothing wants idle time.
UInt32 SleepForTurn(UInt32 inSleep) {
  // While the menus await an update, the caller's sleep is used as it is.
  if (LCommander::GetUpdateCommandStatus()) {
    return inSleep;
  }
  const double seconds = LPeriodical::SecondsToNextCall();
  // A negative answer means the sleep lasts until an event.
  if (seconds < 0) {
    return kSleepUntilEvent;
  }
  // Seconds become ticks rounded up, never below inSleep: inSleep 6 with a call due in 0.5 seconds
  // gives max(6, 30) = 30.
  return std::max(inSleep, UInt32(std::ceil(seconds * 60)));
}

// The arguments of this process, from /proc.
std::vector<std::string> ProcessArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> arguments;
  std::string argument;
  // The file holds the arguments separated by NUL bytes, the program itself first; an unreadable
  // file answers no arguments.
  while (std::getline(in, argument, '\0')) {
    arguments.push_back(argument);
  }
  return arguments;
}

}  // namespace

LApplication::LApplication() : LCommander(nullptr) {
  // The latest application constructed becomes sApplication; the destructor clears it only while
  // it still points to this object.
  sApplication = this;
  SetTopCommander(this);
  SetModelKind(FOUR_CHAR_CODE("capp"));
}

LApplication::~LApplication() {
  // Sub-commanders (windows) go while the menu bar still exists.
  while (!GetSubCommanders().empty()) {
    // The loop needs each deleted sub-commander to take itself off the list; otherwise back()
    // never changes.
    delete GetSubCommanders().back();
  }
  delete mMenuBar;
  if (sApplication == this) {
    sApplication = nullptr;
  }
}

void LApplication::MakeMenuBar() { mMenuBar = new LMenuBar(MBAR_Initial); }

void LApplication::Run() {
  try {
    MakeMenuBar();
    Initialize();
  } catch (...) {
    SignalString_("App Initialization failed.");
    return;
  }
  std::string title;
  std::string message;
  GetApplicationWindowText(title, message);
  hitoolbox::SetApplicationWindow(true, title.c_str(), message.c_str(), &CloseApplicationWindow, this);
  // Its destructor takes the application window down on every way out of Run.
  struct WindowOff {
    ~WindowOff() { hitoolbox::SetApplicationWindow(false, nullptr, nullptr, nullptr, nullptr); }
  } windowOff;

  OpenCommandLine();
  mState = programState_ProcessingEvents;
  // Only this loop rests: callers that turn the loop themselves keep the sleep time.
  struct Resting {
    bool& flag;
    explicit Resting(bool& inFlag) : flag(inFlag) { flag = true; }
    ~Resting() { flag = false; }
  } resting(mRestWhenIdle);
  while (mState != programState_Quitting) {
    // Every exception from one pass is signalled and the loop carries on, so only the quitting
    // state ends it.
    try {
      ProcessNextEvent();
    } catch (const LException& e) {
      Str255 text;
      e.GetErrorString(text);
      SignalPStr_(text);
    } catch (const std::exception& e) {
      SignalString_(e.what());
    } catch (...) {
      SignalString_("unknown exception in the event loop");
    }
  }
}

void LApplication::OpenCommandLine() {
  std::vector<std::pair<std::string, std::string>> unusable;
  // Paths given beforehand take the place of the process's own arguments.
  const std::vector<FSSpec> files = mHasCommandLineFiles ? DocumentsNamed(mCommandLineFiles, &unusable)
                                                         : DocumentsFromCommandLine(ProcessArguments(), &unusable);
  for (const auto& [path, reason] : unusable) {
    ReportUnusableDocument(path, reason);
  }
  if (!files.empty()) {
    OpenCommandLineDocuments(files);
  }
}

void LApplication::ProcessNextEvent() {
  // A queued request takes the whole pass, with no event turn and no sleep after it, so queued
  // requests are handled one per call.
  if (!mRequests.empty()) {
    SRequest request = std::move(mRequests.front());
    mRequests.pop_front();
    HandleRequest(request);
    return;
  }
  DoEventTurn(this, mRestWhenIdle ? SleepForTurn(mSleepTime) : mSleepTime);
}

void LApplication::CloseApplicationWindow(void* inApplication) {
  // Posts a quit request, so closing the window quits by the same path as the Quit command.
  static_cast<LApplication*>(inApplication)->SendAEQuit();
}

void LApplication::ReportUnusableDocument(const std::string& inPath, const std::string& inReason) {
  SignalString_(("cannot open \"" + inPath + "\": " + inReason).c_str());
}

void LApplication::GetApplicationWindowText(std::string& outTitle, std::string& outMessage) {
  char path[4096] = {};
  // readlink adds no terminating NUL, so the answered length bounds the string; on failure the
  // program name is empty.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  const std::string program = length > 0 ? std::string(path, size_t(length)) : std::string();
  // With no '/' rfind gives npos and npos + 1 is 0, so the whole string is kept; "/usr/bin/app"
  // gives "app".
  outTitle = program.substr(program.rfind('/') + 1);
  outMessage = "No window is open: the menus above hold every command.";
}

void LApplication::DoQuit(SInt32 inSaveOption) {
  // The state changes only when AttemptQuit agrees, so a refused quit leaves the loop running.
  if (AttemptQuit(inSaveOption)) {
    mState = programState_Quitting;
  }
}

void LApplication::SendAEQuit() { PostRequest(SRequest{ERequest::Quit, {}}); }

void LApplication::SendAEReopenApp() { PostRequest(SRequest{ERequest::ReopenApp, {}}); }

void LApplication::PostRequest(SRequest inRequest) { mRequests.push_back(std::move(inRequest)); }

void LApplication::HandleRequest(const SRequest& inRequest) {
  switch (inRequest.kind) {
    case ERequest::Quit:
      DoQuit(kAEAsk);
      break;
    case ERequest::ReopenApp:
      DoReopenApp();
      break;
    default:
      break;
  }
}

std::vector<FSSpec> LApplication::DocumentsFromCommandLine(const std::vector<std::string>& inArguments) {
  return DocumentsFromCommandLine(inArguments, nullptr);
}

std::vector<FSSpec> LApplication::DocumentsFromCommandLine(
    const std::vector<std::string>& inArguments, std::vector<std::pair<std::string, std::string>>* outUnusable) {
  std::vector<std::string> paths;
  bool optionsEnded = false;
  for (size_t i = 1; i < inArguments.size(); ++i) {
    const std::string& argument = inArguments[i];
    // Only the first "--" ends the options; after it every non-empty argument is a path, even one
    // starting with '-': "-v a.txt -- -b --" gives a.txt, -b and --.
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!argument.empty() && (optionsEnded || argument[0] != '-')) {
      paths.push_back(argument);
    }
  }
  return DocumentsNamed(paths, outUnusable);
}

std::vector<FSSpec> LApplication::DocumentsNamed(const std::vector<std::string>& inPaths,
                                                 std::vector<std::pair<std::string, std::string>>* outUnusable) {
  std::vector<FSSpec> files;
  for (const std::string& argument : inPaths) {
    struct stat info;
    std::string reason;
    if (stat(argument.c_str(), &info) != 0) {
      reason = errno == ENOENT ? "there is no such file" : std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
      reason = "it is a folder, not a file";
    } else if (!S_ISREG(info.st_mode)) {
      reason = "it is not an ordinary file";
    } else if (access(argument.c_str(), R_OK) != 0) {
      reason = std::string("it cannot be read (") + std::strerror(errno) + ")";
    }
    // A path that fails a check is recorded only when outUnusable is given.
    if (!reason.empty()) {
      if (outUnusable != nullptr) {
        outUnusable->emplace_back(argument, reason);
      }
      continue;
    }
    FSRef ref;
    FSSpec spec;
    // A path that passes the checks but cannot be turned into an FSSpec goes in neither list.
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(argument.c_str()), &ref, nullptr) == noErr &&
        FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr) == noErr) {
      files.push_back(spec);
    }
  }
  return files;
}

Boolean LApplication::ObeyCommand(CommandT inCommand, void* ioParam) {
  switch (inCommand) {
    case cmd_About:
      ShowAboutBox();
      return true;
    case cmd_Quit:
      // Quit is posted rather than done at once, so it runs on a later pass as DoQuit(kAEAsk).
      SendAEQuit();
      return true;
    case cmd_PageSetup:
      DoPageSetup();
      return true;
    case cmd_Preferences:
      DoPreferences();
      return true;
    default:
      return LCommander::ObeyCommand(inCommand, ioParam);
  }
}

void LApplication::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                     UInt16& outMark, Str255 outName) {
  switch (inCommand) {
    case cmd_About:
    case cmd_Quit:
    case cmd_PageSetup:
      outEnabled = true;
      break;
    case cmd_Undo:
      outEnabled = false;
      // Undo is always disabled at this level, its item named from STRx_UndoEdit.
      GetIndString(outName, STRx_UndoEdit, str_CantUndo);
      break;
    default:
      LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
      break;
  }
}
