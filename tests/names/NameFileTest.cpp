// Name files: the XML versions, the text form, damaged input, the writers and the import
// into the name table with its question and closing message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "foundation/ByteStream.h"
#include "names/CNameTable.h"
#include "names/NameTableFile.h"
#include "platform/files/Files.h"
#include "tests/names/NameTestSupport.h"

using namespace nametest;

namespace {

// Writes the text, then moves the marker back to the start so an import reads from the first byte.
CByteStream StreamOf(const std::string& text) {
  CByteStream stream;
  stream.WriteBytes(text.data(), UInt32(text.size()));
  stream.SetMarker(0, kMarkerFromStart);
  return stream;
}

// Wraps the entries in an XML declaration and a root with the given Version; the root name can be
// changed.
std::string XmlFile(const std::string& version, const std::string& entries,
                    const std::string& root = "NameTable") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " Version=\"" + version +
         "\">\n" + entries + "</" + root + ">\n";
}

// What an import reports: entries found, added, ignored as duplicates, and the skipped counts by
// reason.
struct Counts {
  UInt32 found = 0;
  UInt32 added = 0;
  UInt32 ignored = 0;
  NameTableFile::SSkipped skipped;
};

class NameFileTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so store already exists when the table takes its
  // address.
  NameFileTest() : table(&store) {}

  // Fails the test if the import reports failure; the counts are returned either way.
  Counts ImportXml(const std::string& text) {
    Counts c;
    EXPECT_TRUE(
        NameTableFile::NameTableImportXML(StreamOf(text), &table, c.found, c.added, c.ignored, &c.skipped));
    return c;
  }
  Counts ImportText(const std::string& text) {
    Counts c;
    EXPECT_TRUE(
        NameTableFile::NameTableImportText(StreamOf(text), &table, c.found, c.added, c.ignored, &c.skipped));
    return c;
  }
  // Gives the entry's name, or the address as text when the table holds none, which the tests
  // below rely on.
  std::string Name(const CMediaSpec& spec) {
    char name[CNameTable::kNameBufferSize];
    table.SpecToName(spec, name);
    return name;
  }
  // Fails the test when the spec is not in its class's subtable; the found index is then read as
  // an entry.
  SNameTableEntry EntryOf(const CMediaSpec& spec) {
    SInt32 index = 0;
    SNameTableEntry entry{};
    CNameSubTable* sub = table.ClassToSubTable(spec.fClass);
    EXPECT_TRUE(sub->SpecToIndex(spec, index)) << Name(spec);
    sub->IndexToEntry(index, entry);
    return entry;
  }

  // Fixed at 1700000000; the tests expect entries with unreadable dates to carry this time.
  StFixedClock clock{1700000000};
  FakeUI ui;
  FakePrefsStore store;
  CNameTable table;
};

// The same entry in version-1 element and attribute names; kVersion3Entry uses the shorter ones.
const char kVersion1Entry[] =
    "<NameTableEntry Class=\"Address\">"
    "<Address Type=\"IP\" NodeType=\"Router\" ResolveType=\"User\" "
    "SourceType=\"IP\">10.0.0.1</Address>"
    "<Name>gateway</Name><Color>#FF8000</Color><Group>Infrastructure</Group>"
    "<ModDate>2001-02-03T04:05:06.000Z</ModDate><UsedDate>2002-03-04T05:06:07.000Z</UsedDate>"
    "</NameTableEntry>\n";
const char kVersion3Entry[] =
    "<Entry Class=\"Address\">"
    "<Address Type=\"IP\" Node=\"Router\" Resolve=\"User\" Source=\"IP\">10.0.0.1</Address>"
    "<Name>gateway</Name><Color>#FF8000</Color><Group>Infrastructure</Group>"
    "<Mod>2001-02-03T04:05:06.000Z</Mod><Used>2002-03-04T05:06:07.000Z</Used>"
    "</Entry>\n";

}  // namespace

TEST_F(NameFileTest, EveryVersionReadsTheSameEntry) {
  // Both entries name the same words, yet the resolve type read differs by version: 0x40|1 for 1.0
  // and 0x30|1 for 3.0.
  struct {
    const char* version;
    const char* entry;
    UInt8 resolveType;
  } cases[] = {{"1.0", kVersion1Entry, 0x40 | 1}, {"3.0", kVersion3Entry, 0x30 | 1}};
  for (const auto& c : cases) {
    // Cleared between versions so each import adds its entry anew instead of finding a duplicate.
    table.ClearAll();
    const Counts counts = ImportXml(XmlFile(c.version, c.entry));
    EXPECT_EQ(counts.found, 1u) << c.version;
    EXPECT_EQ(counts.added, 1u) << c.version;
    const SNameTableEntry entry = EntryOf(IP(10, 0, 0, 1));
    EXPECT_STREQ(entry.fName, "gateway");
    // #FF8000 is stored with red in the low byte: FF, 80, 00 become 0x000080FF.
    EXPECT_EQ(entry.fColor, 0x000080FFu);
    EXPECT_EQ(entry.fNodeType, kNodeType_Router);
    EXPECT_EQ(entry.fResolveType, c.resolveType) << c.version;
    // 981173106 is 2001-02-03T04:05:06Z in seconds since 1970.
    EXPECT_EQ(entry.fModDate, 981173106u);
    EXPECT_EQ(entry.fUsedDate, 1015218367u);
    // The group named in the file is created as group 1.
    EXPECT_EQ(entry.fGroup, 1);
    EXPECT_EQ(table.GetAddressSubTable()->GroupNameToIndex("Infrastructure"), 1u);
  }
}

TEST_F(NameFileTest, ResolveWordsDifferBetweenVersions) {
  // The same lowercase words read as 0x40 under 2.0 and 0x30 under 3.0, and "ip" is accepted in
  // lowercase.
  const std::string entry2 =
      "<Entry Class=\"Address\"><Address Type=\"ip\" Resolve=\"user\">10.0.0.2</Address>"
      "<Name>n</Name></Entry>";
  ImportXml(XmlFile("2.0", entry2));
  EXPECT_EQ(EntryOf(IP(10, 0, 0, 2)).fResolveType, 0x40);
  table.ClearAll();
  ImportXml(XmlFile("3.0", entry2));
  EXPECT_EQ(EntryOf(IP(10, 0, 0, 2)).fResolveType, 0x30);
}

TEST_F(NameFileTest, EntriesThatCannotBeUsed) {
  const std::string entries =
      "<Entry><Address Type=\"IP\">10.0.0.3</Address><Name>no class</Name></Entry>"
      "<Other Class=\"Address\"><Address Type=\"IP\">10.0.0.4</Address><Name>x</Name></Other>"
      "<Entry Class=\"Address\"><Address Type=\"IP\">10.0.0.5</Address></Entry>"
      "<Entry Class=\"Address\"><Address Type=\"IPv6\">::1</Address><Name>no word</Name></Entry>"
      "<Entry Class=\"Address\"><Address Type=\"IP\">10.0.0.999</Address><Name>bad</Name></Entry>"
      "<Entry Class=\"Address\"><Address Type=\"IP\">10.0.0.7</Address><Name> </Name></Entry>"
      "<Entry Class=\"Address\"><Address Type=\"IP\">10.0.0.6</Address>"
      "<Name>first</Name><Name>second</Name></Entry>";
  const Counts counts = ImportXml(XmlFile("3.0", entries));
  EXPECT_EQ(counts.found, 1u);
  EXPECT_EQ(counts.added, 1u);
  EXPECT_EQ(counts.ignored, 0u) << "only duplicates count as ignored";
  EXPECT_EQ(counts.skipped.noName, 2u) << "no name, a blank name";
  EXPECT_EQ(counts.skipped.unreadable, 4u) << "no class, another element, no media type word, a bad value";
  // Name falls back to the address text, so these show that no entry was made.
  EXPECT_EQ(Name(IP(10, 0, 0, 7)), "10.0.0.7");
  EXPECT_EQ(Name(IP(10, 0, 0, 6)), "first");
  EXPECT_EQ(Name(IP(10, 0, 0, 3)), "10.0.0.3");
  EXPECT_EQ(Name(IP(10, 0, 0, 4)), "10.0.0.4");
}

TEST_F(NameFileTest, FieldsAreCheckedAgainstTheirLength) {
  const std::string longName(80, 'L');
  // The first entry has an 80-character name, a 90-character group, a four-digit date and empty
  // fields; the second has a non-digit in one date, month 13 in the other and a bare "#" colour.
  const std::string entries =
      "<Entry Class=\"Address\"><Address Type=\"IP\">10.0.1.1</Address><Name>" + longName +
      "</Name><Mod>2001</Mod><Used></Used><Color></Color><Group>" + std::string(90, 'g') +
      "</Group></Entry>"
      "<Entry Class=\"Address\"><Address Type=\"IP\">10.0.1.2</Address><Name>b</Name>"
      "<Mod>20x1-02-03T04:05:06.000Z</Mod><Used>2001-13-03T04:05:06.000Z</Used>"
      "<Color>#</Color></Entry>";
  const Counts counts = ImportXml(XmlFile("3.0", entries));
  EXPECT_EQ(counts.added, 2u);
  const SNameTableEntry first = EntryOf(IP(10, 0, 1, 1));
  // Name and group are cut to 63 characters.
  EXPECT_EQ(std::string(first.fName), longName.substr(0, 63));
  EXPECT_EQ(first.fModDate, 1700000000u) << "a short date keeps the import time";
  EXPECT_EQ(first.fUsedDate, 1700000000u);
  EXPECT_EQ(first.fColor, 0u);
  char group[kNameFieldSize];
  table.GetAddressSubTable()->GetNthGroupName(first.fGroup, group);
  EXPECT_EQ(std::string(group), std::string(63, 'g'));
  const SNameTableEntry second = EntryOf(IP(10, 0, 1, 2));
  // Unparsable dates also keep the fixed clock time of the import.
  EXPECT_EQ(second.fModDate, 1700000000u);
  EXPECT_EQ(second.fUsedDate, 1700000000u);
}

TEST_F(NameFileTest, MalformedXmlKeepsWhatWasRead) {
  // Header and root take 65 characters and the entry 85, so substr(0, 150) ends just after its end
  // tag and drops the root's end; a Port entry cut mid-name follows.
  const std::string text =
      XmlFile("3.0",
              "<Entry Class=\"Address\"><Address Type=\"IP\">10.0.2.1</Address>"
              "<Name>kept</Name></Entry>")
          .substr(0, 150) +
      "<Entry Class=\"Port\"><Port Type=\"IPPort\">80</Port><Name>broken";
  const Counts counts = ImportXml(text);
  EXPECT_EQ(counts.added, 1u);
  EXPECT_EQ(Name(IP(10, 0, 2, 1)), "kept");

  table.ClearAll();
  // Version 4.0 and a root without Version find nothing, and nothing reaches the table.
  EXPECT_EQ(ImportXml(XmlFile("4.0", kVersion3Entry)).found, 0u);
  EXPECT_EQ(ImportXml("<?xml version=\"1.0\"?><NameTable>").found, 0u);
  EXPECT_EQ(table.GetCount(), 0u);
}

TEST_F(NameFileTest, ImportingTwice) {
  // XML keeps the first copy: the second import adds nothing and counts one ignored.
  const std::string xml = XmlFile("3.0", kVersion3Entry);
  EXPECT_EQ(ImportXml(xml).added, 1u);
  const Counts again = ImportXml(xml);
  EXPECT_EQ(again.added, 0u);
  EXPECT_EQ(again.ignored, 1u) << "XML keeps the entries already there";

  const std::string text = "printer\tIP\t10.0.3.1\r\n";
  EXPECT_EQ(ImportText(text).added, 1u);
  // Text replaces the existing entry and reports it as added again; the table then holds the XML
  // entry and the printer, two in all.
  EXPECT_EQ(ImportText(text).added, 1u) << "text overwrites in place";
  EXPECT_EQ(table.GetAddressSubTable()->GetCount(), 2);
}

TEST_F(NameFileTest, TextForm) {
  // Lines starting with # are comments; fields are name, type word and value split by tabs; CR LF,
  // LF and a last line without an end are all read.
  const std::string text =
      "# names of the lab\r\n# more comments\r\n#\r\n"
      "router\tip\t10.0.4.1\t\t25   # palette 1\r\n"
      "\r\n"
      "switch\tEthernet\t00:11:22:33:44:55\r\n"
      "web\tIPPort\t8080\t3\n"
      "short line without tabs\n"
      "after\tIP\t10.0.4.2\n"
      "unknown\tFrobnitz\t1\n"
      "bad value\tIP\tnot-an-address\n"
      "\tIP\t10.0.4.9\n"
      "  \tIP\t10.0.4.8\n"
      "last\tIP\t10.0.4.3";
  const Counts counts = ImportText(text);
  // Five added: router, switch, web, after and last; two lines without a name and three
  // unreadable.
  EXPECT_EQ(counts.found, 5u);
  EXPECT_EQ(counts.added, 5u);
  EXPECT_EQ(counts.skipped.noName, 2u);
  EXPECT_EQ(counts.skipped.unreadable, 3u) << "no tabs, an unknown type, a bad value";
  EXPECT_EQ(Name(IP(10, 0, 4, 9)), "10.0.4.9") << "no entry without a name";
  EXPECT_EQ(Name(IP(10, 0, 4, 8)), "10.0.4.8");
  EXPECT_EQ(Name(IP(10, 0, 4, 1)), "router");
  EXPECT_EQ(EntryOf(IP(10, 0, 4, 1)).fColor, GetSV3xIndexedColor(1));
  EXPECT_EQ(Name(Ether({0x00, 0x11, 0x22, 0x33, 0x44, 0x55})), "switch");
  // 8080 is 0x1F90, stored as the two bytes 0x1F 0x90 in class 3.
  EXPECT_EQ(EntryOf(Spec(3, kMediaSpecType_IPPort, {0x1F, 0x90})).fColor, GetSV3xIndexedColor(3));
  EXPECT_EQ(Name(IP(10, 0, 4, 2)), "after") << "a line without tabs swallows nothing";
  EXPECT_EQ(Name(IP(10, 0, 4, 3)), "last");
  EXPECT_EQ(EntryOf(IP(10, 0, 4, 3)).fColor, 0u);
  // As many progress displays are closed as were shown.
  EXPECT_EQ(ui.progressShown, ui.progressClosed);
}

TEST_F(NameFileTest, WritersRoundTrip) {
  // The group and the name carry & and < >, so the round trip covers XML escaping.
  table.GetAddressSubTable()->AddGroup("Core & Edge");
  SNameTableEntry router = Entry(IP(10, 0, 5, 1), "router <1>");
  router.fGroup = 1;
  router.fNodeType = kNodeType_Router;
  router.fResolveType = kResolveType_Active | kResolveSource_IP;
  router.fColor = 0x00102030;
  ASSERT_TRUE(table.AddEntryWithCurrentOptions(router));
  SNameTableEntry port = Entry(Spec(3, kMediaSpecType_IPPort, {0, 80}), "http");
  ASSERT_TRUE(table.AddEntryWithCurrentOptions(port));
  SNameTableEntry v6 = Entry(Spec(2, kMediaSpecType_IPv6Addr, {0x20, 1}), "no word for IPv6");
  ASSERT_TRUE(table.AddEntryWithCurrentOptions(v6));

  CByteStream xml;
  ASSERT_TRUE(NameTableFile::NameTableExportXML(&table, xml));
  CByteStream text;
  ASSERT_TRUE(NameTableFile::NameTableExportText(&table, text, ','));
  const std::string textForm(static_cast<const char*>(text.GetData()), text.GetLength());
  // With ',' as separator the fields are quoted and the line ends in CR.
  EXPECT_NE(textForm.find("\"router <1>\",\"IP\",\"10.0.5.1\"\r"), std::string::npos) << textForm;
  // The IPv6 entry has no type word, so the text form leaves it out.
  EXPECT_EQ(textForm.find("IPv6"), std::string::npos);

  table.ClearAll();
  Counts counts;
  xml.SetMarker(0, kMarkerFromStart);
  ASSERT_TRUE(
      NameTableFile::NameTableImportXML(xml, &table, counts.found, counts.added, counts.ignored));
  // Only the router and the port come back; the IPv6 entry does not.
  EXPECT_EQ(counts.added, 2u);
  const SNameTableEntry back = EntryOf(IP(10, 0, 5, 1));
  EXPECT_STREQ(back.fName, "router <1>");
  EXPECT_EQ(back.fNodeType, kNodeType_Router);
  EXPECT_EQ(back.fResolveType, kResolveType_Active | kResolveSource_IP);
  EXPECT_EQ(back.fColor, 0x00102030u);
  EXPECT_EQ(back.fModDate, 1600000000u);
  char group[kNameFieldSize];
  table.GetAddressSubTable()->GetNthGroupName(back.fGroup, group);
  EXPECT_STREQ(group, "Core & Edge");
  EXPECT_EQ(Name(Spec(3, kMediaSpecType_IPPort, {0, 80})), "http");
}

TEST_F(NameFileTest, WordsAndDates) {
  UInt8 value = 0;
  // Words match without regard to case, a null word is refused, and a type without a word gives a
  // null name.
  EXPECT_TRUE(NameTableFile::GetMediaSpecType("tokenring", value));
  EXPECT_EQ(value, kMediaSpecType_TokenRingAddr);
  EXPECT_TRUE(NameTableFile::GetNodeType("ACCESS POINT", value));
  EXPECT_EQ(value, kNodeType_AccessPoint);
  EXPECT_FALSE(NameTableFile::GetSourceType(nullptr, value));
  EXPECT_STREQ(NameTableFile::GetResolveTypeName(0x60), "Wildcard");
  EXPECT_EQ(NameTableFile::GetMediaSpecName(kMediaSpecType_IPv6Addr), nullptr);

  // Dates are written as UTC with milliseconds and read with or without the ".000Z" tail; missing
  // parts, a one-digit second, month 0 and any time before 1970 fail.
  EXPECT_EQ(NameTableFile::FormatDate(981173106), "2001-02-03T04:05:06.000Z");
  UInt32 seconds = 0;
  for (const char* bad : {"", "2001-02-03", "2001-02-03T04:05", "2001-02-03T04:05:6",
                          "2001-00-03T04:05:06.000Z", "1969-12-31T23:59:59.000Z"}) {
    EXPECT_FALSE(NameTableFile::ParseDate(bad, seconds)) << bad;
  }
  EXPECT_TRUE(NameTableFile::ParseDate("2001-02-03T04:05:06", seconds));
  EXPECT_EQ(seconds, 981173106u);
}

// ---- the import command ----

class NameFileImportTest : public NameFileTest {
 protected:
  // Removes every file made by File, including one a test has already removed.
  ~NameFileImportTest() override {
    for (const std::string& path : paths) {
      std::remove(path.c_str());
    }
  }
  // Writes the contents into the temp folder under the name and records the path for removal.
  FSSpec File(const std::string& name, const std::string& contents) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << contents;
    paths.push_back(path);
    FSSpec spec;
    EXPECT_EQ(FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr),
              noErr);
    return spec;
  }
  void Seed() {
    table.GetAddressSubTable()->AddGroup("old group");
    SNameTableEntry entry = Entry(IP(10, 9, 9, 9), "existing");
    ASSERT_TRUE(table.AddEntryWithCurrentOptions(entry));
  }
  std::vector<std::string> paths;
};

TEST_F(NameFileImportTest, ReplaceMergeOrCancel) {
  const FSSpec file = File("names.xml", XmlFile("3.0", kVersion3Entry));
  Seed();
  // Answer 901 is expected to cancel: one alert, the import question, and nothing read.
  ui.answers = {901};
  EXPECT_EQ(table.ImportNameTable(file), 0);
  ASSERT_EQ(ui.alerts.size(), 1u) << "cancel reads nothing";
  EXPECT_EQ(ui.alerts[0].id, INameTableUI::kImportAlert);
  EXPECT_EQ(Name(IP(10, 0, 0, 1)), "10.0.0.1");

  ui.answers = {INameTableUI::kMergeMessage};
  EXPECT_EQ(table.ImportNameTable(file), 0);
  EXPECT_EQ(Name(IP(10, 0, 0, 1)), "gateway");
  EXPECT_EQ(Name(IP(10, 9, 9, 9)), "existing");
  EXPECT_EQ(ui.alerts.back().id, 10000);
  EXPECT_EQ(ui.alerts.back().text, "1 name was read from the file \u201Cnames.xml\u201D: 1 added, 0 duplicates ignored.");

  // Replace clears the old entry and group, so the file's group takes index 1.
  ui.answers = {INameTableUI::kReplaceMessage};
  EXPECT_EQ(table.ImportNameTable(file), 0);
  EXPECT_EQ(Name(IP(10, 9, 9, 9)), "10.9.9.9");
  EXPECT_EQ(table.GetAddressSubTable()->GroupNameToIndex("old group"), kNoGroup);
  EXPECT_EQ(table.GetAddressSubTable()->GroupNameToIndex("Infrastructure"), 1u);
}

// Unasked, the import question answers Merge without a reporter and Cancel during packet
// delivery.
TEST_F(NameFileImportTest, TheQuestionUnaskedMergesHeadlessAndCancelsDuringDelivery) {
  const FSSpec file = File("names.xml", XmlFile("3.0", kVersion3Entry));
  Seed();
  {
    // While this scope object lives, the unasked question cancels.
    UReporter::StDeliveringPackets delivering;
    EXPECT_EQ(table.ImportNameTable(file), 0);
  }
  EXPECT_EQ(Name(IP(10, 0, 0, 1)), "10.0.0.1") << "nothing read during delivery";

  // With no reporter installed the question merges without any alert; the old reporter is put
  // back.
  IReporter* const reporter = UReporter::Install(nullptr);
  EXPECT_EQ(table.ImportNameTable(file), 0);
  UReporter::Install(reporter);
  EXPECT_EQ(Name(IP(10, 0, 0, 1)), "gateway");
  EXPECT_EQ(Name(IP(10, 9, 9, 9)), "existing") << "merged, not replaced";
  EXPECT_TRUE(ui.alerts.empty());
}

TEST_F(NameFileImportTest, UnreadableFilesCostNoNames) {
  Seed();
  const FSSpec empty = File("empty.nam", "");
  // Both answers are Replace, yet the empty and missing files return -1 before any question, so
  // the table keeps its entry.
  ui.answers = {INameTableUI::kReplaceMessage, INameTableUI::kReplaceMessage};
  EXPECT_EQ(table.ImportNameTable(empty), -1);
  FSSpec missing = File("missing.nam", "x");
  std::remove(paths.back().c_str());
  EXPECT_EQ(table.ImportNameTable(missing), -1);
  EXPECT_EQ(Name(IP(10, 9, 9, 9)), "existing") << "nothing is asked or replaced before the file is read";
  EXPECT_TRUE(ui.alerts.empty()) << "no question; the caller reports the failure";
  ui.answers.clear();

  // One unnamed line, one added line, one line without tabs; the summary appends the skipped
  // counts.
  const FSSpec unnamed = File("unnamed.txt", "\tIP\t10.0.0.1\nok\tIP\t10.0.0.2\nbroken line\n");
  EXPECT_EQ(table.ImportNameTable(unnamed), 0);
  EXPECT_EQ(ui.alerts.back().text,
            "1 name was read from the file \u201Cunnamed.txt\u201D: 1 added, 0 duplicates ignored. 2 lines were "
            "skipped: 1 without a name, 1 that could not be read.");

  // A file that gives no name draws the no-names message with its skipped count.
  const FSSpec junk = File("junk.nam", "nothing useful here\n");
  ui.answers = {INameTableUI::kMergeMessage};
  EXPECT_EQ(table.ImportNameTable(junk), 0);
  EXPECT_EQ(ui.alerts.back().text,
            "No names were found in the file \u201Cjunk.nam\u201D. It may not be a valid Name Table "
            "file. 1 line was skipped: 0 without a name, 1 that could not be read.");
}

// A file that gives no name is told as such before anything is asked, and even when the
// answer would have been Replace nothing of the table goes.
TEST_F(NameFileImportTest, AFileWithoutANameReplacesNothing) {
  // Three ways to find no name: text with no usable line, an entry without a name, and version
  // 4.0.
  const struct {
    const char* file;
    std::string contents;
  } cases[] = {
      {"junk.nam", "nothing useful here\n"},
      {"unnamed.xml", XmlFile("3.0", "<Entry Class=\"Address\"><Address Type=\"IP\">10.0.0.1</Address></Entry>\n")},
      {"later.xml", XmlFile("4.0", kVersion3Entry)},
  };
  Seed();
  for (const auto& c : cases) {
    ui.alerts.clear();
    ui.answers = {INameTableUI::kReplaceMessage};
    EXPECT_EQ(table.ImportNameTable(File(c.file, c.contents)), 0) << c.file;
    EXPECT_EQ(Name(IP(10, 9, 9, 9)), "existing") << c.file;
    // The old group still has index 1, so nothing was replaced.
    EXPECT_EQ(table.GetAddressSubTable()->GroupNameToIndex("old group"), 1u) << c.file;
    ASSERT_EQ(ui.alerts.size(), 1u) << c.file << ": no question, one message";
    EXPECT_EQ(ui.alerts[0].id, 10000) << c.file;
    // rfind at position 0 checks only that the text begins with the no-names sentence.
    EXPECT_EQ(ui.alerts[0].text.rfind("No names were found in the file \u201C" + std::string(c.file) + "\u201D.", 0), 0u)
        << ui.alerts[0].text;
  }
}

// A damaged XML file says where reading stopped and how many entries it left unread.
TEST_F(NameFileImportTest, ADamagedXmlFileSaysWhatWasNotRead) {
  const std::string two = "<Entry Class=\"Address\"><Address Type=\"IP\">10.0.0.2</Address><Name>two</Name></Entry>\n";
  const std::string three = "<Entry Class=\"Address\"><Address Type=\"IP\">10.0.0.3</Address><Name>three</Name></Entry>\n";
  const std::string whole = XmlFile("3.0", kVersion3Entry + two + three);
  // Returns the whole file with the low bit of one byte flipped, at offset within the first match
  // of part.
  auto flip = [&](const std::string& part, size_t offset) {
    std::string damaged = whole;
    damaged[whole.find(part) + offset] ^= 0x01;
    return damaged;
  };
  const struct {
    const char* what;
    std::string contents;
    std::string message;
  } cases[] = {
      {"the end tag of the second entry", flip("</Entry>\n<Entry Class=\"Address\"><Address Type=\"IP\">10.0.0.3", 3),
       "1 name was read from the file \u201C" "damaged.xml\u201D: 1 added, 0 duplicates ignored. The file could not be read "
       "past line 4: 2 more entries were not read."},
      {"the start tag of the third entry", flip(three, 1),
       "2 names were read from the file \u201C" "damaged.xml\u201D: 2 added, 0 duplicates ignored. 1 entry was skipped: 0 "
       "without a name, 1 that could not be read. The file could not be read past line 5."},
      {"the version of the root", flip("Version", 0),
       "No names were found in the file \u201C" "damaged.xml\u201D. It may not be a valid Name Table file. The file could not "
       "be read past line 2: 3 more entries were not read."},
  };
  for (const auto& c : cases) {
    // A fresh table per case keeps entries from earlier cases out of the counts.
    FakePrefsStore empty;
    CNameTable fresh(&empty);
    ui.alerts.clear();
    ui.answers = {INameTableUI::kMergeMessage};
    EXPECT_EQ(fresh.ImportNameTable(File("damaged.xml", c.contents)), 0) << c.what;
    ASSERT_FALSE(ui.alerts.empty()) << c.what;
    EXPECT_EQ(ui.alerts.back().text, c.message) << c.what;
  }
  ui.alerts.clear();
  // The undamaged file reports no line where reading stopped.
  EXPECT_EQ(table.ImportNameTable(File("whole.xml", whole)), 0);
  EXPECT_EQ(ui.alerts.back().text.find("could not be read past"), std::string::npos) << ui.alerts.back().text;
}
