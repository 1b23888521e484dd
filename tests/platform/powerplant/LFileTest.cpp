/*
 * Drives LFile and LFileStream against real files in a fresh temporary folder, which SetUp creates
 * for each test and TearDown removes after resetting resource state. Spec builds an FSSpec for a
 * name in that folder, and Thrown runs an action and returns the code of any LException it throws,
 * or noErr. The tests cover writing and reading the data fork, the error codes failed calls throw,
 * resource forks opened through the Resource Manager, and finding a file again through an alias.
 */
#include "platform/powerplant/LFile.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/powerplant/LException.h"
#include "platform/powerplant/LFileStream.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"

namespace {

namespace fs = std::filesystem;

class LFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/skelvar-lfile-XXXXXX";
    // mkdtemp replaces the Xs in place, so pattern ends up holding the new folder's path.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mFolder = pattern;
  }
  void TearDown() override {
    ResourcesTesting::Reset();
    fs::remove_all(mFolder);
  }

  FSSpec Spec(const std::string& name) {
    FSSpec spec;
    std::string path = mFolder + "/" + name;
    Boolean isFolder = false;
    OSErr err = FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, &isFolder);
    // fnfErr is allowed because the spec may name a file that hasn't been created yet.
    EXPECT_TRUE(err == noErr || err == fnfErr) << err;
    return spec;
  }

  static ExceptionCode Thrown(void (*inAction)(LFile&), LFile& file) {
    try {
      inAction(file);
    } catch (const LException& e) {
      return e.GetErrorCode();
    }
    return noErr;
  }

  std::string mFolder;
};

}  // namespace

TEST_F(LFileTest, DataForkWritesReadsAndReportsShortReads) {
  FSSpec spec = Spec("packets.pkt");
  {
    LFileStream file(spec);
    EXPECT_EQ(file.GetDataForkRefNum(), refNum_Undefined);
    file.CreateNewDataFile('zkSV', 'eDmP');
    file.OpenDataFork(fsRdWrPerm);
    EXPECT_NE(file.GetDataForkRefNum(), refNum_Undefined);
    // Writes 4 + 2 bytes, then 4 more, for a length of 10.
    file << UInt32(0x01020304) << SInt16(-1);
    file.WriteData("tail", 4);
    EXPECT_EQ(file.GetLength(), 10);
    // 4 bytes back from the end of 10 is offset 6, where "tail" starts.
    file.SetMarker(4, streamFrom_End);
    char tail[4];
    file.ReadData(tail, 4);
    EXPECT_EQ(std::string(tail, 4), "tail");
    file.CloseDataFork();
    EXPECT_EQ(file.GetDataForkRefNum(), refNum_Undefined);
  }

  LFileStream file(spec);
  SInt16 refNum = file.OpenDataFork(fsRdPerm);
  EXPECT_EQ(file.OpenDataFork(fsRdPerm), refNum);  // already open: the same fork
  UInt32 head;
  file >> head;
  EXPECT_EQ(head, 0x01020304u);
  char buffer[16];
  SInt32 count = sizeof buffer;
  // Only 6 bytes remain after the 4-byte head; GetBytes reports eofErr and sets count to the bytes
  // it read.
  EXPECT_EQ(file.GetBytes(buffer, count), eofErr);
  EXPECT_EQ(count, 6);
  EXPECT_TRUE(file.AtEnd());
  // The fork is open read-only, so writing throws wrPermErr.
  EXPECT_EQ(Thrown([](LFile& f) { static_cast<LFileStream&>(f) << UInt8(1); }, file), wrPermErr);

  // Returns a new handle holding the whole fork, which the test disposes of.
  Handle whole = file.ReadDataFork();
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(GetHandleSize(whole), 10);
  EXPECT_EQ(std::memcmp(*whole + 6, "tail", 4), 0);
  DisposeHandle(whole);
}

TEST_F(LFileTest, FailuresThrowTheFileManagersCodes) {
  LFile missing(Spec("missing"));
  EXPECT_EQ(Thrown([](LFile& f) { f.OpenDataFork(fsRdPerm); }, missing), fnfErr);
  EXPECT_EQ(missing.GetDataForkRefNum(), refNum_Undefined);
  // With no fork open, reading the data fork fails with rfNumErr.
  EXPECT_EQ(Thrown([](LFile& f) { f.ReadDataFork(); }, missing), rfNumErr);

  LFile file(Spec("twice"));
  file.CreateNewDataFile('zkSV', 'Fltr');
  // Creating a file that already exists throws dupFNErr.
  EXPECT_EQ(Thrown([](LFile& f) { f.CreateNewDataFile('zkSV', 'Fltr'); }, file), dupFNErr);
  FInfo info;
  FSSpec spec;
  file.GetSpecifier(spec);
  ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
  EXPECT_EQ(info.fdType, FOUR_CHAR_CODE("Fltr"));
  EXPECT_TRUE(file.UsesSpecifier(spec));
  EXPECT_FALSE(file.UsesSpecifier(Spec("other")));
}

TEST_F(LFileTest, ResourceForkOpensThroughTheResourceManager) {
  FSSpec spec = Spec("Skelvar Prefs");
  {
    LFile prefs(spec);
    prefs.CreateNewFile('zkSV', 'pref');
    // -1 marks a resource fork that isn't open.
    EXPECT_EQ(prefs.GetResourceForkRefNum(), -1);
    SInt16 refNum = prefs.OpenResourceFork(fsRdWrPerm);
    EXPECT_NE(refNum, -1);
    // Opening the fork makes it the current resource file, so AddResource below writes into it.
    EXPECT_EQ(CurResFile(), refNum);
    Handle data = NewHandle(3);
    std::memcpy(*data, "abc", 3);
    AddResource(data, 'PRIF', 1024, reinterpret_cast<ConstStr255Param>("\0"));
    ASSERT_EQ(ResError(), noErr);
    prefs.CloseResourceFork();
    EXPECT_EQ(prefs.GetResourceForkRefNum(), -1);
  }

  LFile prefs(spec);
  prefs.OpenResourceFork(fsRdPerm);
  // Reopened read-only, the resource added earlier is found in this file.
  Handle block = Get1Resource('PRIF', 1024);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(*block, 3), "abc");
  // The destructor closes the fork: nothing remains open afterwards.

  LFile plain(Spec("plain.txt"));
  plain.CreateNewDataFile('ttxt', 'TEXT');
  plain.OpenDataFork(fsWrPerm);
  SInt16 refNum = plain.GetDataForkRefNum();
  long count = 5;
  // Writes straight through the fork's refnum with FSWrite.
  ASSERT_EQ(FSWrite(refNum, &count, "hello"), noErr);
  plain.CloseDataFork();
  // This file was made with only a data fork, so opening its resource fork fails and the refnum
  // stays -1.
  EXPECT_NE(Thrown([](LFile& f) { f.OpenResourceFork(fsRdPerm); }, plain), noErr);
  EXPECT_EQ(plain.GetResourceForkRefNum(), -1);
}

TEST_F(LFileTest, AliasFindsTheFileAgain) {
  FSSpec spec = Spec("log-window");
  LFile file(spec);
  file.CreateNewDataFile('zkSV', 'LogF');
  AliasHandle alias = file.MakeAlias();
  ASSERT_NE(alias, nullptr);
  Boolean changed = true;
  // Resolving the alias sets changed, which is expected to be false here.
  LFile again(alias, changed);
  EXPECT_FALSE(changed);
  EXPECT_TRUE(again.UsesSpecifier(spec));
  DisposeHandle(reinterpret_cast<Handle>(alias));
}
