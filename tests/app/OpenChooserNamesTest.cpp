// File › Open through the real chooser, with names that hold straight double quotes beside
// the files Qt's reading of such a name as several quoted names would name.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/CSkelvarApp.h"
#include "app/HubWindows.h"
#include "platform/hitoolbox/NavigationTesting.h"
#include "platform/host/HostApp.h"
#include "platform/host/HostChoosers.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/resources/Resources.h"
#include "selftest/CTestQuibSetup.h"
#include "tests/support/InstalledUIs.h"
#include "tests/support/ScratchFolder.h"
#include "ui/UAlertUtilsTesting.h"

namespace fs = std::filesystem;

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

class OpenChooserNamesTest : public ::testing::Test {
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
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (host::ChooserTesting::FileChooserListing() != listed && std::chrono::steady_clock::now() < end) {
        host::ProcessEvents(10);
      }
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
TEST_F(OpenChooserNamesTest, AQuotedNamePickedOrTypedOpensThatFile) {
  PacketFile(root / "x\"y.pkt");
  PacketFile(root / "y.pkt");
  const std::vector<std::string> listed{"x\"y.pkt", "y.pkt"};
  enum class Way { ClickThenReturn, DoubleClick, Typed };
  for (const Way way : {Way::ClickThenReturn, Way::DoubleClick, Way::Typed}) {
    SCOPED_TRACE(way == Way::ClickThenReturn ? "click" : way == Way::DoubleClick ? "double click" : "typed");
    std::vector<std::string> highlighted;
    StAlertScript alerts;
    const std::vector<std::string> opened = Open(
        [&] {
          if (way == Way::Typed) {
            host::ChooserTesting::TypeInFileChooser("x\"y.pkt");
          } else {
            ASSERT_TRUE(host::ChooserTesting::ClickInFileChooser("x\"y.pkt"));
          }
          highlighted = host::ChooserTesting::FileChooserHighlighted();
          if (way == Way::DoubleClick) {
            ASSERT_TRUE(host::ChooserTesting::ClickInFileChooser("x\"y.pkt", 2));
          } else {
            host::ChooserTesting::TypeInFileChooser("\r");
          }
        },
        listed);
    EXPECT_EQ(highlighted, std::vector<std::string>{"x\"y.pkt"});
    EXPECT_EQ(opened, std::vector<std::string>{"x\"y.pkt"});
    for (const SShownAlert& alert : alerts.Shown()) ADD_FAILURE() << alert.message;
  }
}

// A typed folder whose name holds quotes opens in the chooser; a typed name that names nothing
// is said not to be found by that name, and nothing opens.
TEST_F(OpenChooserNamesTest, ATypedQuotedFolderOpensAndAMissingNameIsToldAsTyped) {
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

}  // namespace
