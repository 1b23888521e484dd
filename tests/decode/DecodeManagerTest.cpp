// The decode manager: loading the decoders of a folder, the options and their stored
// record, name lookups through the hub's name table, and the choose-decoder dialog run
// modally with clicks posted as a user would.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "decode/CDecodeManager.h"
#include "decode/IDecodePrefsStore.h"
#include "decode/ui/UDecoderChoice.h"
#include "names/CNameTable.h"
#include "names/SNameTableEntry.h"
#include "packets/CPacket.h"
#include "platform/powerplant/LListener.h"
#include "platform/toolbox/MacMemory.h"
#include "tests/decode/DecodeTestSupport.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/CListScroller.h"
#include "ui/CListView.h"

namespace {

namespace fs = std::filesystem;
using decodetest::Bytes;
using decodetest::Hex;

// The preferences store in memory; reads of a missing block throw as the real one does.
class MemoryPrefs : public IDecodePrefsStore {
 public:
  // The object registers itself as the global store for its whole life. Destroying it sets the
  // store back to null, so when a nested instance ends, no store is left.
  MemoryPrefs() { SetPrefsFile(this); }
  ~MemoryPrefs() override { SetPrefsFile(nullptr); }

  // failReads throws a std::runtime_error, and a missing block throws resNotFound through Throw_.
  // The manager has to cope with both. The memcpy is skipped for an empty block.
  void ReadPreferences(ResType type, SInt16 id, Handle& outData) override {
    if (failReads) throw std::runtime_error("disk error");
    auto found = blocks.find({type, id});
    if (found == blocks.end()) Throw_(resNotFound);
    outData = NewHandle(Size(found->second.size()));
    if (!found->second.empty()) std::memcpy(*outData, found->second.data(), found->second.size());
  }
  void WritePreferences(ResType type, SInt16 id, Handle data) override {
    const auto* bytes = reinterpret_cast<const UInt8*>(*data);
    // Stores a copy of the handle's bytes under the type and id, replacing any earlier block.
    blocks[{type, id}] = Bytes(bytes, bytes + GetHandleSize(data));
  }

  // The options record lives under 'pref' 1100. operator[] creates an empty block when there is
  // none, so tests call this only when a record should exist.
  Bytes& Options() { return blocks[{FOUR_CHAR_CODE("pref"), 1100}]; }

  std::map<std::pair<ResType, SInt16>, Bytes> blocks;
  bool failReads = false;
};

// Records each broadcast message and its parameter in arrival order.
class MessageCounter : public LListener {
 public:
  void ListenToMessage(MessageT message, void* param) override {
    messages.push_back(message);
    params.push_back(param);
  }
  std::vector<MessageT> messages;
  std::vector<void*> params;
};

// Supplies the name table to the manager. The table stays null until a test sets it, so lookups
// find nothing.
class Hub : public IDecodeSetup {
 public:
  CNameTable* GetNameTable() override { return names; }
  CNameTable* names = nullptr;
};

// The conversion's result is ignored, so a path that does not exist still yields a spec. The
// missing-folder tests rely on that.
FSSpec FolderSpec(const std::string& path) {
  FSSpec spec{};
  Boolean isDirectory = false;
  FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, &isDirectory);
  return spec;
}

// An Ethernet frame carrying an ARP request from 192.168.0.1 (00:0a:95:00:00:01).
const Bytes kArp = Hex(
    "ffffffffffff 000a95000001 0806 0001 0800 06 04 0001 000a95000001 c0a80001 000000000000 c0a80002"
    "000000000000000000000000000000000000");

// The packet points at bytes' storage and at header, so both must outlive it. The flags 0x04 and
// the time stamp are the values the MakeDecodePacket test checks.
CPacket PacketOf(const Bytes& bytes, QuibPacket7& header, UInt8 mediaType = kMediaType_Ethernet) {
  header = QuibPacket7{};
  header.fPacketLength = UInt16(bytes.size());
  header.fFlags = 0x04;
  header.fTimeStamp = 0x00E1234567890ABCull;
  return CPacket(mediaType, kPhysMedium_Native, &header, const_cast<UInt8*>(bytes.data()), true, 0, nullptr);
}

// The text is copied before FreeTextStream releases it. A failed decode leaves pData null, which
// gives an empty string.
std::string Decode(const CPacket& packet, UInt32 options, SInt32* outResult = nullptr) {
  DECODE_TEXT_STREAM text{};
  const SInt32 result = CDecodeManager::PacketToText(packet, kDecodeTextPlain, &text, options);
  if (outResult != nullptr) *outResult = result;
  std::string out = text.pData != nullptr ? std::string(text.pData) : std::string();
  CDecodeManager::FreeTextStream(&text);
  return out;
}

// Kills whatever manager a test leaves behind.
struct ManagerTest : ::testing::Test {
  // Kills any manager Init created, so the next test starts with none.
  void TearDown() override { CDecodeManager::Kill(); }
};

}  // namespace

// ---- Without a manager, life and loading ----

TEST(DecodeManagerLifeTest, WithoutAManagerNothingDecodesAndTheOptionsAreNone) {
  // With no manager, each stream call returns -1 and SetOptions is dropped, so GetOptions stays 0.
  // GetDecodeLibRef throws, and Kill does nothing.
  ASSERT_EQ(CDecodeManager::GetDecodeManager(), nullptr);
  QuibPacket7 header;
  const CPacket packet = PacketOf(kArp, header);
  DECODE_TAG_STREAM tags{};
  DECODE_TEXT_STREAM text{};
  EXPECT_EQ(CDecodeManager::PacketToTagStream(packet, &tags, 0), -1);
  EXPECT_EQ(CDecodeManager::PacketToText(packet, kDecodeTextPlain, &text, 0), -1);
  EXPECT_EQ(CDecodeManager::FreeTagStream(&tags), -1);
  EXPECT_EQ(CDecodeManager::FreeTextStream(&text), -1);
  CDecodeManager::SetOptions(kDecodeOptionByteRanges);
  EXPECT_EQ(CDecodeManager::GetOptions(), 0u);
  EXPECT_FALSE(CDecodeManager::TestOptions(kDecodeOptionByteRanges));
  EXPECT_ANY_THROW(CDecodeManager::GetDecodeLibRef());
  CDecodeManager::Kill();  // nothing to kill
}

TEST_F(ManagerTest, InitLoadsTheFoldersDecodersOnceAndKillSavesAndUnloads) {
  MemoryPrefs prefs;
  ASSERT_EQ(CDecodeManager::Init(FolderSpec(SKELVAR_SOURCE_DIR "/decoders")), 0);
  CDecodeManager* manager = CDecodeManager::GetDecodeManager();
  ASSERT_NE(manager, nullptr);
  CDecodeLibRef* library = CDecodeManager::GetDecodeLibRef();
  ASSERT_NE(library, nullptr);
  UInt32 files = 0;
  ASSERT_EQ(DcodCountDecodeFiles(library, &files), kDecodeNoErr);
  // Every entry of the source decoders folder is expected to load as a decoder file.
  EXPECT_EQ(files, UInt32(std::distance(fs::directory_iterator(SKELVAR_SOURCE_DIR "/decoders"), {})));

  DECODE_CALLBACKS callbacks{};
  ASSERT_EQ(DcodGetCallbacks(library, &callbacks), kDecodeNoErr);
  EXPECT_EQ(callbacks.pNameLookupProc, &CDecodeManager::NameLookup);
  EXPECT_EQ(callbacks.pChooseDecoderProc, &CDecodeManager::ChooseDecoder);
  EXPECT_EQ(callbacks.pUserOpProc, nullptr);

  // A second Init returns 0 but neither replaces the manager nor loads the new folder.
  EXPECT_EQ(CDecodeManager::Init(FolderSpec("/nonexistent")), 0);
  EXPECT_EQ(CDecodeManager::GetDecodeManager(), manager) << "a second Init keeps the first manager";
  EXPECT_EQ(CDecodeManager::GetDecodeLibRef(), library);

  CDecodeManager::SetOptions(kDecodeOptionEbcdicDumps);
  CDecodeManager::Kill();
  EXPECT_EQ(CDecodeManager::GetDecodeManager(), nullptr);
  // The record is 12 bytes: byte 0 holds version 1, bytes 4 to 7 hold the options big-endian (here
  // kDecodeOptionEbcdicDumps, stored as 2), and byte 8 holds the option byte (1 here).
  EXPECT_EQ(prefs.Options(), Hex("01000000 00000002 01000000")) << "Kill stores the options";
}

// A missing folder still initialises, with zero files. A decode then gives empty text and
// kDecodeErrNotFound.
TEST_F(ManagerTest, AFolderThatIsNotThereLoadsNoDecodersAndPacketsDoNotDecode) {
  ASSERT_EQ(CDecodeManager::Init(FolderSpec(SKELVAR_SOURCE_DIR "/no-such-decoders")), 0);
  UInt32 files = 99;
  ASSERT_EQ(DcodCountDecodeFiles(CDecodeManager::GetDecodeLibRef(), &files), kDecodeNoErr);
  EXPECT_EQ(files, 0u);
  QuibPacket7 header;
  SInt32 result = 0;
  EXPECT_EQ(Decode(PacketOf(kArp, header), 0, &result), "");
  EXPECT_EQ(UInt32(result), kDecodeErrNotFound) << "no decoder for the medium";
}

// ---- Packets to tags and text ----

TEST_F(ManagerTest, PacketsDecodeThroughTheManagerWithNamesFromTheHubsTable) {
  ASSERT_EQ(CDecodeManager::Init(FolderSpec(SKELVAR_SOURCE_DIR "/decoders")), 0);
  QuibPacket7 header;
  const CPacket packet = PacketOf(kArp, header);

  DECODE_TAG_STREAM tags{};
  ASSERT_EQ(CDecodeManager::PacketToTagStream(packet, &tags, 0), 0);
  EXPECT_GT(tags.nLength, 0u);
  // Freeing the stream also clears its data pointer.
  EXPECT_EQ(CDecodeManager::FreeTagStream(&tags), 0);
  EXPECT_EQ(tags.pData, nullptr);

  // Decoded text has Mac line ends.
  const std::string plain = Decode(packet, 0);
  EXPECT_NE(plain.find("Sender protocol address:  192.168.0.1\r"), std::string::npos) << plain;
  // The byte-range option changes the text, so the options passed with the call are the ones used,
  // not the stored ones.
  EXPECT_NE(Decode(packet, kDecodeOptionByteRanges), plain) << "the options given are the ones used";

  // One user-resolved name for 192.168.0.1. Once the hub supplies the table, a named address gets
  // two spaces and the name appended, and other addresses stay as they were. The context is
  // cleared at the end because the table does not outlive this test.
  CNameTable names(nullptr);
  SNameTableEntry entry;
  std::memset(static_cast<void*>(&entry), 0, sizeof entry);
  const UInt8 ip[4] = {192, 168, 0, 1};
  entry.fSpec = CMediaSpec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, 0, ip);
  entry.SetName("gateway");
  entry.fResolveType = kResolveType_User;
  ASSERT_TRUE(names.AddEntry(entry, false, false, true, true));
  Hub hub;
  hub.names = &names;
  CDecodeManager::SetContext(&hub);
  const std::string named = Decode(packet, 0);
  EXPECT_NE(named.find("Sender protocol address:  192.168.0.1  gateway\r"), std::string::npos) << named;
  EXPECT_NE(named.find("Target protocol address:  192.168.0.2\r"), std::string::npos) << "no name, no suffix";
  CDecodeManager::SetContext(nullptr);
}

// Ethernet maps to decode medium 1 and Token Ring to 2, and the other two media values map to 0.
// The time format is always 3, and flags, status, lengths, time stamp and data pointer come from
// the packet. out is filled with 0xEE first to show that each checked field is written.
TEST_F(ManagerTest, DecodePacketsTakeTheMediumLengthsAndTimeOfThePacket) {
  struct {
    UInt8 media;
    UInt8 decodeMedia;
  } cases[] = {{kMediaType_Ethernet, 1}, {kMediaType_TokenRing, 2}, {2, 0}, {7, 0}};
  CDecodeLibRef* none = nullptr;
  // A manager with no library, so the static calls have a manager to use.
  CDecodeManager manager(none);
  for (const auto& c : cases) {
    QuibPacket7 header;
    CPacket packet = PacketOf(kArp, header, c.media);
    packet.SetStatus(kPacketStatus_MissingFCS);
    DECODE_PACKET out;
    std::memset(&out, 0xEE, sizeof out);
    CDecodeManager::MakeDecodePacket(packet, &out);
    EXPECT_EQ(out.nMediaType, c.decodeMedia) << int(c.media);
    EXPECT_EQ(out.nTimeFormat, 3);
    EXPECT_EQ(out.nFlags, 0x04);
    EXPECT_EQ(out.nStatus, kPacketStatus_MissingFCS);
    EXPECT_EQ(out.nPacketLength, kArp.size());
    EXPECT_EQ(out.nActualLength, kArp.size());
    EXPECT_EQ(out.nTimeStamp, 0x00E1234567890ABCull);
    EXPECT_EQ(out.pData, packet.GetPacketData());
  }
  // Without a loaded library the decode is refused as a bad argument.
  QuibPacket7 header;
  SInt32 result = 0;
  Decode(PacketOf(kArp, header), 0, &result);
  EXPECT_EQ(UInt32(result), kDecodeErrBadArgument);
}

// ---- Options ----

TEST_F(ManagerTest, OptionChangesBroadcastAndTestAnyOfTheBits) {
  // Each change broadcasts 'PktO' with a null parameter: two toggles, a set and a clear make four
  // messages. TestOptions is true when any of the given bits is set.
  CDecodeManager manager(nullptr);
  MessageCounter counter;
  manager.AddListener(&counter);
  CDecodeManager::ToggleOptions(kDecodeOptionByteRanges);
  EXPECT_TRUE(CDecodeManager::TestOptions(kDecodeOptionByteRanges | kDecodeOptionGenericOnly));
  CDecodeManager::ToggleOptions(kDecodeOptionByteRanges);
  EXPECT_EQ(CDecodeManager::GetOptions(), 0u);
  CDecodeManager::SetOptions(kDecodeOptionGenericOnly | kDecodeOptionAskAtChoice);
  CDecodeManager::ClearOptions(kDecodeOptionGenericOnly);
  EXPECT_EQ(CDecodeManager::GetOptions(), UInt32(kDecodeOptionAskAtChoice));
  EXPECT_FALSE(CDecodeManager::TestOptions(kDecodeOptionGenericOnly | kDecodeOptionEbcdicDumps));
  EXPECT_EQ(counter.messages, std::vector<MessageT>(4, FOUR_CHAR_CODE("PktO")));
  EXPECT_EQ(counter.params, std::vector<void*>(4, nullptr));
}

// The first manager saves 0x8000000D big-endian in bytes 4 to 7. Byte 8, the option byte, is then
// patched to 7. The second manager reads both back.
TEST_F(ManagerTest, OptionsRoundTripThroughTheStoredRecord) {
  MemoryPrefs prefs;
  {
    CDecodeManager manager(nullptr);
    CDecodeManager::SetOptions(0x8000000Du);
    manager.SaveOptions();
  }
  EXPECT_EQ(prefs.Options(), Hex("01000000 8000000D 01000000"));
  prefs.Options()[8] = 7;  // the option byte
  CDecodeManager manager(nullptr);
  Hub hub;
  CDecodeManager::SetContext(&hub);
  EXPECT_EQ(CDecodeManager::GetOptions(), 0x8000000Du);
  EXPECT_EQ(manager.GetOptionByte(), 7);
}

// A missing, unreadable, short or empty record gives options 0 and option byte 1. A record of
// version 2 leaves both as they were, so they stay 0x0A and 9. Reserved bytes and extra bytes are
// ignored.
TEST_F(ManagerTest, DamagedOrMissingRecordsGiveTheDefaultsAndOtherVersionsKeepTheOptions) {
  struct {
    const char* what;
    bool present;
    bool failRead;
    Bytes record;
    UInt32 options;
    UInt8 optionByte;
  } cases[] = {
      {"no record", false, false, {}, 0, 1},
      {"unreadable", true, true, Hex("01000000 00000004 05000000"), 0, 1},
      {"cut short", true, false, Hex("01000000 000000"), 0, 1},
      {"empty", true, false, {}, 0, 1},
      {"version 2", true, false, Hex("02000000 00000004 05000000"), 0x0A, 9},
      {"reserved bytes ignored", true, false, Hex("01FFFFFF 00000004 05FFFFFF"), 4, 5},
      {"longer than needed", true, false, Hex("01000000 00000001 02000000 FFFF"), 1, 2},
  };
  for (const auto& c : cases) {
    MemoryPrefs prefs;
    if (c.present) prefs.Options() = c.record;
    prefs.failReads = c.failRead;
    // Constructed with options 0x0A.
    CDecodeManager manager(nullptr, 0x0A);
    {
      // The option byte of an earlier record, so that keeping it shows.
      MemoryPrefs earlier;
      earlier.Options() = Hex("01000000 0000000A 09000000");
      manager.LoadOptions();
    }
    // Destroying earlier reset the store to null, so prefs is registered again before the load
    // under test.
    IDecodePrefsStore::SetPrefsFile(&prefs);
    manager.LoadOptions();
    EXPECT_EQ(CDecodeManager::GetOptions(), c.options) << c.what;
    EXPECT_EQ(manager.GetOptionByte(), c.optionByte) << c.what;
  }
}

// With no store registered, loading and saving do nothing, and the options keep the value given to
// the constructor.
TEST_F(ManagerTest, WithoutAStoreTheOptionsStayAndNothingThrows) {
  ASSERT_EQ(IDecodePrefsStore::GetPrefsFile(), nullptr);
  CDecodeManager manager(nullptr, kDecodeOptionByteRanges);
  EXPECT_NO_THROW(manager.LoadOptions());
  EXPECT_NO_THROW(manager.SaveOptions());
  EXPECT_EQ(CDecodeManager::GetOptions(), UInt32(kDecodeOptionByteRanges));
}

// ---- Name lookups ----

TEST_F(ManagerTest, NameLookupsAskTheHubsTableForProtocolsAddressesAndPorts) {
  CNameTable names(nullptr);
  // The entries and the looked-up fields are both padded with zeros to 24 bytes, so the two
  // compare in full.
  auto add = [&](UInt8 specClass, UInt8 specType, const Bytes& data, const char* name) {
    SNameTableEntry entry;
    std::memset(static_cast<void*>(&entry), 0, sizeof entry);
    Bytes padded = data;
    padded.resize(24, 0);
    entry.fSpec = CMediaSpec(specClass, specType, 0, padded.data());
    entry.SetName(name);
    entry.fResolveType = kResolveType_User;
    ASSERT_TRUE(names.AddEntry(entry, false, false, true, true)) << name;
  };
  add(kMediaSpecClass_Protocol, kMediaSpecType_EthernetProto, Hex("0806"), "arp");
  add(kMediaSpecClass_Protocol, kMediaSpecType_LSAP, Hex("AA"), "snap sap");
  add(kMediaSpecClass_Protocol, kMediaSpecType_SNAP, Hex("0000000800"), "snap ip");
  add(kMediaSpecClass_Address, kMediaSpecType_EthernetAddr, Hex("000A95000001"), "station");
  add(kMediaSpecClass_Address, kMediaSpecType_IPAddr, Hex("C0A80001"), "gateway");
  add(kMediaSpecClass_Address, kMediaSpecType_IPv6Addr, Hex("FE800000000000000000000000000001"), "link");
  add(kMediaSpecClass_Address, kMediaSpecType_AppleTalkAddr, Hex("00010203"), "zone");
  add(kMediaSpecClass_Port, kMediaSpecType_IPPort, Hex("0050"), "web");
  add(kMediaSpecClass_Port, kMediaSpecType_NWPort, Hex("0451"), "ncp");

  // The tag classes the library sends pair with the table's classes: 4 with protocols, 5 with
  // addresses, 8 with ports. Both 5/30 and 5/31 reach the Ethernet address.
  struct {
    UInt8 tagClass, tagType;
    Bytes bytes;
    const char* name;  // null: no name
  } cases[] = {
      {4, 20, Hex("0806"), "arp"},
      {4, 21, Hex("AA"), "snap sap"},
      {4, 22, Hex("0000000800"), "snap ip"},
      {5, 30, Hex("000A95000001"), "station"},
      {5, 31, Hex("000A95000001"), "station"},
      {5, 32, Hex("C0A80001"), "gateway"},
      {5, 33, Hex("FE800000000000000000000000000001"), "link"},
      {5, 35, Hex("00010203"), "zone"},
      {8, 50, Hex("0050"), "web"},
      {8, 51, Hex("0451"), "ncp"},
      {5, 32, Hex("C0A80002"), nullptr},  // not in the table
      {5, 34, Hex("00010203"), nullptr},  // AppleTalk short form: never asked
      {3, 12, Hex("C0A80001"), nullptr},  // a plain value
      {8, 52, Hex("0050"), nullptr},
  };
  Hub hub;
  hub.names = &names;
  CDecodeManager manager(nullptr);
  for (const auto& c : cases) {
    char name[512];
    std::strcpy(name, "junk");
    UInt32 colour = 0x12345678;
    Bytes field = c.bytes;
    field.resize(24, 0);
    const std::string what = std::to_string(c.tagClass) + "/" + std::to_string(c.tagType);
    // Each case is asked once with no hub, which must find nothing, and once with the hub.
    CDecodeManager::SetContext(nullptr);
    EXPECT_EQ(CDecodeManager::NameLookup(c.tagClass, c.tagType, field.data(), &colour, name), 0) << what;
    CDecodeManager::SetContext(&hub);
    const UInt8 found = CDecodeManager::NameLookup(c.tagClass, c.tagType, field.data(), &colour, name);
    EXPECT_EQ(found != 0, c.name != nullptr) << what;
    if (c.name != nullptr) {
      EXPECT_STREQ(name, c.name) << what;
    }
    // colour is preset so the check can show it is never written.
    EXPECT_EQ(colour, 0x12345678u) << what << ": the colour is not written";
  }
  hub.names = nullptr;
  char name[512];
  UInt32 colour = 0;
  // A hub without a table, and a null field, colour or name pointer, each make the lookup return
  // 0.
  EXPECT_EQ(CDecodeManager::NameLookup(5, 32, Hex("C0A80001").data(), &colour, name), 0) << "hub without a table";
  EXPECT_EQ(CDecodeManager::NameLookup(5, 32, nullptr, &colour, name), 0);
  EXPECT_EQ(CDecodeManager::NameLookup(5, 32, Hex("C0A80001").data(), nullptr, name), 0);
  EXPECT_EQ(CDecodeManager::NameLookup(5, 32, Hex("C0A80001").data(), &colour, nullptr), 0);
}

// ---- The choose-decoder dialog ----

TEST(DecodeManagerChoice, TheLibrarysQuestionGoesToTheHub) {
  // ChooseDecoder returns -1 with no manager, with no hub, or with a count of 0. Otherwise it
  // returns the hub's answer. Only one call reaches the hub, and its names are recorded as a C
  // string, so only "IPv4" appears before the first NUL.
  struct RecordingHub : IDecodeSetup {
    CNameTable* GetNameTable() override { return nullptr; }
    SInt16 ChooseDecoder(SInt16 count, const char* names, SInt16 defaultRow) override {
      asked.emplace_back(std::string(names) + "/" + std::to_string(count) + "/" + std::to_string(defaultRow));
      return 1;
    }
    std::vector<std::string> asked;
  } hub;
  const char names[] = "IPv4\0ARP\0";
  EXPECT_EQ(CDecodeManager::ChooseDecoder(2, names, 1), -1) << "no manager, nobody to ask";
  {
    CDecodeManager manager(nullptr);
    EXPECT_EQ(CDecodeManager::ChooseDecoder(2, names, 1), -1) << "no hub yet";
    CDecodeManager::SetContext(&hub);
    EXPECT_EQ(CDecodeManager::ChooseDecoder(2, names, 2), 1);
    EXPECT_EQ(CDecodeManager::ChooseDecoder(0, names, 1), -1) << "nothing to choose from";
    CDecodeManager::SetContext(nullptr);
    EXPECT_EQ(CDecodeManager::ChooseDecoder(2, names, 1), -1);
  }
  EXPECT_EQ(hub.asked, std::vector<std::string>{"IPv4/2/2"});
}

namespace {

// The hub's side of the choice: the toolkit's dialog.
class ChoosingHub : public IDecodeSetup {
 public:
  // Forwards to the toolkit's dialog, so the tests below run the real modal dialog.
  CNameTable* GetNameTable() override { return nullptr; }
  SInt16 ChooseDecoder(SInt16 count, const char* names, SInt16 defaultRow) override {
    return UDecoderChoice::ChooseDecoder(count, names, defaultRow);
  }
};

class ChooseDecoderTest : public uitest::DialogTest {
 protected:
  // Adds the dialog's resource file to what the base fixture loads.
  std::vector<std::string> ExtraFiles() const override { return {"resources/DecoderChoice.skr"}; }
  void SetUp() override {
    uitest::DialogTest::SetUp();
    // The application registers these panes.
    URegistrar::RegisterType<CListScroller>();
    URegistrar::RegisterClass(CListView::class_ID, &CListView::CreateListViewStream);
    CDecodeManager::SetContext(&hub);
  }
  void TearDown() override {
    // The fixture's manager is destroyed first, then whatever Init made, and only then does the
    // base class tear down.
    manager.reset();
    CDecodeManager::Kill();
    uitest::DialogTest::TearDown();
  }

  static CListView& List(LWindow& window) {
    return dynamic_cast<CListView&>(*window.FindPaneByID(CDecodeManager::kChooseDecoderListPane));
  }
  // Posts a click in the middle of a row of the list.
  static void ClickRow(LWindow& window, SInt32 row) {
    Rect frame;
    List(window).CalcPortFrameRect(frame);
    // Rows count from 1. The point's vertical position is the frame top plus whole rows plus half
    // a row: with top 40 and a row height of 16, row 3 gives 40 + 32 + 8 = 80. The horizontal
    // position is 20 pixels in from the left edge.
    const SInt16 v = SInt16(frame.top + (row - 1) * List(window).GetRowHeight() + List(window).GetRowHeight() / 2);
    HIToolboxTesting::PostClick(window.GetMacWindow(), Point{v, SInt16(frame.left + 20)});
  }
  // The names of the list's rows, each checked for its length byte and NUL.
  static std::vector<std::string> Rows(LWindow& window) {
    std::vector<std::string> rows;
    CListView& list = List(window);
    for (SInt32 row = 1; row <= list.GetCount(); ++row) {
      UInt8 cell[CDecodeManager::kChooseDecoderCellSize];
      UInt32 size = sizeof cell;
      EXPECT_TRUE(list.GetCellData(row, cell, size));
      EXPECT_EQ(size, CDecodeManager::kChooseDecoderCellSize);
      // Each cell is a fixed-size buffer: a length byte, the name, then a NUL.
      EXPECT_EQ(cell[cell[0] + 1], 0) << "a NUL follows the counted name";
      rows.emplace_back(reinterpret_cast<const char*>(cell + 1), cell[0]);
    }
    return rows;
  }
  static bool OKEnabled(LWindow& window) { return window.FindPaneByID(CDecodeManager::kChooseDecoderOKPane)->IsEnabled(); }

  ChoosingHub hub;
  // A manager with no library, so ChooseDecoder has a manager to go through.
  std::unique_ptr<CDecodeManager> manager = std::make_unique<CDecodeManager>(nullptr);
};

// Names are separated by NULs; the literal adds one more NUL at the end.
const char kThreeNames[] = "IPv4\0ARP\0Default Decoder\0";

}  // namespace

// The callback looks at the dialog before the click. A default row of 0 selects row 1 and leaves
// OK enabled, and the dialog returns -1.
TEST_F(ChooseDecoderTest, TheDefaultRowIsSelectedAndCancelChoosesNothing) {
  std::vector<std::string> rows;
  SInt32 selected = 0;
  bool okEnabled = false;
  uitest::Clicker clicker(2, [&](LWindow& window) {
    rows = Rows(window);
    List(window).GetFirstSelectedCell(selected);
    okEnabled = OKEnabled(window);
  });
  EXPECT_EQ(CDecodeManager::ChooseDecoder(3, kThreeNames, 0), -1);
  EXPECT_TRUE(clicker.Clicked());
  EXPECT_EQ(rows, (std::vector<std::string>{"IPv4", "ARP", "Default Decoder"}));
  EXPECT_EQ(selected, 1) << "a default below 1 selects the first row";
  EXPECT_TRUE(okEnabled);
}

TEST_F(ChooseDecoderTest, OKGivesTheIndexOfTheRowChosen) {
  struct {
    SInt16 defaultRow;
    SInt32 clickedRow;  // 0: none
    SInt16 expected;
  } cases[] = {{2, 0, 1}, {1, 3, 2}, {3, 1, 0}};
  // OK returns the selected row minus one. Default 2 with no click gives 1, a click on row 3 gives
  // 2, and a click on row 1 gives 0.
  for (const auto& c : cases) {
    uitest::Clicker clicker(CDecodeManager::kChooseDecoderOKPane, [&](LWindow& window) {
      if (c.clickedRow != 0) ClickRow(window, c.clickedRow);
    });
    EXPECT_EQ(CDecodeManager::ChooseDecoder(3, kThreeNames, c.defaultRow), c.expected) << c.defaultRow;
  }
}

TEST_F(ChooseDecoderTest, OKIsEnabledOnlyWhileARowIsSelected) {
  // A default past the end selects the last row. The selection is then taken away (a
  // click on the caption lets a turn pass): OK is disabled and clicking it does nothing.
  std::vector<bool> okEnabled;
  std::vector<SInt32> selected;
  uitest::Clicker clicker({3, 1, 2}, [&](LWindow& window) {
    okEnabled.push_back(OKEnabled(window));
    SInt32 row = 0;
    selected.push_back(List(window).GetFirstSelectedCell(row) ? row : 0);
    List(window).UnselectCell(row);
  });
  EXPECT_EQ(CDecodeManager::ChooseDecoder(3, kThreeNames, 9), -1);
  EXPECT_EQ(okEnabled, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(selected, (std::vector<SInt32>{3, 0, 0}));

  // A row clicked enables OK again.
  okEnabled.clear();
  // The mutable step makes only the first turn unselect row 1 and click row 2. OK stays enabled on
  // both turns, and the choice of row 2 returns 1.
  uitest::Clicker chooser({3, 1}, [&, step = 0](LWindow& window) mutable {
    okEnabled.push_back(OKEnabled(window));
    if (step++ == 0) {
      List(window).UnselectCell(1);
      ClickRow(window, 2);
    }
  });
  EXPECT_EQ(CDecodeManager::ChooseDecoder(3, kThreeNames, 1), 1);
  EXPECT_EQ(okEnabled, (std::vector<bool>{true, true}));
}

// The 300-character name is cut to 253 characters in its row. A count of 0, a negative count, or a
// null names pointer returns -1 without opening any window.
TEST_F(ChooseDecoderTest, LongNamesAreCutToTheRowAndBadArgumentsAskNothing) {
  const std::string longName(300, 'x');
  const std::string names = "short" + std::string(1, '\0') + longName + std::string(1, '\0') + "last";
  std::vector<std::string> rows;
  uitest::Clicker clicker(2, [&](LWindow& window) { rows = Rows(window); });
  EXPECT_EQ(CDecodeManager::ChooseDecoder(3, names.c_str(), 1), -1);
  EXPECT_EQ(rows, (std::vector<std::string>{"short", std::string(253, 'x'), "last"}));

  EXPECT_EQ(CDecodeManager::ChooseDecoder(0, kThreeNames, 1), -1);
  EXPECT_EQ(CDecodeManager::ChooseDecoder(-2, kThreeNames, 1), -1);
  EXPECT_EQ(CDecodeManager::ChooseDecoder(3, nullptr, 1), -1);
  EXPECT_EQ(GetWindowList(), nullptr) << "no dialog was shown";
}

// A decoder folder of the test's own with a choice point: the decode asks through the
// dialog and goes on with the decoder picked.
TEST_F(ChooseDecoderTest, ADecoderChoicePointAsksTheUserThroughTheManager) {
  manager.reset();  // the fixture's manager has no library
  const std::string folder = dir + "/decoders";
  fs::create_directories(folder + "/more");
  // Ether Main offers the Choices list at its WHOA op, with 2 as the default row. The LABL after
  // the choice point only appears when no choice is made.
  std::ofstream(folder + "/more/choice.dcd") << "dcod Ether Main;\n"
                                                "  GBYT 0 1;\n"
                                                "  WHOA 2 1 0 0 Choices;\n"
                                                "  LABL 0 0 0 0 no choice;\n"
                                                "dcod Ether Dump;\n"
                                                "dcod First;  LABL 0 0 0 0 first;\n"
                                                "dcod Second; LABL 0 0 0 0 second;\n"
                                                "str# Choices;\n"
                                                "  First; Second;\n";
  // The file sits in a subfolder, so Init has to search below the folder to find it.
  ASSERT_EQ(CDecodeManager::Init(FolderSpec(folder)), 0);
  CDecodeManager::SetContext(&hub);  // the hub asks the user
  QuibPacket7 header;
  const CPacket packet = PacketOf(kArp, header);

  SInt32 selected = 0;
  uitest::Clicker clicker(CDecodeManager::kChooseDecoderOKPane, [&](LWindow& window) {
    List(window).GetFirstSelectedCell(selected);
    ClickRow(window, 1);
  });
  // kDecodeOptionAskAtChoice makes the library ask through the ChooseDecoder callback. Picking row
  // 1 runs First, whose label appears, and "no choice" is not reached.
  const std::string text = Decode(packet, kDecodeOptionAskAtChoice);
  EXPECT_TRUE(clicker.Clicked());
  EXPECT_EQ(selected, 2) << "the decoder's default";
  EXPECT_NE(text.find("first"), std::string::npos) << text;
  EXPECT_EQ(text.find("no choice"), std::string::npos) << text;
}
