// The library's entry points and the interpreter's control flow.
#include <algorithm>
#include <chrono>
#include <cstring>

#include <log4cpp/BasicLayout.hh>
#include <log4cpp/Category.hh>
#include <log4cpp/StringQueueAppender.hh>

#include "decode/CDecodeGlobalState.h"
#include "decode/CDecodeProc.h"
#include "decode/DecodeInterpreter.h"
#include "tests/decode/DecodeTestSupport.h"

using namespace decodetest;

namespace {

// A 16-byte frame whose bytes count up from 0x01; most decodes run over it.
const Bytes kFrame = Hex("01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10");

// Keeps the inline text of string-class tags in stream order and drops every other class, such as
// end-of-line tags.
std::vector<std::string> StringTexts(const std::vector<Tag>& tags) {
  std::vector<std::string> out;
  for (const Tag& tag : tags) {
    if (tag.m_Header.nTagClass == DECODE_TAG_CLASS_STRING) {
      out.push_back(tag.m_Inline);
    }
  }
  return out;
}

// The line a stopped decode ends with; empty when the decode ran to its end.
std::string StopNote(const std::vector<Tag>& tags) {
  // Only a final string tag in the message style counts as a stop note.
  if (tags.empty() || tags.back().m_Header.nTagClass != DECODE_TAG_CLASS_STRING ||
      tags.back().m_Header.nStyle != kDecodeStyleMessage) {
    return "";
  }
  return tags.back().m_Inline;
}

}  // namespace

// Each refused call must return kDecodeErrBadArgument and leave its output untouched.
TEST(DecodeLibrary, EntryPointsRefuseBadArguments) {
  Library lib({{"a.dcd", MainDecoder("LABL 0 0 0 0 x;")}});
  DECODE_PACKET packet = Packet(kFrame);
  DECODE_TAG_STREAM tags{};
  tags.nLength = 1234;

  // A block that was never a loaded library is refused rather than used as one.
  UInt32 unmarked[8] = {0x12345678};
  EXPECT_EQ(DcodPacketToTagStream(reinterpret_cast<CDecodeLibRef*>(unmarked), &packet, 0, &tags),
            kDecodeErrBadArgument);
  EXPECT_EQ(tags.nLength, 1234u) << "a failed call leaves the output alone";
  EXPECT_EQ(DcodPacketToTagStream(lib.Get(), nullptr, 0, &tags), kDecodeErrBadArgument);
  // Media codes 0, 4 and 255 are all refused.
  for (UInt8 media : {0, 4, 255}) {
    DECODE_PACKET other = Packet(kFrame, media);
    EXPECT_EQ(DcodPacketToTagStream(lib.Get(), &other, 0, &tags), kDecodeErrBadArgument) << int(media);
  }
  // A packet without data is refused even though its other fields are valid.
  DECODE_PACKET noData = Packet(kFrame);
  noData.pData = nullptr;
  EXPECT_EQ(DcodPacketToTagStream(lib.Get(), &noData, 0, &tags), kDecodeErrBadArgument);

  // Freeing an all-zero stream succeeds; a null stream pointer is refused.
  DECODE_TAG_STREAM empty{};
  EXPECT_EQ(DcodFreeTagStream(&empty), kDecodeNoErr);
  EXPECT_EQ(DcodFreeTagStream(nullptr), kDecodeErrBadArgument);

  // A valid tag stream is built first, so the format codes below are the only thing wrong.
  ASSERT_EQ(DcodPacketToTagStream(lib.Get(), &packet, 0, &tags), kDecodeNoErr);
  DECODE_TEXT_STREAM text{};
  // The format codes 0x00, 0x05 and 0x3F are each refused.
  for (UInt8 format : {0x00, 0x05, 0x3F}) {
    EXPECT_EQ(DcodInterpretTagStream(lib.Get(), format, &packet, 0, &tags, &text),
              kDecodeErrBadArgument)
        << int(format);
  }
  // Format 0x83 is accepted, and its text begins with the tag-dump header row.
  ASSERT_EQ(DcodInterpretTagStream(lib.Get(), 0x83, &packet, 0, &tags, &text), kDecodeNoErr);
  EXPECT_EQ(std::string(text.pData).rfind("nTagClass nTagType", 0), 0u);
  DcodFreeTextStream(&text);
  // The tag-dump format has no separate header, so asking for one is refused.
  EXPECT_EQ(DcodFormatTextHeader(kDecodeTextTagDump, &text), kDecodeErrBadArgument);
  DcodFreeTagStream(&tags);

  UInt32 count = 0;
  ASSERT_EQ(DcodCountDecodeFiles(lib.Get(), &count), kDecodeNoErr);
  EXPECT_EQ(count, 1u);
  DECODE_FILE_INFO info{};
  // With one file, an index equal to the count lies past the last file and is reported as
  // kDecodeErrNotFound.
  EXPECT_EQ(DcodGetDecodeFileInfo(lib.Get(), count, &info), kDecodeErrNotFound);
  // The version is reported as a packed 32-bit value.
  EXPECT_EQ(DcodGetLibVersion(), 0x01020004u);
}

TEST(DecodeInterpreter, WithoutDecodersTheDecodeFails) {
  Library lib({});
  DECODE_RESULT result = 0;
  // With no decoder for the medium, nothing can start, and the result is kDecodeErrNotFound.
  lib.Tags(Packet(kFrame), 0, &result);
  EXPECT_EQ(result, kDecodeErrNotFound);
}

// Ethernet runs Main and then Dump by default. kDecodeOptionSendDecoders swaps Main for "Send
// Main" but keeps the dump, kDecodeOptionGenericOnly runs Generic alone, and token ring uses its
// own pair.
TEST(DecodeInterpreter, EntryDecodersFollowTheMediumAndOptions) {
  Library lib({{"a.dcd", "dcod Ether Main;   LABL 0 0 0 0 main;\n"
                         "dcod Ether Dump;   LABL 0 0 0 0 dump;\n"
                         "dcod Ether Send Main; LABL 0 0 0 0 send;\n"
                         "dcod Ether Generic; LABL 0 0 0 0 generic;\n"
                         "dcod Token Main;   LABL 0 0 0 0 token;\n"
                         "dcod Token Dump;   LABL 0 0 0 0 token dump;\n"}});
  struct {
    UInt8 media;
    UInt32 options;
    std::vector<std::string> labels;
  } cases[] = {
      {kDecodeMediaEthernet, 0, {"main", "dump"}},
      {kDecodeMediaEthernet, kDecodeOptionSendDecoders, {"send", "dump"}},
      {kDecodeMediaEthernet, kDecodeOptionGenericOnly, {"generic"}},
      {kDecodeMediaTokenRing, 0, {"token", "token dump"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StringTexts(ParseTags(lib.Tags(Packet(kFrame, c.media), c.options))), c.labels)
        << int(c.media) << " " << c.options;
  }
  DECODE_RESULT result = 0;
  // No decoder names 802.11, so that medium fails with kDecodeErrNotFound.
  lib.Tags(Packet(kFrame, kDecodeMedia80211), 0, &result);
  EXPECT_EQ(result, kDecodeErrNotFound);
}

TEST(DecodeInterpreter, RunningOutOfDataIsNormalAndTheDumpGoesOn) {
  // The long moves the cursor past the four bytes; the dump starts where it stopped.
  Library lib({{"a.dcd", MainDecoder("HWRD 0 0 0 0 first;\nHLNG 0 0 0 0 second;\nLABL 0 0 0 0 never;",
                                     "dcod Ether Dump;\nBREM 0 1;\nDGLB 0 1 0 0 left;\n")}});
  // Four bytes: HWRD reads two, and HLNG then finds too few bytes left, so "never" is not shown.
  Bytes four = Hex("AA BB CC DD");
  DECODE_RESULT result = 1;
  std::vector<Tag> tags = ParseTags(lib.Tags(Packet(four), 0, &result));
  // Running short of data is not an error: the result is kDecodeNoErr, and the dump still runs.
  EXPECT_EQ(result, kDecodeNoErr);
  EXPECT_EQ(StringTexts(tags), (std::vector<std::string>{"first", "left"}));
  // Global 1 holds 2, the value BREM gives the dump after HWRD's two bytes.
  EXPECT_EQ(lib.Get()->m_State.m_nGlobals[1], 2) << "the dump starts after the word";
}

TEST(DecodeInterpreter, AnOpMovingPastTheEndFinishesThenTheDecoderEnds) {
  // INCR 20 takes the cursor past the 16-byte frame, so the main decoder ends before "after".
  Library lib({{"a.dcd", MainDecoder("INCR 20;\nLABL 0 0 0 0 after;", "dcod Ether Dump;\nBREM 0 1;\n")}});
  // Preset to 99 so that the dump's write is seen; a cursor past the end must give 0, not -4.
  lib.Get()->m_State.m_nGlobals[1] = 99;
  std::vector<Tag> tags = ParseTags(lib.Tags(Packet(kFrame)));
  EXPECT_TRUE(StringTexts(tags).empty());
  EXPECT_EQ(lib.Get()->m_State.m_nGlobals[1], 0) << "nothing remains, and nothing negative";
}

TEST(DecodeInterpreter, JumpsCallsReturnsAndSkips) {
  // Called jumps to Jumped with TNXT and never comes back, so "abandoned" is not shown. Jumped's
  // TRTS then returns to the line after the TSUB in main, and "after return" is not shown.
  Library lib({{"a.dcd", MainDecoder("LABL 0 0 0 0 main;\n"
                                     "TSUB 0 0 0 0 Called;\n"
                                     "LABL 0 0 0 0 after call;\n"
                                     "SEQU 0 1;\n"
                                     "SKIP 2;\n"
                                     "LABL 0 0 0 0 skipped 1;\n"
                                     "LABL 0 0 0 0 skipped 2;\n"
                                     "LABL 0 0 0 0 after skip;\n"
                                     "TEQU 0 1 0 0 Target;\n"
                                     "LABL 0 0 0 0 not after a jump;\n",
                                     "dcod Called;\n"
                                     "LABL 0 0 0 0 called;\n"
                                     "TNXT 0 0 0 0 Jumped;\n"
                                     "LABL 0 0 0 0 abandoned;\n"
                                     "dcod Jumped;\n"
                                     "LABL 0 0 0 0 jumped;\n"
                                     "TRTS;\n"
                                     "LABL 0 0 0 0 after return;\n"
                                     "dcod Target;\n"
                                     "LABL 0 0 0 0 target;\n"
                                     "SKIP 7;\n"
                                     "LABL 0 0 0 0 skipped past the end;\n")}});
  // Global 1 is set to 0 so that SEQU 0 1 and TEQU 0 1 both pass. The skip then drops the two
  // "skipped" labels, the jump reaches Target, and Target's SKIP 7 runs past its own end.
  lib.Get()->m_State.m_nGlobals[1] = 0;
  EXPECT_EQ(StringTexts(ParseTags(lib.Tags(Packet(kFrame)))),
            (std::vector<std::string>{"main", "called", "jumped", "after call", "after skip",
                                      "target"}));
}

TEST(DecodeInterpreter, ANegativeSkipCountsOnAFailedTest) {
  // SEQU 1 1 fails, and a SKIP with the top bit set applies after a failed test, so it skips "a"
  // and "b" and only "c" is shown.
  Library lib({{"a.dcd", MainDecoder("SEQU 1 1;\nSKIP 80000002;\nLABL 0 0 0 0 a;\nLABL 0 0 0 0 b;\n"
                                     "LABL 0 0 0 0 c;")}});
  EXPECT_EQ(StringTexts(ParseTags(lib.Tags(Packet(kFrame)))), (std::vector<std::string>{"c"}));
}

TEST(DecodeInterpreter, ASelfJumpRepeatsOncePerFieldUntilTheDataEnds) {
  // Each turn reads one byte and jumps back to the start; when the 16 bytes run out, the dump runs
  // once, for 17 labels in all.
  Library lib({{"a.dcd", MainDecoder("HBYT 0 0 0 0 b;\nTNXT 0 0 0 0 Ether Main;",
                                     "dcod Ether Dump;\nLABL 0 0 0 0 dump;\n")}});
  std::vector<std::string> labels = StringTexts(ParseTags(lib.Tags(Packet(kFrame))));
  ASSERT_EQ(labels.size(), kFrame.size() + 1);
  EXPECT_EQ(labels.back(), "dump");
}

// Loops that consume nothing are stopped: the decode keeps the tags written so far and
// ends in a message-style line saying where and why it stopped; the dump does not run.
TEST(DecodeInterpreter, DecodersThatNeverEndStopAndKeepWhatTheyWrote) {
  // Each row gives the main decoder's ops, extra decoders, the leading labels expected before the
  // stop and the exact stop note.
  struct {
    const char* ops;
    const char* more;
    std::vector<std::string> first;  // the leading label texts
    const char* note;
  } endless[] = {
      // Jumps without consuming, after a field and a label.
      {"HWRD 0 0 0 0 first:;\nLABL 0 0 0 0 before;\nTNXT 0 0 0 0 Loop;",
       "dcod Loop;\nGBYT 0 1;\nTNXT 0 0 0 0 Loop;\n",
       {"first:", "before"},
       "Decode stopped at offset 2: the decoders went round without reading further"},
      // Reads on, goes back and loops there: the note says how far it had read.
      {"HWRD 0 0 0 0 first:;\nHWRD 0 0 0 0 second:;\nDECR 3;\nTNXT 0 0 0 0 Loop;",
       "dcod Loop;\nGBYT 0 1;\nTNXT 0 0 0 0 Loop;\n",
       {"first:", "second:"},
       "Decode stopped at offset 4: the decoders went round without reading further"},
      // Calls itself.
      {"LABL 0 0 0 0 in;\nTSUB 0 0 0 0 Ether Main;",
       "",
       {"in", "in"},
       "Decode stopped at offset 0: decoders called each other too deep"},
      // Writes without end.
      {"LABL 0 0 0 0 text;\nDECR 0 0;\nTNXT 0 0 0 0 Ether Main;",
       "",
       {"text", "text"},
       "Decode stopped at offset 0: too many lines for the packet's length"},
      // Reads the same byte again and again.
      {"HBYT 0 0 0 0 b;\nDECR 1;\nTNXT 0 0 0 0 Ether Main;",
       "",
       {"b", "b"},
       "Decode stopped at offset 1: too many lines for the packet's length"},
  };
  // Each row builds its own library, so stops and globals from one row cannot affect the next.
  for (const auto& c : endless) {
    // Every row gets a dump that writes "dump", so it can be seen that a stopped decode skips the
    // dump.
    Library lib(
        {{"a.dcd", MainDecoder(c.ops, std::string(c.more) + "dcod Ether Dump;\nLABL 0 0 0 0 dump;\n")}});
    // The elapsed time is checked, so a limit that fails to trip shows up as a slow run rather
    // than a hang.
    auto start = std::chrono::steady_clock::now();
    DECODE_RESULT result = 1;
    std::vector<Tag> tags = ParseTags(lib.Tags(Packet(kFrame), 0, &result));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.ops;
    // A stop still returns kDecodeNoErr; only the note tells it apart from a full decode.
    EXPECT_EQ(result, kDecodeNoErr) << c.ops;
    std::vector<std::string> texts = StringTexts(tags);
    // At least the leading labels plus the note itself are needed before the slices below.
    ASSERT_GE(texts.size(), c.first.size() + 1) << c.ops;
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + c.first.size()), c.first) << c.ops;
    EXPECT_EQ(StopNote(tags), c.note) << c.ops;
    // The dump label must not appear anywhere in a stopped decode.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "dump"), 0) << c.ops;
    // The note is a line of its own, in the message style, at the field column.
    ASSERT_GE(tags.size(), 2u);
    // The tag before the note is an end of line, so the note begins a line of its own.
    EXPECT_EQ(tags[tags.size() - 2].m_Header.nTagClass, DECODE_TAG_CLASS_ENDLINE);
    EXPECT_EQ(tags.back().m_Header.nStyle, kDecodeStyleMessage);
    EXPECT_EQ(tags.back().m_Header.nColumn, 2);
    // In the rendered text, the note is indented by two spaces, which matches column 2.
    EXPECT_TRUE(Contains(Lines(lib.Text(Packet(kFrame))), std::string("  ") + c.note)) << c.ops;
  }
}

// A stop is logged as a warning, not an error, in the same words for every packet so
// that the log merges repeats.
TEST(DecodeInterpreter, AStopIsAWarningInTheSameWordsEachTime) {
  // Messages from the interpreter's log category are copied into a queue, so their text can be
  // compared.
  log4cpp::Category& log = log4cpp::Category::getInstance("CDecodeInterpreter");
  auto* appender = new log4cpp::StringQueueAppender("decode-stops");
  appender->setLayout(new log4cpp::BasicLayout());
  log.addAppender(appender);
  // Global 1 says where the loop stands: the two notes differ, the log lines do not.
  Library lib({{"a.dcd", MainDecoder("INCR 0 1;\nTNXT 0 0 0 0 Loop;", "dcod Loop;\nTNXT 0 0 0 0 Loop;\n")}});
  // Global 1 is 0 here and 2 below, so the two stops come at different offsets and their notes
  // differ.
  lib.Get()->m_State.m_nGlobals[1] = 0;
  EXPECT_EQ(StopNote(ParseTags(lib.Tags(Packet(kFrame)))),
            "Decode stopped at offset 0: the decoders went round without reading further");
  lib.Get()->m_State.m_nGlobals[1] = 2;
  EXPECT_EQ(StopNote(ParseTags(lib.Tags(Packet(kFrame)))),
            "Decode stopped at offset 2: the decoders went round without reading further");
  std::vector<std::string> lines;
  // Each queued line is taken out in order until the queue is empty.
  for (auto& queue = appender->getQueue(); !queue.empty(); queue.pop()) {
    const std::string& line = queue.front();
    // BasicLayout begins each line with a time stamp and a space, and the stamp can differ between
    // the two stops.
    lines.push_back(line.substr(line.find(' ') + 1));  // past the time stamp
  }
  // The appender is removed before any ASSERT can return early, so later runs do not log into it.
  log.removeAppender(appender);
  ASSERT_EQ(lines.size(), 2u);
  // The two log lines are equal although the notes differ, so the log text leaves out the offset.
  EXPECT_EQ(lines[0], lines[1]);
  EXPECT_EQ(lines[0].rfind("WARN CDecodeInterpreter", 0), 0u) << lines[0];
}

// Each turn of a loop that reads a byte runs twenty ops of its own: sixty thousand turns
// are more ops than a loop that reads nothing may run, yet the decode goes to the end of
// the packet.
TEST(DecodeInterpreter, ALoopThatReadsOnEveryTurnRunsToTheEndOfThePacket) {
  // Work runs twenty ops per call, ten ADDG/SUBG pairs whose net effect on global 2 is zero.
  std::string work = "dcod Work;\n";
  for (int i = 0; i < 10; ++i) {
    work += "ADDG 1 2;\nSUBG 1 2;\n";
  }
  // Each turn reads a byte, advances the cursor by one, adds 1 to global 4, calls Work and jumps
  // back. At the end the dump shows the count of turns.
  Library lib(
      {{"a.dcd", MainDecoder("GBYT 0 3;\nINCR 1;\nADDG 1 4;\nTSUB 0 0 0 0 Work;\nTNXT 0 0 0 0 Ether Main;",
                             work + "dcod Ether Dump;\nDGLB 0 4 0 0 turns:;\n")}});
  // The turn counter starts at zero, so after 60000 one-byte turns it must read 60000.
  lib.Get()->m_State.m_nGlobals[4] = 0;
  Bytes big(60000, 'x');
  DECODE_RESULT result = 1;
  std::vector<Tag> tags = ParseTags(lib.Tags(Packet(big), 0, &result));
  EXPECT_EQ(result, kDecodeNoErr);
  // No stop note: a loop that moves on every turn is not cut short by the count of ops it runs.
  EXPECT_EQ(StopNote(tags), "");
  EXPECT_EQ(lib.Get()->m_State.m_nGlobals[4], 60000);
}

TEST(DecodeInterpreter, UnknownOpsRunAsTheUserOp) {
  // Without a user-op callback, the unknown op ZZZZ does nothing and the decode goes on.
  Library lib({{"a.dcd", MainDecoder("ZZZZ 5 3;\nLABL 0 0 0 0 after;")}});
  EXPECT_EQ(StringTexts(ParseTags(lib.Tags(Packet(kFrame)))), (std::vector<std::string>{"after"}));

  // Statics, because the lambda below can have no captures if it is to convert to the callback's
  // plain function pointer.
  static UInt32 sCode;
  static UInt32 sResult;
  DECODE_CALLBACKS callbacks{};
  ASSERT_EQ(DcodGetCallbacks(lib.Get(), &callbacks), kDecodeNoErr);
  // The callback sets the op's global to the op's value plus the cursor, moves the cursor on by
  // two and writes one "user" string tag.
  callbacks.pUserOpProc = [](const CDecodeOp& op, DECODE_USER_STATE* state,
                             DECODE_TAG_STREAM* out) -> UInt32 {
    sCode = op.m_nCode;
    state->nGlobals[op.GetGlobalIndex()] = SInt32(op.m_nValue) + state->nOffset;
    state->nOffset = UInt16(state->nOffset + 2);
    CDecodeTag tag(DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_RAW_STRING, DECODE_DISPLAY_TYPE_ASCII);
    CDecodeStream tags;
    tags.Write(tag, "user", 4);
    out->nLength = tags.GetLength();
    // The local stream's buffer is handed to out before the stream goes out of scope.
    out->pData = static_cast<UInt8*>(tags.AcquireData());
    return sResult;
  };
  ASSERT_EQ(DcodSetCallbacks(lib.Get(), &callbacks), kDecodeNoErr);

  sResult = 0;
  // Global 3 is cleared so that the result reads 5 + 0, the op's value plus the cursor at offset
  // 0.
  lib.Get()->m_State.m_nGlobals[3] = 0;
  EXPECT_EQ(StringTexts(ParseTags(lib.Tags(Packet(kFrame)))),
            (std::vector<std::string>{"user", "after"}));
  EXPECT_EQ(sCode, DecodeOpCode("ZZZZ"));
  EXPECT_EQ(lib.Get()->m_State.m_nGlobals[3], 5);

  // A nonzero value from the callback becomes the decode's result, as is.
  sResult = 0x02000001;
  DECODE_RESULT result = 0;
  lib.Tags(Packet(kFrame), 0, &result);
  EXPECT_EQ(result, 0x02000001u) << "the callback's result fails the decode";
}

TEST(DecodeInterpreter, GlobalsOutliveThePacketUntilReset) {
  // ADDG 1 1 adds one to global 1 per packet, and DGLB shows the total.
  Library lib({{"a.dcd", MainDecoder("ADDG 1 1;\nDGLB 0 1 0 0 count:;")}});
  lib.Get()->m_State.m_nGlobals[1] = 0;
  lib.Tags(Packet(kFrame));
  std::vector<Tag> second = ParseTags(lib.Tags(Packet(kFrame)));
  ASSERT_EQ(second.size(), 2u);
  // The second packet shows 2 as four big-endian bytes, so globals carry over from one packet to
  // the next.
  EXPECT_EQ(second[1].m_Inline, std::string("\0\0\0\2", 4));
  // DcodResetState clears the globals back to zero.
  EXPECT_EQ(DcodResetState(lib.Get()), kDecodeNoErr);
  EXPECT_EQ(lib.Get()->m_State.m_nGlobals[1], 0);
}

TEST(DecodeInterpreter, StringListEntries) {
  // List names compare without regard to case. Entries are split at ";", and lines starting with
  // "*" are comments. Leading blanks are dropped but a blank before ";" is kept, and an empty
  // entry between ";;" is not counted.
  Library lib({{"a.dcd", "str# Names;\n"
                         "  first;\n"
                         "  * a comment before an entry\n"
                         "\tsecond entry ;;third;\n"
                         "fourth\n"
                         "fifth;\n"
                         "str# Next;\n"
                         "  other;\n"}});
  struct {
    const char* list;
    SInt32 entry;
    const char* text;
  } cases[] = {
      {"Names", 1, "first"},          {"names", 2, "second entry "}, {"NAMES", 3, "third"},
      {"Names", 4, "fourth\nfifth"},  {"Names", 5, "fifth"},
      {"Names", 6, nullptr},          // the next list ends this one
      {"Names", 0, nullptr},          {"Names", -1, nullptr},        {"Missing", 1, nullptr},
      {"Next", 1, "other"},
  };
  for (const auto& c : cases) {
    // Left unset: on failure, the lookup must write the empty text itself.
    char out[256];
    UInt32 result = GetIndexedString(c.list, c.entry, out);
    if (c.text == nullptr) {
      EXPECT_EQ(result, kDecodeErrStringMissing) << c.list << " " << c.entry;
      EXPECT_STREQ(out, "");
    } else {
      EXPECT_EQ(result, kDecodeNoErr) << c.list << " " << c.entry;
      EXPECT_STREQ(out, c.text);
    }
  }
}

TEST(DecodeInterpreter, MarksKeepTheNewestSixtyFour) {
  // The marks keep at most 64 items, with the newest at index 0.
  CDecodeMarkArray marks;
  for (SInt32 key = 1; key <= 65; ++key) {
    marks.AddMark(key, "Ports", key * 10);
  }
  // Adding a 65th mark drops the oldest (key 1) and keeps the count at 64.
  EXPECT_EQ(marks.GetCount(), 64u);
  EXPECT_EQ(marks.FindMark(1, "Ports"), -1) << "the oldest went";
  EXPECT_EQ(marks.FindMark(65, "Ports"), 0);
  EXPECT_EQ(marks.FindMark(65, "ports"), -1) << "list names compare exactly";

  // Key 2 is still present, so adding it again moves it to index 0 with its new entry and the
  // count does not grow.
  marks.AddMark(2, "Ports", 7);
  EXPECT_EQ(marks.GetCount(), 64u);
  EXPECT_EQ(marks.FindMark(2, "Ports"), 0);
  EXPECT_EQ(marks.GetItem(0)->m_nEntry, 7);
}

namespace {

// A chooser callback that records how it was called and gives the preset answer; -1 declines.
struct SChooser {
  static SInt16 sAnswer;
  static int sCalls;
  static SInt16 sDefaultRow;
  static std::vector<std::string> sNames;
  // names holds count NUL-terminated strings back to back, and each is copied in turn.
  static SInt16 Choose(SInt16 count, const char* names, SInt16 defaultRow) {
    ++sCalls;
    sDefaultRow = defaultRow;
    sNames.clear();
    for (SInt16 i = 0; i < count; ++i) {
      sNames.push_back(names);
      names += std::strlen(names) + 1;
    }
    return sAnswer;
  }
};
SInt16 SChooser::sAnswer = -1;
int SChooser::sCalls = 0;
SInt16 SChooser::sDefaultRow = 0;
std::vector<std::string> SChooser::sNames;

// Main reads a byte into global 1 and reaches two choice points over the Choices list, whose last
// entry is "Default Decoder".
const char* kChoiceDecoders =
    "dcod Ether Main;\n"
    "  GBYT 0 1;\n"
    "  WHOA 3 1 0 0 Choices;\n"
    "  WHOA 0 1 0 0 Choices;\n"
    "  LABL 0 0 0 0 no choice;\n"
    "dcod Ether Dump;\n"
    "dcod First;  LABL 0 0 0 0 first;\n"
    "dcod Second; LABL 0 0 0 0 second;\n"
    "dcod Third;  LABL 0 0 0 0 third;\n"
    "str# Choices;\n"
    "  First; Second; Third; Default Decoder;\n";

}  // namespace

TEST(DecodeInterpreter, ChoicePointsWithoutAsking) {
  Library lib({{"a.dcd", kChoiceDecoders}});
  std::string chosen;
  // With no chooser and no option, the first choice point goes to Third and reports its name
  // through chosen.
  EXPECT_EQ(StringTexts(ParseTags(lib.Tags(Packet(kFrame), 0, nullptr, &chosen))),
            (std::vector<std::string>{"third"}));
  EXPECT_EQ(chosen, "Third");

  // Here the list holds only First, so the choice point picks nothing, decoding goes on and chosen
  // is "?".
  Library none({{"a.dcd", MainDecoder("GBYT 0 1;\nWHOA 0 1 0 0 Choices;\nLABL 0 0 0 0 went on;",
                                      "str# Choices; First;")}});
  EXPECT_EQ(StringTexts(ParseTags(none.Tags(Packet(kFrame), 0, nullptr, &chosen))),
            (std::vector<std::string>{"went on"}));
  EXPECT_EQ(chosen, "?");
}

TEST(DecodeInterpreter, ChoicePointsAskRememberAndForget) {
  Library lib({{"a.dcd", kChoiceDecoders}});
  DECODE_CALLBACKS callbacks{};
  DcodGetCallbacks(lib.Get(), &callbacks);
  // The rest of the callbacks are read first, so only the chooser changes.
  callbacks.pChooseDecoderProc = SChooser::Choose;
  DcodSetCallbacks(lib.Get(), &callbacks);
  std::string chosen;

  // Declined: the second choice point of the packet does not ask again.
  SChooser::sCalls = 0;
  // Declined: one call only, with default row 3, all four names, and "?" as the chosen name.
  SChooser::sAnswer = -1;
  EXPECT_EQ(StringTexts(ParseTags(lib.Tags(Packet(kFrame), kDecodeOptionAskAtChoice, nullptr, &chosen))),
            (std::vector<std::string>{"no choice"}));
  EXPECT_EQ(SChooser::sCalls, 1);
  EXPECT_EQ(SChooser::sDefaultRow, 3);
  EXPECT_EQ(SChooser::sNames, (std::vector<std::string>{"First", "Second", "Third", "Default Decoder"}));
  EXPECT_EQ(chosen, "?");

  // Chosen: the next packet with the same key goes there without asking.
  SChooser::sAnswer = 1;
  // Answer 1 picks "Second", and the choice is remembered as a mark.
  EXPECT_EQ(StringTexts(ParseTags(lib.Tags(Packet(kFrame), kDecodeOptionAskAtChoice, nullptr, &chosen))),
            (std::vector<std::string>{"second"}));
  EXPECT_EQ(chosen, "Second");
  SChooser::sCalls = 0;
  // Without kDecodeOptionAskAtChoice, the remembered mark leads to Second, and the chooser is not
  // called.
  EXPECT_EQ(StringTexts(ParseTags(lib.Tags(Packet(kFrame), 0))), (std::vector<std::string>{"second"}));
  EXPECT_EQ(SChooser::sCalls, 0);
  EXPECT_EQ(lib.Get()->m_State.m_Marks.GetCount(), 1u);

  // Asking again offers the remembered entry; the default decoder forgets it.
  SChooser::sAnswer = 3;
  // Asked again, the default row is now 2. Answer 3 picks "Default Decoder", which shows "no
  // choice" and removes the mark.
  EXPECT_EQ(StringTexts(ParseTags(lib.Tags(Packet(kFrame), kDecodeOptionAskAtChoice))),
            (std::vector<std::string>{"no choice"}));
  EXPECT_EQ(SChooser::sDefaultRow, 2);
  EXPECT_EQ(lib.Get()->m_State.m_Marks.GetCount(), 0u);
}

TEST(DecodeInterpreter, ADecoderLoadedTwiceStillRuns) {
  // Loading again moves every table: op caches from the first load must not survive.
  Library lib({{"a.dcd", MainDecoder("TSUB 0 0 0 0 Sub;\nHBYT 0 0 0 0 byte;", "dcod Sub; LABL 0 0 0 0 sub;")}});
  // Decodes once, so this first library's ops have been run before the second load.
  lib.Tags(Packet(kFrame));
  CDecodeLibRef* second = nullptr;
  AddDecodeFileText("b.dcd", "dcod Other; LABL 0 0 0 0 other;", 31);
  // A second library is loaded from every registered text, and the caller owns it and deletes it
  // below.
  ASSERT_EQ(DcodLoadDecoders(nullptr, &second), kDecodeNoErr);
  DECODE_PACKET packet = Packet(kFrame);
  DECODE_TAG_STREAM tags{};
  // Decoding through the second library must still follow a.dcd's call to Sub and back to HBYT.
  ASSERT_EQ(DcodPacketToTagStream(second, &packet, 0, &tags), kDecodeNoErr);
  EXPECT_EQ(StringTexts(ParseTags(std::vector<UInt8>(tags.pData, tags.pData + tags.nLength))),
            (std::vector<std::string>{"sub", "byte"}));
  DcodFreeTagStream(&tags);
  delete second;
}

TEST(DecodeInterpreter, TheDumpRunsAfterAMainDecoderEndingInACall) {
  // The call's op keeps its target; the dump must still be looked up by its own name.
  Library lib({{"a.dcd", MainDecoder("TSUB 0 0 0 0 Sub;", "dcod Sub; LABL 0 0 0 0 sub;\n"
                                                          "dcod Ether Dump; LABL 0 0 0 0 dump;\n")}});
  // Run twice, so that the second packet also finds the dump after the main decoder's last op was
  // a call.
  EXPECT_EQ(StringTexts(ParseTags(lib.Tags(Packet(kFrame)))), (std::vector<std::string>{"sub", "dump"}));
  EXPECT_EQ(StringTexts(ParseTags(lib.Tags(Packet(kFrame)))), (std::vector<std::string>{"sub", "dump"}));
}

TEST(DecodeInterpreter, AChoicePointInALoopAsksOnlyAFewTimes) {
  // Choosing "Ether Main" jumps back to a decoder that reads without moving the cursor, so the
  // loop makes no progress.
  Library lib({{"a.dcd", "dcod Ether Main;\n  GBYT 0 1;\n  WHOA 0 1 0 0 Choices;\n"
                         "dcod Ether Dump;\n"
                         "str# Choices; Other; Ether Main;\n"
                         "dcod Other; LABL 0 0 0 0 other;\n"}});
  DECODE_CALLBACKS callbacks{};
  DcodGetCallbacks(lib.Get(), &callbacks);
  callbacks.pChooseDecoderProc = SChooser::Choose;
  DcodSetCallbacks(lib.Get(), &callbacks);
  SChooser::sCalls = 0;
  SChooser::sAnswer = 1;
  DECODE_RESULT result = 1;
  std::vector<Tag> tags = ParseTags(lib.Tags(Packet(kFrame), kDecodeOptionAskAtChoice, &result));
  // The chooser is called 8 times in one packet before the no-progress limit stops the decode.
  EXPECT_EQ(SChooser::sCalls, 8);
  EXPECT_EQ(result, kDecodeNoErr);
  EXPECT_EQ(StopNote(tags), "Decode stopped at offset 0: the decoders went round without reading further")
      << "the remembered choice keeps looping until the limit";
}

TEST(DecodeInterpreter, DecodersThatAskForEndlessTextOrWorkAreStopped) {
  // Each goes over the whole of a large packet again and again (global 1 takes the cursor
  // back to the start; the last one moves on a byte a turn, and the work of its turns
  // adds up to more than the packet's length allows): the limits count the bytes walked
  // and shown, so none of them can build gigabytes of text or run for minutes.
  struct {
    // Each row gives the main decoder's ops, any extra decoder or list text, and the words the
    // stop note must contain.
    const char* ops;
    const char* more;
    const char* why;
  } endless[] = {
      {"DUMP 0 0 0 0 d:;\nINCR 0 1;\nTNXT 0 0 0 0 Ether Main;", "", "without reading further"},
      {"HEX# 0 2 0 0 h:;\nINCR 0 1;\nTNXT 0 0 0 0 Ether Main;", "", "without reading further"},
      {"CSTR 0 0 0 0 s:;\nINCR 0 1;\nTNXT 0 0 0 0 Ether Main;", "", "without reading further"},
      {"CKSM 3;\nFCSC 0 3;\nTNXT 0 0 0 0 Ether Main;", "", "without reading further"},
      {"CST# 0 4 0 0 L;\nTNXT 0 0 0 0 Ether Main;", "str# L; a; b;\n", "without reading further"},
      {"CKSM 3;\nINCR 1;\nTNXT 0 0 0 0 Ether Main;", "", "too much work for the packet's length"},
  };
  Bytes big(60000, 'x');
  // A zero last byte ends the C string inside the packet.
  big.back() = 0;
  for (const auto& c : endless) {
    Library lib({{"a.dcd", MainDecoder(c.ops, c.more)}});
    // Global 1 is -60000, so INCR 0 1 takes the cursor back by the whole packet. Globals 2 and 4
    // are set for the rows whose ops name them (HEX# 0 2 and CST# 0 4).
    lib.Get()->m_State.m_nGlobals[1] = -60000;
    lib.Get()->m_State.m_nGlobals[2] = 60000;
    lib.Get()->m_State.m_nGlobals[4] = 2;
    auto start = std::chrono::steady_clock::now();
    DECODE_RESULT result = 1;
    std::vector<Tag> tags = ParseTags(lib.Tags(Packet(big), 0, &result));
    EXPECT_EQ(result, kDecodeNoErr) << c.ops;
    const std::string note = StopNote(tags);
    // Every row must stop with a note, and with the reason listed for it; the last row moves on
    // each turn, but its checksum work exceeds what the packet's length allows.
    EXPECT_EQ(note.rfind("Decode stopped at offset ", 0), 0u) << c.ops << note;
    EXPECT_NE(note.find(c.why), std::string::npos) << c.ops << note;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.ops;
  }
}

TEST(DecodeInterpreter, TheBytesShownInOnePacketAreBounded) {
  // Dumping a 60000-byte packet a few times is fine; forty times would make megabytes of
  // text from one packet.
  Library lib({{"a.dcd", MainDecoder("DUMP 0 0 0 0 d:;\nINCR 0 1;\nSUBG 1 5;\nTGTE 0 5 0 0 Done;\n"
                                     "TNXT 0 0 0 0 Ether Main;",
                                     "dcod Done;\n")}});
  Bytes big(60000, 'x');
  for (SInt32 times : {10, 40}) {
    lib.Get()->m_State.m_nGlobals[1] = -60000;
    lib.Get()->m_State.m_nGlobals[5] = times;
    DECODE_RESULT result = 1;
    std::vector<Tag> tags = ParseTags(lib.Tags(Packet(big), 0, &result));
    EXPECT_EQ(result, kDecodeNoErr) << times;
    // Ten full dumps finish without a note, while forty are stopped.
    EXPECT_EQ(StopNote(tags).empty(), times == 10) << times;
    // What was shown before the stop stays.
    const auto dumps = std::count_if(tags.begin(), tags.end(), [](const Tag& t) {
      return t.m_Header.nTagClass == DECODE_TAG_CLASS_DATADUMP;
    });
    // The dumps made before the stop are kept: more than ten, but fewer than forty.
    EXPECT_EQ(dumps > 10 && dumps < 40, times == 40) << times << " " << dumps;
  }
}
