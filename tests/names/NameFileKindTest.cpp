// Telling name files from other files: Finder type and creator, the name's suffix, and
// the root element within the first bytes of the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "names/ui/CNameTableList.h"
#include "platform/files/Files.h"

namespace {

namespace fs = std::filesystem;

// One row: a label for the failure message, the file name, and optional contents and Finder
// information.
struct KindCase {
  const char* label;
  const char* name;
  std::optional<std::string> contents;  // none: the file does not exist
  std::optional<FInfo> info;            // none: read from the file
  bool expected;
};

// Builds Finder information with only type and creator set; every other field is zeroed.
FInfo Finder(OSType type, OSType creator) {
  FInfo info{};
  info.fdType = type;
  info.fdCreator = creator;
  return info;
}

// Puts the text after offset spaces, so it ends at byte offset + text.size().
std::string Padded(size_t offset, const std::string& text) { return std::string(offset, ' ') + text; }

class NameFileKindTest : public ::testing::TestWithParam<KindCase> {
 protected:
  void SetUp() override {
    // A folder per process id keeps parallel runs apart; TearDown removes it with all it holds.
    folder = fs::path(::testing::TempDir()) / ("namekind-" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // fnfErr is accepted so a spec can name a file that does not exist, as the missing-file cases
  // need.
  FSSpec SpecOf(const fs::path& path) {
    FSSpec spec{};
    const OSErr err = FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr);
    EXPECT_TRUE(err == noErr || err == fnfErr) << err;
    return spec;
  }

  fs::path folder;
};

TEST_P(NameFileKindTest, Recognises) {
  const KindCase& c = GetParam();
  const fs::path path = folder / c.name;
  // Without contents no file is written, so the missing-file cases really lack one.
  if (c.contents) {
    std::ofstream(path, std::ios::binary) << *c.contents;
  }
  const FSSpec spec = SpecOf(path);
  // A null pointer tells IsNameFile to read the Finder information from the file itself.
  const FInfo* info = c.info ? &*c.info : nullptr;
  EXPECT_EQ(CNameTableList::IsNameFile(spec, info), c.expected) << c.label;
}

// The root element here carries a Version attribute and starts on the second line.
const std::string kXml = "<?xml version=\"1.0\"?>\n<NameTable Version=\"3.0\">\n</NameTable>\n";

// Own type and creator together mark a name file; ".nam" in any case needs a character before it
// and must end the name; a missing file counts only by its suffix; otherwise "<NameTable", case
// sensitive, must end within the first 1024 bytes, so 1014 spaces plus its 10 characters pass and
// 1015 do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameFileKindTest,
    ::testing::Values(
        KindCase{"own type and creator", "list", std::string("plain words"), Finder('TEXT', 'zkSV'), true},
        KindCase{"text of another program", "list", std::string("plain words"), Finder('TEXT', 'ttxt'), false},
        KindCase{"own creator, other type", "list", std::string("plain words"), Finder('Fltr', 'zkSV'), false},
        KindCase{"suffix in any case", "hosts.NaM", std::string(""), Finder('TEXT', 'ttxt'), true},
        KindCase{"shortest name with the suffix", "a.nam", std::string(""), std::nullopt, true},
        KindCase{"the suffix alone is too short", ".nam", std::string(""), std::nullopt, false},
        KindCase{"suffix not at the end", "hosts.name", std::string(""), std::nullopt, false},
        KindCase{"suffix needs its dot", "hostsnam", std::string(""), std::nullopt, false},
        KindCase{"missing file named by suffix", "gone.nam", std::nullopt, std::nullopt, true},
        KindCase{"missing file otherwise", "gone.xml", std::nullopt, std::nullopt, false},
        KindCase{"root element of an XML file", "export.xml", kXml, std::nullopt, true},
        KindCase{"root element ending at byte 1024", "late.xml", Padded(1014, "<NameTable"), std::nullopt, true},
        KindCase{"root element across byte 1024", "later.xml", Padded(1015, "<NameTable"), std::nullopt,
                 false},
        KindCase{"root element in another case", "lower.xml", std::string("<nametable Version=\"1.0\">"),
                 std::nullopt, false},
        KindCase{"empty file", "empty.xml", std::string(""), std::nullopt, false}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return "Case" + std::to_string(info.index); });

// The file first fails with no Finder information stored, then passes once the own type and
// creator are written.
TEST_F(NameFileKindTest, StoredFinderInformationIsReadWhenNoneIsGiven) {
  const fs::path path = folder / "names";
  std::ofstream(path) << "plain words";
  const FSSpec spec = SpecOf(path);
  EXPECT_FALSE(CNameTableList::IsNameFile(spec, nullptr));
  const FInfo own = Finder('TEXT', 'zkSV');
  ASSERT_EQ(FSpSetFInfo(&spec, &own), noErr);
  FInfo stored{};
  ASSERT_EQ(FSpGetFInfo(&spec, &stored), noErr);
  // Skips where the written type does not come back, since the rest depends on the file system
  // keeping it.
  if (stored.fdType != own.fdType) {
    GTEST_SKIP() << "this file system keeps no Finder information";
  }
  EXPECT_TRUE(CNameTableList::IsNameFile(spec, nullptr));
  // Information given by the caller is used as given.
  const FInfo other = Finder('TEXT', 'ttxt');
  EXPECT_FALSE(CNameTableList::IsNameFile(spec, &other));
}

// A folder is refused even when no Finder information is given.
TEST_F(NameFileKindTest, AFolderIsNotANameFile) {
  fs::create_directories(folder / "sub");
  EXPECT_FALSE(CNameTableList::IsNameFile(SpecOf(folder / "sub"), nullptr));
}

}  // namespace
