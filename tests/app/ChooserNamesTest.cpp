// File › Open and Support Information's Save through the real chooser, with names that hold
// straight double quotes beside the files Qt's reading of such a name as several quoted names
// would name.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/CSkelvarApp.h"
#include "app/CSupportWindow.h"
#include "app/HubWindows.h"
#include "platform/hitoolbox/NavigationTesting.h"
#include "platform/host/HostApp.h"
#include "platform/host/HostChoosers.h"
#include "platform/powerplant/LException.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/resources/Resources.h"
#include "plugins/CPluginManager.h"
#include "plugins/IPluginPrefsStore.h"
#include "selftest/CTestQuibSetup.h"
#include "tests/support/ChooserWays.h"
#include "tests/support/InstalledUIs.h"
#include "tests/support/ScratchFolder.h"
#include "ui/UAlertUtilsTesting.h"

namespace fs = std::filesystem;
using chooserways::Way;

namespace {

std::vector<std::string> gOpenedNames;
std::set<LModelObject*> gOpenedDocuments;

class OpenedDocument : public LModelObject {
 public:
  OpenedDocument() { gOpenedDocuments.insert(this); }
  ~OpenedDocument() override { gOpenedDocuments.erase(this); }
};

// The packet document maker: records the name of each file it opens.
LModelObject* OpenNamedDocument(IQuibSetup*, FSSpec* inFile) {
  if (inFile != nullptr) gOpenedNames.emplace_back(reinterpret_cast<const char*>(inFile->name + 1), inFile->name[0]);
  return new OpenedDocument;
}

class ChooserNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TestScratchFolder("open-names");
    fs::remove_all(root);
    fs::create_directories(root);
    SkelvarSetMainBundlePath(SKELVAR_BUNDLE_DIR "/..");
    ASSERT_NE(CSkelvarApp::OpenApplicationResFile(), -1);
    savedFactory = IQuibSetup::GetFactory();
    IQuibSetup::SetFactory(nullptr);
    savedMakers = HubWindows::Makers();
    NavTesting::Reset();
    gOpenedNames.clear();
    app = std::make_unique<CSkelvarApp>();
    // The application registers the window classes, which installs the real makers.
    HubWindows::Makers() = SHubWindowMakers{};
    HubWindows::Makers().makePacketDocument = &OpenNamedDocument;
    app->SetQuibSetup(new CTestQuibSetup(app.get()));
    NavTesting::SetStartFolder(root.string());
  }
  void TearDown() override {
    app.reset();
    for (LModelObject* document : std::set<LModelObject*>(gOpenedDocuments)) delete document;
    HubWindows::Makers() = savedMakers;
    IQuibSetup::SetFactory(savedFactory);
    NavTesting::Reset();
    host::ChooserTesting::ClearScripts();
    fs::remove_all(root);
  }

  // A packet file of this program.
  void PacketFile(const fs::path& path) {
    std::string header(64, '\0');
    header[0] = 0x05;
    std::ofstream(path, std::ios::binary) << header;
  }

  // Runs File › Open, in whose chooser act works once the folder is listed; the files the
  // open request that follows opens.
  std::vector<std::string> Open(const std::function<void()>& act, const std::vector<std::string>& listed) {
    host::ChooserTesting::ActInNextChooser([&] {
      EXPECT_TRUE(chooserways::WaitListed(listed));
      EXPECT_EQ(host::ChooserTesting::FileChooserListing(), listed);
      act();
    });
    gOpenedNames.clear();
    app->ChooseDocument();
    app->ProcessNextEvent();
    return gOpenedNames;
  }

  fs::path root;
  StInstalledUIs installed;
  std::unique_ptr<CSkelvarApp> app;
  IQuibSetup::Factory savedFactory = nullptr;
  SHubWindowMakers savedMakers;
};

// A file whose name holds a quote, clicked then Return, double-clicked or typed, is the file
// opened, and the list highlights it alone.
TEST_F(ChooserNamesTest, AQuotedNamePickedOrTypedOpensThatFile) {
  PacketFile(root / "x\"y.pkt");
  PacketFile(root / "y.pkt");
  const std::vector<std::string> listed{"x\"y.pkt", "y.pkt"};
  for (const Way way : chooserways::kWays) {
    SCOPED_TRACE(chooserways::WayName(way));
    std::vector<std::string> highlighted;
    StAlertScript alerts;
    const std::vector<std::string> opened = Open([&] { highlighted = chooserways::Give(way, "x\"y.pkt"); }, listed);
    EXPECT_EQ(highlighted, std::vector<std::string>{"x\"y.pkt"});
    EXPECT_EQ(opened, std::vector<std::string>{"x\"y.pkt"});
    for (const SShownAlert& alert : alerts.Shown()) ADD_FAILURE() << alert.message;
  }
}

// A typed folder whose name holds quotes opens in the chooser; a typed name that names nothing
// is said not to be found by that name, and nothing opens.
TEST_F(ChooserNamesTest, ATypedQuotedFolderOpensAndAMissingNameIsToldAsTyped) {
  fs::create_directories(root / "\"dir\" x");
  fs::create_directories(root / "dir");
  PacketFile(root / "\"dir\" x" / "inside.pkt");
  PacketFile(root / "x\"y.pkt");
  PacketFile(root / "z.pkt");
  const std::vector<std::string> listed{"\"dir\" x", "dir", "x\"y.pkt", "z.pkt"};
  std::vector<std::string> inside;
  EXPECT_TRUE(Open(
                  [&] {
                    host::ChooserTesting::TypeInFileChooser("\"dir\" x\r");
                    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                    while ((inside = host::ChooserTesting::FileChooserListing()) !=
                               std::vector<std::string>{"inside.pkt"} &&
                           std::chrono::steady_clock::now() < end) {
                      host::ProcessEvents(10);
                    }
                  },
                  listed)
                  .empty());
  EXPECT_EQ(inside, std::vector<std::string>{"inside.pkt"});

  std::string told;
  EXPECT_TRUE(Open(
                  [&] {
                    host::ChooserTesting::ScriptQuestionAnswer(0);
                    host::ChooserTesting::TypeInFileChooser("x\"z.pkt\r");
                    told = host::ChooserTesting::LastQuestionText();
                  },
                  listed)
                  .empty());
  EXPECT_EQ(told, "x\"z.pkt\nFile not found.\nPlease verify the correct file name was given.");
}

// Several files chosen, by Control-clicks or typed as a list of quoted names, are each opened,
// in the order chosen; one refused (a capture of another analyzer) is told by its name while
// the others open.
TEST_F(ChooserNamesTest, EveryFileChosenIsOpenedInTheOrderChosen) {
  for (const char* name : {"\"q\".pkt", "a.pkt", "b.pkt"}) PacketFile(root / name);
  std::ofstream(root / "c.DMP", std::ios::binary) << std::string("\xa1\xb2\xc3\xd4", 4) << std::string(20, '\0');
  const std::vector<std::string> listed{"\"q\".pkt", "a.pkt", "b.pkt", "c.DMP"};
  struct Case {
    const char* how;
    std::vector<std::string> clicked;  // in order, the first a plain click; or
    const char* typed;
    std::vector<std::string> opened;
    bool refusedTold;  // an alert names c.DMP
  };
  const Case cases[] = {
      {"two clicked", {"b.pkt", "a.pkt"}, nullptr, {"b.pkt", "a.pkt"}, false},
      {"three clicked", {"a.pkt", "c.DMP", "\"q\".pkt"}, nullptr, {"a.pkt", "\"q\".pkt"}, true},
      {"two typed", {}, "\"a.pkt\" \"b.pkt\"", {"a.pkt", "b.pkt"}, false},
      {"three typed", {}, "\"b.pkt\" \"c.DMP\" \"a.pkt\"", {"b.pkt", "a.pkt"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    StAlertScript alerts;
    std::vector<std::string> highlighted;
    const std::vector<std::string> opened = Open(
        [&] {
          for (size_t i = 0; i < c.clicked.size(); ++i) {
            ASSERT_TRUE(host::ChooserTesting::ClickInFileChooser(c.clicked[i], 1, i > 0));
          }
          if (c.typed != nullptr) host::ChooserTesting::TypeInFileChooser(c.typed);
          highlighted = host::ChooserTesting::FileChooserHighlighted();
          host::ChooserTesting::TypeInFileChooser("\r");
        },
        listed);
    EXPECT_EQ(opened, c.opened);
    if (!c.clicked.empty()) {
      std::vector<std::string> sorted = c.clicked;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(highlighted, sorted);
    }
    std::vector<std::string> texts;
    for (const SShownAlert& alert : alerts.Shown()) texts.push_back(alert.text);
    ASSERT_EQ(texts.size(), c.refusedTold ? 1u : 0u) << ::testing::PrintToString(texts);
    if (c.refusedTold) {
      EXPECT_NE(texts[0].find("\u201Cc.DMP\u201D"), std::string::npos) << texts[0];
    }
  }
}

// A store of plug-in preferences that holds nothing.
class EmptyPluginStore : public IPluginPrefsStore {
 public:
  void ReadPreferences(ResType, SInt16, Handle&) override { throw LException(resNotFound); }
  void WritePreferences(ResType, SInt16, Handle) override {}
  bool GetValueByKey(const char*, UInt32&, const void*&) const override { return false; }
  void SetValueByKey(const char*, UInt32, const void*) override {}
};

// Support Information's Save over a file whose name holds quotes, clicked then Return,
// double-clicked or typed, asks to replace that file: Replace writes the text there, Cancel
// leaves every file as it was, and no other file appears. The list never highlights the file
// Qt's reading of the name would name.
TEST_F(ChooserNamesTest, SupportInformationSavesOverAQuotedNamePickedOrTyped) {
  EmptyPluginStore store;
  CPluginManager plugins(nullptr, &store);
  ASSERT_TRUE(app->ObeyCommand(CSkelvarApp::cmd_SupportWindow, nullptr));
  auto* support = dynamic_cast<CSupportWindow*>(app->GetSupportWindow());
  ASSERT_NE(support, nullptr);
  struct Case {
    std::string name;
    std::string decoy;
  };
  int folders = 0;
  for (const Case& c : {Case{"\"quoted\".pkt", "quoted"}, Case{"support \"hi\" it's.txt", "hi"}}) {
    for (const Way way : chooserways::kWays) {
      for (const bool replace : {false, true}) {
        SCOPED_TRACE(c.name + ", " + chooserways::WayName(way) + (replace ? ", Replace" : ", Cancel"));
        const fs::path folder = root / ("support-" + std::to_string(++folders));
        fs::create_directories(folder);
        std::ofstream(folder / c.name) << "the user's old file";
        std::ofstream(folder / c.decoy) << "decoy";
        const std::map<std::string, std::string> before = FolderContents(folder);
        NavTesting::Reset();
        NavTesting::SetStartFolder(folder.string());
        std::vector<std::string> highlighted;
        std::string asked;
        host::ChooserTesting::ActInNextChooser([&] {
          EXPECT_TRUE(chooserways::WaitListed({c.name, c.decoy}));
          host::ChooserTesting::ScriptQuestionAnswer(replace ? 0 : 1);
          // The proposed name is selected in the field: typing replaces it.
          highlighted = chooserways::Give(way, c.name);
          asked = host::ChooserTesting::LastQuestionText();
        });
        StAlertScript alerts;
        support->DoSave();
        host::ChooserTesting::ClearScripts();
        EXPECT_EQ(highlighted, std::vector<std::string>{c.name});
        EXPECT_EQ(asked, c.name + " already exists.\nDo you want to replace it?");
        std::map<std::string, std::string> expected = before;
        if (replace) expected[c.name] = support->GetSupportText();
        EXPECT_EQ(FolderContents(folder), expected);
        for (const SShownAlert& alert : alerts.Shown()) ADD_FAILURE() << alert.message;
      }
    }
  }
  delete support;
}

}  // namespace
