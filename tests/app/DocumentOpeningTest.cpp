// The application object's documents: files routed by kind (packet files through the
// installed packet-document maker, capture files of other analyzers, filter files, name
// files, anything else), print and new-document requests, the Open dialog and its file
// filter, files named on the command line, reopening from the Dock, the preferences and
// the Carbon command handler.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/AppSupport.h"
#include "app/CPrefsFile.h"
#include "app/CSkelvarApp.h"
#include "app/HubWindows.h"
#include "capture/CFileInterface.h"
#include "filters/CErrorFilterNode.h"
#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "filters/FilterFile.h"
#include "foundation/ArrayEx.h"
#include "foundation/ByteStream.h"
#include "names/CNameTable.h"
#include "names/INameTableUI.h"
#include "platform/hitoolbox/NavigationTesting.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/UNavServicesDialogs.h"
#include "platform/resources/Resources.h"
#include "selftest/CTestQuibSetup.h"
#include "ui/UAlertUtilsTesting.h"
#include "tests/support/InstalledUIs.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr CommandT kShowFilterList = FOUR_CHAR_CODE("FShL");
constexpr CommandT kShowNameTable = FOUR_CHAR_CODE("NSho");

std::string NameOf(const FSSpec& inSpec) { return std::string(reinterpret_cast<const char*>(inSpec.name + 1), inSpec.name[0]); }

// A hub that records what it is asked to do.
class RecordingHub : public CTestQuibSetup {
 public:
  explicit RecordingHub(LCommander* inSuper) : CTestQuibSetup(inSuper) {}
  Boolean ObeyCommand(CommandT inCommand, void*) override {
    obeyed.push_back(inCommand);
    return true;
  }
  void FileUsed(const FSSpec& inSpec) override { used.push_back(NameOf(inSpec)); }
  CNameTable* GetNameTable() override { return names; }
  CPrefsFile* GetPrefsFile() override { return prefs; }
  CInterface* GetInterface() override { return adapter; }

  std::vector<CommandT> obeyed;
  std::vector<std::string> used;
  CNameTable* names = nullptr;
  CPrefsFile* prefs = nullptr;
  CInterface* adapter = nullptr;
};

// Packet documents of the fake maker; each leaves the live set when it is deleted.
std::set<LModelObject*> gLiveDocuments;
struct SMakerCall {
  IQuibSetup* setup;
  bool hadFile;
  std::string file;
};
std::vector<SMakerCall> gMakerCalls;
bool gMakerFails = false;
std::string gMakerThrowsFor;  // the maker throws for a file of this name

class FakeDocument : public LModelObject {
 public:
  FakeDocument() { gLiveDocuments.insert(this); }
  ~FakeDocument() override { gLiveDocuments.erase(this); }
};

LModelObject* MakeFakeDocument(IQuibSetup* inSetup, FSSpec* inFile) {
  gMakerCalls.push_back({inSetup, inFile != nullptr, inFile != nullptr ? NameOf(*inFile) : std::string()});
  if (inFile != nullptr && NameOf(*inFile) == gMakerThrowsFor) Throw_(ioErr);
  return gMakerFails ? nullptr : new FakeDocument;
}

class TestApp : public CSkelvarApp {
 public:
  using CSkelvarApp::OpenCommandLine;
  using CSkelvarApp::OpenCommandLineDocuments;
  void SetProcessingEvents() { mState = programState_ProcessingEvents; }
};

std::string Notice(SInt16 inListID, SInt16 inItem) {
  const std::string text = appsupport::IndString(inListID, inItem);
  EXPECT_FALSE(text.empty()) << inListID << "/" << inItem;
  return text;
}

// An alert about a file names it: several may be opened at once.
std::string FileNotice(SInt16 inListID, SInt16 inItem, const std::string& inName) {
  std::string text = Notice(inListID, inItem);
  const size_t at = text.find("^0");
  EXPECT_NE(at, std::string::npos) << "the file is named";
  if (at != std::string::npos) text.replace(at, 2, inName);
  return text;
}

// The notice about a capture file of another analyzer names the file and sends nobody to
// the file replay adapter, which reads only this program's own packet files.
std::string ForeignFileNotice(const std::string& inName) {
  const std::string text = FileNotice(130, 4, inName);
  EXPECT_EQ(text.find("replay adapter to"), std::string::npos) << text;
  return text;
}

std::vector<std::string> Texts(const StAlertScript& inScript) {
  std::vector<std::string> texts;
  for (const SShownAlert& alert : inScript.Shown()) {
    EXPECT_EQ(alert.alertID, 10000);
    texts.push_back(alert.message);
  }
  return texts;
}

class DocumentOpeningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TestScratchFolder("docs");
    fs::remove_all(root);
    fs::create_directories(root);
    SkelvarSetMainBundlePath(SKELVAR_BUNDLE_DIR "/..");
    ASSERT_NE(CSkelvarApp::OpenApplicationResFile(), -1);
    savedFactory = IQuibSetup::GetFactory();
    IQuibSetup::SetFactory(nullptr);
    savedMakers = HubWindows::Makers();
    HubWindows::Makers() = SHubWindowMakers{};
    gMakerCalls.clear();
    gMakerFails = false;
    gMakerThrowsFor.clear();
    NavTesting::Reset();
    app = std::make_unique<TestApp>();
    // The application registers the window classes, which installs the real makers.
    HubWindows::Makers() = SHubWindowMakers{};
    hub = new RecordingHub(app.get());
    app->SetQuibSetup(hub);
  }
  void TearDown() override {
    app.reset();
    for (LModelObject* document : std::set<LModelObject*>(gLiveDocuments)) delete document;
    HubWindows::Makers() = savedMakers;
    IQuibSetup::SetFactory(savedFactory);
    NavTesting::Reset();
    LCommander::SwitchTarget(nullptr);
    fs::remove_all(root);
  }

  FSSpec Write(const std::string& inName, const std::string& inContents) {
    std::ofstream(root / inName, std::ios::binary) << inContents;
    return Spec(inName);
  }
  FSSpec Spec(const std::string& inName) {
    FSSpec spec{};
    const fs::path path = root / inName;
    const OSErr err = FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr);
    EXPECT_TRUE(err == noErr || err == fnfErr) << err;
    return spec;
  }
  // A packet file of this program; the high bit of its first byte marks the format the
  // reader refuses.
  FSSpec PacketFile(const std::string& inName, UInt8 inFirstByte) {
    std::string header(64, '\0');
    header[0] = char(inFirstByte);
    return Write(inName, header);
  }
  FSSpec FilterFile(const std::string& inName, const char* inFilterName) {
    CFilter filter;
    filter.SetName(inFilterName);
    auto* condition = new CErrorFilterNode;  // a filter is read back only with a condition
    condition->SetData(0x02);
    filter.SetRootNode(condition);
    TArrayEx<CFilter*> list;
    CFilter* entry = &filter;
    list.AddItem(&entry, sizeof entry);
    CByteStream stream;
    EXPECT_TRUE(FilterSave(list, stream));
    return Write(inName, std::string(static_cast<const char*>(stream.GetData()), stream.GetLength()));
  }
  void Open(FSSpec inSpec) { app->OpenDocument(&inSpec); }

  fs::path root;
  StInstalledUIs installed;
  std::unique_ptr<TestApp> app;
  RecordingHub* hub = nullptr;
  IQuibSetup::Factory savedFactory = nullptr;
  SHubWindowMakers savedMakers;
};

// ---- files refused with an alert ----

struct RefusedCase {
  const char* name;
  std::string contents;
  SInt16 listID;
  SInt16 item;
};

void PrintTo(const RefusedCase& inCase, std::ostream* out) { *out << inCase.name; }

class RefusedFileTest : public DocumentOpeningTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFileTest, ShowsItsAlertAndOpensNothing) {
  HubWindows::Makers().makePacketDocument = &MakeFakeDocument;
  const RefusedCase& c = GetParam();
  StAlertScript alerts;
  Open(Write(c.name, c.contents));
  const std::string expected = c.listID == 130 && c.item == 4 ? ForeignFileNotice(c.name) : FileNotice(c.listID, c.item, c.name);
  EXPECT_EQ(Texts(alerts), std::vector<std::string>{expected}) << c.name;
  EXPECT_TRUE(gMakerCalls.empty());
  EXPECT_TRUE(hub->used.empty());
  EXPECT_TRUE(hub->obeyed.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedFileTest,
    ::testing::Values(RefusedCase{"capture.enc", std::string(128, '\x7f'), 130, 4},
                      RefusedCase{"trace.DMP", std::string("\xa1\xb2\xc3\xd4", 4), 130, 4},
                      RefusedCase{"lan.tr1", std::string(32, '\1'), 130, 4},
                      RefusedCase{"morvane.pkt", std::string(64, '\x80'), 130, 1},
                      RefusedCase{"notes.txt", std::string("a letter from another program"), 2000, 17},
                      RefusedCase{"empty", std::string(), 2000, 17}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return "Case" + std::to_string(info.index); });

// ---- packet documents ----

TEST_F(DocumentOpeningTest, PacketFilesWithoutAMakerAreRefused) {
  StAlertScript alerts;
  Open(PacketFile("capture.pkt", 0x05));
  EXPECT_EQ(Texts(alerts), std::vector<std::string>{Notice(130, 5)});
  EXPECT_TRUE(hub->used.empty());
  EXPECT_EQ(app->MakeNewDocument(), nullptr);
  // The refused format is told apart before any maker is needed.
  Open(PacketFile("old.pkt", 0x81));
  EXPECT_EQ(Texts(alerts).back(), FileNotice(130, 1, "old.pkt"));
}

TEST_F(DocumentOpeningTest, PacketFilesOpenThroughTheMakerAndOnlyOpenedOnesAreRecorded) {
  HubWindows::Makers().makePacketDocument = &MakeFakeDocument;
  StAlertScript alerts;
  Open(PacketFile("good.pkt", 0x05));
  gMakerFails = true;
  Open(PacketFile("bad.pkt", 0x05));
  ASSERT_EQ(gMakerCalls.size(), 2u);
  for (const SMakerCall& call : gMakerCalls) {
    EXPECT_EQ(call.setup, hub);
    EXPECT_TRUE(call.hadFile);
  }
  EXPECT_EQ(gMakerCalls[0].file, "good.pkt");
  EXPECT_EQ(hub->used, std::vector<std::string>{"good.pkt"});
  EXPECT_EQ(gLiveDocuments.size(), 1u) << "the opened document stays";
  EXPECT_TRUE(alerts.Shown().empty());
}

TEST_F(DocumentOpeningTest, NewAndPrintRequestsUseTheMaker) {
  HubWindows::Makers().makePacketDocument = &MakeFakeDocument;
  LModelObject* document = app->MakeNewDocument();
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(gLiveDocuments.count(document));
  ASSERT_EQ(gMakerCalls.size(), 1u);
  EXPECT_FALSE(gMakerCalls[0].hadFile) << "a new capture document has no file";
  EXPECT_EQ(gMakerCalls[0].setup, hub);

  // Printing does nothing here: the document made for it does not stay, and the file is
  // not recorded as used.
  FSSpec file = PacketFile("print.pkt", 0x05);
  app->PrintDocument(&file);
  ASSERT_EQ(gMakerCalls.size(), 2u);
  EXPECT_EQ(gMakerCalls[1].file, "print.pkt");
  EXPECT_EQ(gLiveDocuments.size(), 1u);
  EXPECT_TRUE(hub->used.empty());

  // A null file: the open is a failure thrown, the print a signal; neither makes a document.
  EXPECT_THROW(app->OpenDocument(nullptr), LException);
  app->PrintDocument(nullptr);
  EXPECT_EQ(gMakerCalls.size(), 2u);
}

// ---- filter and name files ----

TEST_F(DocumentOpeningTest, FilterFilesAddTheirFiltersAndShowTheList) {
  StAlertScript alerts;
  const FSSpec file = FilterFile("mine.FLT", "Web traffic");
  // Without a filter manager nothing is loaded or shown.
  Open(file);
  EXPECT_TRUE(hub->obeyed.empty());

  CFilterManager manager(nullptr);
  const long before = manager.GetCount();
  Open(file);
  ASSERT_EQ(manager.GetCount(), before + 1);
  FILTER_ID id = 0;
  EXPECT_TRUE(manager.FilterNameToID("Web traffic", id));
  EXPECT_EQ(hub->obeyed, std::vector<CommandT>{kShowFilterList});
  EXPECT_TRUE(alerts.Shown().empty());
}

TEST_F(DocumentOpeningTest, NameFiles) {
  // The notice is answered OK, then each import question is cancelled.
  StAlertScript alerts({UReporter::kFirstChoice}, UReporter::kCancel);
  const FSSpec names = Write("hosts.nam", "gateway\tIP\t10.0.0.1\n");

  // No name table: the file is refused without a question.
  Open(names);
  EXPECT_EQ(Texts(alerts), std::vector<std::string>{FileNotice(2000, 17, "hosts.nam")});

  CNameTable table(nullptr);
  hub->names = &table;
  const UInt32 count = table.GetCount();
  // The question cancelled: nothing imported, the name table shown, no other alert.
  Open(names);
  ASSERT_EQ(alerts.Shown().size(), 2u);
  EXPECT_EQ(alerts.Shown()[1].alertID, INameTableUI::kImportAlert);
  EXPECT_NE(alerts.Shown()[1].text.find("\u201Chosts.nam\u201D"), std::string::npos) << alerts.Shown()[1].text;
  EXPECT_EQ(table.GetCount(), count);
  EXPECT_EQ(hub->obeyed, std::vector<CommandT>{kShowNameTable});

  // Found by its root element whatever its name.
  hub->obeyed.clear();
  Open(Write("export.xml", "<?xml version=\"1.0\"?><NameTable Version=\"3.0\"><Entry Class=\"Address\">"
                           "<Address Type=\"IP\">10.0.0.1</Address><Name>gateway</Name></Entry></NameTable>"));
  ASSERT_EQ(alerts.Shown().size(), 3u);
  EXPECT_EQ(alerts.Shown()[2].alertID, INameTableUI::kImportAlert);
  EXPECT_EQ(hub->obeyed, std::vector<CommandT>{kShowNameTable});
}

TEST_F(DocumentOpeningTest, NameFileThatCannotBeReadIsRefused) {
  CNameTable table(nullptr);
  hub->names = &table;
  StAlertScript alerts;  // a question would be answered Merge
  Open(Write("empty.nam", ""));
  // Texts holds one-button alerts only: no question for a file that cannot be read.
  EXPECT_TRUE(hub->obeyed.empty());
  EXPECT_EQ(Texts(alerts), std::vector<std::string>{FileNotice(2000, 17, "empty.nam")});
}

// ---- requests, the Open dialog and the command line ----

TEST_F(DocumentOpeningTest, OpenDialogOffersFoldersAndTheRoutedKindsOnly) {
  PacketFile("capture.pkt", 0x05);
  Write("sniffer.enc", "x");
  Write("dump.dmp", "x");
  Write("lan.TR1", "x");
  Write("hosts.nam", "x");
  Write("export.xml", "<NameTable Version=\"1.0\"/>");
  FilterFile("mine.flt", "Mine");
  Write("notes.txt", "a letter");
  Write("picture.png", "\x89PNG");
  Write("pkt", "no suffix");
  fs::create_directories(root / "folder");
  NavTesting::SetStartFolder(root.string());
  NavTesting::ScriptCancel();

  EXPECT_TRUE(app->ObeyCommand(cmd_Open, nullptr));
  ASSERT_EQ(NavTesting::RunCount(), 1);
  const NavTesting::Run run = NavTesting::LastRun();
  EXPECT_EQ(run.kind, NavTesting::Kind::GetFile);
  EXPECT_TRUE(run.filtered);
  EXPECT_TRUE(run.types.empty()) << "files of any type";
  EXPECT_EQ(run.flags & kNavAllowPreviews, 0u);
  EXPECT_EQ(run.listed, (std::vector<std::string>{"capture.pkt", "dump.dmp", "export.xml", "folder", "hosts.nam",
                                                   "lan.TR1", "mine.flt", "sniffer.enc"}));
  // Cancelled: nothing was asked for.
  StAlertScript alerts;
  app->ProcessNextEvent();
  EXPECT_TRUE(alerts.Shown().empty());
}

TEST_F(DocumentOpeningTest, ChosenFileArrivesAsAnOpenRequest) {
  Write("capture.enc", "x");
  NavTesting::ScriptChoice((root / "capture.enc").string());
  StAlertScript alerts;
  app->ChooseDocument();
  EXPECT_TRUE(alerts.Shown().empty()) << "the file is opened on the next turn of the loop";
  app->ProcessNextEvent();
  EXPECT_EQ(Texts(alerts), std::vector<std::string>{ForeignFileNotice("capture.enc")});
}

// Open opens every file chosen, in the order chosen, each by its kind; one that fails (a
// refused capture of another analyzer, a packet file whose opening throws) is told by its
// name and stops none of the others.
TEST_F(DocumentOpeningTest, EveryChosenFileIsOpenedInTheOrderChosen) {
  struct Case {
    std::vector<std::string> chosen;
    std::vector<std::string> made;  // the maker's calls, in order
    std::vector<std::string> told;  // the files alerts name, in order
    bool filterShown;
  };
  const Case cases[] = {
      {{"two.pkt", "one.pkt"}, {"two.pkt", "one.pkt"}, {}, false},
      {{"one.pkt", "trace.DMP", "mine.flt"}, {"one.pkt"}, {"trace.DMP"}, true},
      {{"throws.pkt", "two.pkt", "trace.DMP"}, {"throws.pkt", "two.pkt"}, {"throws.pkt", "trace.DMP"}, false},
  };
  HubWindows::Makers().makePacketDocument = &MakeFakeDocument;
  CFilterManager manager(nullptr);
  for (const char* name : {"one.pkt", "two.pkt", "throws.pkt"}) PacketFile(name, 0x05);
  Write("trace.DMP", std::string("\xa1\xb2\xc3\xd4", 4));
  FilterFile("mine.flt", "Chosen with others");
  gMakerThrowsFor = "throws.pkt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen.front() + " and " + std::to_string(c.chosen.size() - 1) + " more");
    gMakerCalls.clear();
    hub->obeyed.clear();
    std::vector<std::string> paths;
    for (const std::string& name : c.chosen) paths.push_back((root / name).string());
    NavTesting::ScriptChoice(paths);
    StAlertScript alerts;
    app->ChooseDocument();
    app->ProcessNextEvent();
    std::vector<std::string> made;
    for (const SMakerCall& call : gMakerCalls) made.push_back(call.file);
    EXPECT_EQ(made, c.made);
    std::vector<std::string> told;
    for (const SShownAlert& alert : alerts.Shown()) {
      for (const std::string& name : c.chosen) {
        if (alert.text.find("\u201C" + name + "\u201D") != std::string::npos) told.push_back(name);
      }
    }
    EXPECT_EQ(told, c.told) << ::testing::PrintToString(Texts(alerts));
    EXPECT_EQ(hub->obeyed, c.filterShown ? std::vector<CommandT>{kShowFilterList} : std::vector<CommandT>{});
  }
}

TEST_F(DocumentOpeningTest, CommandLineFilesAreOpenedInOneRequest) {
  CFilterManager manager(nullptr);
  FilterFile("args.flt", "From the command line");
  Write("capture.enc", "x");
  const std::vector<FSSpec> files = CSkelvarApp::DocumentsFromCommandLine(
      {"Skelvar", "-r", (root / "args.flt").string(), (root / "missing.flt").string(), (root / "capture.enc").string()});
  ASSERT_EQ(files.size(), 2u);
  app->OpenCommandLineDocuments(files);
  StAlertScript alerts;
  app->ProcessNextEvent();
  FILTER_ID id = 0;
  EXPECT_TRUE(manager.FilterNameToID("From the command line", id));
  EXPECT_EQ(hub->obeyed, std::vector<CommandT>{kShowFilterList});
  EXPECT_EQ(Texts(alerts), std::vector<std::string>{ForeignFileNotice("capture.enc")});
}

// "--" ends the options: each argument after it is a file the start opens, also one whose
// name begins with "-", named from the folder the program starts in.
TEST_F(DocumentOpeningTest, FilesAfterTheEndOfOptionsAreOpenedWhateverTheyBeginWith) {
  HubWindows::Makers().makePacketDocument = &MakeFakeDocument;
  PacketFile("-capture.pkt", 0x05);
  Write("-other.enc", std::string(128, '\x7f'));
  const std::vector<std::string> words{"Skelvar", "-r", "--", "-capture.pkt", "-other.enc", "-missing.pkt"};
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  const CSkelvarApp::CommandLineOptions options = CSkelvarApp::ExtractCommandLineOptions(int(words.size()), argv.data());
  ASSERT_FALSE(options.printUsage);
  const fs::path started = fs::current_path();
  fs::current_path(root);
  StAlertScript alerts;
  app->SetCommandLineFiles(options.files);
  app->OpenCommandLine();
  app->ProcessNextEvent();
  // A raw command line ends its options at "--" too.
  std::vector<std::pair<std::string, std::string>> unusable;
  const std::vector<FSSpec> raw =
      CSkelvarApp::DocumentsFromCommandLine({"Skelvar", "-r", "-other.enc", "--", "-capture.pkt", "--"}, &unusable);
  fs::current_path(started);
  ASSERT_EQ(raw.size(), 1u);
  EXPECT_EQ(NameOf(raw[0]), "-capture.pkt");
  ASSERT_EQ(unusable.size(), 1u);
  EXPECT_EQ(unusable[0].first, "--") << "only the first \"--\" ends the options";
  ASSERT_EQ(gMakerCalls.size(), 1u);
  EXPECT_EQ(gMakerCalls[0].file, "-capture.pkt");
  const std::vector<std::string> texts = Texts(alerts);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("-missing.pkt"), std::string::npos) << texts[0];
  EXPECT_EQ(texts[1], ForeignFileNotice("-other.enc"));
}

// Several files opened at once that cannot be opened: each alert names its own, as it is
// shown everywhere (stray bytes and control characters escaped).
TEST_F(DocumentOpeningTest, EachFileThatCannotBeOpenedIsNamed) {
  Write("notes.txt", "a letter");
  Write("\u00C9coute.doc", "another letter");
  Write("caf\xE9\tmenu.txt", "a menu");
  const std::vector<FSSpec> files = CSkelvarApp::DocumentsFromCommandLine(
      {"Skelvar", (root / "notes.txt").string(), (root / "\u00C9coute.doc").string(),
       (root / "caf\xE9\tmenu.txt").string()});
  ASSERT_EQ(files.size(), 3u);
  app->OpenCommandLineDocuments(files);
  StAlertScript alerts;
  app->ProcessNextEvent();
  std::vector<std::string> texts;
  for (const SShownAlert& alert : alerts.Shown()) texts.push_back(alert.text);
  const auto named = [](const std::string& inName) {
    return "The file \u201C" + inName + "\u201D is not a file this program can open.";
  };
  EXPECT_EQ(texts, (std::vector<std::string>{named("notes.txt"), named("\u00C9coute.doc"),
                                             named("caf\\xE9\\x09menu.txt")}));
}

// ---- reopening and preferences ----

struct ReopenCase {
  const char* label;
  bool processing;
  bool adapter;
  int askFirst;  // -1: not stored
  bool expectNew;
};

void PrintTo(const ReopenCase& inCase, std::ostream* out) { *out << inCase.label; }

class ReopenTest : public DocumentOpeningTest, public ::testing::WithParamInterface<ReopenCase> {};

TEST_P(ReopenTest, OpensACaptureWindowOnlyWhenNothingStandsInTheWay) {
  const ReopenCase& c = GetParam();
  auto* prefs = new CPrefsFile;  // the application deletes the current store
  if (c.askFirst >= 0) prefs->SetValueByKey("ask buffer options on new", bool(c.askFirst));
  hub->prefs = prefs;
  CFileInterface adapter{FSRef{}};
  if (c.adapter) hub->adapter = &adapter;
  if (c.processing) app->SetProcessingEvents();
  app->SendAEReopenApp();
  app->ProcessNextEvent();
  EXPECT_EQ(hub->obeyed, c.expectNew ? std::vector<CommandT>{cmd_New} : std::vector<CommandT>{}) << c.label;
  hub->adapter = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReopenTest,
                         ::testing::Values(ReopenCase{"all set", true, true, 0, true},
                                           ReopenCase{"ask first", true, true, 1, false},
                                           ReopenCase{"key missing", true, true, -1, false},
                                           ReopenCase{"no adapter", true, false, 0, false},
                                           ReopenCase{"still starting", false, true, 0, false}),
                         [](const ::testing::TestParamInfo<ReopenCase>& info) {
                           return "Case" + std::to_string(info.index);
                         });

TEST_F(DocumentOpeningTest, ReopenWithAWindowOpenMakesNoNewOne) {
  auto* prefs = new CPrefsFile;
  prefs->SetValueByKey("ask buffer options on new", false);
  hub->prefs = prefs;
  CFileInterface adapter{FSRef{}};
  hub->adapter = &adapter;
  app->SetProcessingEvents();
  const unsigned char title[] = "\x04" "Open";
  auto* window = new LWindow(app.get(), Rect{60, 60, 200, 300}, title, 0, windAttr_Regular, nullptr);
  window->Show();
  app->DoReopenApp();
  EXPECT_TRUE(hub->obeyed.empty());
  delete window;
  app->DoReopenApp();
  EXPECT_EQ(hub->obeyed, std::vector<CommandT>{cmd_New});
  hub->adapter = nullptr;
}

int gHubsMade = 0;

IQuibSetup* CountingFactory(LCommander* inSuper, CPrefsFile*, CFURLRef) {
  ++gHubsMade;
  return new RecordingHub(inSuper);
}

TEST_F(DocumentOpeningTest, PreferencesGoToAnExistingHubOnly) {
  app->DoPreferences();
  EXPECT_EQ(hub->obeyed, std::vector<CommandT>{cmd_Preferences});

  app->SetQuibSetup(nullptr);
  gHubsMade = 0;
  IQuibSetup::SetFactory(&CountingFactory);
  app->DoPreferences();
  EXPECT_EQ(app->GetQuibSetup(false), nullptr) << "no hub is made for it";
  EXPECT_EQ(gHubsMade, 0);
}

// ---- the Carbon command handler ----

TEST_F(DocumentOpeningTest, CommandHandlerTakesZoomOnlyAndLeavesTheRestToTheSystem) {
  auto handle = [&](UInt32 inClass, UInt32 inKind, const HICommand* inCommand) {
    EventRef event = nullptr;
    EXPECT_EQ(CreateEvent(nullptr, inClass, inKind, 0, 0, &event), noErr);
    if (inCommand != nullptr) {
      SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof *inCommand, inCommand);
    }
    const OSStatus result = CSkelvarApp::HICallback(nullptr, event, app.get());
    ReleaseEvent(event);
    return result;
  };
  const HICommand quit{0, FOUR_CHAR_CODE("quit"), {}};
  const HICommand zoom{0, FOUR_CHAR_CODE("zoom"), {}};
  EXPECT_EQ(handle(kEventClassCommand, kEventCommandProcess, &quit), eventNotHandledErr);
  EXPECT_EQ(handle(kEventClassCommand, kEventCommandProcess, &zoom), noErr);
  EXPECT_EQ(handle(kEventClassCommand, kEventCommandProcess, nullptr), eventNotHandledErr);
  EXPECT_EQ(handle(FOUR_CHAR_CODE("wind"), kEventCommandProcess, &zoom), eventNotHandledErr);
}

}  // namespace
