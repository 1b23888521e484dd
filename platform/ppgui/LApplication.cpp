#include "platform/ppgui/LApplication.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/LMenuBar.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/resources/Resources.h"

LApplication* LApplication::sApplication = nullptr;

namespace {

// The arguments of this process, from /proc.
std::vector<std::string> ProcessArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> arguments;
  std::string argument;
  while (std::getline(in, argument, '\0')) {
    arguments.push_back(argument);
  }
  return arguments;
}

}  // namespace

LApplication::LApplication() : LCommander(nullptr) {
  sApplication = this;
  SetTopCommander(this);
  SetModelKind(FOUR_CHAR_CODE("capp"));
}

LApplication::~LApplication() {
  // Sub-commanders (windows) go while the menu bar still exists.
  while (!GetSubCommanders().empty()) {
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
  std::vector<FSSpec> files = DocumentsFromCommandLine(ProcessArguments());
  if (!files.empty()) {
    OpenCommandLineDocuments(files);
  }
  mState = programState_ProcessingEvents;
  while (mState != programState_Quitting) {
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

void LApplication::ProcessNextEvent() {
  if (!mRequests.empty()) {
    SRequest request = std::move(mRequests.front());
    mRequests.pop_front();
    HandleRequest(request);
    return;
  }
  DoEventTurn(this, mSleepTime);
}

void LApplication::DoQuit(SInt32 inSaveOption) {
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
  std::vector<FSSpec> files;
  for (size_t i = 1; i < inArguments.size(); ++i) {
    const std::string& argument = inArguments[i];
    struct stat info;
    if (argument.empty() || argument[0] == '-' || stat(argument.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      continue;
    }
    FSRef ref;
    FSSpec spec;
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
      GetIndString(outName, STRx_UndoEdit, str_CantUndo);
      break;
    default:
      LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
      break;
  }
}
