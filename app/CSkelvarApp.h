// The application object: the program's entry (log, command line, self-tests or the
// graphical application), the graphical start-up with its splash window, the setup hub
// it owns and keeps as the command target, and the shutdown order (hub, then the
// preferences store).
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "app/IQuibSetup.h"
#include "platform/hitoolbox/CarbonEvents.h"
#include "platform/hitoolbox/Navigation.h"
#include "platform/powerplant/LListener.h"
#include "platform/ppgui/LDocApplication.h"

class CPrefsFile;
class LPeriodical;
class LWindow;

class CSkelvarApp : public LDocApplication, public LListener {
 public:
  struct CommandLineOptions {
    bool runTests = false;
    bool printUsage = false;  // a wrong option: usage on standard error, exit status 2
    bool printHelp = false;   // -h or --help: usage on standard output, exit status 0
    bool debugAll = false;    // -r
    std::vector<std::string> debugCategories;  // -dCATEGORY
    std::vector<std::string> files;            // the arguments that are no options
    std::string wrongOption;                   // what was wrong with the first wrong option
  };

  // Commands of the application object.
  static constexpr CommandT cmd_SupportWindow = FOUR_CHAR_CODE("Jock");
  static constexpr CommandT cmd_Unused = 1662276;

  // Registers the classes and installs the command handler; no hub yet.
  CSkelvarApp();
  // Deletes the hub, then the preferences store (which writes its keys back).
  ~CSkelvarApp() override;

  // The program: options, log, then usage, self-tests (on a private home) or the
  // graphical application. Exit status 0; 1 when self-tests fail or the application
  // cannot start (no display, say); 2 for a wrong option.
  static int main(int argc, const char* const* argv);
  // Reads the options (and applies the log options); prints nothing.
  static CommandLineOptions ExtractCommandLineOptions(int argc, const char* const* argv);
  static void Usage(const char* inProgram);
  static void Usage(const char* inProgram, std::ostream& out);
  // True when every self-test passed.
  static bool Test();
  static bool RunUnitTests();

  // What -test needs of the self-tests, which main() installs: a private home folder for
  // the run, kept while the holder lives (throws std::exception when it cannot be made),
  // and the run itself, true when every test passed. Without a runner -test fails.
  struct SSelfTestRunner {
    std::function<std::shared_ptr<void>()> makePrivateHome;
    std::function<bool()> run;
  };
  static void InstallSelfTestRunner(SSelfTestRunner inRunner);

  // False when the application could not start.
  static bool RunGUI(const std::vector<std::string>& inFiles = {});
  // False when the system lacks what the application needs (after an alert).
  static bool InitGUI();
  static void DeinitGUI();
  static bool CheckEnvironment();
  static void StopDockBouncing();
  static void RegisterHelpBook();

  // The application's resource file (Contents/Resources/Skelvar.rsrc of the bundle),
  // opened once and made current; -1 when it cannot be opened.
  static SInt16 OpenApplicationResFile();
  // The process's preferences store, made (as the application's file) when missing.
  static CPrefsFile* GetPrefsFile();
  static void InitCommonCharsString();
  static void BuildWindowMenu();
  // The Window menu lists the visible regular windows, front first with a check mark,
  // after its own items; a listed window's item brings it to the front.
  static void SyncWindowMenu();
  static std::vector<LWindow*> WindowMenuWindows();
  // The Window menu's ID once it is in the menu bar, else 0.
  static MenuID WindowMenuID();
  void UpdateMenus() override;
  static void SetAdditionalMenuModifiers();
  static void GetAppLocation(FSSpec& outSpec);

  // The hub; made on demand when inCreate is set and a hub factory is installed.
  IQuibSetup* GetQuibSetup(bool inCreate);
  // Takes ownership (an earlier hub is deleted).
  void SetQuibSetup(IQuibSetup* inSetup);
  void InitDecoders();
  void InstallHICommandHandler();

  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  // Quit goes before any report that waits: those are held while the quit is attempted
  // (and logged at the end) and shown again when it is refused.
  void DoQuit(SInt32 inSaveOption) override;
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  Boolean AllowSubRemoval(LCommander* inSub) override;
  void ShowAboutBox() override;
  // An alert that names the file and says why it cannot be opened.
  void ReportUnusableDocument(const std::string& inPath, const std::string& inReason) override;
  // One alert when the store had to set a damaged preferences file aside, and one about
  // a preferences file that cannot be read or changed.
  static void ReportDamagedPreferences();
  // One alert (CLeftSavesAlert) for the temporary files that saves still putting their
  // packets in place left at earlier exits: each with the file its packets were meant for
  // and what is there now; one whose folder is away may be forgotten there, and Quit there
  // quits. Each is logged whole. The disks are looked at off the main thread,
  // kLeftLookBound at most; the looks that answer later are told at idle time
  // (TellLateLeftSaves). Entries whose temporary file is known gone are dropped from the
  // record.
  static void ReportLeftSaves();
  static void TellLateLeftSaves();
  static constexpr std::chrono::milliseconds kLeftLookBound{2000};
  // The saves of full buffers that windows let go of end with the program: names the files
  // still being written, waits for them (at most kQuitSaveWait, or not at all when the user
  // says so), cuts what still runs then and says what each cut file holds, or may hold
  // where its disk does not answer; and tells of those that failed and were not told yet.
  static void EndLetGoSaves();
  // The Quit question over the saves still being written (UTF-8): each file by its own name.
  static std::string QuitSaveQuestion(const std::vector<std::string>& inFiles);
  // An alert for each save let go of that ended without all its packets in its file since
  // the last: the file, why, and the packets not saved. The application does it at idle time.
  static void TellFailedLetGoSaves();
  static constexpr int kQuitSaveWaitSeconds = 30;
  // The store's plain sentence about its file in an alert; nothing for an empty text.
  static void ReportPreferencesProblem(const std::string& inProblem);
  void GetApplicationWindowText(std::string& outTitle, std::string& outMessage) override;
  void ListenToMessage(MessageT inMessage, void* ioParam) override;

  // The hub, or the application when there is none: the About and support windows'
  // super commander.
  LCommander* GetAboutBoxSuperCommander();
  // Brings the open support window to the front, or makes one.
  void DoSupportWindow();
  LWindow* GetSupportWindow() const { return mSupportWindow; }

  // Documents: a file is routed by its kind (packet file, capture file of another
  // analyzer, filter file, name file); new documents are packet documents.
  void OpenDocument(FSSpec* inMacFSSpec) override;
  void PrintDocument(FSSpec* inMacFSSpec) override;
  LModelObject* MakeNewDocument() override;
  // The Open dialog: any file that OpenDocument routes, and folders.
  void ChooseDocument() override;
  static Boolean SVFileFilterProc(AEDesc* inItem, void* inInfo, void* inUserData, NavFilterModes inMode);
  // The application asked for again: the front window, or a new capture window when
  // none is open, an adapter is set and no buffer options are asked for first.
  void DoReopenApp() override;
  // The hub's preferences dialog, when there is a hub.
  void DoPreferences() override;

  static OSStatus HICallback(EventHandlerCallRef inCallRef, EventRef inEvent, void* inUserData);
  bool HandleHICommand(const HICommand& inCommand);
  static void HandleHIZoom();

 protected:
  // The menu bar of 'MBAR' 128 with the submenus its items name.
  void MakeMenuBar() override;
  // The start-up steps; a failure is kept in words for standard error before it leaves.
  void Initialize() override;
  void BeTarget() override;

 private:
  void InitializeSteps();
  // Why the start-up failed, in words; empty while none did.
  static std::string& StartFailure();
  // What the start-up step under way failed to do, should it fail; empty: nothing to add.
  static std::string& StartStep();
  IQuibSetup* mQuibSetup = nullptr;
  LWindow* mSupportWindow = nullptr;
  EventHandlerRef mHICommandHandler = nullptr;
  // Tells of failed saves let go of while the program runs.
  std::unique_ptr<LPeriodical> mLetGoTeller;
};

// A heap copy of 'STR ' 1000, the common characters, kept for the process.
extern unsigned char* gCommonChar;
