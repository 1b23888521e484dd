// The application: the top commander and the main event loop.
//
// Run makes the menu bar (from 'MBAR' 128), calls Initialize and then handles events
// until the state becomes programState_Quitting. An exception out of the menu bar or
// Initialize is signalled as "App Initialization failed." and Run returns without a
// loop; an exception out of one event is signalled and the loop goes on.
//
// While the loop runs, the application window (hitoolbox::SetApplicationWindow) holds
// the menu bar whenever no document window is shown; closing it quits. Each turn of
// Run's loop waits for input, timers and wake-ups without using the processor, and
// returns every sleep time only while a periodical wants idle time (ProcessNextEvent
// called from elsewhere waits at most the sleep time).
//
// Requests the system would send as Apple events (quit, reopen; open, print and new
// document in LDocApplication) are queued and handled one per turn of the loop, before
// the next event. Files named on the command line arrive as one open-document request.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/Files.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LEventDispatcher.h"
#include "platform/ppgui/LModelObject.h"

class LMenuBar;

enum EProgramState {
  programState_StartingUp,
  programState_ProcessingEvents,
  programState_Quitting,
};

constexpr SInt32 kAEAsk = 0x61736B20;  // 'ask ': ask whether to save
constexpr ResIDT MBAR_Initial = 128;

class LApplication : public LCommander, public LEventDispatcher, public LModelObject {
 public:
  LApplication();
  ~LApplication() override;

  static LApplication* GetApplication() { return sApplication; }

  virtual void Run();
  // One turn of the loop: a queued request, or an event (or idle time).
  virtual void ProcessNextEvent();
  EProgramState GetState() const { return mState; }
  void SetSleepTime(UInt32 inSleepTime) { mSleepTime = inSleepTime; }
  UInt32 GetSleepTime() const { return mSleepTime; }

  // Asks every commander (AttemptQuit) and ends the loop when they all agree.
  virtual void DoQuit(SInt32 inSaveOption = kAEAsk);

  // Queue the request for the next turn of the loop.
  void SendAEQuit();
  void SendAEReopenApp();

  // The files named on a command line (its first element is the program): the
  // arguments that do not start with '-', and every argument after "--", that name
  // existing files.
  static std::vector<FSSpec> DocumentsFromCommandLine(const std::vector<std::string>& inArguments);
  // The same; each argument that names no readable file (missing, a folder, unreadable)
  // is added to outUnusable with the reason ("does not exist", ...).
  static std::vector<FSSpec> DocumentsFromCommandLine(const std::vector<std::string>& inArguments,
                                                      std::vector<std::pair<std::string, std::string>>* outUnusable);
  // The files of paths (each a file, whatever it begins with), the unusable ones as above.
  static std::vector<FSSpec> DocumentsNamed(const std::vector<std::string>& inPaths,
                                            std::vector<std::pair<std::string, std::string>>* outUnusable);
  // The files Run opens in place of those of the process's own command line: the program's
  // option parser knows which arguments are files, also those that begin with '-'.
  void SetCommandLineFiles(std::vector<std::string> inPaths) {
    mCommandLineFiles = std::move(inPaths);
    mHasCommandLineFiles = true;
  }

  // About (cmd_About), Quit (cmd_Quit) and Page Setup are enabled; Undo is disabled
  // and named from 'STR#' 151 item 1.
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;

  virtual void ShowAboutBox() {}
  // The user asked for the application again while it runs (no window need be open).
  virtual void DoReopenApp() {}
  virtual void DoPreferences() {}

 protected:
  enum class ERequest { Quit, ReopenApp, OpenDocuments, PrintDocuments, CreateDocument };
  struct SRequest {
    ERequest kind;
    std::vector<FSSpec> files;
  };

  virtual void Initialize() {}
  virtual void MakeMenuBar();
  // There is no page set-up on this system; the command is taken without effect.
  virtual void DoPageSetup() {}
  void PostRequest(SRequest inRequest);
  virtual void HandleRequest(const SRequest& inRequest);
  // Opens the files of the command line (SetCommandLineFiles, else the process's own
  // arguments), telling of each that cannot be opened; Run does it before its loop.
  void OpenCommandLine();
  // The documents of the command line, as an open request (LDocApplication).
  virtual void OpenCommandLineDocuments(const std::vector<FSSpec>& inFiles) { (void)inFiles; }
  // A file named on the command line that cannot be opened; signalled here, an alert in
  // applications that have alerts.
  virtual void ReportUnusableDocument(const std::string& inPath, const std::string& inReason);
  // The application window's title and the line it shows (UTF-8).
  virtual void GetApplicationWindowText(std::string& outTitle, std::string& outMessage);

  EProgramState mState = programState_StartingUp;
  UInt32 mSleepTime = 6;
  LMenuBar* mMenuBar = nullptr;

 private:
  static void CloseApplicationWindow(void* inApplication);

  std::deque<SRequest> mRequests;
  std::vector<std::string> mCommandLineFiles;
  bool mHasCommandLineFiles = false;
  bool mRestWhenIdle = false;
  static LApplication* sApplication;
};
