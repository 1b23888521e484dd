// The application's event loop and the modal loops: start-up failure, requests (quit,
// open, new), periodicals and event-loop timers while it runs, dialog handlers with
// their buttons, keys and close box, app-modal loops of the Carbon events, alerts with
// scripted answers, and threads whose work comes back to the main thread.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "platform/powerplant/LBroadcaster.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/LDocApplication.h"
#include "platform/ppgui/LPushButton.h"
#include "platform/ppgui/LThread.h"
#include "platform/ppgui/LYieldAttachment.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/PPKeyCodes.h"
#include "platform/ppgui/StAlertHandler.h"
#include "platform/ppgui/StDialogHandler.h"
#include "platform/ppgui/UMainThread.h"
#include "tests/platform/ppgui/PPGuiTestSupport.h"

namespace ppguitest {
namespace {

// Each test starts with this cleared by SetUp, which points the failure hook's onSignal at
// RecordSignal, so the vector holds only the signals raised during that test, in order.
std::vector<std::string> gSignals;

// Matches the onSignal hook: only the message is kept, and a null message is stored as an empty
// string so the signal still counts.
void RecordSignal(const unsigned char* message, const char*, const char*, long) {
  gSignals.push_back(message != nullptr ? Text(message) : "");
}

// A pane that broadcasts its user constant as a message when clicked (a stand-in for a
// button until the controls exist).
class Button : public LPane, public LBroadcaster {
 public:
  // The layouts in ExtraSource name this class by 'bttn'; SetUp registers it before any of them is
  // read.
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("bttn");
  explicit Button(LStream* inStream) : LPane(inStream) {}

 protected:
  // Sends the pane's 'userCon' from the layout: pane 1 of dialog 9300 sends 900, pane 2 sends 901
  // and pane 3 sends 'Abrt', which the dialog test expects as msg_OK, msg_Cancel and 'Abrt'.
  void ClickSelf(const SMouseDownEvent&) override { BroadcastMessage(GetUserCon()); }
};

// A pane that counts how often it is drawn and clicked.
class Tally : public LPane {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("taly");
  explicit Tally(LStream* inStream) : LPane(inStream) {}
  // Read by the app-modal test: draws after a Refresh, clicks to prove a click behind the modal
  // window never arrived.
  int draws = 0;
  int clicks = 0;

 protected:
  // Only counts; nothing is painted.
  void DrawSelf() override { ++draws; }
  void ClickSelf(const SMouseDownEvent&) override { ++clicks; }
};

// One periodical serves as both idler and repeater: SpendTime counts each call, and then, when
// set, lets a test act from inside the loop.
class Counter : public LPeriodical {
 public:
  int calls = 0;
  std::function<void()> then;
  void SpendTime(const EventRecord&) override {
    ++calls;
    if (then) then();
  }
};

// Records each document request instead of opening anything; MakeNewDocument counts and returns no
// document.
class TestApp : public LDocApplication {
 public:
  // Run calls Initialize before its loop, so a throw here is how the first test makes start-up
  // fail, and the other tests use it to install timers and periodicals once the application
  // exists.
  std::function<void()> initialize;
  std::vector<std::string> opened, printed;
  int newDocuments = 0, chosen = 0, reopened = 0;

  void OpenDocument(FSSpec* inSpec) override { opened.push_back(inSpec->path); }
  void PrintDocument(FSSpec* inSpec) override { printed.push_back(inSpec->path); }
  LModelObject* MakeNewDocument() override {
    ++newDocuments;
    return nullptr;
  }
  void ChooseDocument() override { ++chosen; }
  void DoReopenApp() override { ++reopened; }
  using LApplication::ProcessNextEvent;

 protected:
  void Initialize() override {
    if (initialize) initialize();
  }
};

class EventLoopTest : public PPGuiTest {
 protected:
  // Adds an undo string (151), dialog 9300 with three 'bttn' panes whose userCons are their
  // messages (default 1, cancel 2, pane 3 linked by 'RidL'), dialog 9303 with a single push button
  // and no cancel, dialog 9304 with two push buttons and no cancel, and windows 9301 and 9302 to
  // sit behind.
  std::string ExtraSource() const override {
    return R"(
resource 'STR#' (151) { strings { "Can't Undo" } }
resource 'PPob' (9300) {
  dialog 'dlog' {
    id 9300; title "Question"; bounds 200, 200, 240, 120; proc movableModal
    attributes modal | titleBar | closeBox | enabled | targetable | eraseOnUpdate
    default 1; cancel 2
    pane 'bttn' { id 1; frame 150, 80, 70, 24; userCon 900 }
    pane 'bttn' { id 2; frame 70, 80, 70, 24; userCon 901 }
    pane 'bttn' { id 3; frame 10, 80, 50, 24; userCon 'Abrt' }
  }
}
resource 'RidL' (9300) { paneids { 3 } }
resource 'PPob' (9303) {
  dialog 'dlog' {
    id 9303; title "Note"; bounds 200, 200, 240, 120; proc movableModal
    attributes modal | titleBar | enabled | targetable | eraseOnUpdate
    default 1; cancel 0
    control 'push' { id 1; frame 150, 80, 70, 20; message 900; extra { s16 0; pstring "OK"; u8 1 } }
  }
}
resource 'PPob' (9304) {
  dialog 'dlog' {
    id 9304; title "Choice"; bounds 200, 200, 240, 120; proc movableModal
    attributes modal | titleBar | enabled | targetable | eraseOnUpdate
    default 1; cancel 0
    control 'push' { id 1; frame 150, 80, 70, 20; message 900; extra { s16 0; pstring "Yes"; u8 1 } }
    control 'push' { id 2; frame 70, 80, 70, 20; message 902; extra { s16 0; pstring "No"; u8 0 } }
  }
}
resource 'PPob' (9301) {
  window 'wind' {
    id 9301; title "Behind"; bounds 20, 20, 150, 100
    attributes regular | titleBar | enabled | targetable
    pane 'bttn' { id 5; frame 0, 0, 150, 100; userCon 'Back' }
  }
}
resource 'PPob' (9302) {
  window 'wind' {
    id 9302; title "Behind"; bounds 20, 20, 150, 100
    attributes regular | titleBar | enabled | targetable
    pane 'taly' { id 7; frame 0, 0, 150, 100 }
  }
}
)";
  }
  // The pane classes must be registered before a layout naming 'bttn' or 'taly' is built.
  void SetUp() override {
    PPGuiTest::SetUp();
    URegistrar::RegisterType<Button>();
    URegistrar::RegisterType<Tally>();
    gSignals.clear();
    UDebugging::FailureHooks hooks;
    hooks.onSignal = &RecordSignal;
    UDebugging::SetFailureHooks(hooks);
  }
  // Queued alert answers are cleared so an unused one is not handed to the next test's first
  // alert.
  void TearDown() override {
    UDebugging::SetFailureHooks(UDebugging::FailureHooks{});
    StAlertHandler::ClearAnswers();
    PPGuiTest::TearDown();
  }
  // Goes through an FSRef to reach an FSSpec; a failing step is reported as a test failure and the
  // zeroed spec is still returned.
  static FSSpec SpecOf(const std::string& inPath) {
    FSRef ref;
    FSSpec spec{};
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(inPath.c_str()), &ref, nullptr), noErr);
    EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr);
    return spec;
  }
  // Turns of a dialog handler until it answers a message (at most about 2 s).
  static MessageT NextMessage(StDialogHandler& inHandler) {
    for (int turn = 0; turn < 200; ++turn) {
      // Each DoDialog call is one turn of the modal loop; the first answer other than msg_Nothing
      // ends the wait.
      if (MessageT message = inHandler.DoDialog(); message != msg_Nothing) return message;
    }
    return msg_Nothing;
  }
};

// Initialize throws memFullErr; Run catches it, signals "App Initialization failed." and never
// reaches the event-processing state.
TEST_F(EventLoopTest, AFailedStartIsSignalledAndNoLoopRuns) {
  TestApp app;
  app.initialize = [] { Throw_(memFullErr); };
  app.Run();
  EXPECT_NE(app.GetState(), programState_ProcessingEvents);
  ASSERT_FALSE(gSignals.empty());
  EXPECT_EQ(gSignals.back(), "App Initialization failed.");
}

TEST_F(EventLoopTest, TheLoopGivesTimeToPeriodicalsAndTimersUntilQuitIsAgreed) {
  TestApp app;
  Counter idler, repeater;
  int timerFired = 0;
  EventLoopTimerRef timer = nullptr;
  // A commander that refuses the first quit.
  class Reluctant : public LCommander {
   public:
    using LCommander::LCommander;
    int asked = 0;

   protected:
    // asked becomes 1 on the first quit and the answer is false, so that quit is refused; from the
    // second call on, quitting is agreed.
    Boolean AttemptQuitSelf(SInt32) override { return ++asked > 1; }
  };
  Reluctant* reluctant = nullptr;
  app.initialize = [&] {
    // Made a subcommander of the application, so a quit sent to the application asks it too.
    reluctant = new Reluctant(&app);
    idler.StartIdling();
    repeater.StartRepeating();
    auto fire = [](EventLoopTimerRef, void* count) { ++*static_cast<int*>(count); };
    // Fires every 0.02 s and counts through the void* parameter, which must be the address of
    // timerFired.
    InstallEventLoopTimer(GetMainEventLoop(), 0.02, 0.02, fire, &timerFired, &timer);
  };
  idler.then = [&] {
    // Quit is asked only after 3 idle calls and 2 timer firings, and no more once it has been
    // asked twice, so there are exactly two requests: the refused one and the agreed one.
    if (idler.calls >= 3 && timerFired >= 2 && reluctant->asked < 2) app.ProcessCommand(cmd_Quit);
  };
  app.SetSleepTime(1);
  app.Run();
  // The timer points at the local timerFired, so it is removed as soon as Run returns.
  RemoveEventLoopTimer(timer);
  EXPECT_EQ(app.GetState(), programState_Quitting);
  EXPECT_GE(idler.calls, 3);
  // Repeaters are called on every turn, idlers only on some, so the repeater count is at least the
  // idler count.
  EXPECT_GE(repeater.calls, idler.calls) << "repeaters get every turn";
  EXPECT_GE(timerFired, 2);
  EXPECT_EQ(reluctant->asked, 2) << "the first quit was refused, the loop went on";
}

TEST_F(EventLoopTest, RequestsAndStandardCommandsReachTheApplication) {
  TestApp app;
  const std::string a = dir + "/a.pcap", b = dir + "/b.txt";
  std::ofstream(a) << "a";
  std::ofstream(b) << "b";

  // Of the arguments only a and b are existing files; the folder and the missing path are left out
  // and the option arguments do not become documents.
  const std::vector<FSSpec> fromLine =
      LApplication::DocumentsFromCommandLine({"skelvar", "-d", "CListView", a, dir, dir + "/missing", "-r", b});
  ASSERT_EQ(fromLine.size(), 2u) << "the folder and the missing file are not documents";
  EXPECT_EQ(std::string(fromLine[0].path), a);
  EXPECT_EQ(std::string(fromLine[1].path), b);

  app.SendAEOpenDocList(fromLine);
  app.SendAEPrintDoc(SpecOf(b));
  EXPECT_TRUE(app.ProcessCommand(cmd_New));
  // cmd_Open calls ChooseDocument at once, whereas the open and print requests above stay queued
  // until the loop runs.
  EXPECT_TRUE(app.ProcessCommand(cmd_Open));
  EXPECT_EQ(app.chosen, 1);
  EXPECT_TRUE(app.opened.empty()) << "requests wait for the loop";
  app.SendAEReopenApp();
  // Four turns give the loop time to deliver the queued open, print and reopen requests.
  for (int i = 0; i < 4; ++i) app.ProcessNextEvent();
  EXPECT_EQ(app.opened, (std::vector<std::string>{a, b}));
  EXPECT_EQ(app.printed, (std::vector<std::string>{b}));
  EXPECT_EQ(app.newDocuments, 1);
  EXPECT_EQ(app.reopened, 1);

  struct Case {
    CommandT command;
    bool enabled;
  };
  for (const Case& c : {Case{cmd_About, true}, Case{cmd_New, true}, Case{cmd_Open, true}, Case{cmd_PageSetup, true},
                        Case{cmd_Quit, true}, Case{cmd_Undo, false}, Case{cmd_Preferences, false}, Case{cmd_Copy, false}}) {
    // enabled starts at the opposite of the expected value, so a status call that leaves it
    // untouched fails the check.
    Boolean enabled = !c.enabled, usesMark = false;
    UInt16 mark = 0;
    Str255 name = {0};
    app.ProcessCommandStatus(c.command, enabled, usesMark, mark, name);
    EXPECT_EQ(bool(enabled), c.enabled) << c.command;
    if (c.command == cmd_Undo) {
      // The name comes from the 'STR#' 151 resource added in ExtraSource.
      EXPECT_EQ(Text(name), "Can't Undo");
    }
  }

  EXPECT_TRUE(app.ProcessCommand(cmd_Quit));
  // Quit is queued: the state changes only on the next turn of the loop.
  EXPECT_NE(app.GetState(), programState_Quitting) << "quit is a request for the loop";
  app.ProcessNextEvent();
  EXPECT_EQ(app.GetState(), programState_Quitting);
}

TEST_F(EventLoopTest, ADialogHandlerAnswersTheMessagesOfItsButtonsKeysAndCloseBox) {
  TestApp app;
  // Window 9301 is covered by one 'bttn' pane that sends 'Back'; any click that reached it would
  // appear in behindHeard.
  LWindow* behind = LWindow::CreateWindow(9301, &app);
  ASSERT_NE(behind, nullptr);
  std::vector<MessageT> behindHeard;
  class Recorder : public LListener {
   public:
    explicit Recorder(std::vector<MessageT>& inHeard) : heard(inHeard) {}
    void ListenToMessage(MessageT inMessage, void*) override { heard.push_back(inMessage); }
    std::vector<MessageT>& heard;
  } recorder(behindHeard);
  // The recorder listens to the pane that covers window 9301.
  dynamic_cast<LBroadcaster*>(behind->FindPaneByID(5))->AddListener(&recorder);

  Counter idler;
  idler.StartIdling();
  // The handler builds dialog 9300 with the application as its super commander.
  StDialogHandler handler(9300, &app);
  LWindow* dialog = handler.GetDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(dynamic_cast<LDialogBox*>(dialog), nullptr);
  WindowRef macDialog = dialog->GetMacWindow();
  // Ten turns let the dialog activate and give idlers their time inside the modal loop.
  for (int i = 0; i < 10; ++i) handler.DoDialog();
  EXPECT_GT(idler.calls, 0) << "idlers run inside the modal loop";
  EXPECT_TRUE(dialog->IsActive());

  // The default and cancel buttons reach the handler through the dialog's chain, the
  // 'RidL' button directly.
  for (const auto& [pane, expected] : {std::pair{1, msg_OK}, std::pair{2, msg_Cancel}, std::pair{3, MessageT(FOUR_CHAR_CODE("Abrt"))}}) {
    SPoint32 where;
    dialog->FindPaneByID(pane)->GetFrameLocation(where);
    // Toolbox Point is {v, h}, so this clicks 5 pixels right of and below the button's top-left
    // corner.
    HIToolboxTesting::PostClick(macDialog, Point{SInt16(where.v + 5), SInt16(where.h + 5)});
    EXPECT_EQ(NextMessage(handler), expected) << pane;
  }

  // Return stands for the default button, Escape for the cancel button.
  HIToolboxTesting::PostKeyCode(macDialog, 0x24, char_Return);
  EXPECT_EQ(NextMessage(handler), msg_OK);
  HIToolboxTesting::PostKeyCode(macDialog, 0x35, char_Escape);
  EXPECT_EQ(NextMessage(handler), msg_Cancel);

  // The close box cancels; the dialog stays for its handler to delete.
  HIToolboxTesting::PostCloseRequest(macDialog);
  EXPECT_EQ(NextMessage(handler), msg_Cancel);
  // The window object is still registered for the Mac window, so the close box did not delete the
  // dialog.
  EXPECT_EQ(LWindow::FetchWindowObject(macDialog), dialog);

  // While the modal dialog is in front, the window behind takes no clicks.
  HIToolboxTesting::PostClick(behind->GetMacWindow(), Point{30, 30});
  for (int i = 0; i < 10; ++i) handler.DoDialog();
  EXPECT_TRUE(behindHeard.empty());
  idler.StopIdling();
}

TEST_F(EventLoopTest, EscapeAndCommandPeriodCancelOrStandForTheOnlyButton) {
  // Dialogs 9303 and 9304 hold 'push' controls, which can only be built once LPushButton is
  // registered.
  URegistrar::RegisterType<LPushButton>();
  TestApp app;
  struct Case {
    ResIDT dialog;
    UInt8 keyCode;
    UInt8 ch;
    EventModifiers modifiers;
    MessageT expected;
  };
  // Dialog 9300 has cancel button 2, so Escape and Command-period give msg_Cancel; 9303 has one
  // button and no cancel, so every dismissing key gives its msg_OK; 9304 has two buttons and no
  // cancel, so Escape gives nothing; a plain '.' without cmdKey is only a key.
  for (const Case& c : {Case{9300, 0x35, char_Escape, 0, msg_Cancel}, Case{9300, 0x2F, '.', cmdKey, msg_Cancel},
                        Case{9300, 0x4C, char_Enter, 0, msg_OK}, Case{9303, 0x35, char_Escape, 0, msg_OK},
                        Case{9303, 0x2F, '.', cmdKey, msg_OK}, Case{9303, 0x24, char_Return, 0, msg_OK},
                        Case{9304, 0x35, char_Escape, 0, msg_Nothing}, Case{9300, 0x2F, '.', 0, msg_Nothing}}) {
    SCOPED_TRACE(std::to_string(c.dialog) + " key " + std::to_string(c.ch));
    StDialogHandler handler(c.dialog, &app);
    handler.SetSleepTime(1);
    ASSERT_NE(handler.GetDialog(), nullptr);
    // Five turns first, so the dialog is active before the key is posted.
    for (int i = 0; i < 5; ++i) handler.DoDialog();
    HIToolboxTesting::PostKeyCode(handler.GetDialog()->GetMacWindow(), c.keyCode, c.ch, c.modifiers);
    MessageT message = msg_Nothing;
    for (int turn = 0; turn < 30 && message == msg_Nothing; ++turn) message = handler.DoDialog();
    EXPECT_EQ(message, c.expected);
  }
}

TEST_F(EventLoopTest, AnIdleApplicationSleepsUntilItsTimerIsDue) {
  struct Watch {
    TestApp app;
    double cpuStart = 0, cpu = 0;
    std::chrono::steady_clock::time_point wallStart;
    double wall = 0;
    EventLoopTimerRef stop = nullptr;
    // User plus system time of the calling thread in seconds; RUSAGE_THREAD leaves out the time of
    // other threads.
    static double Cpu() {
      rusage u{};
      getrusage(RUSAGE_THREAD, &u);
      return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
  } watch;
  EventLoopTimerRef start = nullptr;
  // Measured from a first timer, once start-up is over, to a second one 0.8 s later
  // that quits.
  watch.app.initialize = [&] {
    // Captureless lambdas convert to the timer's function pointer, so the state travels as the
    // Watch pointer.
    auto begin = [](EventLoopTimerRef, void* w) {
      auto* watch = static_cast<Watch*>(w);
      watch->cpuStart = Watch::Cpu();
      watch->wallStart = std::chrono::steady_clock::now();
      auto end = [](EventLoopTimerRef, void* w) {
        auto* watch = static_cast<Watch*>(w);
        watch->cpu = Watch::Cpu() - watch->cpuStart;
        watch->wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - watch->wallStart).count();
        // The second timer, 0.8 s after the first, records both durations and quits, which ends
        // Run.
        watch->app.DoQuit();
      };
      InstallEventLoopTimer(GetMainEventLoop(), 0.8, 0, end, watch, &watch->stop);
    };
    InstallEventLoopTimer(GetMainEventLoop(), 0.2, 0, begin, &watch, &start);
  };
  watch.app.SetSleepTime(1);
  watch.app.Run();
  // Both timers are one-shot (interval 0); they are removed only after Run has returned.
  RemoveEventLoopTimer(start);
  RemoveEventLoopTimer(watch.stop);
  EXPECT_EQ(watch.app.GetState(), programState_Quitting);
  // 0.75 s leaves a margin below the 0.8 s the second timer waits.
  EXPECT_GE(watch.wall, 0.75);
  // Turning every tick, or polling, would spend a good part of the wait on the processor.
  EXPECT_LT(watch.cpu, 0.1 * watch.wall) << watch.cpu << " s in " << watch.wall << " s";
}

TEST_F(EventLoopTest, FilesOfTheCommandLineThatCannotBeOpenedAreReportedByName) {
  const std::string good = dir + "/a.pcap", locked = dir + "/locked.pcap";
  std::ofstream(good) << "a";
  std::ofstream(locked) << "b";
  // Permissions 0 make the file unreadable unless the process can read anything.
  chmod(locked.c_str(), 0);
  const bool canReadLocked = access(locked.c_str(), R_OK) == 0;  // root reads anything
  std::vector<std::pair<std::string, std::string>> unusable;
  const std::vector<FSSpec> files =
      LApplication::DocumentsFromCommandLine({"skelvar", good, dir, dir + "/missing", locked, "-r"}, &unusable);
  std::vector<std::string> names;
  for (const auto& [path, reason] : unusable) {
    names.push_back(path);
    EXPECT_FALSE(reason.empty()) << path;
  }
  std::vector<std::string> expected{dir, dir + "/missing"};
  if (!canReadLocked) expected.push_back(locked);
  EXPECT_EQ(names, expected);
  ASSERT_EQ(files.size(), canReadLocked ? 2u : 1u);
  EXPECT_EQ(std::string(files[0].path), good);
  ASSERT_GE(unusable.size(), 2u);
  EXPECT_EQ(unusable[0].second, "it is a folder, not a file");
  EXPECT_EQ(unusable[1].second, "there is no such file");
  // Permissions are restored so the file can be removed with the test folder.
  chmod(locked.c_str(), 0600);
}

TEST_F(EventLoopTest, AnAppModalLoopDrawsAndDeactivatesTheWindowsBehindAndGivesTimeToPeriodicals) {
  TestApp app;
  LWindow* behind = LWindow::CreateWindow(9302, &app);
  ASSERT_NE(behind, nullptr);
  auto* tally = dynamic_cast<Tally*>(behind->FindPaneByID(7));
  ASSERT_NE(tally, nullptr);
  // Five turns let window 9302 become active before the modal window appears.
  for (int i = 0; i < 5; ++i) app.ProcessNextEvent();
  ASSERT_TRUE(behind->IsActive());

  // A window of the Carbon events in front, activated inside the loop.
  const Rect bounds{250, 300, 350, 500};
  WindowRef modal = nullptr;
  // A plain Carbon window, not an LWindow, is the modal window.
  ASSERT_EQ(CreateNewWindow(kMovableModalWindowClass, kWindowNoAttributes, &bounds, &modal), noErr);
  ShowWindow(modal);

  Counter idler, repeater;
  idler.StartIdling();
  repeater.StartRepeating();
  struct State {
    LWindow* behind;
    Tally* tally;
    WindowRef modal;
    int ticks = 0;
  } state{behind, tally, modal};
  EventLoopTimerRef timer = nullptr;
  ASSERT_EQ(InstallEventLoopTimer(
                GetMainEventLoop(), 0.01, 0.01,
                [](EventLoopTimerRef, void* data) {
                  auto* s = static_cast<State*>(data);
                  // On the first tick the draw count is reset, the window behind is invalidated
                  // and a click is posted to it, all from inside the modal loop.
                  if (++s->ticks == 1) {
                    s->tally->draws = 0;
                    s->behind->Refresh();
                    HIToolboxTesting::PostClick(s->behind->GetMacWindow(), Point{30, 30});
                  }
                  // The twentieth tick ends RunAppModalLoopForWindow, which blocks until then.
                  if (s->ticks == 20) QuitAppModalLoopForWindow(s->modal);
                },
                &state, &timer),
            noErr);
  EXPECT_EQ(RunAppModalLoopForWindow(modal), noErr);
  RemoveEventLoopTimer(timer);
  idler.StopIdling();
  repeater.StopRepeating();

  EXPECT_EQ(state.ticks, 20);
  EXPECT_GT(idler.calls, 0);
  EXPECT_GE(repeater.calls, idler.calls) << "repeaters get every event";
  EXPECT_EQ(tally->draws, 1) << "the invalidated window behind is drawn once";
  EXPECT_FALSE(behind->IsActive()) << "deactivated by the modal window in front";
  EXPECT_EQ(tally->clicks, 0) << "the click behind was refused";
  DisposeWindow(modal);
}

TEST_F(EventLoopTest, AlertsTakeScriptedAnswersAndAModelessDialogClosesOnOK) {
  // The queued answer is returned by the next alert's first DoDialog without any input.
  StAlertHandler::QueueAnswer(msg_Cancel);
  {
    StAlertHandler alert(9300, nullptr);
    ASSERT_NE(alert.GetDialog(), nullptr);
    EXPECT_EQ(alert.DoDialog(), msg_Cancel);
    // An answer is used once: the next turn of the same alert returns msg_Nothing.
    EXPECT_EQ(alert.DoDialog(), msg_Nothing) << "one answer per alert";
  }
  EXPECT_EQ(GetWindowList(), nullptr) << "the handler deleted its window";
  {
    // Alert 4242 does not exist: no dialog is built, DoDialog gives msg_Cancel and a signal is
    // raised.
    StAlertHandler missing(4242, nullptr);
    EXPECT_EQ(missing.GetDialog(), nullptr);
    EXPECT_EQ(missing.DoDialog(), msg_Cancel);
    EXPECT_FALSE(gSignals.empty());
  }

  // Without a handler above it, OK closes the dialog.
  LCommander top(nullptr);
  LWindow* dialog = LWindow::CreateWindow(9300, &top);
  ASSERT_NE(dialog, nullptr);
  // With a plain commander above it and no handler, msg_OK from button 1 closes and deletes the
  // dialog.
  dynamic_cast<LBroadcaster*>(dialog->FindPaneByID(1))->BroadcastMessage(msg_OK);
  EXPECT_EQ(GetWindowList(), nullptr);
}

TEST_F(EventLoopTest, ThreadsHandTheirWorkToTheMainThreadWhenItYields) {
  UMainThread mainThread;
  // Static because the destructor of a local class cannot reach local variables; atomic because
  // whichever thread deletes the Worker writes it.
  static std::atomic<int> sDeleted;
  sDeleted = 0;
  class Worker : public LThread {
   public:
    // outResult receives the value that Run returns, here 42 or 1.
    explicit Worker(void** outResult) : LThread(false, thread_DefaultStack, 4, outResult) {}
    ~Worker() override { ++sDeleted; }

   protected:
    // 42 when it ran on a thread of its own and its hand-over ran on the main thread.
    void* Run() override {
      const bool ownThread = GetCurrentThread() == this && !InMainThread();
      bool ranOnMain = false;
      // ranOnMain is captured by reference, so the result can be 42 only if the call has run the
      // function on the main thread before returning.
      CallOnMainThread([&] { ranOnMain = InMainThread(); });
      return reinterpret_cast<void*>(ownThread && ranOnMain ? 42 : 1);
    }
  };
  void* result = nullptr;
  // Never deleted here: the test expects the thread machinery to delete it on the main thread once
  // Run returns.
  auto* worker = new Worker(&result);
  EXPECT_FALSE(worker->IsStarted());
  worker->Resume();
  EXPECT_EQ(LThread::CountLiveThreads(), 1);

  TestApp app;
  // Gives the application's turns a yield to other threads, through which the worker's hand-over
  // and its deletion are serviced.
  app.AddAttachment(new LYieldAttachment(-1));
  // The 30 s deadline turns a hang into a failure.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (sDeleted == 0 && std::chrono::steady_clock::now() < deadline) app.ProcessNextEvent();
  EXPECT_EQ(sDeleted, 1) << "deleted on the main thread once Run returned";
  EXPECT_EQ(result, reinterpret_cast<void*>(42));
  EXPECT_EQ(LThread::CountLiveThreads(), 0);
}

}  // namespace
}  // namespace ppguitest
