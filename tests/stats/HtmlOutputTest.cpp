// The HTML report: token search, the sample template folder filled from known
// statistics, valid and escaped output, failures reported as failures, pages replaced by
// rename, the stored options and the run timing.
#include "stats/CHtmlOutputManager.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/UReporter.h"
#include "foundation/UReporterTesting.h"
#include "packets/MediaSpecUtil.h"
#include "stats/CStatContext.h"
#include "stats/IHtmlOutputHost.h"
#include "stats/IStatNameTable.h"
#include "tests/stats/StatTestSupport.h"

namespace {

using namespace stattest;
namespace fs = std::filesystem;

// A missing or unreadable file yields an empty string, which the tests catch with an emptiness
// check.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // next line runs.
  std::ofstream(path, std::ios::binary) << text;
}

// Names 10.0.0.1 with markup and quotes, as a name learned from the network may be.
class FakeNames : public IStatNameTable {
 public:
  // Any IPv4 spec whose last byte is 1 gets a name full of markup and quotes, color 0x00332211,
  // and true. Every other spec gets its printed form, prefixed "IP-" for IPv4, with color
  // 0x000000FF, and false. The page shows these colors as #112233 and #ff0000.
  bool SpecToNameWithPrefix(const CMediaSpec& spec, char* name, UInt32* color, UInt8*,
                            UInt8*) override {
    if (spec.fType == kMediaSpecType_IPAddr && spec.fData[3] == 1) {
      std::strcpy(name, "<b>alpha</b> & \"co\" 'x'");
      if (color != nullptr) *color = 0x00332211;
      return true;
    }
    std::strcpy(name, spec.fType == kMediaSpecType_IPAddr ? "IP-" : "");
    UMediaSpecUtils::SpecToString(spec, name + std::strlen(name));
    if (color != nullptr) *color = 0x000000FF;
    return false;
  }
};

// Windows count as open unless their state is kWindowClosed. The row lists are copied from the
// fields each test sets, and messages and commands are recorded for checking.
class FakeHost : public IHtmlOutputHost {
 public:
  CStatContext* GetStatContext() override { return context; }
  IStatNameTable* GetNameTable() override { return &names; }
  IStatPrefsStore* GetPrefsStore() override { return prefs; }
  void LogMessage(const char* brief, const char*, UInt8 severity) override {
    log.push_back({brief, severity});
  }
  Boolean ObeyCommand(CommandT command, void*) override {
    commands.push_back(command);
    return true;
  }
  bool IsStatisticsWindowOpen(SInt16 id) override {
    return id == kNodeStatsWindow ? nodeState != EHtmlListState::kWindowClosed
                                  : protocolState != EHtmlListState::kWindowClosed;
  }
  EHtmlListState GetNodeStatRows(std::vector<SHtmlNodeRow>& rows) override {
    rows = nodeRows;
    return nodeState;
  }
  EHtmlListState GetProtocolStatRows(std::vector<SHtmlProtocolRow>& rows) override {
    rows = protocolRows;
    return protocolState;
  }

  CStatContext* context = nullptr;
  FakeNames names;
  IStatPrefsStore* prefs = nullptr;
  std::vector<std::pair<std::string, UInt8>> log;
  std::vector<CommandT> commands;
  std::vector<SHtmlNodeRow> nodeRows;
  std::vector<SHtmlProtocolRow> protocolRows;
  EHtmlListState nodeState = EHtmlListState::kListFound;
  EHtmlListState protocolState = EHtmlListState::kListFound;
};

// What an HTML5 reader must accept: a doctype first, balanced elements (void elements
// excepted), quoted attribute values, character references only of known names or
// numbers, no stray '<', and valid UTF-8. Returns an empty string when the page passes.
std::string CheckHtml(const std::string& page) {
  static const std::set<std::string> kVoid = {"meta", "br", "img", "input", "link", "hr"};
  static const std::set<std::string> kEntities = {"nbsp", "amp", "lt", "gt", "quot", "#39"};
  // The doctype must start at offset 0; scanning then begins right after it.
  if (page.rfind("<!DOCTYPE html>", 0) != 0) return "no doctype";
  std::vector<std::string> open;
  std::size_t i = std::string("<!DOCTYPE html>").size();
  while (i < page.size()) {
    const char c = page[i];
    if (c == '&') {
      // A reference runs from '&' to the next ';', and the name between them must be in kEntities;
      // "#39" is the only numeric one accepted.
      const std::size_t semi = page.find(';', i);
      if (semi == std::string::npos) return "unterminated reference at " + std::to_string(i);
      const std::string name = page.substr(i + 1, semi - i - 1);
      if (kEntities.count(name) == 0) return "unknown reference &" + name + ";";
      i = semi + 1;
    } else if (c == '<') {
      // Comments are skipped whole, including the template markers kept in them.
      if (page.compare(i, 4, "<!--") == 0) {
        const std::size_t end = page.find("-->", i + 4);
        if (end == std::string::npos) return "unterminated comment";
        i = end + 3;
        continue;
      }
      const std::size_t end = page.find('>', i);
      if (end == std::string::npos) return "unterminated tag";
      // The tag text lies between '<' and the next '>'; a leading '/' marks a closing tag and is
      // removed before the name is read.
      std::string tag = page.substr(i + 1, end - i - 1);
      const bool closing = !tag.empty() && tag[0] == '/';
      if (closing) tag.erase(0, 1);
      std::size_t nameEnd = 0;
      while (nameEnd < tag.size() && std::isalnum(static_cast<unsigned char>(tag[nameEnd]))) ++nameEnd;
      const std::string name = tag.substr(0, nameEnd);
      // An empty name means a '<' that starts no tag, such as the one in "a < b".
      if (name.empty()) return "stray '<' at " + std::to_string(i);
      // Attributes: name="value" pairs.
      std::size_t a = nameEnd;
      // After the name, each attribute must be name="value" with double quotes, and the value must
      // not contain '<'.
      while (a < tag.size()) {
        if (std::isspace(static_cast<unsigned char>(tag[a]))) { ++a; continue; }
        const std::size_t eq = tag.find('=', a);
        if (eq == std::string::npos) return "attribute without value in <" + tag + ">";
        if (eq + 1 >= tag.size() || tag[eq + 1] != '"') return "unquoted attribute in <" + tag + ">";
        const std::size_t close = tag.find('"', eq + 2);
        if (close == std::string::npos) return "unterminated attribute in <" + tag + ">";
        if (tag.substr(eq + 2, close - eq - 2).find('<') != std::string::npos) return "'<' in attribute";
        a = close + 1;
      }
      if (closing) {
        // A closing tag must match the innermost open element.
        if (open.empty() || open.back() != name) return "unbalanced </" + name + ">";
        open.pop_back();
      } else if (kVoid.count(name) == 0) {
        open.push_back(name);
        // The body of a style element is jumped over so CSS braces are not parsed as text. i stops
        // at "</style>", so the next pass reads that tag and pops "style".
        if (name == "style") {
          const std::size_t styleEnd = page.find("</style>", end);
          if (styleEnd == std::string::npos) return "unterminated style";
          i = styleEnd;
          continue;
        }
      }
      i = end + 1;
    } else if (c == '>') {
      return "stray '>' at " + std::to_string(i);
    } else {
      const unsigned char b = static_cast<unsigned char>(c);
      // The lead byte sets how many continuation bytes follow. For example, 0xC3 >> 5 is 6, so one
      // follows, and 0xE2 >> 4 is 14, so two follow. A byte matching none of the patterns is
      // rejected.
      int follow = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
      // A multibyte sequence must end before the end of the page.
      if (follow < 0 || i + follow >= page.size() + (follow == 0 ? 1 : 0)) return "bad UTF-8";
      for (int k = 1; k <= follow; ++k) {
        if ((static_cast<unsigned char>(page[i + k]) >> 6) != 2) return "bad UTF-8";
      }
      // Control bytes below 0x20 fail, except newline, carriage return and tab.
      if (b < 0x20 && c != '\n' && c != '\r' && c != '\t') return "control character";
      i += std::size_t(follow) + 1;
    }
  }
  if (!open.empty()) return "unclosed <" + open.back() + ">";
  return std::string();
}

class HtmlOutputTest : public ::testing::Test {
 protected:
  // Creates the output folder, points the host at the fixture's context and prefs store, and
  // starts the context on native Ethernet. folder is declared before prefs, and plugins before
  // context, because each of those members is constructed from the one before it.
  void SetUp() override {
    ASSERT_TRUE(testtables::UseRealTables());
    fs::create_directory(folder / "out");
    host.context = &context;
    host.prefs = &prefs;
    context.Reset(nullptr, kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  }

  // A to B and back over HTTP, and an ARP request from A.
  void FeedPackets() {
    const Bytes a = Mac(0x0A), b = Mac(0x0B);
    std::vector<CPacket> packets;
    packets.push_back(MakePacket(Tcp4(a, b, Ip(1), Ip(2), 1234, 80), {kT0}));
    packets.push_back(MakePacket(Tcp4(b, a, Ip(2), Ip(1), 80, 1234, 1000), {kT0 + 1}));
    packets.push_back(MakePacket(frames::EthernetII(0x0806, frames::Arp(1), kBroadcast, a), {kT0 + 2}));
    for (CPacket& p : packets) context.ProcessPacket(p, nullptr);
    // Start and stop are set after the packets, which is what makes the summary read "running for
    // 0:00:02".
    context.SetStartTime(kT0);
    context.SetStopTime(kT0 + 2 * kSecond);
    context.UpdateSummary(nullptr);
    // Rows as the lists show them: A collapsed (with its IP child counted), the
    // broadcast; the Ethernet II branch collapsed, HTTP expanded below it.
    host.nodeRows = {{0, 1, 2, 1, 128, 1058}, {1, 2, 1, 1, 64, 1058}, {4, 1, 0, 1, 0, 64}};
    host.protocolRows = {{0, 1, 1186, 3}, {3, 4, 1122, 2}};
  }

  // Each call replaces the fixture's manager. Every option is set chosen and enabled, with logging
  // on success, so a good run logs exactly one line.
  CHtmlOutputManager& Manager(const std::string& templates) {
    SHtmlOutputOptions options;
    options.fTemplateFolder = templates;
    options.fOutputFolder = folder / "out";
    options.fTemplateChosen = options.fOutputChosen = true;
    options.fEnabled = true;
    options.fLogOnSuccess = true;
    manager = std::make_unique<CHtmlOutputManager>(host);
    manager->SetOptions(options);
    return *manager;
  }

  std::string Page(const std::string& name = "index.html") { return ReadFile(folder / ("out/" + name)); }

  FakeClock clock;
  TempFolder folder;
  ResourcePrefsStore prefs{folder / "prefs"};
  FakePluginHost plugins;
  CStatContext context{plugins, 0};
  FakeHost host;
  std::unique_ptr<CHtmlOutputManager> manager;
};

TEST(HtmlTokens, FoundInOrderOfTheirStart) {
  // A range token spans from its start tag through its end tag. A marker inside a range is still
  // reported on its own, an empty marker is ignored, and "<r>open" and "<s>" without an end tag
  // are not reported.
  const CHtmlTokenTable table = {
      {1, CHtmlOutputManager::kPlain, "{{a}}", ""},
      {2, CHtmlOutputManager::kRange, "<r>", "</r>"},
      {3, CHtmlOutputManager::kPlain, "", ""},  // an empty marker finds nothing
      {4, CHtmlOutputManager::kPlain, "{{b}}", ""},
      {5, CHtmlOutputManager::kRange, "<s>", "</s>"},
  };
  const std::string text = "x{{b}}<r>{{a}}</r>{{a}}<r>open<s>never closed";
  std::vector<SHtmlToken> found;
  ASSERT_EQ(CHtmlOutputManager::FindTokens(text, table, found), 4u);
  std::vector<std::pair<UInt32, UInt32>> codes;
  for (const SHtmlToken& t : found) codes.push_back({t.code, t.whole.start});
  // In the text, {{b}} starts at offset 1, "<r>" at 6, the inner {{a}} at 9, "</r>" at 14 and the
  // last {{a}} at 18.
  EXPECT_EQ(codes, (std::vector<std::pair<UInt32, UInt32>>{{4, 1}, {2, 6}, {1, 9}, {1, 18}}));
  const SHtmlToken& range = found[1];
  // The range ends after "</r>" (14 + 4 = 18), and its start tag ends at 6 + 3 = 9.
  EXPECT_EQ(range.whole.end, 18u);
  EXPECT_EQ(range.startTag.end, 9u);
  EXPECT_EQ(range.endTag.start, 14u);
}

TEST_F(HtmlOutputTest, TheSampleTemplateFolderBecomesAValidPage) {
  FeedPackets();
  const UInt32 rows = 7;
  // A summary entry whose name and group hold markup, to check they are escaped.
  context.GetSummaryStats()->ModifyEntry("<i>plug-in</i>", "g&h", 0x37, &rows);
  // 3600 + 62 seconds past kT0 gives the written time 1:01:02.
  clock.dateTime = UInt32(kT0 / kSecond) + 3600 + 62;
  Manager(SKELVAR_REPORT_TEMPLATES).DoHtmlOutput();
  ASSERT_EQ(host.log.size(), 1u);
  EXPECT_EQ(host.log[0], (std::pair<std::string, UInt8>{"Statistics written to HTML.", 0}));

  const std::string page = Page();
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(CheckHtml(page), "");
  EXPECT_EQ(page.find("{{"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  // Worked numbers: 3 packets over 2 seconds is 1.500 per second, and 1 of 3 packets is 33.333%.
  // 64 of 1186 bytes is 5.396%, and 128/1186 = 10.793%, drawn 21px wide because 200px is 100%.
  // 1058/1186 = 89.207%, drawn 178px wide.
  const char* expected[] = {
      "content=\"60\"",
      "Written Wed, Jan 1, 2020 1:01:02 AM\r (every 60 seconds)",
      "Statistics since 01/01/2020 00:00:00, running for 0:00:02.",
      // Summary rows, in the order the entries were first set.
      "<tr><td>Total Packets</td><td>General</td><td>3</td><td>-</td><td>100.000%</td><td>-</td>"
      "<td>1.500</td><td>-</td></tr>",
      "<tr><td>IP Addresses Seen</td><td>Counts</td><td>2</td><td>2</td>",
      "<tr><td>Total Broadcast</td><td>General</td><td>1</td><td>64</td><td>33.333%</td>"
      "<td>5.396%</td><td>0.500</td><td>32.000</td></tr>",
      "<td>&lt;i&gt;plug-in&lt;/i&gt;</td><td>g&amp;h</td><td>7</td>",
      // Node rows.
      "3 hardware addresses and 2 network addresses;\n3 packets, 1186 bytes.",
      "<tr><td><span class=\"swatch\" style=\"background:#ff0000\"></span>&nbsp;&nbsp;00:10:20:30:40:0A</td>"
      "<td>2</td><td>1</td><td>128</td><td>1058</td>"
      "<td><span class=\"bar\" style=\"width:21px\"></span> 10.793%</td>"
      "<td><span class=\"bar\" style=\"width:178px\"></span> 89.207%</td></tr>",
      "<span class=\"swatch\" style=\"background:#112233\"></span>&nbsp;&nbsp;&nbsp;&nbsp;"
      "&lt;b&gt;alpha&lt;/b&gt; &amp; &quot;co&quot; &#39;x&#39;</td>",
      // Protocol rows.
      "6 protocols; 3 packets, 1186 bytes.",
      "</span>&nbsp;Ethernet II</td><td>3</td><td>1186</td>"
      "<td><span class=\"bar\" style=\"width:200px\"></span> 100.000%</td></tr>",
      "</span>&nbsp;&nbsp;&nbsp;&nbsp;IP/TCP/HTTP</td><td>2</td><td>1122</td>",
  };
  for (const char* text : expected) {
    EXPECT_NE(page.find(text), std::string::npos) << text << "\n---\n" << page;
  }
  // No temporary file is left next to the page.
  std::vector<std::string> names;
  // Only the final page is left in the output folder, so any temporary file used while writing is
  // gone.
  for (const auto& entry : fs::directory_iterator(folder / "out")) names.push_back(entry.path().filename());
  EXPECT_EQ(names, (std::vector<std::string>{"index.html"}));
}

TEST_F(HtmlOutputTest, TablesFollowTheirListsAndTheirRowTemplates) {
  FeedPackets();
  fs::create_directory(folder / "t");
  // One page with a node section, a protocol section without row tokens, a global token twice and
  // an unknown token. The other two files test which files count as templates.
  WriteFile(folder / "t/a.htm",
            "<!--{{nodes}}-->[{{name}}]<!--{{/nodes}}-->|<!--{{protocols}}-->no row tokens"
            "<!--{{/protocols}}-->|{{node-packets}}{{node-packets}}|{{bogus}}");
  WriteFile(folder / "t/notes.html", "no tokens at all");
  WriteFile(folder / "t/image.png", "{{interval}}");
  Manager(folder / "t");

  host.nodeState = EHtmlListState::kWindowClosed;
  manager->DoHtmlOutput();
  // With the node window closed, the node section renders nothing. The protocol section renders
  // nothing because it has no row tokens. {{node-packets}} gives 3 each time, and {{bogus}} is
  // left as written.
  EXPECT_EQ(Page("a.htm"), "||33|{{bogus}}");
  EXPECT_FALSE(fs::exists(folder / "out/notes.html"));  // no global token: not copied
  EXPECT_FALSE(fs::exists(folder / "out/image.png"));   // not a template

  host.nodeState = EHtmlListState::kListMissing;
  manager->DoHtmlOutput();
  EXPECT_EQ(Page("a.htm"), "||33|{{bogus}}");

  host.nodeState = EHtmlListState::kListFound;
  manager->DoHtmlOutput();
  // With the list found, each node row gives its escaped name indented by &nbsp; pairs, two for
  // each level.
  EXPECT_EQ(Page("a.htm"),
            "[&nbsp;&nbsp;00:10:20:30:40:0A]"
            "[&nbsp;&nbsp;&nbsp;&nbsp;&lt;b&gt;alpha&lt;/b&gt; &amp; &quot;co&quot; &#39;x&#39;]"
            "[&nbsp;&nbsp;FF:FF:FF:FF:FF:FF]||33|{{bogus}}");
}

TEST_F(HtmlOutputTest, PercentagesOfAnEmptyTotal) {
  fs::create_directory(folder / "t");
  WriteFile(folder / "t/p.html", "<!--{{protocols}}-->{{bar}}/{{percent}}/{{spare}}<!--{{/protocols}}-->");
  FeedPackets();
  // Resetting and feeding again, then clearing the protocol stats and registering a single entry,
  // leaves one row against a zero total.
  context.Reset(nullptr, kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  FeedPackets();  // records again, but count the rows against a zero total:
  context.GetProtocolStats()->Reset();
  context.GetProtocolStats()->FindIndexFor(0x40000000, true);
  host.protocolRows = {{0, 1, 0, 0}};
  Manager(folder / "t").DoHtmlOutput();
  // Against the zero total, the row's bar token renders 0 and the percent and spare tokens render
  // nothing.
  EXPECT_EQ(Page("p.html"), "0//");
}

TEST_F(HtmlOutputTest, FailuresAreReportedAsFailures) {
  FeedPackets();
  struct Case {
    std::string templates;
    std::string output;
    std::string message;
  };
  fs::create_directory(folder / "empty");
  fs::create_directory(folder / "t");
  WriteFile(folder / "t/x.html", "{{interval}}");
  WriteFile(folder / "file", "");
  const Case cases[] = {
      {folder / "missing", folder / "out",
       "Failed to write statistics to HTML. the template folder " + (folder / "missing") +
           " cannot be found"},
      {folder / "empty", folder / "out",
       "Failed to write statistics to HTML. no HTML files found in template folder"},
      {folder / "t", folder / "gone", "Failed to write statistics to HTML. Error code -43"},
      {folder / "t", folder / "file", "Failed to write statistics to HTML. Error code 1634955892"},
      {folder / "t", folder / "t", "Failed to write statistics to HTML. the output folder is the template folder"},
      {"", folder / "out", "Failed to write statistics to HTML. no template folder chosen"},
  };
  // Each bad setup logs exactly one message with severity 2, starting with the expected text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templates + " -> " + c.output);
    host.log.clear();
    SHtmlOutputOptions options;
    options.fTemplateFolder = c.templates;
    options.fOutputFolder = c.output;
    options.fTemplateChosen = options.fOutputChosen = options.fEnabled = options.fLogOnSuccess = true;
    CHtmlOutputManager report(host);
    report.SetOptions(options);
    report.DoHtmlOutput();
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0].first.rfind(c.message, 0), 0u) << host.log[0].first;
    EXPECT_EQ(host.log[0].second, 2);
  }
  // The case whose output folder is the template folder must not touch the template.
  EXPECT_EQ(ReadFile(folder / "t/x.html"), "{{interval}}");
}

TEST_F(HtmlOutputTest, PagesAreReplacedByRename) {
  fs::create_directory(folder / "t");
  WriteFile(folder / "t/x.html", "count {{node-packets}}");
  WriteFile(folder / "out/x.html", "old page");
  // The stream is opened on the old page before the run. It still reads "old page" afterwards,
  // because the new page is put in place by rename, not written into the old file.
  std::ifstream reader(folder / "out/x.html");  // a reader of the old page
  FeedPackets();
  Manager(folder / "t").DoHtmlOutput();
  EXPECT_EQ(Page("x.html"), "count 3");
  std::stringstream old;
  old << reader.rdbuf();
  EXPECT_EQ(old.str(), "old page");

  // A page that cannot be put in place is a failure, and leaves no temporary file.
  fs::remove(folder / "out/x.html");
  // A directory now stands where the page goes, so the rename cannot succeed.
  fs::create_directories(folder / "out/x.html/inside");
  manager->DoHtmlOutput();
  ASSERT_FALSE(host.log.empty());
  EXPECT_EQ(host.log.back().second, 2);
  EXPECT_NE(host.log.back().first.find("cannot write"), std::string::npos) << host.log.back().first;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder / "out")) names.push_back(entry.path().filename());
  // Only the blocking directory remains, and no temporary file is left.
  EXPECT_EQ(names, (std::vector<std::string>{"x.html"}));
}

// A report that cannot be written is told to the user, with the page and why, when it
// starts failing; the runs that fail after it only log, until one succeeds.
TEST_F(HtmlOutputTest, AReportThatStartsFailingIsAnAlert) {
  StRetellInterval retell(std::chrono::milliseconds(0));  // the second spell is shown at once
  struct Recorder : IReporter {
    // Installs itself as the reporter and puts the previous one back when destroyed. message is a
    // length byte followed by that many characters.
    IReporter* const outer = UReporter::Install(this);
    std::vector<std::string> shown;
    ~Recorder() override { UReporter::Install(outer); }
    SInt32 Alert(short, const unsigned char* message, short, short) override {
      shown.emplace_back(reinterpret_cast<const char*>(message + 1), message[0]);
      return UReporter::kFirstChoice;
    }
  } recorder;
  fs::create_directory(folder / "t");
  WriteFile(folder / "t/x.html", "count {{node-packets}}");
  FeedPackets();
  Manager(folder / "t");
  // The runs go fail, fail, succeed, fail. That is two spells of failures, so two alerts.
  fs::create_directories(folder / "out/x.html/inside");  // in the page's way
  manager->DoHtmlOutput();
  manager->DoHtmlOutput();
  fs::remove_all(folder / "out/x.html");
  manager->DoHtmlOutput();
  ASSERT_EQ(Page("x.html"), "count 3");
  fs::remove(folder / "out/x.html");
  fs::create_directories(folder / "out/x.html/inside");
  manager->DoHtmlOutput();
  ASSERT_EQ(recorder.shown.size(), 2u) << "once for each spell of failures";
  for (const std::string& text : recorder.shown) {
    EXPECT_NE(text.find("Failed to write statistics to HTML. cannot write "), std::string::npos) << text;
    EXPECT_NE(text.find("x.html ("), std::string::npos) << text;
    // The alert gives the page and a reason, not "(error" followed by a number.
    EXPECT_EQ(text.find("(error "), std::string::npos) << "a reason, not a number: " << text;
  }
}

TEST_F(HtmlOutputTest, TheFirstRunComesOneIntervalAfterStart) {
  fs::create_directory(folder / "t");
  WriteFile(folder / "t/x.html", "{{interval}}");
  SHtmlOutputOptions options;
  options.fTemplateFolder = folder / "t";
  options.fOutputFolder = folder / "out";
  options.fTemplateChosen = options.fOutputChosen = options.fEnabled = true;
  options.fInterval = 2;
  // Stores options with fInterval 2 before construction, so the manager starts from stored options
  // and is already idling.
  prefs.Put(CHtmlOutputManager::kOptionsResType, CHtmlOutputManager::kOptionsResID,
            CHtmlOutputManager::EncodeOptions(options));
  CHtmlOutputManager report(host);
  EXPECT_TRUE(report.IsHtmlOutputEnabled());
  EXPECT_TRUE(report.IsIdling());
  const EventRecord idle{};
  // After 119 ticks nothing is written; at tick 120 the page appears with the interval, 2. A
  // further 119 ticks do not write it again.
  clock.ticks += 119;
  report.SpendTime(idle);
  EXPECT_FALSE(fs::exists(folder / "out/x.html"));
  clock.ticks += 1;
  report.SpendTime(idle);
  EXPECT_EQ(Page("x.html"), "2");
  fs::remove(folder / "out/x.html");
  clock.ticks += 119;
  report.SpendTime(idle);
  EXPECT_FALSE(fs::exists(folder / "out/x.html"));

  // Turning output off stops idling, and the statistics windows are no longer needed.
  options.fEnabled = false;
  report.SetOptions(options);
  EXPECT_FALSE(report.IsIdling());
  EXPECT_FALSE(report.NeedsStatisticsWindows());
}

TEST_F(HtmlOutputTest, OptionsRoundTripAndDamagedBlocksReadAsAbsent) {
  SHtmlOutputOptions options;
  options.fTemplateFolder = "/srv/templates";
  options.fOutputFolder = "/var/www/stats";
  options.fInterval = 300;
  options.fEnabled = options.fTemplateChosen = options.fOutputChosen = true;
  {
    CHtmlOutputManager report(host);
    // With nothing stored, the manager falls back to defaults: disabled, interval 60, no template
    // folder.
    EXPECT_FALSE(report.IsHtmlOutputEnabled());  // nothing stored: the defaults
    EXPECT_EQ(report.GetOptions().fInterval, 60u);
    report.SetOptions(options);
    report.StopIdling();
  }
  const std::vector<UInt8> block = prefs.Get(CHtmlOutputManager::kOptionsResType, 128);
  // After the fixed header, each path follows a two-byte length, 0 then 14, the length of both
  // paths.
  std::vector<UInt8> expected = {2, 0, 0, 0, 1, 0x2C, 1, 0, 1, 1, 0, 14};
  expected.insert(expected.end(), options.fTemplateFolder.begin(), options.fTemplateFolder.end());
  expected.insert(expected.end(), {0, 14});
  expected.insert(expected.end(), options.fOutputFolder.begin(), options.fOutputFolder.end());
  EXPECT_EQ(block, expected);
  {
    CHtmlOutputManager report(host);
    EXPECT_EQ(report.GetOptions().fOutputFolder, "/var/www/stats");
    EXPECT_EQ(report.GetOptions().fInterval, 300u);
    EXPECT_TRUE(report.IsHtmlOutputEnabled());
  }

  // Stores the given bytes as the options block and reports whether a new manager read them as
  // absent, that is, with the defaults.
  auto damaged = [&](std::vector<UInt8> bytes) {
    prefs.Put(CHtmlOutputManager::kOptionsResType, 128, bytes);
    CHtmlOutputManager report(host);
    const bool absent = !report.IsHtmlOutputEnabled() && report.GetOptions().fInterval == 60 &&
                        report.GetOptions().fTemplateFolder.empty();
    report.StopIdling();
    return absent;
  };
  // Variants: the first template path byte changed to 's' so the path is relative, a length byte
  // too large for the bytes present, one trailing byte, a NUL inside a path, and a 152-byte block
  // beginning with 1. Each must read as absent, while the unchanged block still reads.
  std::vector<UInt8> relative = expected;
  relative[12] = 's';
  std::vector<UInt8> longer = expected;
  longer[11] = 200;
  std::vector<UInt8> trailing = expected;
  trailing.push_back(0);
  std::vector<UInt8> withNul = expected;
  withNul[14] = 0;
  std::vector<UInt8> version1(152, 0);
  version1[0] = 1;
  version1[148] = 1;
  EXPECT_TRUE(damaged({}));
  EXPECT_TRUE(damaged({2, 0, 0, 0}));
  EXPECT_TRUE(damaged(std::vector<UInt8>(expected.begin(), expected.begin() + 20)));
  EXPECT_TRUE(damaged(relative));
  EXPECT_TRUE(damaged(longer));
  EXPECT_TRUE(damaged(trailing));
  EXPECT_TRUE(damaged(withNul));
  EXPECT_TRUE(damaged(version1));
  EXPECT_FALSE(damaged(expected));
}

TEST_F(HtmlOutputTest, TheOptionsDialogChecksAndTheWindowsItNeeds) {
  SHtmlOutputOptions options;
  options.fEnabled = true;
  // Checks run in order: template folder, then output folder, then whether the two are the same. A
  // trailing "/." still counts as the same folder.
  EXPECT_EQ(CHtmlOutputManager::CheckOptions(options), CHtmlOutputManager::kNoTemplateFolderString);
  options.fTemplateChosen = true;
  options.fTemplateFolder = folder.Path();
  EXPECT_EQ(CHtmlOutputManager::CheckOptions(options), CHtmlOutputManager::kNoOutputFolderString);
  options.fOutputChosen = true;
  options.fOutputFolder = folder.Path() + "/.";
  EXPECT_EQ(CHtmlOutputManager::CheckOptions(options), CHtmlOutputManager::kSameFoldersString);
  options.fOutputFolder = folder / "out";
  EXPECT_EQ(CHtmlOutputManager::CheckOptions(options), 0);
  options.fEnabled = false;
  options.fOutputChosen = false;
  // Disabled options pass even with no output folder chosen.
  EXPECT_EQ(CHtmlOutputManager::CheckOptions(options), 0);

  options.fEnabled = true;
  options.fOutputChosen = true;
  CHtmlOutputManager report(host);
  report.SetOptions(options);
  // Only the node window is closed, so opening the windows sends only the node statistics command.
  host.nodeState = EHtmlListState::kWindowClosed;
  EXPECT_TRUE(report.NeedsStatisticsWindows());
  report.OpenStatisticsWindows();
  EXPECT_EQ(host.commands, (std::vector<CommandT>{IHtmlOutputHost::cmd_NodeStatistics}));
  report.StopIdling();
}

TEST(HtmlText, MacRomanBecomesEscapedUtf8) {
  // The five markup characters become references, with the apostrophe written as &#39;.
  EXPECT_EQ(CHtmlOutputManager::EscapeText("a<b>&\"'"), "a&lt;b&gt;&amp;&quot;&#39;");
  // The string is split after \xA4 because a hex escape would otherwise run on into the 'd'.
  EXPECT_EQ(CHtmlOutputManager::EscapeText("M\x8A\x64"), "M\xC3\xA4" "d");  // a-umlaut
  // The control bytes 0x01 and 0x7F each become EF BF BD, the UTF-8 replacement character.
  EXPECT_EQ(CHtmlOutputManager::EscapeText(std::string("x\x01y\x7F", 4)), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

}  // namespace
