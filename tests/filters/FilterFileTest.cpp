// Filter record streams, filter files and their loading into the manager.
#include "filters/FilterFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filters/CFilterManager.h"
#include "filters/CLengthFilterNode.h"
#include "filters/CStringFilterNode.h"
#include "filters/OldFilterImport.h"
#include "platform/files/Files.h"
#include "platform/powerplant/LFile.h"
#include "platform/resources/Resources.h"
#include "tests/filters/FilterTestSupport.h"

using filtertest::ErrorNode;
using filtertest::FakeUI;
using filtertest::LogCapture;

namespace {

using frames::operator+;
using V = std::vector<UInt8>;

// Takes the filters FilterLoad appends to list and deletes each one when the test's scope ends.
struct OwnedFilters {
  TArrayEx<CFilter*> list{nullptr, false};
  ~OwnedFilters() {
    for (UInt32 i = 0; i < list.GetCount(); ++i) delete list[SInt32(i)];
  }
  CFilter& operator[](int i) { return *list[i]; }
  UInt32 Count() const { return list.GetCount(); }
};

// Copies a stream's bytes; a stream with no data gives an empty vector.
V BytesOf(const CByteStream& s) {
  const auto* p = static_cast<const UInt8*>(s.GetData());
  return p != nullptr ? V(p, p + s.GetLength()) : V();
}

// Rewinds the marker after writing so FilterLoad reads from byte 0; empty input writes nothing and
// leaves an empty stream.
CByteStream StreamOf(const V& bytes) {
  CByteStream s;
  if (!bytes.empty()) s.WriteBytes(bytes.data(), UInt32(bytes.size()));
  s.SetMarker(0, kMarkerFromStart);
  return s;
}

// Frames a record as the loader reads it: the four-character type and the data length, each as 32
// bits high byte first, then the data. Record('vers', {1, 0, 0, 0}) gives 76 65 72 73 00 00 00 04
// 01 00 00 00.
V Record(OSType type, const V& data) {
  V r(8 + data.size());
  const UInt8 head[8] = {UInt8(type >> 24), UInt8(type >> 16), UInt8(type >> 8), UInt8(type),
                         UInt8(data.size() >> 24), UInt8(data.size() >> 16), UInt8(data.size() >> 8), UInt8(data.size())};
  std::copy(std::begin(head), std::end(head), r.begin());
  std::copy(data.begin(), data.end(), r.begin() + 8);
  return r;
}

// The version record that each loadable stream in these tests starts with.
const V kVersion = Record('vers', {1, 0, 0, 0});

// The bytes a filter writes for itself, used as the data of a 'flt0' record.
V FilterData(const CFilter& filter) {
  CByteStream s;
  filter.WriteToStream(s);
  return BytesOf(s);
}

std::unique_ptr<CFilter> MakeFilter(const char* name, UInt32 color, CFilterNode* root) {
  auto f = std::make_unique<CFilter>();
  f->SetName(name);
  f->SetColor(color);
  f->SetRootNode(root);
  return f;
}

}  // namespace

// With no filters, the saved stream is the version record alone.
TEST(FilterRecords, SavingNoFiltersWritesTheVersionRecordAlone) {
  TArrayEx<CFilter*> none(nullptr, false);
  CByteStream out;
  ASSERT_TRUE(FilterSave(none, out));
  EXPECT_EQ(BytesOf(out), (V{0x76, 0x65, 0x72, 0x73, 0, 0, 0, 4, 1, 0, 0, 0}));

  // A null entry makes the save fail, and the stream, which already held those 12 bytes, is left
  // empty.
  TArrayEx<CFilter*> withNull(nullptr, false);
  withNull.AddItem(nullptr);
  EXPECT_FALSE(FilterSave(withNull, out));
  EXPECT_EQ(out.GetLength(), 0u);
}

TEST(FilterRecords, FiltersRoundTripWithNewIDs) {
  // a's root gets an or-node holding a length test, so the round trip covers a tree of more than
  // one node.
  auto a = MakeFilter("CRC", 0x00FF0000, ErrorNode(0x02));
  a->GetRootNode()->AddOrNode(new CLengthFilterNode);
  auto b = MakeFilter("Length", 7, new CLengthFilterNode);
  TArrayEx<CFilter*> list(nullptr, false);
  list.AddItem(a.get());
  list.AddItem(b.get());
  CByteStream out;
  ASSERT_TRUE(FilterSave(list, out));
  out.SetMarker(0, kMarkerFromStart);
  OwnedFilters read;
  ASSERT_TRUE(FilterLoad(out, read.list));
  ASSERT_EQ(read.Count(), 2u);
  // Loaded filters compare equal to the saved ones yet carry new IDs, so equality leaves the ID
  // out.
  EXPECT_TRUE(read[0] == *a);
  EXPECT_TRUE(read[1] == *b);
  EXPECT_NE(read[0].GetID(), a->GetID());
}

// A version 2 record, a missing version record and an empty stream each make the load fail with no
// filters read.
TEST(FilterRecords, StreamsThatAreNotVersion1LoadNothing) {
  LogCapture log;
  const auto f = MakeFilter("x", 0, nullptr);
  const V body = Record('flt0', FilterData(*f));
  OwnedFilters a, b, c;
  CByteStream later = StreamOf(Record('vers', {2, 0, 0, 0}) + body);
  EXPECT_FALSE(FilterLoad(later, a.list));
  EXPECT_EQ(a.Count(), 0u);
  CByteStream noVersion = StreamOf(body);
  EXPECT_FALSE(FilterLoad(noVersion, b.list));
  // Without a version record, the failed type check on the first record is what gets logged.
  EXPECT_TRUE(log.Contains("!(theRecord.fType == kFilterRecordType_Version)"));
  CByteStream empty;
  EXPECT_FALSE(FilterLoad(empty, c.list));
}

TEST(FilterRecords, RecordsAreFramedByTheirLengths) {
  LogCapture log;
  // Each case starts with kVersion; reading moves on to the next record by each record's start
  // plus its length.
  const auto one = MakeFilter("one", 1, ErrorNode(0x02));
  const auto bare = MakeFilter("bare", 2, nullptr);
  const auto three = MakeFilter("three", 3, ErrorNode(0x04));
  {
    // A record of another type between two filters is skipped.
    OwnedFilters read;
    CByteStream s = StreamOf(kVersion + Record('flt0', FilterData(*one)) + Record('note', {1, 2, 3}) +
                             Record('flt0', FilterData(*three)));
    // skipped starts at 99 so the check shows the load writes the count.
    UInt32 skipped = 99;
    EXPECT_TRUE(FilterLoad(s, read.list, &skipped));
    ASSERT_EQ(read.Count(), 2u);
    EXPECT_TRUE(read[1] == *three);
    EXPECT_EQ(skipped, 1u) << "the record of another type is counted";
    // The skipped record causes no marker mismatch in the log.
    EXPECT_FALSE(log.Contains("!(inByteStream.GetMarker()"));
  }
  {
    // A filter without conditions reads the next record's first byte as a kind: no tree,
    // so it is left out, and the next filter still reads.
    OwnedFilters read;
    // Reading the bare filter runs into the third record's bytes, which the marker check against
    // the record's length catches once. The third filter is still read because reading moves on by
    // length, and the load reports failure.
    CByteStream s = StreamOf(kVersion + Record('flt0', FilterData(*one)) + Record('flt0', FilterData(*bare)) +
                             Record('flt0', FilterData(*three)));
    EXPECT_FALSE(FilterLoad(s, read.list));
    ASSERT_EQ(read.Count(), 2u);
    EXPECT_TRUE(read[0] == *one);
    EXPECT_TRUE(read[1] == *three);
    EXPECT_EQ(log.Count("!(inByteStream.GetMarker() == location + theRecord.fLength)"), 1);
  }
  {
    // As the last record it is left out too.
    OwnedFilters read;
    CByteStream s = StreamOf(kVersion + Record('flt0', FilterData(*one)) + Record('flt0', FilterData(*bare)));
    EXPECT_FALSE(FilterLoad(s, read.list));
    EXPECT_EQ(read.Count(), 1u);
  }
}

TEST(FilterRecords, NoFilterWithoutAConditionComesFromACutStream) {
  LogCapture log("FilterFile");
  const auto one = MakeFilter("one", 1, ErrorNode(0x02));
  auto two = MakeFilter("two", 2, new CStringFilterNode);
  static_cast<CStringFilterNode*>(two->GetRootNode())->SetData(reinterpret_cast<const UInt8*>("GET /"), 5, 0, -1, false);
  const V whole = kVersion + Record('flt0', FilterData(*one)) + Record('flt0', FilterData(*two));
  // secondStart is the offset of the second record's head: the version record, then the first
  // record's 8-byte head and data.
  const size_t secondStart = kVersion.size() + 8 + FilterData(*one).size();
  // Cut anywhere inside the second record: in its header, name, colour or condition.
  for (size_t length = secondStart + 1; length < whole.size(); ++length) {
    // For every cut, whether it falls in the head or the body, the first filter survives alone and
    // the load fails.
    OwnedFilters read;
    CByteStream s = StreamOf(V(whole.begin(), whole.begin() + std::ptrdiff_t(length)));
    EXPECT_FALSE(FilterLoad(s, read.list)) << length;
    ASSERT_EQ(read.Count(), 1u) << "cut at " << length;
    EXPECT_TRUE(read[0] == *one) << length;
  }
  // The log names the cut record by the offset of its head.
  EXPECT_TRUE(log.Contains("the cut filter record at offset " + std::to_string(secondStart) + " is left out"));
}

TEST(FilterRecords, DamagedRecordsAreReportedAndTheOthersKept) {
  LogCapture log("FilterFile");
  const auto one = MakeFilter("one", 1, ErrorNode(0x02));
  const auto three = MakeFilter("three", 3, ErrorNode(0x04));
  // A string node whose pattern length is negative.
  const V badTree = V{'b', 'a', 'd', 0, 0, 0, 0, 0} + V{6, 0, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0};
  {
    // The damaged record sits between two good ones; both good filters are loaded and the load
    // still reports failure.
    OwnedFilters read;
    CByteStream s = StreamOf(kVersion + Record('flt0', FilterData(*one)) + Record('flt0', badTree) +
                             Record('flt0', FilterData(*three)));
    EXPECT_FALSE(FilterLoad(s, read.list));
    ASSERT_EQ(read.Count(), 2u);
    EXPECT_TRUE(read[1] == *three);
    EXPECT_TRUE(log.Contains("could not be read; it is left out"));
  }
  {
    // A length that would wrap the position around stops at the end.
    V huge = Record('note', {});
    // The length becomes 0xFFFFFFF0, which is 4294967280. Skipping by it would wrap the position,
    // so loading stops there and the third filter is never read.
    huge[4] = huge[5] = huge[6] = 0xFF;
    huge[7] = 0xF0;
    OwnedFilters read;
    CByteStream s = StreamOf(kVersion + Record('flt0', FilterData(*one)) + huge + Record('flt0', FilterData(*three)));
    EXPECT_FALSE(FilterLoad(s, read.list));
    EXPECT_EQ(read.Count(), 1u);
    EXPECT_TRUE(log.Contains("runs past the end of the data (length 4294967280"));
  }
  {
    OwnedFilters read;
    // Three trailing bytes are too few for an 8-byte record head; they are logged and the filter
    // before them is kept.
    CByteStream s = StreamOf(kVersion + Record('flt0', FilterData(*one)) + V{'f', 'l', 't'});
    EXPECT_FALSE(FilterLoad(s, read.list));
    EXPECT_EQ(read.Count(), 1u);
    EXPECT_TRUE(log.Contains("3 bytes at offset"));
  }
}

namespace {

// Each test runs in its own temporary folder, made by mkdtemp from the pattern and removed with
// everything in it afterwards. ui collects the alerts the manager shows and supplies the save
// target.
class FilterFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testtables::UseRealTables());
    char pattern[] = "/tmp/skelvar-filters-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mFolder = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(mFolder); }

  // Writes the bytes as the file's whole content, replacing any file of that name, and returns its
  // spec.
  FSSpec Write(const std::string& name, const V& bytes) {
    const std::string path = mFolder + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return Spec(name);
  }
  // fnfErr is accepted so a spec can name a file that does not exist yet, as the missing-file and
  // save tests need.
  FSSpec Spec(const std::string& name) {
    FSSpec spec;
    const std::string path = mFolder + "/" + name;
    Boolean isFolder = false;
    const OSErr err = FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, &isFolder);
    EXPECT_TRUE(err == noErr || err == fnfErr) << err;
    return spec;
  }
  void Load(const FSSpec& spec) {
    LFile file(spec);
    manager.LoadFile(file);
  }
  // FilterSave takes a list of non-const filters, hence the const_cast.
  V StreamFile(std::initializer_list<const CFilter*> filters) {
    TArrayEx<CFilter*> list(nullptr, false);
    for (const CFilter* f : filters) list.AddItem(const_cast<CFilter*>(f));
    CByteStream out;
    EXPECT_TRUE(FilterSave(list, out));
    return BytesOf(out);
  }
  // Maps a display index to an ID and then to its filter; gives "?" when no filter is found there.
  std::string NameAt(long index) {
    CFilter* f = nullptr;
    manager.FilterIDToFilter(manager.IndexToFilterID(index), f);
    return f != nullptr ? f->GetName() : "?";
  }

  std::string mFolder;
  FakeUI ui;
  CFilterManager manager{nullptr};
};

}  // namespace

TEST_F(FilterFiles, LoadingSkipsIdenticalFiltersAndRenamesDifferentOnes) {
  // The manager already holds "Web" with an error test of mask 0x02.
  const FILTER_ID web = manager.NewFilter();
  CFilter* registered = nullptr;
  manager.FilterIDToFilter(web, registered);
  registered->SetName("Web");
  registered->SetRootNode(ErrorNode(0x02));

  // same matches the registered filter and is skipped. otherColour differs only in colour, so it
  // is loaded as "Web 1", and fresh keeps its name.
  const auto same = MakeFilter("Web", 0, ErrorNode(0x02));
  const auto otherColour = MakeFilter("Web", 5, ErrorNode(0x02));
  const auto fresh = MakeFilter("Mail", 0, ErrorNode(0x04));
  Load(Write("mine.flt", StreamFile({same.get(), otherColour.get(), fresh.get()})));

  ASSERT_EQ(manager.GetCount(), 3);
  EXPECT_EQ(NameAt(1), "Web 1");
  EXPECT_EQ(NameAt(2), "Mail");
  // One alert reports the one skipped filter, and loading clears the selection once.
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].text, "The file \u201Cmine.flt\u201D holds 1 filters you already have; they were not loaded again.");
  EXPECT_EQ(ui.selectionCleared, 1);
}

// Each names its file: several may be opened at once.
TEST_F(FilterFiles, FilesThatAreNotFilterFilesSaySo) {
  const auto notFilters = [](const std::string& inName) {
    return "The file \u201C" + inName + "\u201D is not a filter file, or it is damaged. No filters were loaded.";
  };
  // Plain text, an empty file, a file that does not exist and a name with a non-ASCII byte and a
  // tab each get their own alert naming them.
  Load(Write("notes.txt", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}));
  Load(Write("empty.flt", {}));
  Load(Spec("missing.flt"));
  Load(Write("caf\xE9\tfilters.flt", {}));
  ASSERT_EQ(ui.alerts.size(), 4u);
  EXPECT_EQ(ui.alerts[0].text, notFilters("notes.txt"));
  EXPECT_EQ(ui.alerts[1].text, notFilters("empty.flt"));
  EXPECT_EQ(ui.alerts[2].text, notFilters("missing.flt"));
  // In the alert, the name's 0xE9 and tab bytes are written as \xE9 and \x09 escapes.
  EXPECT_EQ(ui.alerts[3].text, notFilters("caf\\xE9\\x09filters.flt"));
  EXPECT_EQ(manager.GetCount(), 0);
}

TEST_F(FilterFiles, PartlyReadableFilesLoadWhatTheyCan) {
  const auto good = MakeFilter("Good", 0, ErrorNode(0x02));
  // A good filter followed by a 'flt0' record whose data cannot be read as a filter.
  V bytes = StreamFile({good.get()}) + Record('flt0', V{'b', 0, 0, 0, 0, 0, 6, 0, 0x80, 0, 0, 0});
  Load(Write("part.flt", bytes));
  EXPECT_EQ(manager.GetCount(), 1);
  ASSERT_EQ(ui.alerts.size(), 1u);
  // The alert says the load was partial and counts the one unreadable record.
  EXPECT_EQ(ui.alerts[0].text,
            "Some filters of the file \u201Cpart.flt\u201D could not be read. The filters that could be read were "
            "loaded. 1 record of the file could not be read.");
}

TEST_F(FilterFiles, ACutFileAddsNoFilterWithoutACondition) {
  const auto good = MakeFilter("Good", 0, ErrorNode(0x02));
  const auto cut = MakeFilter("Cut", 0, ErrorNode(0x04));
  V bytes = StreamFile({good.get(), cut.get()});
  // Dropping the last three bytes cuts the second record short.
  bytes.erase(bytes.end() - 3, bytes.end());
  Load(Write("cut.flt", bytes));
  ASSERT_EQ(manager.GetCount(), 1);
  EXPECT_EQ(NameAt(0), "Good");
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].text,
            "Some filters of the file \u201C" "cut.flt\u201D could not be read. The filters that could be read were "
            "loaded. 1 record of the file could not be read.");
}

// Records that give no filter are counted in the alert; a file of which nothing could
// be used is a failed load, not an empty one.
TEST_F(FilterFiles, RecordsThatCouldNotBeReadAreCounted) {
  const std::string some =
      "Some filters of the file \u201C" "case.flt\u201D could not be read. The filters that could be read were loaded.";
  const std::string none =
      "The file \u201C" "case.flt\u201D is not a filter file, or it is damaged. No filters were loaded.";
  const auto good = MakeFilter("Good", 0, ErrorNode(0x02));
  const V goodRecord = Record('flt0', FilterData(*good));
  V damagedType = goodRecord;
  // A record with a changed type gives no filter and is counted in the alert.
  damagedType[3] ^= 0x01;  // 'flt1'
  const V damagedTree = Record('flt0', V{'b', 0, 0, 0, 0, 0, 6, 0, 0x80, 0, 0, 0});
  const struct {
    const char* what;
    V bytes;
    int filters;
    std::string alert;
  } cases[] = {
      {"the only record has a damaged type", kVersion + damagedType, 0,
       none + " 1 record of the file could not be read."},
      {"a damaged type beside a filter", kVersion + goodRecord + damagedType, 1,
       some + " 1 record of the file could not be read."},
      {"two damaged records", kVersion + damagedType + goodRecord + damagedTree, 1,
       some + " 2 records of the file could not be read."},
      {"no records at all", kVersion, 0, ""},
  };
  for (const auto& c : cases) {
    // Each case loads into a fresh manager with cleared alerts, and case.flt is rewritten each
    // time.
    CFilterManager fresh(nullptr);
    ui.alerts.clear();
    LFile file(Write("case.flt", c.bytes));
    fresh.LoadFile(file);
    EXPECT_EQ(fresh.GetCount(), c.filters) << c.what;
    // An empty expected alert means the load must show no alert at all.
    if (c.alert.empty()) {
      EXPECT_TRUE(ui.alerts.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(ui.alerts.size(), 1u) << c.what;
    EXPECT_EQ(ui.alerts[0].text, c.alert) << c.what;
  }
}

// The look for old-format filters throws nothing (and so logs no error) for a file that
// has no resource map.
TEST_F(FilterFiles, LoadingARecordFileLogsNoError) {
  // Checks that nothing logged while loading a plain record file mentions "Throw".
  LogCapture log;
  const auto good = MakeFilter("Good", 0, ErrorNode(0x02));
  Load(Write("plain.flt", StreamFile({good.get()})));
  EXPECT_EQ(manager.GetCount(), 1);
  EXPECT_TRUE(ui.alerts.empty());
  EXPECT_FALSE(log.Contains("Throw")) << log.Text();
}

TEST_F(FilterFiles, OldFormatFilesAreImported) {
  const std::string path = mFolder + "/old.flt";
  // Builds an old-format file: a 'Fltr' resource with ID 128 holding the header and one record.
  CreateResFile(path.c_str());
  const ResFileRefNum ref = OpenResFile(path.c_str(), 3);
  ASSERT_NE(ref, -1);
  V resource(kOldFilterHeaderSize + kOldFilterRecordSize, 0);
  resource[9] = 1;
  UInt8* r = resource.data() + kOldFilterHeaderSize;
  r[10] = 0x12;  // flags 0x1200: the error test of runts and oversize frames
  // r[12] is the name's length byte, followed by its three characters.
  r[12] = 3;
  std::memcpy(r + 13, "Old", 3);
  Handle h = NewHandle(Size(resource.size()));
  std::memcpy(*h, resource.data(), resource.size());
  AddResource(h, 'Fltr', 128, nullptr);
  CloseResFile(ref);

  Load(Spec("old.flt"));
  // The import shows no alert and yields one filter named "Old" whose root is an error test.
  EXPECT_TRUE(ui.alerts.empty());
  ASSERT_EQ(manager.GetCount(), 1);
  CFilter* f = nullptr;
  manager.FilterIDToFilter(manager.IndexToFilterID(0), f);
  EXPECT_EQ(f->GetName(), "Old");
  ASSERT_NE(f->GetRootNode(), nullptr);
  EXPECT_EQ(f->GetRootNode()->GetType(), CFilterNode::kNodeType_Error);
}

TEST_F(FilterFiles, SaveAndLoadThroughFilesKeepsTheFilters) {
  const auto a = MakeFilter("Strings", 9, new CStringFilterNode);
  // Offsets 14 and -1, not case-sensitive; the upper-case extension .FLT still loads.
  static_cast<CStringFilterNode*>(a->GetRootNode())->SetData(reinterpret_cast<const UInt8*>("GET"), 3, 14, -1, false);
  Load(Write("a.FLT", StreamFile({a.get()})));
  ASSERT_EQ(manager.GetCount(), 1);
  CFilter* f = nullptr;
  manager.FilterIDToFilter(manager.IndexToFilterID(0), f);
  EXPECT_TRUE(*f == *a);
  EXPECT_TRUE(ui.alerts.empty());
}

// Saving over a private filter file keeps it private.
TEST_F(FilterFiles, SavingOverAFileKeepsItsMode) {
  const auto a = MakeFilter("Strings", 9, new CStringFilterNode);
  // Loaded first so the manager has a filter to save.
  Load(Write("a.flt", StreamFile({a.get()})));
  ASSERT_EQ(manager.GetCount(), 1);
  for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0644)}) {
    // For each mode, the target is rewritten with three bytes and given that mode before it is
    // saved over.
    const FSSpec target = Write("private.flt", {'o', 'l', 'd'});
    const std::string path = mFolder + "/private.flt";
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ui.saveAs = target;
    manager.DoSave();
    EXPECT_TRUE(ui.alerts.empty());
    // More than three bytes shows the save replaced the old content; the mode must stay the one
    // set before the save.
    EXPECT_GT(std::filesystem::file_size(path), 3u) << "saved";
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(mode)) << std::oct << mode;
  }
}

// A save that cannot be made names the file and says why.
TEST_F(FilterFiles, ASaveThatFailsNamesTheFileAndWhy) {
  const auto a = MakeFilter("Strings", 9, new CStringFilterNode);
  Load(Write("a.flt", StreamFile({a.get()})));
  ASSERT_EQ(manager.GetCount(), 1);
  // The folder exists only while the spec is made and is then removed, so the save target's folder
  // is gone.
  std::filesystem::create_directories(mFolder + "/gone");
  const FSSpec inGone = Spec("gone/f.flt");
  std::filesystem::remove(mFolder + "/gone");
  // taken.flt is a folder holding another folder, so the save target is not a plain file.
  std::filesystem::create_directories(mFolder + "/taken.flt/inside");
  const struct {
    FSSpec spec;
    std::string text;
  } cases[] = {
      {inGone, "The file \u201C" "f.flt\u201D could not be saved (its folder does not exist)."},
      {Spec("taken.flt"), "The file \u201Ctaken.flt\u201D could not be saved (a link or something other than a plain"},
  };
  for (const auto& c : cases) {
    ui.alerts.clear();
    ui.saveAs = c.spec;
    manager.DoSave();
    ASSERT_EQ(ui.alerts.size(), 1u) << c.text;
    // rfind at position 0 checks that the alert starts with the expected text.
    EXPECT_EQ(ui.alerts[0].text.rfind(c.text, 0), 0u) << ui.alerts[0].text;
  }
  // The failed save leaves the folder in the way, and its contents, in place.
  EXPECT_TRUE(std::filesystem::exists(mFolder + "/taken.flt/inside"));
}

TEST_F(FilterFiles, FilterFilesAreKnownByTypeOrByName) {
  // Without file info, the name decides: the .flt extension in any case, after at least one
  // character.
  const std::pair<const char*, bool> names[] = {
      {"a.FLT", true}, {"x.flt", true}, {"long name.FlT", true}, {".flt", false}, {"a.flx", false}, {"aflt", false}};
  for (const auto& [name, known] : names) {
    EXPECT_EQ(CFilterManager::IsFilterFile(Spec(name), nullptr), known) << name;
  }
  // With info, the type 'Fltr' counts only together with the creator code shown; another creator
  // is rejected.
  FInfo info{};
  info.fdType = 'Fltr';
  info.fdCreator = 'zkSV';
  EXPECT_TRUE(CFilterManager::IsFilterFile(Spec("no extension"), &info));
  info.fdCreator = 'ttxt';
  EXPECT_FALSE(CFilterManager::IsFilterFile(Spec("no extension"), &info));
}
