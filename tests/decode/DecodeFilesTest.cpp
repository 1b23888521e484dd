// Decoder files: indexing, op parsing, the style bytes, and loading a folder.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "decode/CDecodeProc.h"
#include "decode/DecodeFiles.h"
#include "tests/decode/DecodeTestSupport.h"

using namespace decodetest;

namespace {

// Parses a copy of the position FindDecoder returns, so the indexed entry itself is not advanced.
// Ops are collected until ParseDecodeOp returns anything but kDecodeNoErr, so both the decoder's
// end and a malformed op stop the list. An unknown decoder gives an empty list.
std::vector<CDecodeOp> OpsOf(const char* decoder) {
  std::vector<CDecodeOp> ops;
  CDecodePos* pos = FindDecoder(decoder);
  if (pos == nullptr) {
    return ops;
  }
  CDecodePos copy = *pos;
  CDecodeOp op;
  while (ParseDecodeOp(copy, op) == kDecodeNoErr) {
    ops.push_back(op);
  }
  return ops;
}

std::string LabelOf(const CDecodeOp& op) {
  // The label is a pointer plus a length with no terminating NUL. An op without one gives an empty
  // string.
  return op.m_pLabel != nullptr ? std::string(op.m_pLabel, op.m_nLabelLength) : "";
}

// Builds a library from the single text and returns the version recorded for its first file. A
// failing info call is reported through EXPECT_EQ inside this helper.
UInt32 VersionOf(const std::string& text) {
  Library lib({{"v.dcd", text}});
  DECODE_FILE_INFO info{};
  EXPECT_EQ(DcodGetDecodeFileInfo(lib.Get(), 0, &info), kDecodeNoErr);
  return info.nVersion;
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  // Parent folders are made first, so the folder test can write nested paths directly.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

// Section keywords match in any case, and names run to the first semicolon, keeping trailing
// spaces. Lookups ignore case: "one" finds "One". However, "Spaced" does not find "Spaced  ",
// because the two spaces are part of that name.
TEST(DecodeFiles, SectionKeywordsInAnyCaseAndNamesToTheSemicolon) {
  Library lib({{"a.dcd", "DCOD One;\n  LABL 0 0 0 0 x;\nDcod Two;;\nstr# List;\n a;\n"
                         "STR# Other; b;\ndcod Spaced  ;\n  LABL 0 0 0 0 x;"}});
  EXPECT_NE(FindDecoder("one"), nullptr);
  EXPECT_NE(FindDecoder("TWO"), nullptr);
  EXPECT_NE(FindStringList("list"), nullptr);
  EXPECT_NE(FindStringList("OTHER"), nullptr);
  EXPECT_EQ(FindDecoder("Spaced"), nullptr) << "trailing spaces belong to the name";
  EXPECT_NE(FindDecoder("spaced  "), nullptr);
  EXPECT_EQ(FindDecoder("List"), nullptr) << "string lists are not decoders";
  EXPECT_EQ(OpsOf("Spaced  ").size(), 1u) << "a text whose last character is ';' ends cleanly";
}

TEST(DecodeFiles, VersionLine) {
  struct {
    const char* text;
    UInt32 version;
  } cases[] = {
      {"* 1.2.3.4\ndcod A;", 0x01020304},
      {"\n  * 1.2\ndcod A;", 0x01020000},
      {"* version 3\n", 0x03000000},
      {"* 1.2.3.300\n", 0x0102032C},
      {"* no digit here\ndcod A;", 0},
      {"dcod A;\n* 1.2.3.4\n", 0},
      {"", 0},
  };
  // A version comes only from a '*' line before the first section; leading blank lines and spaces
  // are allowed. Up to four dotted numbers fill one byte each from the top, and missing parts are
  // 0, so "1.2" gives 0x01020000. 300 keeps only its low byte, 0x2C (300 minus 256). "version 3"
  // takes its first digits.
  for (const auto& c : cases) {
    EXPECT_EQ(VersionOf(c.text), c.version) << c.text;
  }
}

// Each op is a four-letter code, then four numbers (value in hex, global byte, data style, label
// style), then a label up to ';'. A label may span lines, and the extra ';' and the comment
// between ops yield no ops. "0x1" is refused as a value, which ends the decoder and is reported at
// its line, 8.
TEST(DecodeFiles, OpFieldsAndStyleBytes) {
  Library lib({{"a.dcd", "dcod X;\n"
                         "  CRLF;\n"
                         "  HBYT 1F 85 A2 C3 Label text;\n"
                         "  LABL 0 0 0 0 two\nlines ;;\n"
                         "  * a comment between ops; with a semicolon\n"
                         "  TNXT 0 0 0 0 Next;\n"
                         "  HBYT 0x1 0 0 0 bad;\n"
                         "  LABL 0 0 0 0 never parsed;\n"}});
  std::vector<CDecodeOp> ops = OpsOf("X");
  ASSERT_EQ(ops.size(), 4u) << "the malformed op ends the decoder";

  EXPECT_EQ(ops[0].m_nCode, DecodeOpCode("CRLF"));
  EXPECT_EQ(ops[0].m_nValue, 0u);
  EXPECT_EQ(ops[0].m_nGlobal, 0u);
  EXPECT_FALSE(ops[0].HasLabel());

  // In HBYT 1F 85 A2 C3, the global byte 0x85 carries index 5 and flag 2. Data style A2 gives
  // style 2, column 28 and Absolute. Label style C3 gives style 3, column 2, Absolute and NewLine.
  const CDecodeOp& hbyt = ops[1];
  EXPECT_EQ(hbyt.m_nValue, 0x1Fu);
  EXPECT_EQ(hbyt.GetGlobalIndex(), 5);
  EXPECT_TRUE(hbyt.TestGlobalFlag2());
  EXPECT_EQ(hbyt.m_nDataStyle, 2);
  EXPECT_EQ(hbyt.m_nDataColumn, 28);
  EXPECT_EQ(hbyt.m_nDataFlags, kDecodeOpFlagAbsolute);
  EXPECT_EQ(hbyt.m_nLabelStyle, 3);
  EXPECT_EQ(hbyt.m_nLabelColumn, 2);
  EXPECT_EQ(hbyt.m_nLabelFlags, kDecodeOpFlagAbsolute | kDecodeOpFlagNewLine);
  EXPECT_EQ(LabelOf(hbyt), "Label text");
  EXPECT_EQ(LabelOf(ops[2]), "two\nlines ");
  EXPECT_EQ(LabelOf(ops[3]), "Next");

  ASSERT_EQ(GetDecodeLoadProblems().size(), 1u);
  EXPECT_EQ(GetDecodeLoadProblems()[0].m_File, "a.dcd");
  EXPECT_EQ(GetDecodeLoadProblems()[0].m_nLine, 8u);
}

// The low nibble is the style, 5 in every case. The high nibble picks a column and flags from
// separate tables for data and label: 0x5 gives data column 8 and label column 24, both Absolute.
// The outputs start at 9 to show that each converter writes all three.
TEST(DecodeFiles, StyleBytes) {
  struct {
    UInt8 byte;
    UInt8 dataColumn, dataFlags;
    UInt8 labelColumn, labelFlags;
  } cases[] = {
      {0x05, 0, 0, 0, 0},
      {0x15, 0, kDecodeOpFlagNewLine, 2, 0},
      {0x25, 2, 0, 4, 0},
      {0x35, 4, 0, 0, kDecodeOpFlagAbsolute},
      {0x45, 4, kDecodeOpFlagAbsolute, 2, kDecodeOpFlagAbsolute},
      {0x55, 8, kDecodeOpFlagAbsolute, 24, kDecodeOpFlagAbsolute},
      {0x65, 12, kDecodeOpFlagAbsolute, 28, kDecodeOpFlagAbsolute},
      {0x75, 16, kDecodeOpFlagAbsolute, 32, kDecodeOpFlagAbsolute},
      {0x85, 20, kDecodeOpFlagAbsolute, 0, kDecodeOpFlagNewLine},
      {0xF5, 48, kDecodeOpFlagAbsolute, 32, kDecodeOpFlagAbsolute | kDecodeOpFlagNewLine},
  };
  for (const auto& c : cases) {
    UInt8 style = 9, column = 9, flags = 9;
    ConvertDataStyle(c.byte, &style, &column, &flags);
    EXPECT_EQ(style, 5);
    EXPECT_EQ(column, c.dataColumn) << std::hex << int(c.byte);
    EXPECT_EQ(flags, c.dataFlags) << std::hex << int(c.byte);
    ConvertLabelStyle(c.byte, &style, &column, &flags);
    EXPECT_EQ(style, 5);
    EXPECT_EQ(column, c.labelColumn) << std::hex << int(c.byte);
    EXPECT_EQ(flags, c.labelFlags) << std::hex << int(c.byte);
  }
}

TEST(DecodeFiles, TextTheIndexCannotPlaceIsReportedWithItsLine) {
  Library lib({{"odd.dcd", "* 1.0 decoders for odd things\n"
                           "dcod Lost;\n"
                           "dcod Good;\n"
                           "  LABL 0 0 0 0 fine;\n"
                           "dcod Unfinished\n"
                           "  LABL 0 0 0 0 x;\n"
                           "  LABL 0 0 0 0 cut off"}});
  // The text after the version swallows the first header, as the format says.
  EXPECT_EQ(FindDecoder("Lost"), nullptr);
  EXPECT_NE(FindDecoder("Good"), nullptr);
  std::vector<std::pair<UInt32, std::string>> problems;
  for (const SDecodeLoadProblem& problem : GetDecodeLoadProblems()) {
    EXPECT_EQ(problem.m_File, "odd.dcd");
    problems.emplace_back(problem.m_nLine, problem.m_Text);
  }
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0].first, 1u);
  EXPECT_EQ(problems[1].first, 5u) << problems[1].second;
  EXPECT_EQ(problems[2].first, 7u) << problems[2].second;
}

TEST(DecodeFiles, LongLabelsAreCut) {
  // A 300-character label is cut to 255. The cut is reported at the op's line, 2, and the next op
  // still parses.
  std::string label(300, 'x');
  Library lib({{"a.dcd", "dcod X;\n  LABL 0 0 0 0 " + label + ";\n  CRLF;\n"}});
  std::vector<CDecodeOp> ops = OpsOf("X");
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].m_nLabelLength, 255u);
  ASSERT_EQ(GetDecodeLoadProblems().size(), 1u);
  EXPECT_EQ(GetDecodeLoadProblems()[0].m_nLine, 2u);
}

// The index keeps every entry, duplicates included. The TSUB call reaches either the b or the c
// decoder, and the test accepts both, so "Same" and "same" count as one name.
TEST(DecodeFiles, TheSameNameInTwoFiles) {
  Library lib({{"a.dcd", MainDecoder("TSUB 0 0 0 0 Same;")},
               {"b.dcd", "dcod Same; LABL 0 0 0 0 b;"},
               {"c.dcd", "dcod same; LABL 0 0 0 0 c;"}});
  EXPECT_EQ(gDecodeLocationArray.GetCount(), 4u);
  std::vector<Tag> tags = ParseTags(lib.Tags(Packet(Bytes(4, 0))));
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_TRUE(tags[0].m_Inline == "b" || tags[0].m_Inline == "c");
}

// A folder tree loads files whose names end in .dcd in any case, or whose stored type is 'DCod'.
// It looks two subfolder levels down but not three, so too-deep.dcd is skipped, and notes.txt and
// xdcd are skipped too. A bad op in broken.dcd leaves the other files loaded.
TEST(DecodeFiles, AFolderWithABrokenFileStillLoadsTheOthers) {
  namespace fs = std::filesystem;
  fs::path folder = fs::path(SKELVAR_BINARY_DIR) / "decode-test-folder";
  fs::remove_all(folder);
  WriteFile(folder / "good.dcd", "* 1.0.0.1\n" + MainDecoder("TSUB 0 0 0 0 Helper;\nTSUB 0 0 0 0 Deep;"));
  WriteFile(folder / "broken.dcd", "* 2.0\n"
                                   "dcod Broken;\n"
                                   "  HBYT 0 0 0 0 ok;\n"
                                   "  HWRD 0x10 0 0 0 bad;\n");
  WriteFile(folder / "sub" / "helper.DCD", "dcod Helper; LABL 0 0 0 0 helper;");
  WriteFile(folder / "sub" / "deeper" / "deep.dcd", "dcod Deep; LABL 0 0 0 0 deep;");
  WriteFile(folder / "sub" / "deeper" / "deepest" / "too-deep.dcd", "dcod Too Deep;");
  WriteFile(folder / "notes.txt", "dcod Not A Decoder File;");
  WriteFile(folder / "xdcd", "dcod Not Either;");
  WriteFile(folder / "typed.txt", "dcod Typed;");
  FSSpec typed{};
  Boolean isDirectory = false;
  std::string typedPath = (folder / "typed.txt").string();
  ASSERT_EQ(FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(typedPath.c_str()), &typed, &isDirectory), 0);
  FInfo info{};
  FSpGetFInfo(&typed, &info);
  info.fdType = 'DCod';
  info.fdCreator = 'zkSV';
  // Storing a type can fail on a file system that keeps no such information, so typed.txt is
  // expected only when it succeeded.
  bool typeStored = FSpSetFInfo(&typed, &info) == 0;

  Library lib;
  lib.LoadFolder(folder.string());
  UInt32 count = 0;
  ASSERT_EQ(DcodCountDecodeFiles(lib.Get(), &count), kDecodeNoErr);
  std::vector<std::string> names;
  for (UInt32 i = 0; i < count; ++i) {
    DECODE_FILE_INFO file{};
    ASSERT_EQ(DcodGetDecodeFileInfo(lib.Get(), i, &file), kDecodeNoErr);
    names.push_back(file.szName);
    if (names.back() == "good.dcd") {
      EXPECT_EQ(file.nVersion, 0x01000001u);
    }
    if (names.back() == "broken.dcd") {
      EXPECT_EQ(file.nVersion, 0x02000000u);
    }
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {"broken.dcd", "deep.dcd", "good.dcd", "helper.DCD"};
  if (typeStored) {
    expected.push_back("typed.txt");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);

  ASSERT_EQ(GetDecodeLoadProblems().size(), 1u);
  EXPECT_EQ(GetDecodeLoadProblems()[0].m_File, "broken.dcd");
  EXPECT_EQ(GetDecodeLoadProblems()[0].m_nLine, 4u);

  // The TSUB calls in good.dcd reach Helper and Deep in other files and subfolders, in op order.
  std::vector<Tag> tags = ParseTags(lib.Tags(Packet(Bytes(4, 0))));
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[0].m_Inline, "helper");
  EXPECT_EQ(tags[1].m_Inline, "deep");
  fs::remove_all(folder);
}

TEST(DecodeFiles, AMissingFolderGivesAnEmptyLibrary) {
  // Decoders loaded earlier are dropped first, so the count covers only this load.
  UnloadDecodeFiles();
  FSSpec missing{};
  missing.vRefNum = -100;
  missing.parID = 2;
  // The name is a Pascal string: a length byte of 11, then the eleven characters of "no-such-one".
  std::memcpy(missing.name, "\x0bno-such-one", 12);
  CDecodeLibRef* handle = nullptr;
  ASSERT_EQ(DcodLoadDecoders(&missing, &handle), kDecodeNoErr);
  // count starts at 9 to show that the call writes 0. A null handle pointer is refused as a bad
  // argument.
  UInt32 count = 9;
  DcodCountDecodeFiles(handle, &count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(DcodLoadDecoders(&missing, nullptr), kDecodeErrBadArgument);
  DcodUnloadDecoders(handle);
}
