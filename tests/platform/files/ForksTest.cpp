// Opening, reading, writing, marks, ends of file, deleting and renaming.
#include "platform/files/Files.h"

#include "tests/platform/files/FilesTestSupport.h"

#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace files_test;

namespace {

// Adds nothing to ScratchFolder, so each test starts in an empty root_.
class ForksTest : public ScratchFolder {};

TEST_F(ForksTest, CreateWriteSeekReadShortReadAndDelete) {
  FSSpec spec;
  ASSERT_EQ(SpecFor(Path("data.bin"), &spec), fnfErr);
  ASSERT_EQ(FSpCreate(&spec, 'zkSV', 'eDmP', 0), noErr);
  // A second create of the same spec fails with dupFNErr.
  EXPECT_EQ(FSpCreate(&spec, 'zkSV', 'eDmP', 0), dupFNErr);

  SInt16 ref = 0;
  ASSERT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
  EXPECT_GT(ref, 0);
  long count = 10;
  ASSERT_EQ(FSWrite(ref, &count, "0123456789"), noErr);
  EXPECT_EQ(count, 10);

  // After writing 10 bytes, the EOF and the mark are both 10.
  long eof = 0, mark = 0;
  ASSERT_EQ(GetEOF(ref, &eof), noErr);
  EXPECT_EQ(eof, 10);
  ASSERT_EQ(GetFPos(ref, &mark), noErr);
  EXPECT_EQ(mark, 10);

  // Position modes, each checked by the byte read there.
  struct Case {
    SInt16 mode;
    long offset;
    char expected;
  };
  // Each read moves the mark by one. Start+3 reads '3' and leaves the mark at 4; LEOF-2 reaches 8
  // and reads '8', leaving 9; mark-5 reaches 4 and reads '4'.
  const Case cases[] = {{fsFromStart, 3, '3'}, {fsFromLEOF, -2, '8'}, {fsFromMark, -5, '4'}, {fsFromStart, 0, '0'}};
  for (const Case& c : cases) {
    ASSERT_EQ(SetFPos(ref, c.mode, c.offset), noErr) << c.mode << " " << c.offset;
    char byte = 0;
    count = 1;
    ASSERT_EQ(FSRead(ref, &count, &byte), noErr);
    EXPECT_EQ(byte, c.expected) << c.mode << " " << c.offset;
  }

  // A short read answers eofErr with the bytes actually read, and leaves the mark at the end.
  ASSERT_EQ(SetFPos(ref, fsFromStart, 7), noErr);
  char buffer[16] = {};
  count = sizeof buffer;
  // With the mark at 7, 16 bytes are asked and 3 remain.
  EXPECT_EQ(FSRead(ref, &count, buffer), eofErr);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::string(buffer, 3), "789");
  ASSERT_EQ(GetFPos(ref, &mark), noErr);
  EXPECT_EQ(mark, 10);
  count = 4;
  // At the end, zero bytes come back with eofErr.
  EXPECT_EQ(FSRead(ref, &count, buffer), eofErr);
  EXPECT_EQ(count, 0);

  // Past the end the mark stops at the end; before the start nothing moves.
  EXPECT_EQ(SetFPos(ref, fsFromStart, 50), eofErr);
  ASSERT_EQ(GetFPos(ref, &mark), noErr);
  EXPECT_EQ(mark, 10);
  EXPECT_EQ(SetFPos(ref, fsFromStart, -1), posErr);
  // fsFromMark -11 from a mark of 10 targets -1, which gives posErr.
  EXPECT_EQ(SetFPos(ref, fsFromMark, -11), posErr);
  ASSERT_EQ(GetFPos(ref, &mark), noErr);
  EXPECT_EQ(mark, 10);

  // Cutting the file below the mark pulls the mark back.
  ASSERT_EQ(SetEOF(ref, 4), noErr);
  ASSERT_EQ(GetEOF(ref, &eof), noErr);
  EXPECT_EQ(eof, 4);
  ASSERT_EQ(GetFPos(ref, &mark), noErr);
  EXPECT_EQ(mark, 4);

  // An open file cannot be deleted, so the call gives fBsyErr.
  EXPECT_EQ(FSpDelete(&spec), fBsyErr);
  ASSERT_EQ(FSClose(ref), noErr);
  // The ref number is dead after the close, so a second close and a read both give rfNumErr.
  EXPECT_EQ(FSClose(ref), rfNumErr);
  count = 1;
  EXPECT_EQ(FSRead(ref, &count, buffer), rfNumErr);

  struct stat st;
  // stat confirms that the truncation to 4 bytes reached the file on disk.
  ASSERT_EQ(stat(Path("data.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 4);
  ASSERT_EQ(FSpDelete(&spec), noErr);
  EXPECT_EQ(FSpDelete(&spec), fnfErr);
  EXPECT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), fnfErr);
}

TEST_F(ForksTest, PermissionsAndSharing) {
  WriteFile(Path("p.txt"), "abc");
  FSSpec spec;
  ASSERT_EQ(SpecFor(Path("p.txt"), &spec), noErr);

  SInt16 reader = 0, writer = 0, second = 0, shared = 0;
  ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &reader), noErr);
  long count = 1;
  // A read-only path refuses both writing and SetEOF.
  EXPECT_EQ(FSWrite(reader, &count, "x"), wrPermErr);
  EXPECT_EQ(SetEOF(reader, 0), wrPermErr);

  // A second write path to the same file is refused with the first one's number.
  ASSERT_EQ(FSpOpenDF(&spec, fsWrPerm, &writer), noErr);
  // Read-write while a write path is open fails with opWrErr and hands back the writer's ref
  // number. The shared permission is granted and gets a new number.
  EXPECT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &second), opWrErr);
  EXPECT_EQ(second, writer);
  ASSERT_EQ(FSpOpenDF(&spec, fsRdWrShPerm, &shared), noErr);
  EXPECT_NE(shared, writer);

  // Each path keeps its own mark.
  count = 2;
  // The writer's mark is at 0, so "XY" overwrites "ab", and the reader, still at 0, reads "XYc".
  ASSERT_EQ(FSWrite(writer, &count, "XY"), noErr);
  char buffer[3] = {};
  count = 3;
  ASSERT_EQ(FSRead(reader, &count, buffer), noErr);
  EXPECT_EQ(std::string(buffer, 3), "XYc");

  // 9 is not a permission value, so the call gives paramErr.
  EXPECT_EQ(FSpOpenDF(&spec, 9, &second), paramErr);
  for (SInt16 r : {reader, writer, shared}) EXPECT_EQ(FSClose(r), noErr);

  // A folder is not a file.
  FSSpec folder;
  ASSERT_EQ(SpecFor(root_, &folder), noErr);
  EXPECT_EQ(FSpOpenDF(&folder, fsRdPerm, &reader), notAFileErr);

  chmod(Path("p.txt").c_str(), 0444);
  // Root bypasses mode bits, so the permErr check runs only for other users.
  if (geteuid() != 0) {
    EXPECT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &writer), permErr);
  }
}

TEST_F(ForksTest, ForkCallsWithPositionsAndSizes) {
  WriteFile(Path("f.bin"), "");
  FSRef ref;
  Boolean isDirectory = true;
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(Path("f.bin").c_str()), &ref, &isDirectory), noErr);
  EXPECT_FALSE(isDirectory);

  const UniChar rsrc[] = {'R', 'E', 'S', 'O', 'U', 'R', 'C', 'E', '_', 'F', 'O', 'R', 'K'};
  FSIORefNum fork = 0;
  // Any fork name other than the data fork's gives errFSForkNotFound.
  EXPECT_EQ(FSOpenFork(&ref, 13, rsrc, fsRdWrPerm, &fork), errFSForkNotFound);
  HFSUniStr255 dataFork;
  ASSERT_EQ(FSGetDataForkName(&dataFork), noErr);
  ASSERT_EQ(FSOpenFork(&ref, dataFork.length, dataFork.unicode, fsRdWrPerm, &fork), noErr);

  ByteCount actual = 0;
  ASSERT_EQ(FSWriteFork(fork, fsFromStart, 0, 6, "abcdef", &actual), noErr);
  EXPECT_EQ(actual, 6u);
  // LEOF-2 on 6 bytes is position 4, so "XYZ" overwrites "ef" and extends the fork to 7 bytes,
  // with the position at 7.
  ASSERT_EQ(FSWriteFork(fork, fsFromLEOF, -2, 3, "XYZ", &actual), noErr);  // "abcdXYZ"
  SInt64 position = 0, size = 0;
  ASSERT_EQ(FSGetForkPosition(fork, &position), noErr);
  EXPECT_EQ(position, 7);
  ASSERT_EQ(FSGetForkSize(fork, &size), noErr);
  EXPECT_EQ(size, 7);

  char buffer[8] = {};
  // Reads 4 bytes from 2, which leaves the mark at 6.
  ASSERT_EQ(FSReadFork(fork, fsFromStart | 0x20, 2, 4, buffer, &actual), noErr);  // cache hint bits ignored
  EXPECT_EQ(std::string(buffer, 4), "cdXY");
  // From the mark at 6, 8 bytes are asked and only 'Z' remains.
  EXPECT_EQ(FSReadFork(fork, fsAtMark, 0, 8, buffer, &actual), eofErr);
  EXPECT_EQ(actual, 1u);
  EXPECT_EQ(buffer[0], 'Z');

  ASSERT_EQ(FSSetForkPosition(fork, fsFromStart, 5), noErr);
  // Cutting at the mark (5) sets the size to 5, and fsFromStart 100 then grows it.
  ASSERT_EQ(FSSetForkSize(fork, fsAtMark, 0), noErr);
  ASSERT_EQ(FSGetForkSize(fork, &size), noErr);
  EXPECT_EQ(size, 5);
  ASSERT_EQ(FSSetForkSize(fork, fsFromStart, 100), noErr);
  ASSERT_EQ(FSGetForkSize(fork, &size), noErr);
  EXPECT_EQ(size, 100);
  // 100 - 101 = -1, which is before the start, so the call gives posErr.
  EXPECT_EQ(FSSetForkPosition(fork, fsFromLEOF, -101), posErr);
  ASSERT_EQ(FSCloseFork(fork), noErr);
}

TEST_F(ForksTest, OpenFileInformation) {
  WriteFile(Path("open.txt"), "hello");
  FSSpec spec;
  ASSERT_EQ(SpecFor(Path("open.txt"), &spec), noErr);
  SInt16 ref = 0;
  ASSERT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
  ASSERT_EQ(SetFPos(ref, fsFromStart, 2), noErr);

  Str255 name;
  FCBPBRec pb{};
  pb.ioNamePtr = name;
  pb.ioRefNum = ref;
  ASSERT_EQ(PBGetFCBInfoSync(&pb), noErr);
  EXPECT_EQ(FromPascal(name), "open.txt");
  EXPECT_EQ(pb.ioFCBEOF, 5);
  // ioFCBCrPs is the mark set above, and the write flag reflects fsRdWrPerm.
  EXPECT_EQ(pb.ioFCBCrPs, 2);
  EXPECT_EQ(pb.ioFCBParID, spec.parID);
  EXPECT_EQ(pb.ioFCBVRefNum, spec.vRefNum);
  EXPECT_NE(pb.ioFCBFlags & kioFCBWriteMask, 0);

  // The file of a reference number, as a spec.
  FSSpec again;
  // The FCB's volume, parent and name rebuild a spec equal to the one that opened the file.
  ASSERT_EQ(FSMakeFSSpec(pb.ioFCBVRefNum, pb.ioFCBParID, name, &again), noErr);
  EXPECT_TRUE(again == spec);

  // Indexed: the open file is among the first few.
  bool found = false;
  // Walks FCB indices from 1 until the open ref is found or a call fails.
  for (SInt16 i = 1; !found; ++i) {
    FCBPBRec indexed{};
    indexed.ioFCBIndx = i;
    if (PBGetFCBInfoSync(&indexed) != noErr) break;
    found = indexed.ioRefNum == ref;
  }
  EXPECT_TRUE(found);

  ASSERT_EQ(FSClose(ref), noErr);
  pb.ioRefNum = ref;
  // A closed ref number gives rfNumErr.
  EXPECT_EQ(PBGetFCBInfoSync(&pb), rfNumErr);
}

TEST_F(ForksTest, RenameKeepsFolderIDAndRefusesExistingNames) {
  ASSERT_TRUE(std::filesystem::create_directory(Path("old")));
  WriteFile(Path("old/inside.txt"), "x");
  WriteFile(Path("taken"), "");
  // The ID is taken before the rename.
  SInt32 id = FolderID(Path("old"));

  FSSpec spec;
  ASSERT_EQ(SpecFor(Path("old"), &spec), noErr);
  EXPECT_EQ(FSpRename(&spec, PStr("taken")), dupFNErr);
  // ':' is refused in a Mac name, so the rename gives bdNamErr.
  EXPECT_EQ(FSpRename(&spec, PStr("a:b")), bdNamErr);
  ASSERT_EQ(FSpRename(&spec, PStr("new")), noErr);
  EXPECT_FALSE(std::filesystem::exists(Path("old")));

  FSSpec inside;
  // The old ID resolves to the renamed folder, so an ID follows the folder, not its path.
  ASSERT_EQ(FSMakeFSSpec(spec.vRefNum, id, PStr("inside.txt"), &inside), noErr);
  EXPECT_EQ(PathOf(inside), Path("new/inside.txt"));
}

TEST_F(ForksTest, FoldersCreateAndDelete) {
  FSSpec spec;
  ASSERT_EQ(SpecFor(Path("sub"), &spec), fnfErr);
  SInt32 created = 0;
  ASSERT_EQ(FSpDirCreate(&spec, 0, &created), noErr);
  // The ID returned by the create matches a fresh lookup of the folder.
  EXPECT_EQ(created, FolderID(Path("sub")));
  EXPECT_EQ(FSpDirCreate(&spec, 0, &created), dupFNErr);

  FSSpec child;
  ASSERT_EQ(FSMakeFSSpec(spec.vRefNum, created, PStr("c"), &child), fnfErr);
  ASSERT_EQ(FSpCreate(&child, 0, 0, 0), noErr);
  // A folder that still has an item in it cannot be deleted (fBsyErr).
  EXPECT_EQ(FSpDelete(&spec), fBsyErr);
  ASSERT_EQ(FSpDelete(&child), noErr);
  ASSERT_EQ(FSpDelete(&spec), noErr);

  // The folder is gone, so is its ID's folder.
  EXPECT_EQ(FSMakeFSSpec(spec.vRefNum, created, PStr("c"), &child), dirNFErr);
  FSSpec deep;
  // A path whose parent is missing gives dirNFErr, and creating from that spec gives dirNFErr too.
  EXPECT_EQ(SpecFor(Path("missing/file"), &deep), dirNFErr);
  EXPECT_EQ(FSpCreate(&deep, 0, 0, 0), dirNFErr);
}

TEST_F(ForksTest, ThreadsUseTheirOwnFiles) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 50;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    // Each thread uses its own file t0 to t3 and counts failures only in its own slot.
    threads.emplace_back([&, t] {
      FSSpec spec;
      SpecFor(Path(std::string("t").append(std::to_string(t))), &spec);
      if (FSpCreate(&spec, 0, 0, 0) != noErr) ++failures[t];
      for (int round = 0; round < kRounds; ++round) {
        SInt16 ref = 0;
        if (FSpOpenDF(&spec, fsRdWrPerm, &ref) != noErr) {
          ++failures[t];
          continue;
        }
        long count = sizeof round;
        FSWrite(ref, &count, &round);
        int back = -1;
        count = sizeof back;
        // Reads back the last int-sized bytes of the file and expects this round's value.
        SetFPos(ref, fsFromLEOF, -static_cast<long>(sizeof back));
        if (FSRead(ref, &count, &back) != noErr || back != round) ++failures[t];
        FSClose(ref);
      }
    });
  }
  // Threads are joined before failures is read.
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
