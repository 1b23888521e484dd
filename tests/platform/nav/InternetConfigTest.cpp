/*
 * Checks how URLs taken from text are opened: the UInternetConfig and ICLaunchURL paths trim and
 * validate the text, then hand one URL to the handler program as a single argument. The fixture
 * replaces the process launch with a hook that records each program and argument list, so its
 * tests spawn nothing. The last test runs without the fixture and launches a real script found
 * through PATH. That test shows the URL arrives without being expanded by a shell.
 */
#include "platform/hitoolbox/InternetConfig.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "platform/ppgui/UInternetConfig.h"

namespace {

struct Launch {
  std::string program;
  std::vector<std::string> args;
};

class InternetConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hook records the launch and reports success with 0; TearDown clears it so later tests do
    // not inherit it.
    ICTesting::SetLaunchHook([this](const std::string& program, const std::vector<std::string>& args) {
      mLaunches.push_back(Launch{program, args});
      return 0;
    });
  }
  void TearDown() override { ICTesting::SetLaunchHook(nullptr); }

  // Passes the whole text as the selection, from 0 to its length.
  OSStatus Open(const std::string& text) {
    long start = 0;
    long end = long(text.size());
    return UInternetConfig::PP_ICLaunchURL(reinterpret_cast<const unsigned char*>(""), text.data(), long(text.size()),
                                           &start, &end);
  }

  std::vector<Launch> mLaunches;
};

TEST_F(InternetConfigTest, OpensWebMailAndFileUrlsWithTheHandlerDirectly) {
  // Surrounding spaces, angle brackets and a leading URL: are stripped, and Mac Roman bytes are
  // sent as the UTF-8 of the same character.
  const struct {
    std::string text;
    std::string url;
  } cases[] = {
      {"http://www.example.com/support", "http://www.example.com/support"},
      {"  <HTTPS://example.com/a?b=1&c=2>  ", "HTTPS://example.com/a?b=1&c=2"},
      {"URL:mailto:help@example.com", "mailto:help@example.com"},
      {"file:///tmp/report.html", "file:///tmp/report.html"},
      {"http://example.com/caf\x8E", "http://example.com/caf\xC3\xA9"},  // Mac Roman e-acute
  };
  ASSERT_TRUE(UInternetConfig::PP_ICAvailable());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Cleared for each case so the size check counts only this case's launch.
    mLaunches.clear();
    EXPECT_EQ(Open(c.text), noErr);
    ASSERT_EQ(mLaunches.size(), 1u);
    EXPECT_EQ(mLaunches[0].program, "xdg-open");
    EXPECT_EQ(mLaunches[0].args, std::vector<std::string>{c.url});
  }
}

TEST_F(InternetConfigTest, RefusesWhatIsNoUrlItOpensAndSpawnsNothing) {
  // Each text is refused with icNoURLErr: empty or blank text, no scheme, schemes such as
  // javascript and ftp, no host, text that looks like an option, and text with spaces, semicolons,
  // line breaks or shell syntax.
  for (const std::string& text :
       {std::string(), std::string("   "), std::string("www.example.com"), std::string("javascript:alert(1)"),
        std::string("ftp://example.com/"), std::string("http://"), std::string("-h"),
        std::string("http://example.com/a b"), std::string("http://example.com/;rm -rf ~"),
        std::string("http://example.com/\nsecond"), std::string("$(reboot)")}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Open(text), icNoURLErr);
  }
  // No refusal ever reached the launch hook.
  EXPECT_TRUE(mLaunches.empty());
}

TEST_F(InternetConfigTest, SelectionPicksThePartToOpenAndFailuresAreReported) {
  ICInstance instance = nullptr;
  ASSERT_EQ(ICStart(&instance, FOUR_CHAR_CODE("zkSV")), noErr);
  const char text[] = "see http://example.com/x for more";
  // Offsets 4 to 24 select exactly the 20-character URL after "see ".
  long start = 4;
  long end = 24;
  EXPECT_EQ(ICLaunchURL(instance, nullptr, text, long(std::strlen(text)), &start, &end), noErr);
  ASSERT_EQ(mLaunches.size(), 1u);
  EXPECT_EQ(mLaunches[0].args, std::vector<std::string>{"http://example.com/x"});

  // A hook that fails with an errno value must surface as icInternalErr.
  ICTesting::SetLaunchHook([](const std::string&, const std::vector<std::string>&) { return ENOENT; });
  EXPECT_EQ(ICLaunchURL(instance, nullptr, text, long(std::strlen(text)), &start, &end), icInternalErr);
  // A null instance gives badComponentInstance, even with null selection pointers.
  EXPECT_EQ(ICLaunchURL(nullptr, nullptr, text, 4, nullptr, nullptr), badComponentInstance);
  ICStop(instance);
}

TEST(InternetConfigSpawnTest, HandlerGetsTheUrlAsOneArgumentUntouchedByAnyShell) {
  char pattern[] = "/tmp/skelvar-ic-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const std::string out = folder + "/args";
  {
    std::ofstream script(folder + "/xdg-open");
    // The script writes its argument count and first argument, joined by '|', to the output file,
    // so any splitting or expansion of the URL would show.
    script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << out << "'\n";
  }
  std::filesystem::permissions(folder + "/xdg-open", std::filesystem::perms::owner_all);
  const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  // Putting the folder first makes the script take the place of any installed handler with the
  // same name.
  setenv("PATH", (folder + ":" + oldPath).c_str(), 1);

  ICInstance instance = nullptr;
  ASSERT_EQ(ICStart(&instance, 0), noErr);
  // The dollar sign, semicolon and backquotes would expand or split in a shell.
  const std::string url = "http://example.com/q?a=1&b=$HOME;x=`id`";
  EXPECT_EQ(ICLaunchURL(instance, nullptr, url.data(), long(url.size()), nullptr, nullptr), noErr);
  ICStop(instance);
  setenv("PATH", oldPath.c_str(), 1);

  std::string seen;
  // The handler runs apart from the test, so the file is polled every 10 ms, up to 3000 times (30
  // seconds), until it has content.
  for (int i = 0; i < 3000 && seen.empty(); ++i) {  // a generous bound for a busy machine
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    seen = text.str();
  }
  // One argument, the URL byte for byte.
  EXPECT_EQ(seen, "1|" + url);
  std::filesystem::remove_all(folder);
}

}  // namespace
