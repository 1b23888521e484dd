// The capture buffer: filling, wrapping, saving to packet files (new, appended, capped
// at a maximum size) and reading the saved file back; writes racing resets and saves.
#include "packets/CHandlePacketBuffer.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include <log4cpp/Category.hh>
#include <log4cpp/Priority.hh>

#include "foundation/UFileAlerts.h"
#include "packets/BigEndian.h"
#include "packets/PacketFile.h"
#include "packets/files/CSkelvarFileBuffer.h"
#include "platform/powerplant/LFileStream.h"
#include "platform/toolbox/TextUtils.h"
#include "shared2/mac/UFileUtils.h"
#include "shared2/mac/ULeftTemporaryFiles.h"
#include "tests/packets/PacketFileTestSupport.h"
#include "tests/support/AsAnotherUser.h"
#include "tests/support/CategoryLines.h"
#include "tests/support/ErrorLog.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/KillDuringSave.h"
#include "tests/support/NameSwapper.h"

using namespace pfile_test;

namespace {

constexpr UInt64 kSecond = 1000000;

void Fill(CHandlePacketBuffer& buffer, int count, UInt16 n = 100) {
  for (int i = 0; i < count; ++i) {
    OwnPacket p(n, UInt8(i), UInt64(1000 + i) * kSecond);
    ASSERT_EQ(buffer.WritePacket(&p.packet, 7, 0), noErr);
  }
}

OSErr Save(const FSSpec& spec, CHandlePacketBuffer& buffer, SInt64 max, bool append) {
  LFile file(spec);
  return buffer.WriteToFile(file, max, append);
}

}  // namespace

TEST(HandlePacketBuffer, FillsUntilFullThenCountsOverruns) {
  CHandlePacketBuffer buffer(0, 1000);
  Fill(buffer, 8);  // 116 + 8 bytes each
  EXPECT_EQ(buffer.GetBufferUsed(), 992);
  EXPECT_EQ(buffer.GetBufferSize(), 1000);
  OwnPacket p(100);
  EXPECT_EQ(buffer.WritePacket(&p.packet, 7, 0), kBufferFullErr);
  EXPECT_TRUE(buffer.IsBufferFull());
  EXPECT_EQ(buffer.WritePacket(&p.packet, 7, 0), noErr);
  EXPECT_EQ(buffer.GetPacketOverruns(), 2u);
  EXPECT_EQ(buffer.GetPacketCount(), 8);

  CPacket third = buffer.GetPacket(2, false);
  ASSERT_TRUE(third.IsValid());
  EXPECT_EQ(third.GetPacketData()[0], 2);
  EXPECT_EQ(buffer.GetMetaData(2)->fFilterID, 7);
  EXPECT_EQ(buffer.GetMetaData(2)->fOffset, 2u * 116);
  EXPECT_EQ(buffer.GetMetaData(-1), nullptr);
  EXPECT_EQ(buffer.GetMetaData(8), nullptr);
  EXPECT_FALSE(buffer.GetPacket(8, false).IsValid());

  buffer.WrapBuffer();
  EXPECT_EQ(buffer.GetPacketCount(), 0);
  EXPECT_EQ(buffer.GetRollover(), 8u);
  EXPECT_EQ(buffer.GetPacketOverruns(), 2u);
  EXPECT_EQ(buffer.GetFirstPacketNumber(), 9);
  EXPECT_FALSE(buffer.IsBufferFull());
}

// Once full, a buffer with overflow on takes the packets that follow into further blocks
// of its size, as many as its budget allows; each wrap makes the first of them the
// buffer. What finds no room anywhere is counted as lost.
TEST(HandlePacketBuffer, OverflowBlocksKeepWhatComesAfterAFullBufferUntilTheWraps) {
  struct Case {
    bool overflow;
    int blocks;  // the budget, in blocks
    int written;
    SInt32 overflowed;  // held in the overflow blocks
    UInt64 lost;
  };
  const Case cases[] = {{false, 0, 12, 0, 4}, {true, 1, 12, 4, 0}, {true, 1, 20, 8, 4}, {true, 2, 20, 12, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.blocks << " blocks, " << c.written << " packets");
    CHandlePacketBuffer buffer(0, 1000);  // 8 records of 116 + 8 bytes
    EXPECT_TRUE(buffer.SetOverflow(c.overflow, c.blocks * 1000));
    for (int i = 0; i < c.written; ++i) {
      OwnPacket p(100, UInt8(i), UInt64(1000 + i) * kSecond);
      buffer.WritePacket(&p.packet, 7, 0);
    }
    EXPECT_EQ(buffer.GetPacketCount(), 8);
    EXPECT_TRUE(buffer.IsBufferFull());
    EXPECT_EQ(buffer.GetOverflowCount(), c.overflowed);
    EXPECT_EQ(buffer.GetLostCount(), c.lost);
    EXPECT_EQ(buffer.GetPacketsSeen(), UInt64(c.written));
    EXPECT_EQ(buffer.GetPacket(7, false).GetPacketData()[0], 7) << "the full buffer is left as it was";

    // Wrap after wrap, the kept packets come back in order.
    int next = 8;
    while (buffer.IsBufferFull()) {
      buffer.WrapBuffer();
      EXPECT_EQ(buffer.GetRollover(), UInt64(next));
      EXPECT_EQ(buffer.GetPacketsSeen(), UInt64(c.written));
      for (SInt32 i = 0; i < buffer.GetPacketCount(); ++i) {
        EXPECT_EQ(buffer.GetPacket(i, false).GetPacketData()[0], next + i);
        EXPECT_EQ(buffer.GetMetaData(i)->fFilterID, 7);
      }
      next += buffer.GetPacketCount();
    }
    EXPECT_EQ(next, 8 + c.overflowed);
    EXPECT_EQ(buffer.GetOverflowCount(), 0);
    buffer.ResetBuffer(true);
    EXPECT_EQ(buffer.GetLostCount(), 0u);
  }

  // A record larger than a block is lost without taking up a block of its own.
  CHandlePacketBuffer buffer(0, 1000);
  EXPECT_TRUE(buffer.SetOverflow(true, 2000));
  Fill(buffer, 8);
  for (UInt16 n : {2000, 100, 2000, 100}) {
    OwnPacket p(n);
    buffer.WritePacket(&p.packet, 7, 0);
  }
  EXPECT_EQ(buffer.GetLostCount(), 2u);
  EXPECT_EQ(buffer.GetOverflowCount(), 2);
  buffer.WrapBuffer();
  EXPECT_EQ(buffer.GetPacketCount(), 2);
  EXPECT_FALSE(buffer.IsBufferFull());
}

TEST(HandlePacketBuffer, FullResetKeepsStartOnlyAfterACapture) {
  CHandlePacketBuffer never(0, 1000);
  never.ResetBuffer(true);
  EXPECT_EQ(never.GetStartTime(), CPacketBuffer::kTimeNotSet);

  CHandlePacketBuffer stopped(0, 1000);
  stopped.SetStartTime(5 * kSecond);
  stopped.SetStopTime(6 * kSecond);
  stopped.ResetBuffer(true);
  EXPECT_EQ(stopped.GetStartTime(), 5 * kSecond);
  EXPECT_GT(stopped.GetDuration(), 1000u);  // the stop time became now
}

TEST(HandlePacketBuffer, ResizeDiscardsContents) {
  CHandlePacketBuffer buffer(0, 1000);
  Fill(buffer, 3);
  EXPECT_EQ(buffer.ResizeBuffer(4096), noErr);
  EXPECT_EQ(buffer.GetPacketCount(), 0);
  EXPECT_EQ(buffer.GetBufferSize(), 4096);
  Fill(buffer, 30);
}

class HandlePacketBufferFile : public ScratchFiles {};

TEST_F(HandlePacketBufferFile, SavedFileIsHeaderAndRecordsAndReadsBack) {
  CHandlePacketBuffer buffer(0, 4096);
  Fill(buffer, 3, 61);  // odd lengths are padded
  Write("a.pkt", {});
  ASSERT_EQ(Save(Spec("a.pkt"), buffer, 1 << 20, true), noErr);

  const Bytes file = Read("a.pkt");
  ASSERT_EQ(file.size(), 50u + 3 * 78);
  const QuibFileHeader h = QuibFileHeader::Read(file);
  EXPECT_EQ(h.fVersion, 7);
  EXPECT_EQ(h.fFileLength, file.size());
  EXPECT_EQ(h.fPacketCount, 3u);
  EXPECT_EQ(h.fFirstPacketTime, 1000u);
  EXPECT_EQ(h.fLastPacketTime, 1002u);
  for (int i = 0; i < 3; ++i) {
    const UInt8* stored = reinterpret_cast<const UInt8*>(buffer.GetPacket(i, false).GetPacketHeader());
    EXPECT_EQ(std::memcmp(file.data() + 50 + 78 * i, stored, 16 + 61), 0) << i;
  }

  LFileStream stream(Spec("a.pkt"));
  CSkelvarFileBuffer reader(&stream, 0, 262144);
  StAlertScript alerts;
  ASSERT_TRUE(reader.OpenFile());
  EXPECT_TRUE(alerts.Shown().empty());
  ASSERT_EQ(reader.GetPacketCount(), 3);
  for (int i = 0; i < 3; ++i) {
    CPacket p = reader.GetPacket(i, true);
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(p.GetPacketLength(), 61);
    EXPECT_EQ(p.GetTimeStamp(), UInt64(1000 + i) * kSecond);
    EXPECT_EQ(std::memcmp(p.GetPacketData(), buffer.GetPacket(i, false).GetPacketData(), 61), 0);
  }
  EXPECT_EQ(reader.GetStartTime(), 1000 * kSecond);
}

// The file's length is held in 32 bits: an append that would carry a file past 4 GB
// writes the whole records that end by then, whatever larger limit it was given.
TEST_F(HandlePacketBufferFile, AnAppendNeverCarriesAFilePastFourGigabytes) {
  const SInt64 start = kMaxPacketFileLength - 300;  // room for two records of 116 bytes
  QuibFileHeader h;
  h.fVersion = 7;
  h.fFileLength = UInt32(start);
  h.fPacketCount = 1;
  Bytes head(QuibFileHeader::kSize);
  h.Write(std::span<UInt8, QuibFileHeader::kSize>(head.data(), QuibFileHeader::kSize));
  Write("big.pkt", head);
  std::filesystem::resize_file(Path("big.pkt"), std::uintmax_t(start));  // sparse

  CHandlePacketBuffer buffer(0, 4096);
  Fill(buffer, 5);
  EXPECT_EQ(Save(Spec("big.pkt"), buffer, SInt64(8) << 30, true), CHandlePacketBuffer::kFileFullErr);
  const std::uintmax_t size = std::filesystem::file_size(Path("big.pkt"));
  EXPECT_EQ(size, std::uintmax_t(start + 2 * 116));
  std::ifstream in(Path("big.pkt"), std::ios::binary);
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  const QuibFileHeader after = QuibFileHeader::Read(head);
  EXPECT_EQ(after.fFileLength, size);
  EXPECT_EQ(after.fPacketCount, 3u);
}

// Saving to a file that is not there yet makes it without a failure being logged.
TEST_F(HandlePacketBufferFile, TheFirstSaveToANewFileLogsNoError) {
  CHandlePacketBuffer buffer(0, 4096);
  Fill(buffer, 3);
  StAlertScript alerts;
  testsupport::ErrorLog errors;
  EXPECT_EQ(Save(Spec("new.pkt"), buffer, 1 << 20, true), noErr);
  EXPECT_EQ(errors.Take(), "");
  EXPECT_EQ(std::filesystem::file_size(Path("new.pkt")), 50u + 3 * 116);
}

TEST_F(HandlePacketBufferFile, AppendsToAnExistingFile) {
  CHandlePacketBuffer first(0, 8192);
  Fill(first, 10);
  ASSERT_EQ(Save(Spec("b.pkt"), first, 1 << 20, true), noErr);
  CHandlePacketBuffer second(0, 8192);
  for (int i = 0; i < 5; ++i) {
    OwnPacket p(100, 0x50, UInt64(2000 + i) * kSecond);
    second.WritePacket(&p.packet, 1, 0);
  }
  ASSERT_EQ(Save(Spec("b.pkt"), second, 1 << 20, true), noErr);
  const Bytes file = Read("b.pkt");
  const QuibFileHeader h = QuibFileHeader::Read(file);
  EXPECT_EQ(h.fPacketCount, 15u);
  EXPECT_EQ(h.fFileLength, file.size());
  EXPECT_EQ(file.size(), 50u + 15 * 116);
  EXPECT_EQ(h.fFirstPacketTime, 1000u);
  EXPECT_EQ(h.fLastPacketTime, 2004u);
}

TEST_F(HandlePacketBufferFile, AppendRefusesOtherVersionsAndWritesNothing) {
  Bytes old(80, 0);
  old[0] = 6;
  Write("c.pkt", old);
  CHandlePacketBuffer buffer(0, 4096);
  Fill(buffer, 2);
  EXPECT_EQ(Save(Spec("c.pkt"), buffer, 1 << 20, true), OSErr(0x7274));  // 'asrt'
  EXPECT_EQ(Read("c.pkt"), old);
}

// An append writes to the file at the name itself and only to one that is ours: a link,
// a second name of another file, a pipe, a folder or another user's file planted there is refused,
// and neither it nor what it leads to changes.
TEST_F(HandlePacketBufferFile, AppendRefusesWhatIsPlantedAtTheName) {
  CHandlePacketBuffer earlier(0, 8192);
  Fill(earlier, 3);
  CHandlePacketBuffer buffer(0, 8192);
  Fill(buffer, 2);
  const bool root = geteuid() == 0;
  enum class Plant { Link, DanglingLink, HardLink, Pipe, Folder, OthersFile, FolderOwnersFile };
  struct Case {
    const char* what;
    Plant plant;
    OSErr expected;
  };
  const Case cases[] = {
      {"a link to a packet file", Plant::Link, notAFileErr},
      {"a link to nothing", Plant::DanglingLink, notAFileErr},
      {"a second name of a packet file", Plant::HardLink, notAFileErr},
      {"a pipe", Plant::Pipe, notAFileErr},
      {"a folder", Plant::Folder, UFileAlerts::kFolderAtNameErr},
      {"a packet file of another user", Plant::OthersFile, permErr},
      {"a packet file of the folder's owner", Plant::FolderOwnersFile, noErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!root && (c.plant == Plant::OthersFile || c.plant == Plant::FolderOwnersFile)) {
      std::printf("skipped \"%s\": giving a file to another user needs root\n", c.what);
      continue;
    }
    const std::string folder = Path("shared");
    const std::string target = folder + "/save.pkt";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    ASSERT_EQ(Save(Spec("private.pkt"), earlier, 1 << 20, true), noErr);
    const Bytes before = Read("private.pkt");
    switch (c.plant) {
      case Plant::Link: ASSERT_EQ(symlink(Path("private.pkt").c_str(), target.c_str()), 0); break;
      case Plant::DanglingLink: ASSERT_EQ(symlink(Path("made.pkt").c_str(), target.c_str()), 0); break;
      case Plant::HardLink: ASSERT_EQ(link(Path("private.pkt").c_str(), target.c_str()), 0); break;
      case Plant::Pipe: ASSERT_EQ(mkfifo(target.c_str(), 0666), 0); break;
      case Plant::Folder: ASSERT_EQ(mkdir(target.c_str(), 0755), 0); break;
      case Plant::FolderOwnersFile: ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0); [[fallthrough]];
      case Plant::OthersFile:
        std::filesystem::copy_file(Path("private.pkt"), target);
        ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(target.c_str(), 0666), 0);
        break;
    }
    FSSpec spec{};
    ASSERT_EQ(FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(target.c_str()), &spec, nullptr), noErr);
    EXPECT_EQ(Save(spec, buffer, 1 << 20, true), c.expected);
    EXPECT_EQ(Read("private.pkt"), before) << "the file a link or second name leads to changed";
    EXPECT_FALSE(std::filesystem::exists(Path("made.pkt"))) << "a file was made where a link leads";
    struct stat st {};
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    if (c.expected == noErr) {
      EXPECT_EQ(QuibFileHeader::Read(Read("shared/save.pkt")).fPacketCount, 5u);
    } else if (c.plant == Plant::OthersFile) {
      EXPECT_EQ(Read("shared/save.pkt"), before);
    } else {
      EXPECT_FALSE(S_ISREG(st.st_mode) && st.st_nlink == 1) << "what was planted was replaced";
    }
    std::filesystem::remove_all(folder);
    std::filesystem::remove(Path("private.pkt"));
  }
}

// The maximum size holds only whole records: room for two and a half gives two.
TEST_F(HandlePacketBufferFile, MaximumSizeKeepsWholeRecords) {
  CHandlePacketBuffer buffer(0, 4096);
  Fill(buffer, 5);
  Write("d.pkt", {});
  // A new file: the header counts toward the maximum.
  ASSERT_EQ(Save(Spec("d.pkt"), buffer, 50 + 116 * 2 + 58, false), CHandlePacketBuffer::kFileFullErr);
  Bytes file = Read("d.pkt");
  EXPECT_EQ(file.size(), 50u + 2 * 116);
  EXPECT_EQ(QuibFileHeader::Read(file).fPacketCount, 2u);
  EXPECT_EQ(QuibFileHeader::Read(file).fFileLength, file.size());
  // Appending: the room is what the existing file leaves.
  ASSERT_EQ(Save(Spec("d.pkt"), buffer, SInt32(file.size()) + 116 + 58, true), CHandlePacketBuffer::kFileFullErr);
  file = Read("d.pkt");
  EXPECT_EQ(file.size(), 50u + 3 * 116);
  EXPECT_EQ(QuibFileHeader::Read(file).fPacketCount, 3u);
}

// Saving over a file larger than the maximum used to truncate it and then give up.
TEST_F(HandlePacketBufferFile, ReplacingNeverDestroysWithoutWriting) {
  const Bytes big(10000, 0xEE);
  Write("e.pkt", big);
  CHandlePacketBuffer buffer(0, 4096);
  Fill(buffer, 8);
  ASSERT_EQ(Save(Spec("e.pkt"), buffer, 5000, false), noErr);
  Bytes file = Read("e.pkt");
  EXPECT_EQ(file.size(), 50u + 8 * 116);
  EXPECT_EQ(QuibFileHeader::Read(file).fPacketCount, 8u);

  // No room even for a header: the file stays as it was.
  Write("f.pkt", big);
  EXPECT_EQ(Save(Spec("f.pkt"), buffer, 40, false), CHandlePacketBuffer::kFileFullErr);
  EXPECT_EQ(Read("f.pkt"), big);
  EXPECT_EQ(FileCount(), 2u);  // no temporary file left behind
}

// Replacing a private packet file keeps it private.
TEST_F(HandlePacketBufferFile, ReplacingKeepsTheFilesMode) {
  CHandlePacketBuffer buffer(0, 4096);
  Fill(buffer, 3);
  for (const auto mode : {std::filesystem::perms(0600), std::filesystem::perms(0640), std::filesystem::perms(0644)}) {
    Write("private.pkt", Bytes(100, 0xEE));
    std::filesystem::permissions(Path("private.pkt"), mode);
    ASSERT_EQ(Save(Spec("private.pkt"), buffer, 100000, false), noErr);
    EXPECT_EQ(Read("private.pkt").size(), 50u + 3 * 116);
    EXPECT_EQ(std::filesystem::status(Path("private.pkt")).permissions(), mode);
  }
}

// Writes from another thread while this one resets, resizes and saves: the buffer's
// counts stay consistent and every stored record is whole (run under the sanitizers).
TEST_F(HandlePacketBufferFile, WritesRaceResetsResizesAndSaves) {
  CHandlePacketBuffer buffer(0, 64 * 1024);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    OwnPacket p(200, 0x11);
    while (!stop.load()) buffer.WritePacket(&p.packet, 3, 0);
  });
  Write("g.pkt", {});
  const FSSpec spec = Spec("g.pkt");
  for (int i = 0; i < 200; ++i) {
    switch (i % 4) {
      case 0: buffer.ResetBuffer(i % 8 == 0); break;
      case 1: ASSERT_EQ(buffer.ResizeBuffer(32 * 1024 + 1024 * (i % 16)), noErr); break;
      case 2: {
        const OSErr err = Save(spec, buffer, 1 << 20, false);
        EXPECT_TRUE(err == noErr) << err;
        break;
      }
      default: buffer.WrapBuffer(); break;
    }
    const SInt32 count = buffer.GetPacketCount();
    if (count > 0) {
      CPacket last = buffer.GetPacket(count - 1, true);
      if (last.IsValid()) {
        EXPECT_EQ(last.GetPacketLength(), 200);
      }
    }
  }
  stop = true;
  writer.join();
  const Bytes file = Read("g.pkt");
  const QuibFileHeader h = QuibFileHeader::Read(file);
  EXPECT_EQ(h.fFileLength, file.size());
  EXPECT_EQ(file.size(), 50u + h.fPacketCount * 216);
}

// What a reader makes of a file whose append was cut short at some byte: the header (old
// or new, written only after the records) describes whole records only, and the reader
// keeps those and says that more follows.
TEST_F(HandlePacketBufferFile, AppendCutShortReadsBackTheOldRecordsWithAnAlert) {
  CHandlePacketBuffer first(0, 8192);
  Fill(first, 4);
  ASSERT_EQ(Save(Spec("base.pkt"), first, 1 << 20, true), noErr);
  const Bytes base = Read("base.pkt");
  CHandlePacketBuffer second(0, 8192);
  Fill(second, 3);
  ASSERT_EQ(Save(Spec("base.pkt"), second, 1 << 20, true), noErr);
  const Bytes appended = Read("base.pkt");
  ASSERT_EQ(appended.size(), base.size() + 3 * 116);

  // The old header with part of the new records after the old ones.
  for (size_t cut : {size_t(1), size_t(16), size_t(116), size_t(116 + 60), size_t(3 * 116 - 1)}) {
    Bytes torn(base);
    torn.insert(torn.end(), appended.begin() + long(base.size()),
                appended.begin() + long(base.size() + cut));
    Write("torn.pkt", torn);
    LFileStream stream(Spec("torn.pkt"));
    CSkelvarFileBuffer reader(&stream, 0, 262144);
    StAlertScript alerts;
    ASSERT_TRUE(reader.OpenFile()) << cut;
    ASSERT_EQ(alerts.Shown().size(), 1u) << cut;
    EXPECT_NE(alerts.Shown()[0].message.find("holds " + std::to_string(cut) + " bytes after the packets its header counts (4)"),
              std::string::npos)
        << alerts.Shown()[0].message;
    EXPECT_NE(alerts.Shown()[0].message.find("torn.pkt"), std::string::npos);
    ASSERT_EQ(reader.GetPacketCount(), 4) << cut;
    EXPECT_EQ(reader.GetPacket(3, true).GetPacketData()[0], 3) << cut;
  }
}

// A process killed at any moment of its appends leaves a file that reads back whole.
TEST_F(HandlePacketBufferFile, AppendKilledAtAnyMomentLeavesAReadableFile) {
  for (int delay : {2, 5, 11, 23, 47}) {
    const std::string name = "killed-" + std::to_string(delay) + ".pkt";
    {
      CHandlePacketBuffer first(0, 8192);
      Fill(first, 5);
      ASSERT_EQ(Save(Spec(name), first, 1 << 30, true), noErr);
    }
    const pid_t child = forked::Fork([&] {
      CHandlePacketBuffer more(0, 65536);
      for (int i = 0; i < 100; ++i) {
        OwnPacket p(300, UInt8(i), UInt64(3000 + i) * kSecond);
        more.WritePacket(&p.packet, 0, 0);
      }
      for (;;) {
        Save(Spec(name), more, 1 << 30, true);
      }
    });
    ASSERT_GE(child, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    const QuibFileHeader h = QuibFileHeader::Read(Read(name));
    LFileStream stream(Spec(name));
    CSkelvarFileBuffer reader(&stream, 0, 1 << 24);
    StAlertScript alerts;
    ASSERT_TRUE(reader.OpenFile()) << delay;
    // At most the note that a cut append left bytes after the counted packets.
    EXPECT_LE(alerts.Shown().size(), 1u) << delay;
    ASSERT_EQ(UInt32(reader.GetPacketCount()), h.fPacketCount) << delay;
    ASSERT_EQ((h.fPacketCount - 5) % 100, 0u) << "appends are whole";
    for (SInt32 i = 5; i < reader.GetPacketCount(); ++i) {
      CPacket p = reader.GetPacket(i, true);
      ASSERT_TRUE(p.IsValid());
      ASSERT_EQ(p.GetPacketLength(), 300);
      ASSERT_EQ(p.GetPacketData()[299], UInt8((i - 5) % 100 + 299)) << i;
    }
  }
}

TEST_F(HandlePacketBufferFile, ReplacingRemovesTemporaryFilesOfEndedSaves) {
  const std::string own = ".~" + std::to_string(::getpid()) + "-7.tmp";  // a save running now
  const std::vector<std::string> kept = {own, "notes.tmp", ".~12-x.tmp", "c.pkt"};
  const std::vector<std::string> stray = {".~2147483646-0.tmp", ".~2147483645-12.tmp"};
  for (const auto& names : {kept, stray}) {
    for (const std::string& name : names) Write(name, {1, 2, 3});
  }
  CHandlePacketBuffer buffer(0, 4096);
  Fill(buffer, 2);
  ASSERT_EQ(Save(Spec("c.pkt"), buffer, 1 << 20, false), noErr);
  for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(Path(name))) << name;
  for (const std::string& name : stray) EXPECT_FALSE(std::filesystem::exists(Path(name))) << name;
  EXPECT_EQ(FileCount(), kept.size()) << "the save left no file of its own";
}

namespace {

// The packets a file must hold: length, tag and time of each, in order.
struct SExpected {
  UInt16 length;
  UInt8 tag;
  UInt64 time;
};

void FillExpected(CHandlePacketBuffer& buffer, std::vector<SExpected>& out, int count, UInt16 n,
                  UInt8 tag, UInt64 firstSecond) {
  for (int i = 0; i < count; ++i) {
    const SExpected e{n, UInt8(tag + i), (firstSecond + UInt64(i)) * kSecond};
    OwnPacket p(e.length, e.tag, e.time);
    ASSERT_EQ(buffer.WritePacket(&p.packet, 0, 0), noErr);
    out.push_back(e);
  }
}

// The packets of the file, each compared whole with what was saved; "" when they are the
// expected ones followed by `repeats` copies of `more` (any number when repeats < 0).
std::string Compare(const FSSpec& spec, const std::vector<SExpected>& expected,
                    const std::vector<SExpected>& more, std::vector<std::string>& alerts) {
  LFileStream stream(spec);
  CSkelvarFileBuffer reader(&stream, 0, 1 << 20);
  StAlertScript script;
  if (!reader.OpenFile()) return "the file does not open";
  for (const auto& a : script.Shown()) alerts.push_back(a.message);
  const size_t count = size_t(reader.GetPacketCount());
  if (count < expected.size() || (more.empty() ? count != expected.size()
                                               : (count - expected.size()) % more.size() != 0)) {
    return "the file holds " + std::to_string(count) + " packets";
  }
  for (size_t i = 0; i < count; ++i) {
    const SExpected& e = i < expected.size() ? expected[i] : more[(i - expected.size()) % more.size()];
    CPacket p = reader.GetPacket(SInt32(i), true);
    if (!p.IsValid() || p.GetPacketLength() != e.length || p.GetTimeStamp() != e.time) {
      return "packet " + std::to_string(i) + " differs";
    }
    // Byte b of a packet is tag + b: its bytes are those of a ramp from the tag.
    static const std::vector<UInt8> ramp = [] {
      std::vector<UInt8> r(256 + 65536);
      for (size_t k = 0; k < r.size(); ++k) r[k] = UInt8(k);
      return r;
    }();
    if (std::memcmp(p.GetPacketData(), ramp.data() + e.tag, e.length) != 0) {
      return "packet " + std::to_string(i) + " data differs";
    }
  }
  return "";
}

}  // namespace

// A writer killed at many moments of a replacing and of an appending save of some
// megabytes, then the next normal save: the file reads back with all its old packets and
// none or all of the new ones (whole saves only), and the normal save after it is clean.
TEST_F(HandlePacketBufferFile, SavesKilledAtManyMomentsKeepOldPacketsAndWholeNewOnes) {
  std::vector<SExpected> base;
  CHandlePacketBuffer first(0, 1 << 16);
  FillExpected(first, base, 5, 301, 0x10, 1000);
  std::vector<SExpected> big;
  CHandlePacketBuffer large(0, 6 << 20);
  FillExpected(large, big, 3000, 1514, 0x40, 5000);  // about 4.6 MB a save
  std::vector<SExpected> small;
  CHandlePacketBuffer next(0, 1 << 16);
  FillExpected(next, small, 3, 99, 0x70, 9000);

  int cutAppends = 0;
  int leftTemporary = 0;
  for (const bool append : {false, true}) {
    for (const killtest::Micros moment : killtest::Moments(12, killtest::Micros(150000))) {
      const std::string what = std::string(append ? "append" : "replace") + " killed after " +
                               std::to_string(moment.count()) + " us";
      Write("k.pkt", {});
      const FSSpec spec = Spec("k.pkt");
      ASSERT_EQ(Save(spec, first, 1 << 30, false), noErr);
      killtest::KillWhileSaving([&] { Save(spec, large, 1 << 30, append); }, moment);
      leftTemporary += FileCount() > 1 ? 1 : 0;

      std::vector<std::string> alerts;
      std::vector<SExpected> now;
      if (append) {
        ASSERT_EQ(Compare(spec, base, big, alerts), "") << what;
        cutAppends += alerts.empty() ? 0 : 1;
        for (const std::string& a : alerts) EXPECT_NE(a.find("did not finish"), std::string::npos) << what << a;
        LFileStream stream(spec);
        CSkelvarFileBuffer reader(&stream, 0, 1 << 20);
        StAlertScript quiet;
        ASSERT_TRUE(reader.OpenFile());
        now = base;
        for (size_t i = base.size(); i < size_t(reader.GetPacketCount()); ++i) now.push_back(big[(i - base.size()) % big.size()]);
      } else {
        const std::string asOld = Compare(spec, base, {}, alerts);
        if (!asOld.empty()) {
          alerts.clear();
          ASSERT_EQ(Compare(spec, big, {}, alerts), "") << what << ": neither the old nor the new file";
          now = big;
        } else {
          now = base;
        }
        EXPECT_TRUE(alerts.empty()) << what;
      }

      // The next normal save appends to exactly what was there, and sweeps the killed
      // save's temporary file.
      ASSERT_EQ(Save(spec, next, 1 << 30, true), noErr) << what;
      now.insert(now.end(), small.begin(), small.end());
      alerts.clear();
      ASSERT_EQ(Compare(spec, now, {}, alerts), "") << what;
      EXPECT_TRUE(alerts.empty()) << what << ": " << (alerts.empty() ? "" : alerts[0]);
      const QuibFileHeader h = QuibFileHeader::Read(Read("k.pkt"));
      EXPECT_EQ(h.fFileLength, Read("k.pkt").size()) << what;
      EXPECT_EQ(FileCount(), 1u) << what;
    }
  }
  std::printf("kills that cut an append: %d of 12; replaces that left a temporary file: %d of 12\n",
              cutAppends, leftTemporary);
}

// A file whose header says more than the file holds (its end lost): an append keeps the
// whole records that remain, counts only those, and puts the new ones after them.
TEST_F(HandlePacketBufferFile, AppendToAFileShorterThanItsHeaderKeepsItsWholeRecords) {
  std::vector<SExpected> base;
  CHandlePacketBuffer first(0, 1 << 16);
  FillExpected(first, base, 4, 100, 0x10, 1000);
  Write("s.pkt", {});
  ASSERT_EQ(Save(Spec("s.pkt"), first, 1 << 30, false), noErr);
  Bytes file = Read("s.pkt");
  file.erase(file.end() - 50, file.end());  // the last record torn
  Write("s.pkt", file);
  base.pop_back();

  std::vector<SExpected> more;
  CHandlePacketBuffer second(0, 1 << 16);
  FillExpected(second, more, 2, 77, 0x30, 2000);
  ASSERT_EQ(Save(Spec("s.pkt"), second, 1 << 30, true), noErr);
  base.insert(base.end(), more.begin(), more.end());
  std::vector<std::string> alerts;
  EXPECT_EQ(Compare(Spec("s.pkt"), base, {}, alerts), "");
  EXPECT_TRUE(alerts.empty());
}

// After its checked open the save file is written, cut and synced only through that
// opening, and a replace never opens the name at all: another user who keeps swapping a
// link to a victim, a file of their own or a FIFO in at the name (the folder open to all)
// gets nothing opened or written, and no save blocks.
TEST_F(HandlePacketBufferFile, AnotherUserSwappingThingsInAtTheNameGetsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_TRUE(testsupport::AnotherUserReaches({Path("")}));
  ASSERT_EQ(::chmod(Path("").c_str(), 0777), 0);
  ASSERT_EQ(::mkdir(Path("private").c_str(), 0700), 0);
  const std::string victim = Path("private/victim");
  Write("private/victim", Bytes(100, 'v'));
  CHandlePacketBuffer buffer(0, 8192);
  Fill(buffer, 20);
  StAlertScript alerts;
  for (const bool append : {true, false}) {
    SCOPED_TRACE(append ? "append" : "replace");
    Write("s.pkt", {});
    ASSERT_EQ(Save(Spec("s.pkt"), buffer, 1 << 30, false), noErr);
    testsupport::NameSwapper other(root_, "s.pkt", victim);
    ASSERT_TRUE(other.Ready());
    ASSERT_TRUE(other.Start());
    int saved = 0;
    const auto longest = other.RunRounds(
        60, 10,
        [&](int) {
          LFile file(Spec("s.pkt"));
          if (buffer.WriteToFile(file, 1 << 30, append) == noErr) ++saved;
          // Whatever fork the save leaves open is its own file's.
          if (const SInt16 ref = file.GetDataForkRefNum(); ref != refNum_Undefined) {
            long one = 1;
            FSWrite(ref, &one, "x");
          }
        },
        [&] { return saved > 0; });
    ASSERT_TRUE(other.Stop());
    EXPECT_GT(saved, 0);
    EXPECT_EQ(other.FifoReadersFreed(), 0) << "a save blocked on the FIFO (the longest took " << longest.count() << " ms)";
    EXPECT_EQ(other.Touches(), 0) << "the victim, the other user's file or the FIFO was opened";
    EXPECT_EQ(other.VictimSize(), 100);
    EXPECT_EQ(other.OwnSize(), 0);
  }
}

// A save on its thread that does not end (a disk that does not answer) holds the buffer's
// end for at most the bound; the save then ends on its own, with the records it was given,
// once the disk answers.
TEST_F(HandlePacketBufferFile, TheEndOfABufferWaitsABoundedTimeForASaveThatHangs) {
  std::mutex gate;
  std::condition_variable opened;
  bool open = false;
  CHandlePacketBuffer::SetWriteStartHook([&] {
    std::unique_lock lock(gate);
    opened.wait(lock, [&] { return open; });
  });
  const auto release = [&] {
    {
      std::lock_guard lock(gate);
      open = true;
    }
    opened.notify_all();
  };
  // Frees the save should the buffer's end wait for it (as it must not).
  std::thread releaser([&] {
    std::unique_lock lock(gate);
    opened.wait_for(lock, std::chrono::seconds(5), [&] { return open; });
    lock.unlock();
    release();
  });
  auto buffer = std::make_unique<CHandlePacketBuffer>(0, 8192);
  Fill(*buffer, 10);
  Write("hung.pkt", {});
  ASSERT_TRUE(buffer->StartWriteToFile(Spec("hung.pkt"), 1 << 30, false));
  const auto start = std::chrono::steady_clock::now();
  buffer.reset();
  const auto took = std::chrono::steady_clock::now() - start;
  // Well short of the release at 5 s, with room for a loaded, sanitized run.
  EXPECT_LT(took, CHandlePacketBuffer::kWriteWaitBound + std::chrono::seconds(3));
  EXPECT_EQ(CHandlePacketBuffer::RunningLetGoWrites(), 1);
  release();
  releaser.join();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (CHandlePacketBuffer::RunningLetGoWrites() != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  CHandlePacketBuffer::SetWriteStartHook(nullptr);
  ASSERT_EQ(CHandlePacketBuffer::RunningLetGoWrites(), 0);
  const Bytes file = Read("hung.pkt");
  ASSERT_EQ(file.size(), 50u + 10 * 116);
  EXPECT_EQ(QuibFileHeader::Read(file).fPacketCount, 10u);
}

// Packets that came after the buffer filled wait in the overflow blocks and are the
// window's as much as the buffer's: a save writes them after the buffer's, in order, and a
// maximum size keeps the whole records that fit, across the blocks.
TEST_F(HandlePacketBufferFile, ASaveHoldsThePacketsOfTheOverflowBlocksToo) {
  CHandlePacketBuffer buffer(0, 1000);  // eight 100-byte packets a block
  ASSERT_TRUE(buffer.SetOverflow(true));
  std::vector<SExpected> sent;
  for (int i = 0; i < 20; ++i) {
    const SExpected e{100, UInt8(0x10 + i), UInt64(1000 + i) * kSecond};
    OwnPacket p(e.length, e.tag, e.time);
    buffer.WritePacket(&p.packet, 0, 0);
    sent.push_back(e);
  }
  ASSERT_EQ(buffer.GetPacketCount(), 8);
  ASSERT_EQ(buffer.GetOverflowCount(), 12);
  struct Case {
    bool append;
    SInt64 max;
    size_t kept;
    OSErr result;
  };
  for (const Case& c : {Case{false, 1 << 20, 20, noErr}, Case{true, 1 << 20, 20, noErr},
                        Case{false, 50 + 10 * 116 + 50, 10, CHandlePacketBuffer::kFileFullErr}}) {
    SCOPED_TRACE(std::string(c.append ? "append" : "replace") + " with room for " + std::to_string(c.kept));
    std::filesystem::remove(Path("all.pkt"));
    ASSERT_EQ(Save(Spec("all.pkt"), buffer, c.max, c.append), c.result);
    std::vector<std::string> alerts;
    EXPECT_EQ(Compare(Spec("all.pkt"), std::vector<SExpected>(sent.begin(), sent.begin() + long(c.kept)), {},
                      alerts),
              "");
    EXPECT_TRUE(alerts.empty());
    const QuibFileHeader h = QuibFileHeader::Read(Read("all.pkt"));
    EXPECT_EQ(h.fFirstPacketTime, 1000u);
    EXPECT_EQ(h.fLastPacketTime, UInt32(1000 + c.kept - 1));
  }
  EXPECT_EQ(buffer.GetOverflowCount(), 12) << "a save takes nothing out of the window";
}

// A replace whose file was removed after the user agreed to replace it makes the file
// anew, on the caller's thread and on a save's own; a folder at the name is refused as
// a folder and stays as it is.
TEST_F(HandlePacketBufferFile, AReplaceMakesAFileThatIsGoneAndRefusesAFolder) {
  CHandlePacketBuffer buffer(0, 4096);
  Fill(buffer, 3);
  ASSERT_EQ(::mkdir(Path("folder.pkt").c_str(), 0755), 0);
  for (const bool ownThread : {false, true}) {
    SCOPED_TRACE(ownThread ? "on its own thread" : "on the caller's thread");
    auto save = [&](const std::string& name) {
      if (!ownThread) return Save(Spec(name), buffer, 1 << 20, false);
      EXPECT_TRUE(buffer.StartWriteToFile(Spec(name), 1 << 20, false));
      buffer.WaitForWrite();
      OSErr result = -1;
      EXPECT_TRUE(buffer.TakeWriteResult(result));
      return result;
    };
    const std::string gone = ownThread ? "gone-2.pkt" : "gone-1.pkt";
    EXPECT_EQ(save(gone), noErr);
    EXPECT_EQ(Read(gone).size(), 50u + 3 * 116);
    EXPECT_EQ(QuibFileHeader::Read(Read(gone)).fPacketCount, 3u);
    testsupport::ErrorLog errors;
    EXPECT_EQ(save("folder.pkt"), UFileAlerts::kFolderAtNameErr);
    EXPECT_TRUE(std::filesystem::is_directory(Path("folder.pkt")));
    // The log line names the file and says why in words.
    EXPECT_NE(errors.Take().find("the save to \"" + Path("folder.pkt") + "\" failed: a folder is at that name"),
              std::string::npos);
  }
  EXPECT_EQ(FileCount(), 3u) << "no temporary file is left";
}

namespace {

// Holds a writing thread in a hook until opened; every wait is bounded, so that a fault
// fails the test rather than hangs it.
struct Gate {
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
  int entered = 0;
  void Pass() {
    std::unique_lock hold(lock);
    ++entered;
    changed.notify_all();
    changed.wait_for(hold, std::chrono::seconds(60), [&] { return open; });
  }
  bool WaitEntered() {
    std::unique_lock hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(60), [&] { return entered > 0; });
  }
  void Open() {
    {
      std::lock_guard hold(lock);
      open = true;
    }
    changed.notify_all();
  }
};

bool WaitForNoLetGoWrites() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (CHandlePacketBuffer::RunningLetGoWrites() != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return CHandlePacketBuffer::RunningLetGoWrites() == 0;
}

}  // namespace

// A save let go of in the middle of its records keeps an owner: given time it finishes
// the file whole; cut, an append's file is cut back to the packets its header counts and a
// replace leaves the old file and no temporary one, also once the held write goes on.
TEST_F(HandlePacketBufferFile, ASaveLetGoOfIsFinishedOrCutCleanlyByItsOwner) {
  std::vector<SExpected> base;
  CHandlePacketBuffer first(0, 1 << 16);
  FillExpected(first, base, 5, 301, 0x10, 1000);
  const Bytes none;
  for (const bool append : {false, true}) {
    for (const bool finish : {true, false}) {
      SCOPED_TRACE(std::string(append ? "append" : "replace") + (finish ? " finished" : " cut"));
      Write("let.pkt", none);
      ASSERT_EQ(Save(Spec("let.pkt"), first, 1 << 30, false), noErr);
      const Bytes before = Read("let.pkt");
      auto buffer = std::make_unique<CHandlePacketBuffer>(0, 3 << 20);  // records in some pieces
      std::vector<SExpected> added;
      FillExpected(*buffer, added, 2000, 1400, 0x40, 5000);
      Gate gate;
      CHandlePacketBuffer::SetWritePieceHook([&] { gate.Pass(); });
      ASSERT_TRUE(buffer->StartWriteToFile(Spec("let.pkt"), 1 << 30, append));
      CHandlePacketBuffer::SetWritePieceHook(nullptr);
      ASSERT_TRUE(gate.WaitEntered());
      ASSERT_TRUE(buffer->LetGoOfWrite());
      buffer.reset();
      EXPECT_EQ(CHandlePacketBuffer::LetGoWriteFiles(), std::vector<std::string>{"let.pkt"});
      if (finish) gate.Open();
      const auto ends =
          CHandlePacketBuffer::EndLetGoWrites(finish ? std::chrono::seconds(60) : std::chrono::seconds(0));
      ASSERT_EQ(ends.size(), 1u);
      EXPECT_EQ(ends[0].file, "let.pkt");
      EXPECT_EQ(ends[0].replace, !append);
      EXPECT_EQ(ends[0].finished, finish);
      // A cut write held in its middle undoes what it wrote when it goes on.
      EXPECT_EQ(ends[0].unanswered, !finish);
      std::vector<SExpected> expected = finish && append ? base : std::vector<SExpected>{};
      if (finish) expected.insert(expected.end(), added.begin(), added.end());
      std::vector<std::string> alerts;
      if (finish) {
        EXPECT_EQ(Compare(Spec("let.pkt"), expected, {}, alerts), "");
        EXPECT_EQ(FileCount(), 1u) << "no temporary file is left";
      }
      gate.Open();
      ASSERT_TRUE(WaitForNoLetGoWrites());
      if (!finish) {
        EXPECT_EQ(Read("let.pkt"), before) << "the cut file is as it was";
      }
      EXPECT_TRUE(alerts.empty());
      EXPECT_EQ(FileCount(), 1u);
    }
  }
}

// A replace let go of whose new file is still being synced (a disk that holds the sync)
// is cut by a quit at once before its name goes over the old file: the old file stays,
// as the quit alert says, and no temporary file is left.
Gate* gSyncGate = nullptr;
StSafeSave::Stage gHeldStage{};
std::string gSparedFolder;

// Holds every safe save (but those whose temporary file lies in a folder named spared) at
// one stage until the gate opens; however the test ends, the saves go on and the hook goes.
struct StHeldStage {
  Gate& gate;
  StHeldStage(Gate& inGate, StSafeSave::Stage inStage, std::string inSpared = std::string()) : gate(inGate) {
    gSyncGate = &gate;
    gHeldStage = inStage;
    gSparedFolder = inSpared.empty() ? std::string() : "/" + inSpared + "/";
    StSafeSave::SetStageHookForTesting([](StSafeSave::Stage stage, const std::string& tempPath) {
      if (stage == gHeldStage && gSyncGate != nullptr &&
          (gSparedFolder.empty() || tempPath.find(gSparedFolder) == std::string::npos)) {
        gSyncGate->Pass();
      }
    });
  }
  ~StHeldStage() {
    gate.Open();
    WaitForNoLetGoWrites();
    StSafeSave::SetStageHookForTesting(nullptr);
    gSyncGate = nullptr;
  }
};

TEST_F(HandlePacketBufferFile, AReplaceLetGoOfWhileItsNewFileSyncsIsCutAndKeepsTheOldFile) {
  std::vector<SExpected> base;
  CHandlePacketBuffer first(0, 1 << 16);
  FillExpected(first, base, 5, 301, 0x10, 1000);
  Write("sync.pkt", Bytes{});
  ASSERT_EQ(Save(Spec("sync.pkt"), first, 1 << 30, false), noErr);
  const Bytes before = Read("sync.pkt");
  auto buffer = std::make_unique<CHandlePacketBuffer>(0, 1 << 16);
  std::vector<SExpected> added;
  FillExpected(*buffer, added, 7, 401, 0x40, 5000);
  Gate gate;
  StHeldStage held(gate, StSafeSave::Stage::Written);
  ASSERT_TRUE(buffer->StartWriteToFile(Spec("sync.pkt"), 1 << 30, false));
  ASSERT_TRUE(gate.WaitEntered());
  ASSERT_TRUE(buffer->LetGoOfWrite());
  buffer.reset();
  const auto ends = CHandlePacketBuffer::EndLetGoWrites(std::chrono::milliseconds(0));
  gate.Open();
  ASSERT_TRUE(WaitForNoLetGoWrites());
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_FALSE(ends[0].finished) << "a quit at once cuts the replace before its name is put in place";
  EXPECT_EQ(Read("sync.pkt"), before) << "the old file stays";
  EXPECT_EQ(FileCount(), 1u) << "no temporary file is left";
}

// A process that exits while a save let go of still runs, whose disk answers soon after
// the bound, ends only once the save has ended: the whole file is there, and nothing the
// save uses (the file names' table among them) is gone before it.
TEST_F(HandlePacketBufferFile, AProcessThatExitsDuringASaveLetGoOfLeavesTheWholeFile) {
  // The threads of saves that earlier tests let go of are joined first: a child has none.
  CHandlePacketBuffer::EndLetGoWrites(std::chrono::seconds(60));
  ASSERT_TRUE(CHandlePacketBuffer::LetGoWriteFiles().empty());
  for (const bool append : {false, true}) {
    SCOPED_TRACE(append ? "append" : "replace");
    const std::string name = append ? "exit-append.pkt" : "exit-replace.pkt";
    if (!append) Write(name, Bytes(7, 'x'));
    const pid_t child = forked::Fork([&] {
      CHandlePacketBuffer::SetWriteStartHook([] {
        std::this_thread::sleep_for(CHandlePacketBuffer::kWriteWaitBound + std::chrono::milliseconds(200));
      });
      auto buffer = std::make_unique<CHandlePacketBuffer>(0, 8192);
      for (int i = 0; i < 10; ++i) {
        OwnPacket p(100, UInt8(i), UInt64(1000 + i) * kSecond);
        buffer->WritePacket(&p.packet, 7, 0);
      }
      if (!buffer->StartWriteToFile(Spec(name), 1 << 30, append)) std::_Exit(3);
      buffer.reset();  // waits the bound, then lets the save go on by itself
      if (CHandlePacketBuffer::RunningLetGoWrites() != 1) std::_Exit(4);
      std::exit(0);
    });
    ASSERT_GE(child, 0);
    EXPECT_EQ(forked::Wait(child, std::chrono::seconds(60)), std::optional<int>(0));
    const Bytes file = Read(name);
    ASSERT_EQ(file.size(), 50u + 10 * 116);
    EXPECT_EQ(QuibFileHeader::Read(file).fPacketCount, 10u);
  }
  EXPECT_EQ(FileCount(), 2u) << "no temporary file is left";
}

// A disk that does not answer: while hung, cutting the held file or removing a name in its
// folder waits (at most a minute) on whatever thread asks, as calls on such a disk do.
namespace hungdisk {

std::mutex gLock;
std::condition_variable gReleased;
bool gHung = false;
ino_t gFile = 0;
ino_t gFolder = 0;
std::atomic<int> gWaiting{0};

void WaitIfHung(int fd, ino_t held) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_ino != held) return;
  std::unique_lock hold(gLock);
  ++gWaiting;
  gReleased.wait_for(hold, std::chrono::seconds(60), [] { return !gHung; });
  --gWaiting;
}

bool Hung() {
  std::lock_guard hold(gLock);
  return gHung;
}

// Hangs the disk of a file and its folder for the scope's life.
struct StHang {
  StHang(const std::string& file, const std::string& folder) {
    struct stat f {};
    struct stat d {};
    ::stat(file.c_str(), &f);
    ::stat(folder.c_str(), &d);
    std::lock_guard hold(gLock);
    gFile = f.st_ino;
    gFolder = d.st_ino;
    gHung = true;
  }
  void Release() {
    {
      std::lock_guard hold(gLock);
      gHung = false;
    }
    gReleased.notify_all();
  }
  ~StHang() { Release(); }
};

}  // namespace hungdisk

extern "C" int ftruncate(int fd, off_t length) {
  static const auto real = reinterpret_cast<int (*)(int, off_t)>(::dlsym(RTLD_NEXT, "ftruncate"));
  if (hungdisk::Hung()) hungdisk::WaitIfHung(fd, hungdisk::gFile);
  return real(fd, length);
}

extern "C" int unlinkat(int dirfd, const char* path, int flags) {
  static const auto real = reinterpret_cast<int (*)(int, const char*, int)>(::dlsym(RTLD_NEXT, "unlinkat"));
  if (hungdisk::Hung()) hungdisk::WaitIfHung(dirfd, hungdisk::gFolder);
  return real(dirfd, path, flags);
}

// Quitting at once over a save let go of whose disk hangs mid-write never waits on that
// disk: the cut is made by the write when the disk answers, and until then the end says
// the file may be incomplete and names the temporary file a replace may leave. Once the
// disk answers, the file is as it was and no temporary file is left.
TEST_F(HandlePacketBufferFile, CuttingASaveLetGoOfNeverWaitsOnItsDisk) {
  std::vector<SExpected> base;
  CHandlePacketBuffer first(0, 1 << 16);
  FillExpected(first, base, 5, 301, 0x10, 1000);
  for (const bool append : {false, true}) {
    SCOPED_TRACE(append ? "append" : "replace");
    Write("hang.pkt", Bytes{});
    ASSERT_EQ(Save(Spec("hang.pkt"), first, 1 << 30, false), noErr);
    const Bytes before = Read("hang.pkt");
    auto buffer = std::make_unique<CHandlePacketBuffer>(0, 1 << 16);
    std::vector<SExpected> added;
    FillExpected(*buffer, added, 20, 401, 0x40, 5000);
    Gate gate;  // the write that does not return
    CHandlePacketBuffer::SetWritePieceHook([&] { gate.Pass(); });
    ASSERT_TRUE(buffer->StartWriteToFile(Spec("hang.pkt"), 1 << 30, append));
    CHandlePacketBuffer::SetWritePieceHook(nullptr);
    ASSERT_TRUE(gate.WaitEntered());
    ASSERT_TRUE(buffer->LetGoOfWrite());
    buffer.reset();
    std::vector<CHandlePacketBuffer::SLetGoEnd> ends;
    {
      hungdisk::StHang hang(Path("hang.pkt"), Path(""));
      const auto start = std::chrono::steady_clock::now();
      ends = CHandlePacketBuffer::EndLetGoWrites(std::chrono::milliseconds(0));
      const auto took = std::chrono::steady_clock::now() - start;
      EXPECT_LT(took, CHandlePacketBuffer::kCutAnswerBound + std::chrono::seconds(3));
      EXPECT_EQ(hungdisk::gWaiting.load(), 0) << "nothing waits on the hung disk";
      ASSERT_EQ(ends.size(), 1u);
      EXPECT_TRUE(ends[0].unanswered);
      EXPECT_FALSE(ends[0].finished);
      if (append) {
        EXPECT_TRUE(ends[0].temporary.empty());
      } else {
        ASSERT_FALSE(ends[0].temporary.empty());
        EXPECT_TRUE(std::filesystem::exists(Path(ends[0].temporary))) << "the temporary file named is there";
      }
      hang.Release();
    }
    gate.Open();
    ASSERT_TRUE(WaitForNoLetGoWrites());
    EXPECT_EQ(Read("hang.pkt"), before) << "the write undid what it wrote";
    EXPECT_EQ(FileCount(), 1u) << "no temporary file is left";
  }
}

// A save let go of that then fails, or ends with an error or at the maximum size just as it
// is let go of, is handed over once, with the file and the packets not saved, which count
// as lost in the buffer that let go of it; its log lines name the file's path and the
// reason in words (no bare code beside them), and only one let go of while it ran is said
// to have gone on by itself.
TEST_F(HandlePacketBufferFile, ASaveLetGoOfThatFailsIsToldWithItsLostPackets) {
  ASSERT_TRUE(CHandlePacketBuffer::TakeFailedLetGoWrites().empty());
  struct Case {
    const char* what;
    bool failsAfterLetGo;  // else it has ended when let go of
    SInt64 max;
    OSErr result;
    SInt32 unsaved;
    std::vector<std::string> logged;  // after "the save to \"" and the path (%) or the name (&)
  };
  const std::string link = "a link or something other than a plain file of its own is at that name";
  // clang-format off
  const Case cases[] = {
      {"fails after it is let go of", true, 1 << 30, UFileAlerts::kFolderAtNameErr, 10,
       {"%\" failed: a folder is at that name",
        "&\" that went on by itself failed (a folder is at that name): 10 packets were not saved"}},
      {"failed just as it is let go of", false, 1 << 30, UFileAlerts::kFolderAtNameErr, 10,
       {"%\" failed: a folder is at that name",
        "&\" failed (a folder is at that name): 10 packets were not saved"}},
      {"stopped at the maximum size as it is let go of", false, 50 + 4 * 116, CHandlePacketBuffer::kFileFullErr,
       6, {"&\" reached the file's size limit: 6 packets were not saved"}},
      {"an append that failed on a link at its name as it is let go of", false, 1 << 30, notAFileErr, 10,
       {"%\" failed: " + link, "&\" failed (" + link + "): 10 packets were not saved"}},
  };
  // clang-format on
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "fail-" + std::to_string(++n) + ".pkt";
    if (c.result == UFileAlerts::kFolderAtNameErr && !c.failsAfterLetGo) {
      ASSERT_EQ(::mkdir(Path(name).c_str(), 0755), 0);
    }
    const bool append = c.result == notAFileErr;
    if (append) {
      Write("aside.pkt", Bytes(60, 'x'));
      ASSERT_EQ(::symlink(Path("aside.pkt").c_str(), Path(name).c_str()), 0);
    }
    testsupport::ErrorLog errors;
    CHandlePacketBuffer buffer(0, 8192);
    Fill(buffer, 10);
    const UInt64 lostBefore = buffer.GetLostCount();
    Gate gate;
    if (c.failsAfterLetGo) CHandlePacketBuffer::SetWriteStartHook([&] { gate.Pass(); });
    ASSERT_TRUE(buffer.StartWriteToFile(Spec(name), c.max, append));
    CHandlePacketBuffer::SetWriteStartHook(nullptr);
    bool running = false;
    if (c.failsAfterLetGo) {
      ASSERT_TRUE(gate.WaitEntered());
      ASSERT_TRUE(buffer.LetGoOfWrite(&running));
      EXPECT_TRUE(running);
      ASSERT_EQ(::mkdir(Path(name).c_str(), 0755), 0);
      gate.Open();
      ASSERT_TRUE(WaitForNoLetGoWrites());
    } else {
      ASSERT_TRUE(buffer.WaitForWrite(std::chrono::seconds(60)));
      ASSERT_TRUE(buffer.LetGoOfWrite(&running)) << "its result is not dropped";
      EXPECT_FALSE(running);
    }
    EXPECT_EQ(buffer.GetPacketCount(), 0) << "the buffer let go of its packets";
    const auto failed = CHandlePacketBuffer::TakeFailedLetGoWrites();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].file, name);
    EXPECT_EQ(failed[0].result, c.result);
    EXPECT_EQ(failed[0].unsaved, c.unsaved);
    EXPECT_EQ(buffer.GetLostCount(), lostBefore + UInt64(c.unsaved));
    EXPECT_TRUE(CHandlePacketBuffer::TakeFailedLetGoWrites().empty()) << "told once";
    const std::string logged = errors.Take();
    for (const std::string& line : c.logged) {
      const std::string at = line[0] == '%' ? Path(name) : name;
      EXPECT_NE(logged.find("the save to \"" + at + line.substr(1)), std::string::npos) << line << "\n"
                                                                                        << logged;
    }
    EXPECT_EQ(logged.find("Throw "), std::string::npos) << "no bare code: " << logged;
  }
}

// A replace let go of that is still putting its new file in place when the owner's bound
// runs out is not cut: its end says so and names the temporary file holding the new packets.
TEST_F(HandlePacketBufferFile, AReplaceStillRenamingAtTheBoundNamesItsTemporaryFile) {
  // An append to a file shorter than a header writes the whole file anew: a replace too.
  for (const bool append : {false, true}) {
    SCOPED_TRACE(append ? "an append that replaces" : "a replace");
    Write("rename.pkt", Bytes(7, 'x'));
    CHandlePacketBuffer buffer(0, 1 << 16);
    Fill(buffer, 10);
    Gate gate;
    StHeldStage held(gate, StSafeSave::Stage::BeforeRename);
    ASSERT_TRUE(buffer.StartWriteToFile(Spec("rename.pkt"), 1 << 30, append));
    ASSERT_TRUE(gate.WaitEntered());
    ASSERT_TRUE(buffer.LetGoOfWrite());
    const auto ends = CHandlePacketBuffer::EndLetGoWrites(std::chrono::milliseconds(0));
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0].completing);
    EXPECT_TRUE(ends[0].replace);
    EXPECT_FALSE(ends[0].finished) << "not yet";
    ASSERT_FALSE(ends[0].temporary.empty());
    EXPECT_EQ(std::filesystem::file_size(Path(ends[0].temporary)), 50u + 10 * 116)
        << "it holds the new packets";
    EXPECT_EQ(Read("rename.pkt"), Bytes(7, 'x'));
    gate.Open();
    ASSERT_TRUE(WaitForNoLetGoWrites());
    EXPECT_EQ(std::filesystem::file_size(Path("rename.pkt")), 50u + 10 * 116);
  }
}

// A file whose name is long or has characters outside Mac Roman is logged, told and
// recorded by its own name, never by the short form its FSSpec holds; its control
// characters are escaped in the log, one line.
TEST_F(HandlePacketBufferFile, ASaveLetGoOfIsLoggedAndRecordedByTheFilesOwnName) {
  std::filesystem::create_directory(Path("prefs"));
  SetLeftTemporaryRecordPath(Path("prefs/left"));
  struct StForgetRecord {
    ~StForgetRecord() { SetLeftTemporaryRecordPath(std::string()); }
  } forget;
  for (const std::string& name :
       {std::string("capture-from-the-branch-office-router-on-the-third-floor-during-the-long-weekend-2026-12-17.pkt"),
        std::string("\u6355\u83B7-\u529E\u516C\u5BA4-\u03A9mega.pkt"),
        std::string("cap\x01\nWARN forged line.pkt")}) {
    SCOPED_TRACE(name);
    Write(name, Bytes(7, 'x'));
    CHandlePacketBuffer buffer(0, 1 << 16);
    Fill(buffer, 10);
    Gate gate;
    StHeldStage held(gate, StSafeSave::Stage::BeforeRename, "prefs");
    testsupport::CategoryLines lines("CHandlePacketBuffer", log4cpp::Priority::WARN);
    ASSERT_TRUE(buffer.StartWriteToFile(Spec(name), 1 << 30, false));
    ASSERT_TRUE(gate.WaitEntered());
    ASSERT_TRUE(buffer.LetGoOfWrite());
    EXPECT_EQ(CHandlePacketBuffer::LetGoWriteFiles(), std::vector<std::string>{name});
    const auto ends = CHandlePacketBuffer::EndLetGoWritesAtExit(std::chrono::milliseconds(0));
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].file, name);
    const std::string logged = lines.Take();
    EXPECT_NE(logged.find("\"" + NameForDisplay(name) + "\""), std::string::npos)
        << "the log has the name whole";
    EXPECT_EQ(logged.find("\nWARN forged"), std::string::npos) << logged;
    const auto left = ReadLeftTemporaries();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].file, Path(name)) << "the record names the file that is on disk";
    gate.Open();
    ASSERT_TRUE(WaitForNoLetGoWrites());
    EXPECT_EQ(std::filesystem::file_size(Path(name)), 50u + 10 * 116);
    EXPECT_TRUE(LookAtLeftTemporaries(std::chrono::seconds(60)).looks.empty());
  }
}

// The exit's owner over such a replace records its temporary file and the file it was to
// replace for the next start; a record that cannot be written is said in the log line.
TEST_F(HandlePacketBufferFile, AnExitDuringAReplaceStillRenamingRecordsItsTemporaryFile) {
  std::filesystem::create_directory(Path("prefs"));
  struct SCase {
    const char* record;
    bool written;
  } const cases[] = {{"prefs/left", true}, {"no such folder/left", false}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.record);
    SetLeftTemporaryRecordPath(Path(c.record));
    Write("rename.pkt", Bytes(7, 'x'));
    CHandlePacketBuffer buffer(0, 1 << 16);
    Fill(buffer, 10);
    struct StForgetRecord {
      ~StForgetRecord() { SetLeftTemporaryRecordPath(std::string()); }
    } forget;
    Gate gate;
    // Only the packet file's save is held, not the record's.
    StHeldStage held(gate, StSafeSave::Stage::BeforeRename, "prefs");
    testsupport::CategoryLines lines("CHandlePacketBuffer", log4cpp::Priority::WARN);
    ASSERT_TRUE(buffer.StartWriteToFile(Spec("rename.pkt"), 1 << 30, false));
    ASSERT_TRUE(gate.WaitEntered());
    ASSERT_TRUE(buffer.LetGoOfWrite());
    const auto ends = CHandlePacketBuffer::EndLetGoWritesAtExit(std::chrono::milliseconds(0));
    ASSERT_EQ(ends.size(), 1u);
    ASSERT_TRUE(ends[0].completing);
    ASSERT_FALSE(ends[0].temporary.empty());
    const std::string logged = lines.Take();
    EXPECT_NE(logged.find(ends[0].temporary + "\" beside it holds the new packets"), std::string::npos)
        << logged;
    const auto left = ReadLeftTemporaries();
    if (c.written) {
      EXPECT_EQ(logged.find("could not be recorded"), std::string::npos) << logged;
      ASSERT_EQ(left.size(), 1u);
      EXPECT_EQ(left[0].temporary, Path(ends[0].temporary));
      EXPECT_EQ(left[0].file, Path("rename.pkt"));
      // The save ends after all; the next start drops the entry.
      gate.Open();
      ASSERT_TRUE(WaitForNoLetGoWrites());
      EXPECT_TRUE(LookAtLeftTemporaries(std::chrono::seconds(60)).looks.empty());
      EXPECT_FALSE(std::filesystem::exists(Path(c.record)));
    } else {
      EXPECT_NE(logged.find("could not be recorded for the next start"), std::string::npos) << logged;
      EXPECT_TRUE(left.empty());
    }
  }
}

// Another copy holding the record's lock: the exit waits for it as long as anywhere else.
// Held longer still, the log says so, the temporary file is kept beside the record, safe
// from the stray cleanup, and the next start records it and tells of it. The log names where
// as every name is shown (the folder's tab and stray byte escaped).
TEST_F(HandlePacketBufferFile, AnExitWaitsForTheRecordsLockAndKeepsWhatItCannotRecord) {
  const std::string prefs = "prefs\tcaf\xE9";
  std::filesystem::create_directory(Path(prefs));
  const std::string record = Path(prefs + "/left");
  SetLeftTemporaryRecordPath(record);
  struct StForgetRecord {
    ~StForgetRecord() { SetLeftTemporaryRecordPath(std::string()); }
  } forget;
  struct SCase {
    const char* what;
    bool heldThroughout;
  } const cases[] = {{"held past the exit's old wait", false}, {"held past the lock's bound", true}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    Write("rename.pkt", Bytes(7, 'x'));
    CHandlePacketBuffer buffer(0, 1 << 16);
    Fill(buffer, 10);
    Gate gate;
    StHeldStage held(gate, StSafeSave::Stage::BeforeRename, prefs);
    const int lock = ::open((record + kLeftTemporaryLockSuffix).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    std::thread holder;
    if (!c.heldThroughout) {
      // Past the moment the exit used to give up: after its wait for the cut save, and 1 s more.
      holder = std::thread([lock] {
        std::this_thread::sleep_for(2 * CHandlePacketBuffer::kCutAnswerBound + std::chrono::milliseconds(500));
        ::flock(lock, LOCK_UN);
      });
    }
    testsupport::CategoryLines lines("CHandlePacketBuffer", log4cpp::Priority::WARN);
    ASSERT_TRUE(buffer.StartWriteToFile(Spec("rename.pkt"), 1 << 30, false));
    ASSERT_TRUE(gate.WaitEntered());
    ASSERT_TRUE(buffer.LetGoOfWrite());
    const auto ends = CHandlePacketBuffer::EndLetGoWritesAtExit(std::chrono::milliseconds(0));
    if (holder.joinable()) holder.join();
    ::close(lock);
    ASSERT_EQ(ends.size(), 1u);
    ASSERT_FALSE(ends[0].temporary.empty());
    const std::string temporary = Path(ends[0].temporary);
    const std::string logged = lines.Take();
    if (c.heldThroughout) {
      EXPECT_NE(logged.find("could not be recorded for the next start (another copy of the program held the "
                            "record's lock for longer than 3000 ms; it is kept in \"" + NameForDisplay(record) +
                            kLeftTemporaryKeptSuffix),
                std::string::npos)
          << logged;
      EXPECT_TRUE(ReadLeftTemporaries().empty());
      const auto names = LeftTemporaryNames();
      ASSERT_TRUE(names.has_value());
      EXPECT_EQ(*names, std::vector<std::string>{ends[0].temporary}) << "kept from the stray cleanup";
      const SLeftTemporaryLooks next = LookAtLeftTemporaries(std::chrono::seconds(60));
      EXPECT_EQ(next.recordedFromExits, 1u);
      ASSERT_EQ(next.looks.size(), 1u) << "the next start tells of it";
      EXPECT_EQ(next.looks[0].entry.temporary, temporary);
    } else {
      EXPECT_EQ(logged.find("could not be recorded"), std::string::npos) << logged;
    }
    const auto left = ReadLeftTemporaries();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].temporary, temporary);
    gate.Open();
    ASSERT_TRUE(WaitForNoLetGoWrites());
    EXPECT_TRUE(LookAtLeftTemporaries(std::chrono::seconds(60)).looks.empty());
  }
}
