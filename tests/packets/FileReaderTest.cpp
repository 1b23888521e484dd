// The packet file readers on small hand-made files: the own format's versions, damage and
// crafted counts, and the tcpdump, DOS Sniffer and LANalyzer formats.
#include <deque>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/TimeStamp.h"
#include "packets/BigEndian.h"
#include "packets/PacketFile.h"
#include "packets/files/CLanalyzerFileBuffer.h"
#include "packets/files/CSkelvarFileBuffer.h"
#include "packets/files/CSnifferFileBuffer.h"
#include "packets/files/CTCPDumpFileBuffer.h"
#include "packets/files/FileProgress.h"
#include "platform/powerplant/LFileStream.h"
#include "platform/toolbox/DateTimeUtils.h"
#include "tests/packets/PacketFileTestSupport.h"
#include "tests/support/NamesAsShown.h"

using namespace pfile_test;

namespace {

// Appends v high byte first; Put32 builds on it, so a 32-bit value goes out as four bytes, most
// significant first.
void Put16(Bytes& b, UInt16 v) { b.push_back(UInt8(v >> 8)); b.push_back(UInt8(v)); }
void Put32(Bytes& b, UInt32 v) { Put16(b, UInt16(v >> 16)); Put16(b, UInt16(v)); }
// The little-endian pair puts the low byte first; Put32LE writes the low half before the high
// half.
void Put16LE(Bytes& b, UInt16 v) { b.push_back(UInt8(v)); b.push_back(UInt8(v >> 8)); }
void Put32LE(Bytes& b, UInt32 v) { Put16LE(b, UInt16(v)); Put16LE(b, UInt16(v >> 16)); }

// A version 7 file of records with the given (packet length, slice length) pairs; the
// header counts `count` packets and the file length is right unless told otherwise.
Bytes Version7(const std::vector<std::pair<UInt16, UInt16>>& records, UInt32 count, bool rightLength = true) {
  // The 50 header bytes stay zero until QuibFileHeader::Write fills them in at the end, once the
  // total size is known.
  Bytes b(50, 0);
  // Each record is a 16-byte header (packet length at offset 2, slice length at 4) followed by the
  // stored bytes, padded to an even count.
  for (auto [length, slice] : records) {
    Bytes r(16, 0);
    BigEndian::Store16(r.data() + 2, length);
    BigEndian::Store16(r.data() + 4, slice);
    // A nonzero slice decides how many bytes are stored, even when it is above the length. For
    // example, {1500, 1600} stores 1600 bytes, a 1616-byte record, and {1519, 0} stores 1519 + 1
    // pad = 1536.
    const UInt32 n = slice != 0 ? slice : length;
    r.resize(16 + n + (n & 1), 0xAB);
    // Frame bytes 12 and 13 get 0x0800 so the frame reads as typed, not LLC; frames shorter than
    // 14 bytes keep only the 0xAB fill.
    if (n >= 14) { r[16 + 12] = 0x08; r[16 + 13] = 0x00; }
    b.insert(b.end(), r.begin(), r.end());
  }
  QuibFileHeader h;
  h.fVersion = 7;
  h.fPacketCount = count;
  // A wrong length is one byte more than the file really holds, which makes the reader ask the
  // length question.
  h.fFileLength = rightLength ? UInt32(b.size()) : UInt32(b.size() + 1);
  h.Write(std::span<UInt8, 50>(b.data(), 50));
  return b;
}

// Fixture that writes hand-made bytes to scratch files and opens them with one of the packet
// readers.
class FileReaders : public ScratchFiles {
 protected:
  // Each stream is kept in streams_ because the reader is handed only a raw pointer to it. The
  // stream therefore outlives Open and the test's use of the reader; 262144 is the size the big
  // tcpdump test treats as the cache.
  template <class Reader>
  std::unique_ptr<Reader> Open(const std::string& name, const Bytes& bytes, bool expectOpen,
                               StAlertScript& alerts) {
    Write(name, bytes);
    streams_.push_back(std::make_unique<LFileStream>(Spec(name)));
    auto reader = std::make_unique<Reader>(streams_.back().get(), 0, 262144);
    // The expected result of OpenFile is checked here, so callers only inspect alerts and packets
    // afterwards.
    EXPECT_EQ(reader->OpenFile(), expectOpen) << name;
    (void)alerts;
    return reader;
  }
  // Renders each shown alert as "alertID:message" so a whole sequence can be compared with Item
  // strings in one EXPECT_EQ.
  static std::vector<std::string> Texts(const StAlertScript& alerts) {
    std::vector<std::string> texts;
    for (const auto& a : alerts.Shown()) texts.push_back(std::to_string(a.alertID) + ":" + a.message);
    return texts;
  }
  // Expected form of an alert: its ID, a colon, and the text of item `item` in list `list`.
  static std::string Item(short alert, short list, short item) {
    return std::to_string(alert) + ":" + ListText(list, item);
  }
  // An alert about a file names it (^0).
  static std::string Item(short alert, short list, short item, const std::string& name) {
    std::string text = ListText(list, item);
    // Only the first "^0" is replaced; a text without one fails the check but is still returned
    // unchanged.
    const size_t at = text.find("^0");
    EXPECT_NE(at, std::string::npos) << list << "/" << item << " names the file";
    if (at != std::string::npos) text.replace(at, 2, name);
    return std::to_string(alert) + ":" + text;
  }
  std::vector<std::unique_ptr<LFileStream>> streams_;
};

}  // namespace

// Format detection goes by extension with any letter case, and only after a dot: ".pk", ".tr2" and
// "tracexpkt" match no reader.
TEST_F(FileReaders, FileKindsByNameAndType) {
  struct Case { const char* name; bool own, dump, sniffer, lanalyzer; };
  const Case cases[] = {
      {"trace.PKT", true, false, false, false}, {"trace.pk", false, false, false, false},
      {"capture.DMP", false, true, false, false}, {"capture.tr2", false, false, false, false},
      {"x.Tr1", false, false, false, true},      {"trace.Enc", false, false, true, false},
      {"tracexpkt", false, false, false, false},
  };
  for (const Case& c : cases) {
    // Each file is a single byte, so none of the name checks can rest on a recognised header.
    Write(c.name, {7});
    const FSSpec spec = Spec(c.name);
    EXPECT_EQ(CSkelvarFileBuffer::IsSkelvarFile(spec), c.own) << c.name;
    EXPECT_EQ(CTCPDumpFileBuffer::IsTCPDumpFile(spec), c.dump) << c.name;
    EXPECT_EQ(CSnifferFileBuffer::IsSnifferFile(spec), c.sniffer) << c.name;
    EXPECT_EQ(CLanalyzerFileBuffer::IsLanalyzerFile(spec), c.lanalyzer) << c.name;
  }
  // A file typed 'DemP' counts as the reader's own kind even without a .pkt name, but only where
  // the file system keeps the type; the read-back check skips this on others.
  Write("x", Bytes(60, 0x87));
  FSSpec typed = Spec("x");
  FInfo info{};
  info.fdType = 'DemP';
  FSpSetFInfo(&typed, &info);
  FInfo back{};
  if (FSpGetFInfo(&typed, &back) == noErr && back.fdType == 'DemP') {  // where types are stored
    EXPECT_TRUE(CSkelvarFileBuffer::IsSkelvarFile(typed));
    EXPECT_TRUE(CSkelvarFileBuffer::IsMorvaneFile(typed));
  }
  // Both names end in .pkt, so IsMorvaneFile decides by content: 60 bytes of 0x87 are recognised,
  // the one byte 7 in trace.PKT is not.
  Write("m.pkt", Bytes(60, 0x87));
  EXPECT_TRUE(CSkelvarFileBuffer::IsMorvaneFile(Spec("m.pkt")));
  EXPECT_FALSE(CSkelvarFileBuffer::IsMorvaneFile(Spec("trace.PKT")));
}

// Refusals: OpenFile fails and exactly one alert names the file.
TEST_F(FileReaders, OwnFormatRefusals) {
  {
    StAlertScript alerts;
    Open<CSkelvarFileBuffer>("empty.pkt", {}, false, alerts);
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_NE(alerts.Shown()[0].message.find("empty.pkt"), std::string::npos);
    EXPECT_NE(alerts.Shown()[0].message.find("is empty"), std::string::npos);
  }
  {
    StAlertScript alerts;
    // The 0x87 bytes are the content that IsMorvaneFile recognises, so this is refused with list
    // 130's first text rather than a damage alert.
    Open<CSkelvarFileBuffer>("foreign.pkt", Bytes(60, 0x87), false, alerts);
    EXPECT_EQ(Texts(alerts), std::vector{Item(10000, 130, 1, "foreign.pkt")});
  }
  {
    StAlertScript alerts;
    Bytes b = Version7({{60, 0}}, 1);
    // A valid version 7 file with its version byte changed to 4 is refused with item 2 of list
    // 2000.
    b[0] = 4;
    Open<CSkelvarFileBuffer>("v4.pkt", b, false, alerts);
    EXPECT_EQ(Texts(alerts), std::vector{Item(10000, 2000, 2, "v4.pkt")});
  }
}

// Without the application's texts an alert still says what is wrong with which file.
TEST_F(FileReaders, OwnFormatAlertsWithoutTheirTexts) {
  // With the tables closed every ListText is empty, which the assertion confirms before any alert
  // is built from such text.
  testtables::CloseTables();
  ASSERT_EQ(ListText(2010, 2), "");
  struct Case {
    const char* name;
    Bytes bytes;
    bool opens;
    const char* says;
  };
  // The "tail" case is one full record plus 5 stray bytes; it still opens, and the alert reports
  // the 5 bytes.
  const Case cases[] = {
      {"empty.pkt", {}, false, "is empty"},
      {"tail.pkt", [] { Bytes b = Version7({{60, 0}}, 1); b.resize(b.size() + 5, 0); return b; }(), true,
       "5 bytes"},
  };
  for (const Case& c : cases) {
    // The script holds one answer, 900, in case the reader asks a question; the check looks at the
    // last alert shown.
    StAlertScript alerts({900});
    Open<CSkelvarFileBuffer>(c.name, c.bytes, c.opens, alerts);
    ASSERT_FALSE(alerts.Shown().empty()) << c.name;
    const std::string& message = alerts.Shown().back().message;
    EXPECT_NE(message.find(c.name), std::string::npos) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
  }
  // Restores the application's texts for the tests that follow; the assertion stops here if that
  // fails.
  ASSERT_TRUE(testtables::UseRealTables());
}

// A file longer than 4 GB (sparse here; an own-format header's length has wrapped) cannot
// be indexed with 32-bit offsets: every reader refuses it whole, naming it, instead of
// reading a part as if that were all.
TEST_F(FileReaders, FilesLongerThanFourGigabytesAreRefusedWhole) {
  using Make = std::unique_ptr<CFilePacketBuffer> (*)(LFileStream*);
  struct Case {
    const char* name;
    Make make;
  };
  const Case cases[] = {
      {"huge.pkt", [](LFileStream* s) -> std::unique_ptr<CFilePacketBuffer> {
         return std::make_unique<CSkelvarFileBuffer>(s, 0, 262144);
       }},
      {"huge.dmp", [](LFileStream* s) -> std::unique_ptr<CFilePacketBuffer> {
         return std::make_unique<CTCPDumpFileBuffer>(s, 0, 262144);
       }},
      {"huge.enc", [](LFileStream* s) -> std::unique_ptr<CFilePacketBuffer> {
         return std::make_unique<CSnifferFileBuffer>(s, 0, 262144);
       }},
      {"huge.tr1", [](LFileStream* s) -> std::unique_ptr<CFilePacketBuffer> {
         return std::make_unique<CLanalyzerFileBuffer>(s, 0, 262144);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets own-format content, even under tcpdump, Sniffer and LANalyzer names. The
    // refusal therefore has to come from the size alone.
    Write(c.name, Version7({{60, 0}}, 1));
    // Extends the file to 2^32 + 200 bytes without writing them; the header's recorded length
    // stays that of the small file.
    std::filesystem::resize_file(Path(c.name), (std::uintmax_t(1) << 32) + 200);
    LFileStream stream(Spec(c.name));
    std::unique_ptr<CFilePacketBuffer> reader = c.make(&stream);
    // The script is built after the reader but before OpenFile, which is where the single alert
    // must come from.
    StAlertScript alerts;
    EXPECT_FALSE(reader->OpenFile());
    EXPECT_EQ(reader->GetPacketCount(), 0);
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_NE(alerts.Shown()[0].message.find(c.name), std::string::npos) << alerts.Shown()[0].message;
    EXPECT_NE(alerts.Shown()[0].message.find("longer than 4 GB"), std::string::npos);
    // The file is removed inside the loop so no more than one huge file exists at a time.
    std::filesystem::remove(Path(c.name));
  }
}

TEST_F(FileReaders, OwnFormatVersion7Records) {
  StAlertScript alerts;
  // Four records covering a runt, a slice not below its length, an oversize frame and a true
  // slice.
  auto reader = Open<CSkelvarFileBuffer>("v7.pkt", Version7({{60, 0}, {1500, 1600}, {1519, 0}, {100, 40}}, 4),
                                         true, alerts);
  EXPECT_TRUE(alerts.Shown().empty());
  ASSERT_EQ(reader->GetPacketCount(), 4);
  CPacket runt = reader->GetPacket(0, true);
  EXPECT_TRUE(runt.TestFlag(kPacketFlag_Runt));
  EXPECT_FALSE(runt.TestFlag(kPacketFlag_LLC));  // type 0x0800
  CPacket over = reader->GetPacket(1, true);
  // A slice of 1600 for a 1500-byte packet is reported as no slice (0), while the actual length
  // stays 1500.
  EXPECT_EQ(over.GetSliceLength(), 0);  // slice not below the length
  EXPECT_EQ(over.GetActualLength(), 1500);
  EXPECT_TRUE(reader->GetPacket(2, true).TestFlag(kPacketFlag_Oversize));
  CPacket sliced = reader->GetPacket(3, true);
  EXPECT_EQ(sliced.GetSliceLength(), 40);
  EXPECT_TRUE(sliced.TestStatus(kPacketStatus_Sliced));
  // The sliced packet's data starts with the builder's 0xAB fill, since 40 bytes leave bytes 12
  // and 13 untouched.
  EXPECT_EQ(sliced.GetPacketData()[0], 0xAB);
  // The fourth packet's data begins after the header (50), records of 76, 1616 and 1536 bytes, and
  // its own 16-byte record header.
  EXPECT_EQ(reader->GetMetaData(3)->fOffset, 50u + 76 + 1616 + 1536 + 16);
  // A request that would run one byte past the end of the file yields nullptr; one ending exactly
  // at the end is served.
  EXPECT_EQ(reader->GetFileBytePtr(reader->GetFileLength() - 10, 11), nullptr);
  EXPECT_NE(reader->GetFileBytePtr(reader->GetFileLength() - 10, 10), nullptr);
}

TEST_F(FileReaders, OwnFormatDamage) {
  {  // Cut in the middle of its last record: the length question, then item 19.
    // Three 76-byte records make a 278-byte file; dropping 20 bytes leaves the third record
    // incomplete while the header still says 278.
    Bytes b = Version7({{60, 0}, {60, 0}, {60, 0}}, 3);
    b.resize(b.size() - 20);
    // Answer 900 lets reading go on after the length question (alert 10001, item 18). Item 19 then
    // reports that fewer packets were found than counted, and two are kept.
    StAlertScript alerts({900});
    auto reader = Open<CSkelvarFileBuffer>("cut.pkt", b, true, alerts);
    EXPECT_EQ(Texts(alerts), (std::vector{Item(10001, 2000, 18, "cut.pkt"), Item(10000, 2000, 19, "cut.pkt")}));
    EXPECT_EQ(reader->GetPacketCount(), 2);
  }
  {  // Cancelled at the length question.
    // Answer 901 cancels, so OpenFile fails and nothing follows the question.
    StAlertScript alerts({901});
    Open<CSkelvarFileBuffer>("cancel.pkt", Version7({{60, 0}}, 1, false), false, alerts);
    EXPECT_EQ(Texts(alerts), std::vector{Item(10001, 2000, 18, "cancel.pkt")});
  }
  {  // A count whose index size would wrap 32 bits, in a file holding one record.
    StAlertScript alerts;
    // The header's count is huge, but only one record exists: the count is not trusted, item 19 is
    // shown, and the one packet read is kept.
    auto reader = Open<CSkelvarFileBuffer>("count.pkt", Version7({{60, 0}}, 0x0AAAAAAB), true, alerts);
    EXPECT_EQ(Texts(alerts), std::vector{Item(10000, 2000, 19, "count.pkt")});
    EXPECT_EQ(reader->GetPacketCount(), 1);
    // Index 1 is past the single packet, so the packet returned is not valid.
    EXPECT_EQ(reader->GetPacket(1, false).IsValid(), false);
  }
}

// Files that hold more than their header counts, or records of length 0: the counted,
// non-empty packets are shown and an alert names the file and says what was left out.
TEST_F(FileReaders, OwnFormatUncountedAndEmptyRecordsAreLeftOutWithAnAlert) {
  struct Case {
    const char* name;
    Bytes bytes;
    int packets;
    std::vector<std::string> said;  // in the alerts, in order
  };
  // The record sizes are 76, 78, 78 and 80 (63 bytes padded to 64, plus 16). With a count of 3,
  // the fourth record's 80 bytes are reported as extra.
  Bytes fourCountedThree = Version7({{60, 0}, {61, 0}, {62, 0}, {63, 0}}, 3);
  // The header is written before the 20 bytes are appended, so its length and count cover only the
  // two records.
  Bytes torn = Version7({{60, 0}, {61, 0}}, 2);
  torn.resize(torn.size() + 20, 0x55);  // a record header and a few bytes past the count
  Bytes shortHeader = Version7({{60, 0}, {61, 0}}, 2);
  // The header is read back and rewritten so that it ends after the first 76-byte record. The
  // second record's 78 bytes then lie past what it counts.
  QuibFileHeader h = QuibFileHeader::Read(shortHeader);
  h.fFileLength -= 78;  // the header of a save before the second record's
  h.fPacketCount = 1;
  h.Write(std::span<UInt8, 50>(shortHeader.data(), 50));
  const Case cases[] = {
      {"extra.pkt", fourCountedThree, 3, {"“extra.pkt” holds 80 bytes after the packets its header counts (3)"}},
      {"torn.pkt", torn, 2, {"holds 20 bytes after the packets its header counts (2)"}},
      {"short.pkt", shortHeader, 1, {"holds 78 bytes after the packets its header counts (1)"}},
      {"zeros.pkt", Version7({{0, 0}, {0, 0}, {0, 0}}, 3), 0, {"records of length 0 (3)"}},
      {"somezero.pkt", Version7({{60, 0}, {0, 0}, {62, 0}}, 3), 2, {"records of length 0 (1)"}},
  };
  for (const Case& c : cases) {
    StAlertScript alerts;
    auto reader = Open<CSkelvarFileBuffer>(c.name, c.bytes, true, alerts);
    EXPECT_EQ(reader->GetPacketCount(), c.packets) << c.name;
    ASSERT_EQ(alerts.Shown().size(), c.said.size()) << c.name;
    for (size_t i = 0; i < c.said.size(); ++i) {
      std::string want = c.said[i];
      // The alert texts are Mac Roman: the curly quotes are single bytes there.
      for (const auto& [from, to] : {std::pair<std::string, std::string>{"“", "\xD2"}, {"”", "\xD3"}}) {
        // Replaces every occurrence, not just the first, rescanning from the start after each
        // replacement.
        for (size_t at; (at = want.find(from)) != std::string::npos;) want.replace(at, from.size(), to);
      }
      EXPECT_NE(alerts.Shown()[i].message.find(want), std::string::npos) << c.name << ": " << alerts.Shown()[i].message;
      // Each alert must also name the file, in addition to the expected phrase.
      EXPECT_NE(alerts.Shown()[i].message.find(c.name), std::string::npos) << c.name;
    }
  }
  // The second packet of "somezero.pkt" is the third record.
  StAlertScript alerts;
  // Asks again with a fresh file so the loop's readers are not reused; the skipped empty record
  // does not leave a gap in the packet numbers.
  auto reader = Open<CSkelvarFileBuffer>("somezero2.pkt", Version7({{60, 0}, {0, 0}, {62, 0}}, 3), true, alerts);
  ASSERT_EQ(reader->GetPacketCount(), 2);
  EXPECT_EQ(reader->GetPacket(1, true).GetPacketLength(), 62);
}

// A file that cannot be opened for reading (here a folder named like a packet file) is
// named in an alert with the reason in words.
TEST_F(FileReaders, OwnFormatUnreadableFileIsNamedInAnAlert) {
  // A directory under a packet file's name: opening it for reading fails at the file system,
  // before any content is looked at.
  std::filesystem::create_directory(Path("folder.pkt"));
  LFileStream stream(Spec("folder.pkt"));
  CSkelvarFileBuffer reader(&stream, 0, 262144);
  StAlertScript alerts;
  EXPECT_FALSE(reader.OpenFile());
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_NE(alerts.Shown()[0].message.find("folder.pkt"), std::string::npos);
  EXPECT_NE(alerts.Shown()[0].message.find("could not be opened for reading ("), std::string::npos)
      << alerts.Shown()[0].message;
  // The reason is given in words; the message must not contain the word "error".
  EXPECT_EQ(alerts.Shown()[0].message.find("error"), std::string::npos) << alerts.Shown()[0].message;
}

TEST_F(FileReaders, OwnFormatVersion6TimesFromTheFileDate) {
  // Builds an older-format file by hand: version byte 5, file length at offset 2, packet count at
  // 6, and the file's date in seconds at 10.
  Bytes b(50, 0);
  b[0] = 5;
  DateTimeRec date{2010, 3, 4, 12, 34, 0, 0};
  UInt32 fileDate = 0;
  DateToSeconds(&date, &fileDate);
  BigEndian::Store32(b.data() + 10, fileDate);
  BigEndian::Store32(b.data() + 6, 2);  // counts two, holds one
  // A 26-byte record header: packet length 61 at offset 0 and a time of 3600000 at offset 6,
  // followed by 62 stored bytes (61 padded to even).
  Bytes r(26, 0);
  BigEndian::Store16(r.data(), 61);
  BigEndian::Store32(r.data() + 6, 3600000);
  r.resize(26 + 62, 0x33);
  b.insert(b.end(), r.begin(), r.end());
  // The length is stored only after the record is appended, so it matches the real size and no
  // length question is asked.
  BigEndian::Store32(b.data() + 2, UInt32(b.size()));
  StAlertScript alerts;
  auto reader = Open<CSkelvarFileBuffer>("v5.pkt", b, true, alerts);
  EXPECT_EQ(Texts(alerts), std::vector{Item(10000, 2000, 19, "v5.pkt")});
  ASSERT_EQ(reader->GetPacketCount(), 1);
  // The expected stamp is the file's date at 01:00:00, so the record time of 3600000 counts
  // milliseconds from that date's midnight; the result is in microseconds.
  date.hour = 1;
  date.minute = 0;
  UInt32 one = 0;
  DateToSeconds(&date, &one);
  EXPECT_EQ(reader->GetPacket(0, true).GetTimeStamp(), UInt64(one) * 1000000);
}

TEST_F(FileReaders, TcpDumpOppositeOrderAndExtendedHeaders) {
  for (bool extended : {false, true}) {
    Bytes b;
    // The magic is written high byte first, so the file begins D4 C3 B2 A1 and its fields are read
    // little-endian. 0x34CDB2A1 selects record headers 8 bytes longer.
    Put32(b, extended ? 0x34CDB2A1 : 0xD4C3B2A1);  // little-endian file
    b.resize(24, 0);
    // The pairs are captured and wire lengths. The first record's wire length (40) is below what
    // was captured (60).
    const std::pair<UInt32, UInt32> records[] = {{60, 40}, {60, 1514}};
    for (auto [captured, wire] : records) {
      Put32LE(b, 100);  // seconds
      Put32LE(b, 5);    // microseconds
      Put32LE(b, captured);
      Put32LE(b, wire);
      if (extended) b.resize(b.size() + 8, 0);
      const size_t at = b.size();
      b.resize(at + captured, 0x42);
      // Frame bytes 12 and 13 hold 0x0040, a value read as a length rather than a type, so the
      // frame counts as LLC.
      b[at + 12] = 0x00;
      b[at + 13] = 0x40;  // a length field: LLC
    }
    b.resize(b.size() + 10, 0);  // a cut record header at the end: silently dropped
    StAlertScript alerts;
    auto reader = Open<CTCPDumpFileBuffer>(extended ? "x.dmp" : "s.dmp", b, true, alerts);
    EXPECT_TRUE(alerts.Shown().empty());
    ASSERT_EQ(reader->GetPacketCount(), 2);
    CPacket first = reader->GetPacket(0, true);
    EXPECT_EQ(first.GetSliceLength(), 60);
    // Both packet lengths are 4 more than the larger of captured and wire: 60 + 4 = 64 and 1514 +
    // 4 = 1518. The captured 60 is the slice.
    EXPECT_EQ(first.GetPacketLength(), 64);
    EXPECT_TRUE(first.TestFlag(kPacketFlag_LLC));
    EXPECT_EQ(reader->GetPacket(1, true).GetPacketLength(), 1518);
    EXPECT_EQ(first.GetTimeStamp() % 1000000, 5u);
    // The second packet's data follows the 24-byte file header, two record headers (16 bytes, or
    // 24 extended) and the first frame's 60 bytes.
    EXPECT_EQ(reader->GetMetaData(1)->fOffset, 24u + (extended ? 24 : 16) * 2 + 60);
  }
}

// A file many times the cache: first small records, then large ones, then small ones again
// (so that the index outgrows what its first records suggested), each packet's bytes
// telling its number. Every packet reads back whole walking forward, backward and at random.
TEST_F(FileReaders, TcpDumpFileLargerThanTheCacheReadsBackInAnyOrder) {
  Bytes b;
  Put32(b, 0xA1B2C3D4);
  b.resize(24, 0);
  constexpr UInt32 kCount = 6000;
  // Packets 0–1999 and 4000–5999 are 60–66 bytes; 2000–3999 are 1000–1499. The middle run makes
  // the index outgrow the estimate from the first records.
  auto sizeOf = [](UInt32 i) { return i < 2000 || i >= 4000 ? 60 + i % 7 : 1000 + i % 500; };
  for (UInt32 i = 0; i < kCount; ++i) {
    const UInt32 n = sizeOf(i);
    // Seconds are 1000 + i and microseconds are i, so each timestamp's microsecond part identifies
    // the packet.
    Put32(b, 1000 + i);
    Put32(b, i);
    Put32(b, n);
    Put32(b, n);
    const size_t at = b.size();
    // Every byte starts as the low byte of i. The full number sits at offset 14 and i*7 in the
    // last byte, so a read from the wrong place or a truncated read is caught.
    b.resize(at + n, UInt8(i));
    BigEndian::Store16(b.data() + at + 12, 0x0800);
    BigEndian::Store32(b.data() + at + 14, i);
    b[at + n - 1] = UInt8(i * 7);
  }
  // The file must exceed eight times the cache size, so reading cannot be served from one load.
  ASSERT_GT(b.size(), 8u * 262144);
  StAlertScript alerts;
  auto reader = Open<CTCPDumpFileBuffer>("big.dmp", b, true, alerts);
  EXPECT_TRUE(alerts.Shown().empty());
  ASSERT_EQ(reader->GetPacketCount(), SInt32(kCount));
  auto check = [&](UInt32 i) {
    const CPacket packet = reader->GetPacket(SInt32(i), false);
    const UInt32 n = sizeOf(i);
    ASSERT_EQ(packet.GetSliceLength(), n) << i;
    const UInt8* data = packet.GetPacketData();
    ASSERT_NE(data, nullptr) << i;
    EXPECT_EQ(BigEndian::Load32(data + 14), i);
    EXPECT_EQ(data[n - 1], UInt8(i * 7)) << i;
    EXPECT_EQ(packet.GetTimeStamp() % 1000000, i) << i;
  };
  for (UInt32 i = 0; i < kCount; ++i) check(i);
  // Walks backward with an unsigned counter: the test i-- > 0 stops after i reaches 0 without
  // wrapping.
  for (UInt32 i = kCount; i-- > 0;) check(i);
  UInt32 at = 1;
  for (int k = 0; k < 3000; ++k) {
    // A linear congruential step (unsigned arithmetic wraps mod 2^32) picks 3000 pseudo-random
    // indexes, which are the same on every run.
    at = (at * 1103515245u + 12345u) % kCount;
    check(at);
  }
}

// A reader shows its progress through the installed display, from its caption and range to
// the end of the file; a display that cannot be made leaves the reading as it is.
TEST_F(FileReaders, ReadingShowsItsProgressThroughTheInstalledDisplay) {
  struct Shown {
    std::string caption;
    UInt32 min = 0, max = 0;
    std::vector<UInt32> values;
  };
  // The display only records the values it is given; caption and range are captured by the maker
  // when the display is made.
  class Display : public IFileProgress {
   public:
    explicit Display(Shown& shown) : mShown(shown) {}
    void SetValue(UInt32 value) override { mShown.values.push_back(value); }

   private:
    Shown& mShown;
  };
  Bytes b;
  Put32(b, 0xA1B2C3D4);
  b.resize(24, 0);
  for (UInt32 i = 0; i < 3; ++i) {
    Put32(b, 1); Put32(b, 0); Put32(b, 60); Put32(b, 60);
    b.resize(b.size() + 60, 0x42);
  }
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "a display that cannot be made" : "a display");
    // A deque keeps references to earlier elements valid across push_back, which each Display's
    // reference into it relies on.
    std::deque<Shown> shown;  // the displays stay where they are
    // Install returns the maker that was in place; it is put back right after the file is opened
    // so later tests see the usual display.
    const UFileProgress::Maker outer = UFileProgress::Install(
        [&](const unsigned char* caption, UInt32 min, UInt32 max) -> std::unique_ptr<IFileProgress> {
          if (failing) throw std::runtime_error("no window");
          // The caption is a length-prefixed string: its first byte is the count of characters
          // that follow.
          shown.push_back({std::string(reinterpret_cast<const char*>(caption + 1), caption[0]), min, max, {}});
          return std::make_unique<Display>(shown.back());
        });
    StAlertScript alerts;
    auto reader = Open<CTCPDumpFileBuffer>("progress.dmp", b, true, alerts);
    UFileProgress::Install(outer);
    // When the maker throws, the file is still read in full and no display is recorded.
    EXPECT_EQ(reader->GetPacketCount(), 3);
    if (failing) {
      EXPECT_TRUE(shown.empty());
      continue;
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, ListText(2001, 17));
    // The range starts at 24, the end of the tcpdump file header, and ends at the file's size; the
    // last value reported must reach that end.
    EXPECT_EQ(shown[0].min, 24u);
    EXPECT_EQ(shown[0].max, UInt32(b.size()));
    ASSERT_FALSE(shown[0].values.empty());
    EXPECT_EQ(shown[0].values.back(), UInt32(b.size())) << "finished at the end of the file";
  }
}

// The alert about a file reads its name as itself, whatever letter the name begins with:
// the alert's words and the name are never read together as one encoding.
TEST_F(FileReaders, AnEmptyFileIsNamedAsItselfWhateverItsFirstLetter) {
  for (const auto& [name, shown] : NamesWithTheirShownForms()) {
    StAlertScript alerts;
    Open<CSkelvarFileBuffer>(name, {}, false, alerts);
    ASSERT_EQ(alerts.Shown().size(), 1u) << name;
    EXPECT_EQ(alerts.Shown()[0].text, "The packet file \u201C" + shown + "\u201D is empty: it holds no header and no packets.")
        << name;
  }
}

TEST_F(FileReaders, TcpDumpRefusals) {
  {
    StAlertScript alerts;
    // Forty bytes of 0x12 carry no tcpdump magic, so the file is refused with item 17.
    Open<CTCPDumpFileBuffer>("bad.dmp", Bytes(40, 0x12), false, alerts);
    EXPECT_EQ(Texts(alerts), std::vector{Item(10000, 2000, 17, "bad.dmp")});
  }
  {
    Bytes b;
    Put32(b, 0xA1B2C3D4);
    b.resize(24, 0);
    // A record claiming 0x7FFFFFFF captured and wire bytes, in a file that ends at its header, is
    // refused with item 3.
    Put32(b, 0); Put32(b, 0); Put32(b, 0x7FFFFFFF); Put32(b, 0x7FFFFFFF);
    StAlertScript alerts;
    Open<CTCPDumpFileBuffer>("huge.dmp", b, false, alerts);
    EXPECT_EQ(Texts(alerts), std::vector{Item(10000, 2000, 3, "huge.dmp")});
  }
}

namespace {

// A DOS Sniffer file: 17 bytes, a version record, the frames, and an end record.
Bytes Sniffer(UInt8 network, const std::vector<Bytes>& frameBodies, bool endRecord) {
  // The 17 leading bytes stay zero. Each record then begins with three little-endian 16-bit words
  // (type, length, zero); the version record is type 1 with 18 bytes.
  Bytes b(17, 0);
  Put16LE(b, 1); Put16LE(b, 18); Put16LE(b, 0);
  Bytes version(18, 0);
  // Byte 9 of the version body is the network type; 1 is accepted and 7 is refused with item 21.
  version[9] = network;
  version[11] = 4;  // 2 microseconds per tick
  b.insert(b.end(), version.begin(), version.end());
  for (const Bytes& body : frameBodies) {
    // Frames are records of type 4, and type 3 with length 0 is the end record.
    Put16LE(b, 4); Put16LE(b, UInt16(body.size())); Put16LE(b, 0);
    b.insert(b.end(), body.begin(), body.end());
  }
  if (endRecord) { Put16LE(b, 3); Put16LE(b, 0); Put16LE(b, 0); }
  return b;
}

// The 14-byte frame header: a time in ticks split into 16-, 16- and 8-bit parts, the stored size,
// a status byte and the true size. It is followed by size + 4 bytes of 0x21.
Bytes SnifferFrame(UInt16 timeLow, UInt16 timeMid, UInt8 timeHigh, UInt16 size, UInt8 status, UInt16 trueSize) {
  Bytes f;
  Put16LE(f, timeLow); Put16LE(f, timeMid); f.push_back(timeHigh); f.push_back(0);
  Put16LE(f, size); f.push_back(status); f.push_back(0); Put16LE(f, trueSize); Put16LE(f, 0);
  f.resize(14 + size + 4, 0x21);
  return f;
}

}  // namespace

TEST_F(FileReaders, SnifferFrames) {
  StAlertScript alerts;
  auto reader = Open<CSnifferFileBuffer>(
      "a.enc", Sniffer(1, {SnifferFrame(0, 0, 1, 64, 0x80, 0), SnifferFrame(0, 0, 0, 60, 0, 100)}, true), true,
      alerts);
  EXPECT_TRUE(alerts.Shown().empty());
  ASSERT_EQ(reader->GetPacketCount(), 2);
  // The second frame's time is 0 ticks; the first's high time byte of 1 puts it 2^32 ticks later.
  const UInt64 midnight = reader->GetPacket(1, true).GetTimeStamp();
  CPacket crc = reader->GetPacket(0, true);
  // 2^32 ticks at 2 microseconds each is 8589934592 microseconds.
  EXPECT_EQ(crc.GetTimeStamp() - midnight, 8589934592ull);
  // Status 0x80 sets the CRC error flag, and no other flag is set in the low six bits.
  EXPECT_EQ(crc.GetFlags() & 0x3F, kPacketFlag_CRCError);
  EXPECT_EQ(crc.GetPacketLength(), 64);
  CPacket cut = reader->GetPacket(1, true);
  // True size 100 gives a packet length of 104, with the 60 stored bytes as the slice. A true size
  // of 0, as in the first frame, keeps its length at the stored 64.
  EXPECT_EQ(cut.GetPacketLength(), 104);
  EXPECT_EQ(cut.GetSliceLength(), 60);
  EXPECT_TRUE(cut.TestStatus(kPacketStatus_Sliced));
}

// Times in other analyzers' files land in the program's time base exactly as a live
// capture of the same moment would: not shifted by decades.
TEST_F(FileReaders, ForeignTimesAgreeWithLiveCapture) {
  {
    Bytes b;
    Put32(b, 0xD4C3B2A1);
    b.resize(24, 0);
    // The tcpdump seconds count from the Unix epoch; the stamp must equal what a live timeval of
    // the same moment gives.
    const UInt32 seconds = 1590969600;  // 2020-06-01 00:00:00 UTC
    Put32LE(b, seconds);
    Put32LE(b, 250);
    Put32LE(b, 60);
    Put32LE(b, 60);
    b.resize(b.size() + 60, 0x42);
    StAlertScript alerts;
    auto reader = Open<CTCPDumpFileBuffer>("t.dmp", b, true, alerts);
    ASSERT_EQ(reader->GetPacketCount(), 1);
    timeval live{time_t(seconds), 250};
    const UInt64 stamp = reader->GetPacket(0, true).GetTimeStamp();
    EXPECT_EQ(stamp, CTimeStamp::TimevalToTimestamp(live));
    DateTimeRec date{};
    // Converting the stamp back with the program's date routine must land in 2020, not decades
    // off.
    SecondsToDate(UInt32(stamp / 1000000), &date);
    EXPECT_EQ(date.year, 2020);
  }
  {
    // Capture start 2020-06-01 10:20:30 local; the frame is one tick after midnight.
    Bytes b = Sniffer(1, {SnifferFrame(1, 0, 0, 60, 0, 0)}, true);
    // Packs the capture start as the code lays it out: hour from bit 11, minute from bit 5, second
    // in the low bits.
    const UInt16 dosTime = UInt16((10 << 11) | (20 << 5) | 30);
    // The date packs years since 1980 from bit 9, the month from bit 5 and the day in the low
    // bits.
    const UInt16 dosDate = UInt16(((2020 - 1980) << 9) | (6 << 5) | 1);
    // These bytes sit 4 and 6 bytes into the version body, which starts after 17 bytes and a
    // 6-byte record header (17 + 6 + 4 = 27).
    b[27] = UInt8(dosTime); b[28] = UInt8(dosTime >> 8);
    b[29] = UInt8(dosDate); b[30] = UInt8(dosDate >> 8);
    StAlertScript alerts;
    auto reader = Open<CSnifferFileBuffer>("d.enc", b, true, alerts);
    ASSERT_EQ(reader->GetPacketCount(), 1);
    DateTimeRec start{2020, 6, 1, 10, 20, 30, 0};
    DateTimeRec midnight{2020, 6, 1, 0, 0, 0, 0};
    UInt32 startSeconds = 0;
    UInt32 midnightSeconds = 0;
    DateToSeconds(&start, &startSeconds);
    DateToSeconds(&midnight, &midnightSeconds);
    EXPECT_EQ(reader->GetStartTime(), UInt64(startSeconds) * 1000000);
    // One tick of 2 microseconds after midnight of the capture date, while the start time keeps
    // the full 10:20:30.
    EXPECT_EQ(reader->GetPacket(0, true).GetTimeStamp(), UInt64(midnightSeconds) * 1000000 + 2);
  }
}

TEST_F(FileReaders, SnifferRefusalsAndDamage) {
  {
    StAlertScript alerts;
    Bytes b(17, 0);
    // An end record straight after the 17 bytes, with no version record, is refused with item 20.
    Put16LE(b, 3); Put16LE(b, 0); Put16LE(b, 0);
    Open<CSnifferFileBuffer>("nov.enc", b, false, alerts);
    EXPECT_EQ(Texts(alerts), std::vector{Item(10000, 2000, 20, "nov.enc")});
  }
  {
    StAlertScript alerts;
    Open<CSnifferFileBuffer>("net.enc", Sniffer(7, {}, true), false, alerts);
    EXPECT_EQ(Texts(alerts), std::vector{Item(10000, 2000, 21, "net.enc")});
  }
  {  // A frame whose body claims more than the file holds.
    // No end record is added, so the damaged frame follows directly after the good one.
    Bytes b = Sniffer(1, {SnifferFrame(0, 0, 0, 60, 0, 0)}, false);
    // This frame claims 0xFFFF bytes but only 30 follow; item 19 is shown and the one complete
    // frame is kept.
    Put16LE(b, 4); Put16LE(b, 0xFFFF); Put16LE(b, 0);
    b.resize(b.size() + 30, 0);
    StAlertScript alerts;
    auto reader = Open<CSnifferFileBuffer>("cut.enc", b, true, alerts);
    EXPECT_EQ(Texts(alerts), std::vector{Item(10000, 2000, 19, "cut.enc")});
    EXPECT_EQ(reader->GetPacketCount(), 1);
  }
}

namespace {

Bytes Lanalyzer(UInt32 announced, const std::vector<std::pair<UInt16, UInt16>>& packets) {
  Bytes b;
  // A type 0x1002 record of 210 bytes. Its first bytes give day 4, month 3 and year 2010
  // (little-endian), the date that timestamps count from.
  Put16LE(b, 0x1002); Put16LE(b, 210);
  Bytes summary(210, 0);
  summary[0] = 4; summary[1] = 3; summary[2] = UInt8(2010 & 0xFF); summary[3] = UInt8(2010 >> 8);
  b.insert(b.end(), summary.begin(), summary.end());
  // A type 0x1003 record: a zero word, then the packet count the file announces as a 32-bit value.
  Put16LE(b, 0x1003); Put16LE(b, 6); Put16LE(b, 0); Put32LE(b, announced);
  for (auto [frame, stored] : packets) {
    // Each packet is a type 0x1005 record: a 32-byte header (frame length at 4, stored length at
    // 6, time at 8) followed by the stored bytes.
    Put16LE(b, 0x1005); Put16LE(b, UInt16(32 + stored));
    Bytes h(32, 0);
    h[4] = UInt8(frame); h[5] = UInt8(frame >> 8); h[6] = UInt8(stored); h[7] = UInt8(stored >> 8);
    h[8] = 20;  // 10 microseconds
    b.insert(b.end(), h.begin(), h.end());
    b.resize(b.size() + stored, 0x77);
  }
  return b;
}

}  // namespace

TEST_F(FileReaders, LanalyzerPackets) {
  StAlertScript alerts;
  auto reader = Open<CLanalyzerFileBuffer>("a.tr1", Lanalyzer(3, {{64, 60}, {64, 40}, {64, 64}}), true, alerts);
  EXPECT_TRUE(alerts.Shown().empty());
  ASSERT_EQ(reader->GetPacketCount(), 3);
  CPacket fcs = reader->GetPacket(0, true);
  // 60 stored bytes of a 64-byte frame are taken as the frame without its FCS, so the status
  // reports a missing FCS.
  EXPECT_EQ(fcs.GetSliceLength(), 60);
  EXPECT_TRUE(fcs.TestStatus(kPacketStatus_MissingFCS));
  EXPECT_TRUE(reader->GetPacket(1, true).TestStatus(kPacketStatus_Sliced));
  // A frame stored whole (64 of 64) reports no slice.
  EXPECT_EQ(reader->GetPacket(2, true).GetSliceLength(), 0);
  DateTimeRec date{2010, 3, 4, 0, 0, 0, 0};
  UInt32 midnight = 0;
  DateToSeconds(&date, &midnight);
  // The stamp is midnight of the summary's date plus the 10 microseconds from the record's time
  // byte of 20.
  EXPECT_EQ(fcs.GetTimeStamp(), UInt64(midnight) * 1000000 + 10);
}

TEST_F(FileReaders, LanalyzerShortOfPacketsOrRecords) {
  {
    std::vector<std::pair<UInt16, UInt16>> seven(7, {64, 60});
    StAlertScript alerts;
    // Ten announced but seven present: item 19 is shown and the seven are kept.
    auto reader = Open<CLanalyzerFileBuffer>("b.tr1", Lanalyzer(10, seven), true, alerts);
    EXPECT_EQ(Texts(alerts), std::vector{Item(10000, 2000, 19, "b.tr1")});
    EXPECT_EQ(reader->GetPacketCount(), 7);
  }
  {  // A count no file of this size can hold.
    StAlertScript alerts;
    // An announced count of 0xFFFFFFFF is not trusted for sizing; the one packet present is read,
    // with item 19.
    auto reader = Open<CLanalyzerFileBuffer>("c.tr1", Lanalyzer(0xFFFFFFFF, {{64, 60}}), true, alerts);
    EXPECT_EQ(Texts(alerts), std::vector{Item(10000, 2000, 19, "c.tr1")});
    EXPECT_EQ(reader->GetPacketCount(), 1);
  }
  {
    StAlertScript alerts;
    // Three zero bytes cannot hold even a record header, so the file is refused with item 19.
    Open<CLanalyzerFileBuffer>("d.tr1", Bytes(3, 0), false, alerts);
    EXPECT_EQ(Texts(alerts), std::vector{Item(10000, 2000, 19, "d.tr1")});
  }
}

// A packet file cut inside its header is named in the alert with what is wrong with it.
TEST_F(FileReaders, OwnFormatFileShorterThanItsHeaderIsNamedWithTheReason) {
  struct Case {
    const char* name;
    UInt8 version;
    size_t length;
  };
  // All three are cut below the 50-byte header, each with a different version byte, to show the
  // check does not depend on the version.
  const Case cases[] = {{"thirty.pkt", 7, 30}, {"old.pkt", 6, 49}, {"one.pkt", 5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = Version7({{60, 0}}, 1);
    // The version byte is set after the cut, which is why every length used is at least 1.
    b.resize(c.length);
    b[0] = c.version;
    StAlertScript alerts;
    Open<CSkelvarFileBuffer>(c.name, b, false, alerts);
    ASSERT_EQ(alerts.Shown().size(), 1u);
    const std::string& message = alerts.Shown()[0].message;
    EXPECT_NE(message.find(c.name), std::string::npos) << message;
    EXPECT_NE(message.find("only " + std::to_string(c.length) + " bytes long"), std::string::npos) << message;
    EXPECT_NE(message.find("50-byte header"), std::string::npos) << message;
  }
}
