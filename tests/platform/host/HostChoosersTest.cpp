#include "platform/host/HostChoosers.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/HostApp.h"
#include "tests/support/ChooserWays.h"

namespace fs = std::filesystem;

namespace {

// Qt's file dialog writes its state when it goes; a test that points the configuration folder
// at a scratch folder must find that state there, and nothing may come back to a folder of an
// earlier test once it is gone.
TEST(HostChoosers, DialogStateFollowsTheConfigurationFolderOfTheMoment) {
  const fs::path root = fs::temp_directory_path() / ("host-choosers-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string savedValue = saved != nullptr ? saved : "";

  host::FileChooserRequest request;
  request.kind = host::FileChooserKind::ChooseFolder;
  for (const char* name : {"first", "second"}) {
    SCOPED_TRACE(name);
    const fs::path config = root / name / "config";
    fs::create_directories(config);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // A modal chooser and a sheet, both answered by a script, as the program's tests do.
    host::ChooserTesting::ScriptFileChoice({root.string()});
    EXPECT_TRUE(host::RunFileChooser(request).accepted);
    bool answered = false;
    host::ChooserTesting::ScriptFileChoice({root.string()});
    host::OpenFileChooserSheet(request, nullptr, [&](const host::FileChooserAnswer& a) { answered = a.accepted; });
    for (int i = 0; i < 20 && !answered; ++i) host::ProcessEvents(10);
    host::ProcessEvents(0);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(fs::exists(config / "QtProject.conf"));
    fs::remove_all(root / name);
  }
  host::ProcessEvents(0);
  EXPECT_FALSE(fs::exists(root / "first"));
  EXPECT_FALSE(fs::exists(root / "second"));

  if (saved != nullptr) ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
  fs::remove_all(root);
}

// Return in the name field while its completion list is up ends the sheet once. The answer
// comes after the key has been through the dialog (its completer's event filter included):
// here it runs a nested event loop, as an alert about the chosen file does, in which the
// finished sheet is deleted. Further Returns reach no chooser, and no completion list is
// left up.
TEST(HostChoosers, ReturnWithTheCompletionListUpEndsASheetOnce) {
  const fs::path root = fs::temp_directory_path() / ("host-chooser-keys-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path file = root / "capture.pkt";
  std::ofstream(file) << "x";

  host::FileChooserRequest request;
  request.kind = host::FileChooserKind::OpenFiles;
  request.folder = root.string();
  int answers = 0;
  bool typing = false;
  bool answeredWhileTyping = false;
  host::FileChooserAnswer answer;
  host::ChooserTesting::LetNextSheetWait();
  host::OpenFileChooserSheet(request, nullptr, [&](const host::FileChooserAnswer& a) {
    ++answers;
    answer = a;
    answeredWhileTyping = answeredWhileTyping || typing;
    for (int i = 0; i < 10; ++i) host::ProcessEvents(5);
  });
  host::ProcessEvents(0);
  host::ChooserTesting::TypeInFileChooser(file.string());
  for (int i = 0; i < 300 && !host::ChooserTesting::PopupShown(); ++i) host::ProcessEvents(10);
  ASSERT_TRUE(host::ChooserTesting::PopupShown()) << "the completion list is up";

  typing = true;
  host::ChooserTesting::TypeInFileChooser("\r");
  typing = false;
  for (int i = 0; i < 50 && answers == 0; ++i) host::ProcessEvents(10);
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(answeredWhileTyping) << "the dialog could go while its key is still on its way";
  EXPECT_TRUE(answer.accepted);
  EXPECT_EQ(answer.paths, std::vector<std::string>{file.string()});
  EXPECT_FALSE(host::ChooserTesting::PopupShown());
  for (int i = 0; i < 3; ++i) {
    typing = true;
    host::ChooserTesting::TypeInFileChooser("\r");
    typing = false;
    host::ProcessEvents(10);
  }
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(host::ChooserTesting::PopupShown());
  fs::remove_all(root);
}

}  // namespace

namespace {

// A name that is not UTF-8 (Latin-1, from an older system) is chosen by its bytes on disk,
// not by the name Qt decodes it to.
TEST(HostChoosers, ANameThatIsNotUTF8IsChosenByItsBytes) {
  const fs::path root = fs::temp_directory_path() / ("host-chooser-latin1-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const std::string files[] = {(root / "caf\xE9.pkt").string(),
                               (root / "r\xE9seau-caf\xE9-2026.pkt").string()};
  for (const std::string& file : files) std::ofstream(file) << "x";

  host::FileChooserRequest request;
  request.folder = root.string();
  request.kind = host::FileChooserKind::OpenFiles;
  for (const std::string& file : files) {
    host::ChooserTesting::ScriptFileChoice({file});
    const host::FileChooserAnswer answer = host::RunFileChooser(request);
    EXPECT_TRUE(answer.accepted);
    EXPECT_EQ(answer.paths, std::vector<std::string>{file});
  }
  fs::remove_all(root);
}

}  // namespace

namespace {

// Qt's listing of a folder leaves out names that are not UTF-8: the chooser lists such a
// file among the others by its display form, choosing it answers its bytes, and a save
// over it asks before replacing it, as for any other file.
TEST(HostChoosers, AFileNamedInLatin1IsListedChosenAndReplacedOnlyWhenAsked) {
  const fs::path root = fs::temp_directory_path() / ("host-chooser-listing-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const std::string latin1 = (root / "r\xE9seau-caf\xE9-2026.pkt").string();
  const std::string shown = "r\\xE9seau-caf\\xE9-2026.pkt";
  for (const std::string& file : {(root / "capture.pkt").string(), latin1}) std::ofstream(file) << "x";

  for (const host::FileChooserKind kind : {host::FileChooserKind::OpenFiles, host::FileChooserKind::SaveFile}) {
    const bool save = kind == host::FileChooserKind::SaveFile;
    SCOPED_TRACE(save ? "save" : "open");
    host::FileChooserRequest request;
    request.kind = kind;
    request.folder = root.string();
    request.saveName = "new.pkt";
    int answers = 0;
    host::FileChooserAnswer answer;
    host::ChooserTesting::LetNextSheetWait();
    host::OpenFileChooserSheet(request, nullptr, [&](const host::FileChooserAnswer& a) {
      ++answers;
      answer = a;
    });
    // Qt lists the folder from a thread of its own, which a busy machine may hold up.
    std::vector<std::string> listing;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         listing.size() < 2 && std::chrono::steady_clock::now() < end;) {
      host::ProcessEvents(10);
      listing = host::ChooserTesting::FileChooserListing();
    }
    EXPECT_EQ(listing, (std::vector<std::string>{"capture.pkt", shown}));
    // Open takes a double click, Save As a click and Return.
    ASSERT_TRUE(host::ChooserTesting::ClickInFileChooser(shown, save ? 1 : 2));
    if (save) {
      // Declining keeps the file and the chooser.
      host::ChooserTesting::ScriptQuestionAnswer(1);
      host::ChooserTesting::TypeInFileChooser("\r");
      for (int i = 0; i < 100 && host::ChooserTesting::LastQuestionText().find(shown) == std::string::npos; ++i) {
        host::ProcessEvents(10);
      }
      EXPECT_NE(host::ChooserTesting::LastQuestionText().find(shown), std::string::npos);
      for (int i = 0; i < 5; ++i) host::ProcessEvents(10);
      EXPECT_EQ(answers, 0) << "replaced without asking";
      host::ChooserTesting::ScriptQuestionAnswer(0);
      host::ChooserTesting::TypeInFileChooser("\r");
    }
    for (int i = 0; i < 100 && answers == 0; ++i) host::ProcessEvents(10);
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(answer.accepted);
    EXPECT_EQ(answer.paths, std::vector<std::string>{latin1});
    EXPECT_EQ(answer.replacing, save);
    host::ChooserTesting::ClearScripts();
  }
  fs::remove_all(root);
}

}  // namespace

namespace {

std::string Repeat(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

// A new name typed in the display form the chooser lists such names in stands for those
// bytes; a name typed that is no such form, or that is on disk as typed, is taken as typed.
TEST(HostChoosers, ANewNameTypedInTheDisplayFormIsSavedByItsBytes) {
  const fs::path root = fs::temp_directory_path() / ("host-chooser-typed-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  std::ofstream(root / "on-disk-\\xE9.pkt") << "x";
  struct Case {
    std::string typed;
    std::string saved;
  };
  for (const Case& c : {Case{"r\\xE9seau-caf\\xE9-2027.pkt", "r\xE9seau-caf\xE9-2027.pkt"},
                        Case{"tab\\x09here.pkt", "tab\there.pkt"},
                        Case{"caf\\xe9-lower.pkt", "caf\\xe9-lower.pkt"},  // not the form shown
                        Case{"ascii-\\x41.pkt", "ascii-\\x41.pkt"},        // "A" is shown as itself
                        Case{"on-disk-\\xE9.pkt", "on-disk-\\xE9.pkt"},
                        // Longer as typed than a name may be, not in bytes.
                        Case{Repeat("\\xE9", 80) + ".pkt", std::string(80, '\xE9') + ".pkt"}}) {
    SCOPED_TRACE(c.typed);
    host::FileChooserRequest request;
    request.kind = host::FileChooserKind::SaveFile;
    request.folder = root.string();
    request.confirmReplace = false;
    int answers = 0;
    host::FileChooserAnswer answer;
    host::ChooserTesting::LetNextSheetWait();
    host::OpenFileChooserSheet(request, nullptr, [&](const host::FileChooserAnswer& a) {
      ++answers;
      answer = a;
    });
    host::ProcessEvents(10);
    host::ChooserTesting::TypeInFileChooser(c.typed + "\r");
    for (int i = 0; i < 100 && answers == 0; ++i) host::ProcessEvents(10);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(answer.paths, std::vector<std::string>{(root / c.saved).string()});
    host::ChooserTesting::ClearScripts();
  }
  // A name too long for the folder is said so, and the chooser stays.
  host::FileChooserRequest request;
  request.kind = host::FileChooserKind::SaveFile;
  request.folder = root.string();
  int answers = 0;
  host::ChooserTesting::LetNextSheetWait();
  const int sheet = host::OpenFileChooserSheet(request, nullptr, [&](const host::FileChooserAnswer&) { ++answers; });
  host::ProcessEvents(10);
  host::ChooserTesting::ScriptQuestionAnswer(0);
  host::ChooserTesting::TypeInFileChooser(std::string(300, 'a') + ".pkt\r");
  for (int i = 0; i < 100 && host::ChooserTesting::LastQuestionText().find("too long") == std::string::npos; ++i) {
    host::ProcessEvents(10);
  }
  EXPECT_NE(host::ChooserTesting::LastQuestionText().find("is too long for a file name here: it takes 304 bytes"),
            std::string::npos)
      << host::ChooserTesting::LastQuestionText();
  for (int i = 0; i < 5; ++i) host::ProcessEvents(10);
  EXPECT_EQ(answers, 0);
  host::CloseFileChooserSheet(sheet);
  host::ProcessEvents(10);
  host::ChooserTesting::ClearScripts();
  fs::remove_all(root);
}

}  // namespace

namespace {

// Processes events until done() holds or the seconds have passed, as a busy machine may
// need; whether done() held. done() is not asked again once it held.
template <typename Done>
bool ProcessEventsUntil(Done done, double seconds = 30) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    host::ProcessEvents(10);
  }
}

struct TypedAnswer {
  int answers = 0;
  host::FileChooserAnswer answer;
};

// Opens a sheet on request, types keys in it as the user would and lets it answer; the answer
// follows what the sheet does later too.
std::shared_ptr<const TypedAnswer> TypeInSheet(const host::FileChooserRequest& request,
                                               const std::string& keys, int* sheet = nullptr) {
  auto typed = std::make_shared<TypedAnswer>();
  host::ChooserTesting::LetNextSheetWait();
  const int opened = host::OpenFileChooserSheet(request, nullptr, [typed](const host::FileChooserAnswer& a) {
    ++typed->answers;
    typed->answer = a;
  });
  if (sheet != nullptr) *sheet = opened;
  host::ProcessEvents(10);
  host::ChooserTesting::TypeInFileChooser(keys);
  if (!keys.empty()) ProcessEventsUntil([&] { return typed->answers != 0; }, 5);
  return typed;
}

// A save takes the typed text whole as the name, straight double quotes included, though Qt
// reads such a text as several quoted names (its way of typing several files to open). The
// chooser's folder holds what Qt's reading would name instead: a file "hi", a file "quoted"
// and a folder "b.pkt".
TEST(HostChoosers, ATypedSaveNameIsTakenWholeQuotesAndAll) {
  const fs::path root = fs::temp_directory_path() / ("host-chooser-quotes-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path start = root / "start";
  const fs::path elsewhere = root / "elsewhere";
  for (const fs::path& folder : {start / "b.pkt", start / "sub", elsewhere, start / "\"dir\" x"}) {
    fs::create_directories(folder);
  }
  for (const fs::path& file :
       {start / "hi", start / "quoted", start / "\"old\".pkt", start / "\"dir\" x" / "inside.pkt"}) {
    std::ofstream(file) << "x";
  }
  struct Case {
    std::string typed;
    fs::path saved;
    bool replacing = false;
  };
  // "~" is the home folder.
  const char* home = std::getenv("HOME");
  const std::string savedHome = home != nullptr ? home : "";
  ::setenv("HOME", elsewhere.c_str(), 1);
  for (const Case& c :
       {Case{(elsewhere / "say \"hi\" it's saved.pkt").string(), elsewhere / "say \"hi\" it's saved.pkt"},
        Case{"\"quoted\".pkt", start / "\"quoted\".pkt"}, Case{"a\"b.pkt", start / "a\"b.pkt"},
        Case{"sub/\"q\".pkt", start / "sub" / "\"q\".pkt"}, Case{"\"", start / "\""},
        Case{"~/\"t\".pkt", elsewhere / "\"t\".pkt"},
        Case{"\"old\".pkt", start / "\"old\".pkt", true}}) {
    SCOPED_TRACE(c.typed);
    host::FileChooserRequest request;
    request.kind = host::FileChooserKind::SaveFile;
    request.folder = start.string();
    request.confirmReplace = c.replacing;
    host::ChooserTesting::ScriptQuestionAnswer(0);
    const auto typed = TypeInSheet(request, c.typed + "\r");
    EXPECT_EQ(typed->answers, 1);
    EXPECT_EQ(typed->answer.paths, std::vector<std::string>{c.saved.string()});
    EXPECT_EQ(typed->answer.replacing, c.replacing);
    if (c.replacing) {
      EXPECT_NE(host::ChooserTesting::LastQuestionText().find(c.saved.filename().string()), std::string::npos)
          << host::ChooserTesting::LastQuestionText();
    }
    host::ChooserTesting::ClearScripts();
  }
  if (home != nullptr) ::setenv("HOME", savedHome.c_str(), 1);
  else ::unsetenv("HOME");

  // A typed name that is a folder opens it, and so does a folder picked in the list while the
  // name field holds a quote.
  const auto listing = [] {
    std::vector<std::string> names;
    ProcessEventsUntil([&] {
      names = host::ChooserTesting::FileChooserListing();
      return names.size() == 1;
    });
    return names;
  };
  std::ofstream(start / "sub" / "in-sub.pkt") << "x";
  host::FileChooserRequest save;
  save.kind = host::FileChooserKind::SaveFile;
  save.folder = start.string();
  int sheet = 0;
  EXPECT_EQ(TypeInSheet(save, "\"dir\" x\r", &sheet)->answers, 0);
  EXPECT_EQ(listing(), std::vector<std::string>{"inside.pkt"});
  host::CloseFileChooserSheet(sheet);
  save.saveName = "\"new\".pkt";
  const auto picked = TypeInSheet(save, "", &sheet);
  ProcessEventsUntil([] { return host::ChooserTesting::ClickInFileChooser("sub"); });
  host::ChooserTesting::TypeInFileChooser("\r");
  EXPECT_EQ(listing(), std::vector<std::string>{"in-sub.pkt"});
  EXPECT_EQ(picked->answers, 0);
  host::CloseFileChooserSheet(sheet);
  host::ProcessEvents(10);

  // Opening still takes several quoted names.
  std::ofstream(start / "one.pkt") << "x";
  std::ofstream(start / "two.pkt") << "x";
  host::FileChooserRequest open;
  open.kind = host::FileChooserKind::OpenFiles;
  open.multiple = true;
  open.folder = start.string();
  std::vector<std::string> opened = TypeInSheet(open, "\"one.pkt\" \"two.pkt\"\r")->answer.paths;
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<std::string>{(start / "one.pkt").string(), (start / "two.pkt").string()}));
  fs::remove_all(root);
}

}  // namespace

namespace {

struct Sheet {
  int id = 0;
  int answers = 0;
  host::FileChooserAnswer answer;
};

// Opens a sheet that waits for the user, once it lists the names wanted.
std::shared_ptr<Sheet> OpenListing(const host::FileChooserRequest& request, const std::vector<std::string>& wanted) {
  auto sheet = std::make_shared<Sheet>();
  host::ChooserTesting::LetNextSheetWait();
  sheet->id = host::OpenFileChooserSheet(request, nullptr, [sheet](const host::FileChooserAnswer& a) {
    ++sheet->answers;
    sheet->answer = a;
  });
  EXPECT_TRUE(ProcessEventsUntil([&] {
    std::vector<std::string> listing = host::ChooserTesting::FileChooserListing();
    std::sort(listing.begin(), listing.end());
    return listing == wanted;
  })) << "the folder is listed";
  return sheet;
}

using chooserways::Way;
using chooserways::WayName;

// Chooses name the way given, which the list highlights alone; Return or a double click ends it.
void Choose(Way way, const std::string& name) {
  EXPECT_EQ(chooserways::Give(way, name), std::vector<std::string>{name});
}

struct QuoteCase {
  std::string name;   // holds straight double quotes
  std::string decoy;  // what Qt's reading of the name as quoted names would name
};

const QuoteCase kQuoteCases[] = {{"\"quoted\".pkt", "quoted"}, {"say \"hi\" it's saved.pkt", "hi"}};

// A file whose name holds quotes, clicked, double-clicked or typed in a save chooser, is that
// file: the chooser asks before replacing it and answers it, though its folder holds the file
// Qt's reading of the name as several quoted names would name, which is never highlighted.
TEST(HostChoosers, AQuotedNameClickedOrTypedInASaveChooserIsThatFile) {
  const fs::path root = fs::temp_directory_path() / ("host-chooser-quoted-save-" + std::to_string(::getpid()));
  for (const QuoteCase& c : kQuoteCases) {
    for (const Way way : chooserways::kWays) {
      SCOPED_TRACE(c.name + ", " + WayName(way));
      fs::remove_all(root);
      fs::create_directories(root);
      std::ofstream(root / c.name) << "x";
      std::ofstream(root / c.decoy) << "x";
      host::FileChooserRequest request;
      request.kind = host::FileChooserKind::SaveFile;
      request.folder = root.string();
      request.saveName = "new.pkt";
      std::vector<std::string> names{c.name, c.decoy};
      std::sort(names.begin(), names.end());
      const auto sheet = OpenListing(request, names);
      const std::string asked = c.name + " already exists.\nDo you want to replace it?";

      // Cancel keeps the chooser and the file picked.
      host::ChooserTesting::ScriptQuestionAnswer(1);
      Choose(way, c.name);
      host::ProcessEvents(0);
      EXPECT_EQ(host::ChooserTesting::LastQuestionText(), asked);
      EXPECT_EQ(sheet->answers, 0) << "replaced without asking";
      EXPECT_EQ(host::ChooserTesting::FileChooserHighlighted(), std::vector<std::string>{c.name});

      host::ChooserTesting::ScriptQuestionAnswer(0);
      if (way == Way::DoubleClick) {
        ASSERT_TRUE(host::ChooserTesting::ClickInFileChooser(c.name, 2));
      } else {
        host::ChooserTesting::TypeInFileChooser("\r");
      }
      EXPECT_TRUE(ProcessEventsUntil([&] { return sheet->answers != 0; }));
      EXPECT_EQ(sheet->answers, 1);
      EXPECT_EQ(sheet->answer.paths, std::vector<std::string>{(root / c.name).string()});
      EXPECT_TRUE(sheet->answer.replacing);
      EXPECT_EQ(host::ChooserTesting::LastQuestionText(), asked);
      if (sheet->answers == 0) host::CloseFileChooserSheet(sheet->id);
      host::ChooserTesting::ClearScripts();
      host::ProcessEvents(0);
    }
  }
  fs::remove_all(root);
}

// In an open chooser too a name is taken as the user gave it: a quoted name clicked,
// double-clicked or typed opens that file, a typed folder holding quotes is opened in the
// chooser, and a typed name that names nothing is told by that name.
TEST(HostChoosers, AQuotedNameClickedOrTypedInAnOpenChooserIsThatFile) {
  const fs::path root = fs::temp_directory_path() / ("host-chooser-quoted-open-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "\"dir\" x");
  fs::create_directories(root / "dir");
  std::ofstream(root / "\"dir\" x" / "inside.pkt") << "x";
  std::ofstream(root / "x\"y.pkt") << "x";
  std::ofstream(root / "y.pkt") << "x";
  host::FileChooserRequest request;
  request.kind = host::FileChooserKind::OpenFiles;
  request.multiple = true;
  request.folder = root.string();
  const std::vector<std::string> listed{"\"dir\" x", "dir", "x\"y.pkt", "y.pkt"};
  for (const Way way : chooserways::kWays) {
    SCOPED_TRACE(WayName(way));
    const auto sheet = OpenListing(request, listed);
    Choose(way, "x\"y.pkt");
    EXPECT_TRUE(ProcessEventsUntil([&] { return sheet->answers != 0; }));
    EXPECT_EQ(sheet->answer.paths, std::vector<std::string>{(root / "x\"y.pkt").string()});
    if (sheet->answers == 0) host::CloseFileChooserSheet(sheet->id);
    host::ProcessEvents(0);
  }

  const auto sheet = OpenListing(request, listed);
  host::ChooserTesting::TypeInFileChooser("\"dir\" x\r");
  EXPECT_TRUE(ProcessEventsUntil(
      [] { return host::ChooserTesting::FileChooserListing() == std::vector<std::string>{"inside.pkt"}; }))
      << "the folder is opened";
  host::CloseFileChooserSheet(sheet->id);
  host::ProcessEvents(0);

  const auto missing = OpenListing(request, listed);
  host::ChooserTesting::ScriptQuestionAnswer(0);
  host::ChooserTesting::TypeInFileChooser("x\"z.pkt\r");
  EXPECT_EQ(host::ChooserTesting::LastQuestionText(),
            "x\"z.pkt\nFile not found.\nPlease verify the correct file name was given.");
  host::ProcessEvents(0);
  EXPECT_EQ(missing->answers, 0);
  host::CloseFileChooserSheet(missing->id);
  host::ProcessEvents(0);
  host::ChooserTesting::ClearScripts();
  fs::remove_all(root);
}

// The scripted choice takes a name as a user's typing would, beside the file Qt's reading of
// it as quoted names would name.
TEST(HostChoosers, AScriptedChoiceTakesAQuotedNameWhole) {
  const fs::path root = fs::temp_directory_path() / ("host-chooser-quoted-script-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  for (const char* name : {"say \"hi\" it's saved.pkt", "hi", "\"quoted\".pkt", "quoted", "x\"y.pkt", "y.pkt"}) {
    std::ofstream(root / name) << "x";
  }
  struct Case {
    host::FileChooserKind kind;
    std::string name;
  };
  for (const Case& c : {Case{host::FileChooserKind::SaveFile, "say \"hi\" it's saved.pkt"},
                        Case{host::FileChooserKind::SaveFile, "\"quoted\".pkt"},
                        Case{host::FileChooserKind::SaveFile, "new \"hi\".pkt"},
                        Case{host::FileChooserKind::OpenFiles, "x\"y.pkt"}}) {
    SCOPED_TRACE(c.name);
    host::FileChooserRequest request;
    request.kind = c.kind;
    request.folder = root.string();
    const std::string path = (root / c.name).string();
    for (const bool sheet : {false, true}) {
      host::ChooserTesting::ScriptFileChoice({path});
      host::FileChooserAnswer answer;
      if (sheet) {
        bool answered = false;
        host::OpenFileChooserSheet(request, nullptr, [&](const host::FileChooserAnswer& a) {
          answer = a;
          answered = true;
        });
        EXPECT_TRUE(ProcessEventsUntil([&] { return answered; }));
      } else {
        answer = host::RunFileChooser(request);
      }
      EXPECT_EQ(answer.paths, std::vector<std::string>{path}) << (sheet ? "sheet" : "modal");
      EXPECT_EQ(answer.replacing, c.kind == host::FileChooserKind::SaveFile && fs::exists(path));
    }
  }
  // Several files are picked in the list, in the order given.
  host::FileChooserRequest open;
  open.kind = host::FileChooserKind::OpenFiles;
  open.multiple = true;
  open.folder = root.string();
  const std::vector<std::string> several{(root / "y.pkt").string(), (root / "x\"y.pkt").string(),
                                         (root / "say \"hi\" it's saved.pkt").string()};
  host::ChooserTesting::ScriptFileChoice(several);
  EXPECT_EQ(host::RunFileChooser(open).paths, several);
  fs::remove_all(root);
}

// A sheet in the chooser's default view on folder, once it lists the names wanted (sorted).
std::shared_ptr<Sheet> OpenDefault(host::FileChooserKind kind, const fs::path& folder,
                                   const std::vector<std::string>& wanted) {
  host::FileChooserRequest request;
  request.kind = kind;
  request.multiple = kind == host::FileChooserKind::OpenFiles;
  request.folder = folder.string();
  if (kind == host::FileChooserKind::SaveFile) request.saveName = "new.pkt";
  auto sheet = OpenListing(request, wanted);
  EXPECT_TRUE(host::ChooserTesting::FileChooserInDetailView());
  return sheet;
}

// Ends a sheet left up and lets it go.
void Finish(const Sheet& sheet) {
  if (sheet.answers == 0) host::CloseFileChooserSheet(sheet.id);
  host::ChooserTesting::ClearScripts();
  host::ProcessEvents(0);
}

bool Listed(const std::string& name) {
  const std::vector<std::string> names = host::ChooserTesting::FileChooserListing();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A row picked and then renamed in the chooser (the name typed in the row's editor) is
// answered by its new name: a save asks to replace that file and answers it, an open
// answers it. A picked row that goes from the folder answers nothing, and a name typed after a
// pick is the answer.
TEST(HostChoosers, APickIsAnsweredByTheNamesOfItsRowsWhenTheUserAccepts) {
  const fs::path root = fs::temp_directory_path() / ("host-chooser-renamed-" + std::to_string(::getpid()));
  for (const auto kind : {host::FileChooserKind::SaveFile, host::FileChooserKind::OpenFiles}) {
    const bool save = kind == host::FileChooserKind::SaveFile;
    SCOPED_TRACE(save ? "save" : "open");
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream(root / "a.pkt") << "a";
    std::ofstream(root / "b.pkt") << "b";
    const auto sheet = OpenDefault(kind, root, {"a.pkt", "b.pkt"});
    ASSERT_TRUE(host::ChooserTesting::ClickInFileChooser("a.pkt"));
    ASSERT_TRUE(host::ChooserTesting::EditNameInFileChooser("a.pkt"));
    host::ChooserTesting::TypeInFocus("\b\b\b\b\bc.pkt\r");
    EXPECT_TRUE(ProcessEventsUntil([] { return Listed("c.pkt") && !Listed("a.pkt"); }));
    EXPECT_TRUE(fs::exists(root / "c.pkt"));
    host::ChooserTesting::ScriptQuestionAnswer(0);
    host::ChooserTesting::TypeInFocus("\r");
    EXPECT_TRUE(ProcessEventsUntil([&] { return sheet->answers != 0; }));
    EXPECT_EQ(sheet->answer.paths, std::vector<std::string>{(root / "c.pkt").string()});
    if (save) {
      EXPECT_EQ(host::ChooserTesting::LastQuestionText(), "c.pkt already exists.\nDo you want to replace it?");
      EXPECT_TRUE(sheet->answer.replacing);
    }
    EXPECT_FALSE(fs::exists(root / "a.pkt"));
    Finish(*sheet);

    // Moved away after the pick: nothing is answered.
    const auto moved = OpenDefault(kind, root, {"b.pkt", "c.pkt"});
    ASSERT_TRUE(host::ChooserTesting::ClickInFileChooser("c.pkt"));
    fs::rename(root / "c.pkt", root.parent_path() / (root.filename().string() + "-away.pkt"));
    EXPECT_TRUE(ProcessEventsUntil([] { return !Listed("c.pkt"); }));
    // Nothing is answered, and nothing asked (an answer that would end the chooser is given).
    const std::string asked = host::ChooserTesting::LastQuestionText();
    host::ChooserTesting::ScriptQuestionAnswer(0);
    host::ChooserTesting::TypeInFileChooser("\r");
    host::ProcessEvents(10);
    EXPECT_EQ(moved->answers, 0) << ::testing::PrintToString(moved->answer.paths);
    EXPECT_EQ(host::ChooserTesting::LastQuestionText(), asked);
    Finish(*moved);
    fs::remove(root.parent_path() / (root.filename().string() + "-away.pkt"));

    // A name typed after the pick is the answer.
    std::ofstream(root / "z.pkt") << "z";
    const auto typed = OpenDefault(kind, root, {"b.pkt", "z.pkt"});
    ASSERT_TRUE(host::ChooserTesting::ClickInFileChooser("b.pkt"));
    host::ChooserTesting::ScriptQuestionAnswer(0);
    host::ChooserTesting::TypeInFileChooser("\b\b\b\b\bz.pkt\r");
    EXPECT_TRUE(ProcessEventsUntil([&] { return typed->answers != 0; }));
    EXPECT_EQ(typed->answer.paths, std::vector<std::string>{(root / "z.pkt").string()});
    Finish(*typed);
  }
  fs::remove_all(root);
}

// New Folder, a name typed in its editor and Return (to the editor, then on to its parents),
// while another file of the folder goes: the chooser stays in the folder it showed, which lists the new folder, and answers nothing;
// a second Return enters the new folder.
TEST(HostChoosers, NewFolderThenReturnStaysInTheFolderShown) {
  const fs::path root = fs::temp_directory_path() / ("host-chooser-new-folder-" + std::to_string(::getpid()));
  for (const auto kind : {host::FileChooserKind::SaveFile, host::FileChooserKind::OpenFiles}) {
    SCOPED_TRACE(kind == host::FileChooserKind::SaveFile ? "save" : "open");
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream(root / "x.pkt") << "x";
    std::ofstream(root / "0-scratch.pkt") << "x";
    const auto sheet = OpenDefault(kind, root, {"0-scratch.pkt", "x.pkt"});
    ASSERT_TRUE(host::ChooserTesting::ClickNewFolderInFileChooser());
    // A file of the folder goes while the name is edited (a capture's scratch file, say).
    fs::remove(root / "0-scratch.pkt");
    EXPECT_TRUE(ProcessEventsUntil([] { return !Listed("0-scratch.pkt"); }));
    host::ChooserTesting::TypeInFocus("Captures\r");
    EXPECT_TRUE(ProcessEventsUntil([] { return Listed("Captures") && !Listed("New Folder"); }));
    EXPECT_EQ(host::ChooserTesting::FileChooserFolder(), root.string());
    EXPECT_TRUE(fs::is_directory(root / "Captures"));
    EXPECT_FALSE(fs::exists(root / "New Folder"));
    EXPECT_EQ(sheet->answers, 0);
    host::ChooserTesting::TypeInFocus("\r");
    EXPECT_TRUE(ProcessEventsUntil(
        [&] { return host::ChooserTesting::FileChooserFolder() == (root / "Captures").string(); }));
    EXPECT_EQ(sheet->answers, 0);
    Finish(*sheet);
  }
  fs::remove_all(root);
}

// Several files, Control-clicked in an order unlike the list's or typed as quoted names, are
// answered in that order, though the list is sorted again meanwhile; a typed name that names nothing is told by that name, and nothing is
// answered until the list is right.
TEST(HostChoosers, SeveralFilesAreAnsweredInTheOrderChosenAndAMissingOneIsTold) {
  const fs::path root = fs::temp_directory_path() / ("host-chooser-order-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  for (const char* name : {"0-scratch.pkt", "a.pkt", "b.pkt", "c.pkt"}) std::ofstream(root / name) << name;
  const std::vector<std::string> listed{"0-scratch.pkt", "a.pkt", "b.pkt", "c.pkt"};
  struct Case {
    std::vector<std::string> clicked;  // in order, the first a plain click; or
    std::string typed;
  };
  for (const Case& c : {Case{{"c.pkt", "a.pkt"}, ""}, Case{{"b.pkt", "c.pkt", "a.pkt"}, ""},
                        Case{{}, "\"c.pkt\" \"a.pkt\""}, Case{{}, "\"c.pkt\" \"b.pkt\" \"a.pkt\""}}) {
    SCOPED_TRACE(c.typed.empty() ? ::testing::PrintToString(c.clicked) : c.typed);
    const auto sheet = OpenDefault(host::FileChooserKind::OpenFiles, root, listed);
    std::vector<std::string> wanted = c.clicked;
    for (size_t i = 0; i < c.clicked.size(); ++i) {
      ASSERT_TRUE(host::ChooserTesting::ClickInFileChooser(c.clicked[i], 1, i > 0));
    }
    if (c.clicked.empty()) {
      host::ChooserTesting::TypeInFileChooser(c.typed);
      for (size_t at = c.typed.find('"'); at != std::string::npos; at = c.typed.find('"', c.typed.find('"', at + 1) + 1)) {
        wanted.push_back(c.typed.substr(at + 1, c.typed.find('"', at + 1) - at - 1));
      }
    }
    // A file listed above them goes meanwhile (a capture's scratch file, say), and one comes:
    // Qt lists the names picked again, in the list's order.
    fs::remove(root / "0-scratch.pkt");
    std::ofstream(root / "saved-meanwhile.pkt") << "x";
    EXPECT_TRUE(ProcessEventsUntil([] { return !Listed("0-scratch.pkt") && Listed("saved-meanwhile.pkt"); }));
    host::ChooserTesting::TypeInFileChooser("\r");
    EXPECT_TRUE(ProcessEventsUntil([&] { return sheet->answers != 0; }));
    fs::remove(root / "saved-meanwhile.pkt");
    std::ofstream(root / "0-scratch.pkt") << "x";
    std::vector<std::string> answered;
    for (const std::string& path : sheet->answer.paths) answered.push_back(fs::path(path).filename().string());
    EXPECT_EQ(answered, wanted);
    Finish(*sheet);
  }

  const auto missing = OpenDefault(host::FileChooserKind::OpenFiles, root, listed);
  host::ChooserTesting::ScriptQuestionAnswer(0);
  host::ChooserTesting::TypeInFileChooser("\"a.pkt\" \"zz.pkt\"\r");
  host::ProcessEvents(10);
  EXPECT_EQ(host::ChooserTesting::LastQuestionText(),
            "zz.pkt\nFile not found.\nPlease verify the correct file name was given.");
  EXPECT_EQ(missing->answers, 0) << ::testing::PrintToString(missing->answer.paths);
  Finish(*missing);
  fs::remove_all(root);
}

}  // namespace
