// Loading the protocol tables, classification by the tree and the lookups by ID, on
// small tables built here.
#include "packets/Tkyr.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"
#include "tests/packets/TestTables.h"

namespace {

using Bytes = std::vector<UInt8>;

struct Term {
  UInt16 offset;
  UInt8 mask;
  UInt8 value;
};
using Group = std::vector<Term>;

struct TreeRecord {
  UInt16 id;
  UInt16 parent;
  std::vector<Group> groups;
  UInt16 colour = 0;
  UInt16 description = 0;
};

void Append16(Bytes& b, UInt32 v) {
  b.push_back(UInt8(v >> 8));
  b.push_back(UInt8(v));
}

Bytes Header(UInt16 count) { return {0, 0, 0, 1, UInt8(count >> 8), UInt8(count)}; }

Bytes Tree(const std::vector<TreeRecord>& records) {
  Bytes out = Header(UInt16(records.size()));
  for (const TreeRecord& r : records) {
    Bytes match = {0, 0, 0, UInt8(r.groups.size())};
    for (const Group& g : r.groups) {
      match.insert(match.end(), {0, 0, 0, UInt8(g.size())});
      for (const Term& t : g) {
        match.insert(match.end(), {UInt8((t.offset >> 8) << 5), UInt8(t.offset), t.mask, t.value});
      }
    }
    Append16(out, 8 + match.size());
    Append16(out, r.id);
    Append16(out, r.parent);
    Append16(out, r.id);  // name ID
    Append16(out, r.description);
    Append16(out, r.colour);
    out.insert(out.end(), match.begin(), match.end());
  }
  return out;
}

Bytes Names(const std::vector<TreeRecord>& records) {
  Bytes out = Header(UInt16(records.size()));
  for (const TreeRecord& r : records) {
    Append16(out, r.id);
    const std::string id = std::to_string(r.id);
    for (const std::string& s : {std::string("N").append(id), std::string("H").append(id),
                                 std::string("Long ").append(id)}) {
      Append16(out, s.size());
      out.insert(out.end(), s.begin(), s.end());
    }
  }
  return out;
}

Bytes Descriptions(const std::vector<std::pair<UInt16, std::string>>& entries) {
  Bytes out = Header(UInt16(entries.size()));
  for (const auto& [id, text] : entries) {
    Append16(out, id);
    Append16(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
  }
  return out;
}

bool LoadTree(const std::vector<TreeRecord>& records) {
  testtables::ForgetTables();
  UTierkeyUtils::CleanupTierkeyUtils();
  const Bytes tree = Tree(records);
  return UTierkeyUtils::InitTierkeys(tree.data(), UInt32(tree.size()));
}

UInt16 TierkeyOf(const Bytes& frame, UInt8 mediaType = 0, UInt8 medium = 0) {
  return UTierkeyUtils::GetPacketTierkey(mediaType, medium, frame.data(), UInt16(frame.size()));
}

Bytes Frame(UInt16 type, std::size_t size = 60) {
  Bytes f(size, 0);
  if (size >= 14) {
    f[12] = UInt8(type >> 8);
    f[13] = UInt8(type);
  }
  return f;
}

// A family tree: 1 and 2 at the top, IP (1000) under 2 with TCP (1100) and UDP (1200),
// a deeper chain 7500 -> 7510 under 1000 for the ancestor walks.
std::vector<TreeRecord> Family() {
  return {
      {1, 0, {}},
      {2, 0, {}},
      {1000, 2, {{{12, 0xFF, 0x08}, {13, 0xFF, 0x00}}}, 5, 1000},
      {1100, 1000, {{{23, 0xFF, 6}}}},
      {1200, 1000, {{{23, 0xFF, 17}}}, 30},
      {7500, 1000, {{{23, 0xFF, 99}}}},
      {7510, 7500, {{{24, 0xFF, 1}}}},
      {300, 1, {{{14, 0xFF, 0x42}}, {{14, 0xFF, 0xE0}}}},
  };
}

}  // namespace

TEST(Tierkey, LoadsTreeInResourceOrder) {
  ASSERT_TRUE(LoadTree(Family()));
  const TierkeyTreeNode* ieee = UTierkeyUtils::GetIEEE8023RootNode();
  const TierkeyTreeNode* eth = UTierkeyUtils::GetEType2RootNode();
  ASSERT_NE(ieee, nullptr);
  ASSERT_NE(eth, nullptr);
  EXPECT_EQ(ieee->fTierkey, 1);
  EXPECT_EQ(eth->fTierkey, 2);
  // The top level holds only the 802.3 root followed by the Ethernet II root.
  EXPECT_EQ(UTierkeyUtils::GetSibling(ieee), eth);
  EXPECT_EQ(UTierkeyUtils::GetSibling(eth), nullptr);
  const TierkeyTreeNode* ip = UTierkeyUtils::GetChild(eth);
  ASSERT_NE(ip, nullptr);
  EXPECT_EQ(ip->fTierkey, 1000);
  const TierkeyTreeNode* c = UTierkeyUtils::GetChild(ip);
  std::vector<UInt16> children;
  for (; c != nullptr; c = UTierkeyUtils::GetSibling(c)) children.push_back(c->fTierkey);
  EXPECT_EQ(children, (std::vector<UInt16>{1100, 1200, 7500}));
  EXPECT_EQ(UTierkeyUtils::GetChild(ieee)->fTierkey, 300);
}

TEST(Tierkey, LoadFailures) {
  // No Ethernet II root.
  EXPECT_FALSE(LoadTree({{1, 0, {}}, {1000, 1, {}}}));
  // A body shorter than 8 bytes.
  Bytes shortBody = Tree({{1, 0, {}}, {2, 0, {}}});
  shortBody[6] = 0;
  shortBody[7] = 7;
  EXPECT_FALSE(UTierkeyUtils::InitTierkeys(shortBody.data(), UInt32(shortBody.size())));
  // A group count that runs past the record.
  Bytes groups = Tree({{1, 0, {}}, {2, 0, {}}});
  groups[6 + 12 + 3] = 2;
  EXPECT_FALSE(UTierkeyUtils::InitTierkeys(groups.data(), UInt32(groups.size())));
  EXPECT_FALSE(UTierkeyUtils::InitTierkeys(groups.data(), 3));
  EXPECT_FALSE(UTierkeyUtils::InitTierkeys(nullptr, 0));

  // A record cut short keeps the records before it usable.
  Bytes cut = Tree(Family());
  cut.resize(cut.size() - 3);
  EXPECT_FALSE(UTierkeyUtils::InitTierkeys(cut.data(), UInt32(cut.size())));
  EXPECT_EQ(UTierkeyUtils::GetParentID(1100), 1000);
  EXPECT_EQ(UTierkeyUtils::SearchHash(300), UTierkeyUtils::kNoIndex);

  // Names and descriptions that run past their resource.
  Bytes names = Names(Family());
  EXPECT_TRUE(UTierkeyUtils::InitTierkeyNames(names.data(), UInt32(names.size())));
  EXPECT_FALSE(UTierkeyUtils::InitTierkeyNames(names.data(), UInt32(names.size() - 1)));
  Bytes descriptions = Descriptions({{1000, "IP"}, {7500, "Deep"}});
  EXPECT_FALSE(
      UTierkeyUtils::InitTierkeyDescriptions(descriptions.data(), UInt32(descriptions.size() - 1)));
}

TEST(Tierkey, ParentAfterChildGoesToTheTopLevel) {
  // 1100 names a parent that comes later: it is put at the top level and dropped there.
  ASSERT_TRUE(LoadTree({{1, 0, {}}, {1100, 1000, {}}, {2, 0, {}}, {1000, 2, {}}}));
  EXPECT_EQ(UTierkeyUtils::GetChild(UTierkeyUtils::GetChild(UTierkeyUtils::GetEType2RootNode())),
            nullptr);
  EXPECT_EQ(UTierkeyUtils::GetParentID(1100), 1000);  // the hash still knows it
}

TEST(Tierkey, ClassifiesAlongTheFirstMatchingPath) {
  ASSERT_TRUE(LoadTree(Family()));
  EXPECT_EQ(TierkeyOf(Frame(0x0800, 13)), 0);
  Bytes ip = Frame(0x0800, 14);
  EXPECT_EQ(TierkeyOf(ip), 1000);  // matched, no child can match in 14 bytes
  Bytes tcp = Frame(0x0800);
  tcp[23] = 6;
  EXPECT_EQ(TierkeyOf(tcp), 1100);
  tcp[23] = 1;
  EXPECT_EQ(TierkeyOf(tcp), 1000);
  tcp[23] = 99;
  EXPECT_EQ(TierkeyOf(tcp), 7500);  // matched; its child does not
  tcp[24] = 1;
  EXPECT_EQ(TierkeyOf(tcp), 7510);
  EXPECT_EQ(TierkeyOf(Frame(0x0806)), 2);      // Ethernet II root matches every frame
  EXPECT_EQ(TierkeyOf(Frame(1501)), 2);
  Bytes ieee = Frame(1500);
  EXPECT_EQ(TierkeyOf(ieee), 1);
  ieee[14] = 0xE0;  // the second group of 300
  EXPECT_EQ(TierkeyOf(ieee), 300);
  EXPECT_EQ(TierkeyOf(Frame(0x0800), 2, 0), 0);   // unknown media type
  EXPECT_EQ(TierkeyOf(Frame(0x0800), 1, 0), 0);   // Token Ring without a root
  EXPECT_EQ(TierkeyOf(Frame(0x0800), 0, 1), 0);   // 802.11 without a root
  EXPECT_EQ(UTierkeyUtils::GetPacketTierkey(0, 0, nullptr, 60), 0);
}

TEST(Tierkey, GroupsTermsAndOffsets) {
  ASSERT_TRUE(LoadTree({
      {1, 0, {}},
      {2, 0, {}},
      {10, 2, {{}}},                             // a group without terms holds
      {11, 10, {{{14, 0xFF, 1}}}},               // offset 14 on a 14-byte frame fails
      {12, 10, {{{600, 0x0F, 0x05}}}},           // offsets above 255 use the top bits
  }));
  EXPECT_EQ(TierkeyOf(Frame(0x0800, 14)), 10);
  Bytes big = Frame(0x0800, 700);
  big[600] = 0xA5;
  EXPECT_EQ(TierkeyOf(big), 12);
  big[600] = 0xA6;
  EXPECT_EQ(TierkeyOf(big), 10);
  Bytes one = Frame(0x0800, 15);
  one[14] = 1;
  EXPECT_EQ(TierkeyOf(one), 11);
}

// Siblings told apart by a word, with tests that merge on one byte, tests of one byte that
// can never hold together, a value outside its mask, a test that asks only for the frame's
// length, a test every group shares, and, under another parent, a child without tests.
TEST(Tierkey, TestsKeepTheirMeaningWhateverTheirShape) {
  const Term shared{14, 0x0F, 0x05};
  auto group = [&](std::vector<Term> terms) {
    terms.insert(terms.begin(), shared);
    return terms;
  };
  ASSERT_TRUE(LoadTree({
      {1, 0, {}},
      {2, 0, {}},
      {10, 2, {{{12, 0xFF, 0x08}, {13, 0xFF, 0x00}}}},
      {21, 10, {group({{30, 0xFF, 1}, {31, 0xFF, 1}})}},
      {22, 10, {group({{30, 0xF0, 0x20}, {30, 0x30, 0x10}, {31, 0xFF, 0x22}}),
                group({{30, 0xFF, 2}, {31, 0xFF, 2}})}},
      {23, 10, {group({{30, 0xF0, 0x10}, {30, 0x0F, 0x13}, {31, 0xFF, 3}}),
                group({{30, 0xFF, 3}, {31, 0xFF, 3}})}},
      {24, 10, {group({{30, 0xF0, 0x40}, {30, 0x0F, 0x04}, {31, 0xFF, 4}})}},
      {25, 10, {group({{30, 0xFF, 5}, {31, 0xFF, 5}, {59, 0x00, 0x00}})}},
      {26, 10, {group({{58, 0xFF, 6}, {59, 0xFF, 6}})}},
      {27, 10, {group({{30, 0x80, 0x80}})}},
      {28, 10, {group({{30, 0xFF, 0x80}, {31, 0xFF, 0x80}})}},
      {30, 2, {{{12, 0xFF, 0x86}, {13, 0xFF, 0xDD}}}},
      {31, 30, {{{14, 0xFF, 0x60}, {20, 0xFF, 6}}}},
      {32, 30, {}},
      {33, 30, {{{14, 0xFF, 0x60}, {20, 0xFF, 17}}}},
  }));
  struct Row {
    std::size_t size;
    std::vector<std::pair<UInt16, UInt8>> bytes;
    UInt16 id;
  };
  const Row rows[] = {
      {60, {{14, 0x45}, {30, 1}, {31, 1}}, 21},
      {60, {{14, 0x46}, {30, 1}, {31, 1}}, 10},  // the shared test fails
      {60, {{14, 0x45}, {30, 2}, {31, 2}}, 22},
      {60, {{14, 0x45}, {30, 0x30}, {31, 0x22}}, 10},  // 0x20 and 0x10 under 0x30: never
      {60, {{14, 0x45}, {30, 0x13}, {31, 3}}, 10},      // 0x13 lies outside 0x0F: never
      {60, {{14, 0x45}, {30, 3}, {31, 3}}, 23},
      {60, {{14, 0x45}, {30, 0x44}, {31, 4}}, 24},
      {60, {{14, 0x45}, {30, 0x45}, {31, 4}}, 10},
      {60, {{14, 0x45}, {30, 5}, {31, 5}}, 25},
      {59, {{14, 0x45}, {30, 5}, {31, 5}}, 10},  // byte 59 is not there
      {60, {{14, 0x45}, {58, 6}, {59, 6}}, 26},
      {61, {{14, 0x45}, {58, 6}, {59, 6}}, 26},
      {59, {{14, 0x45}, {58, 6}}, 10},
      {60, {{14, 0x45}, {30, 0x80}, {31, 0x80}}, 27},  // 27 comes before 28
      {60, {{14, 0x45}, {30, 0x90}, {31, 7}}, 27},
      {60, {{14, 0x45}, {30, 0x90}, {31, 7}, {58, 6}, {59, 6}}, 26},
      {30, {{14, 0x45}}, 10},
  };
  for (const Row& r : rows) {
    Bytes frame = Frame(0x0800, r.size);
    for (const auto& [at, value] : r.bytes) {
      if (at < frame.size()) frame[at] = value;
    }
    EXPECT_EQ(TierkeyOf(frame), r.id) << "row of id " << r.id << ", " << r.size << " bytes";
  }
  Bytes v6 = Frame(0x86DD);
  v6[14] = 0x60;
  v6[20] = 6;
  EXPECT_EQ(TierkeyOf(v6), 31);
  v6[20] = 17;
  EXPECT_EQ(TierkeyOf(v6), 32);  // the child without tests comes first
  v6[14] = 0;
  EXPECT_EQ(TierkeyOf(v6), 32);
}

// A node linked under a loaded parent takes part in classification, in its place after the
// children loaded with the tree.
TEST(Tierkey, ChildLinkedAfterLoadingIsTried) {
  ASSERT_TRUE(LoadTree(Family()));
  const UInt8 match[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 23, 0xFF, 50};
  TierkeyTreeNode late;
  late.fTierkey = 1400;
  late.fMatch = match;
  late.fMatchLength = sizeof match;
  UTierkeyUtils::InsertTreeNode(&late, 1000);
  Bytes frame = Frame(0x0800);
  frame[23] = 50;
  EXPECT_EQ(TierkeyOf(frame), 1400);
  frame[23] = 6;
  EXPECT_EQ(TierkeyOf(frame), 1100);
  UTierkeyUtils::CleanupTierkeyUtils();
}

TEST(Tierkey, TokenRingAndWirelessOffsets) {
  ASSERT_TRUE(LoadTree({{1, 0, {}}, {2, 0, {}}, {20, 1, {}}, {21, 20, {{{20, 0xFF, 0x77}}}},
                        {22, 20, {{{13, 0xFF, 0x55}}}}, {30, 2, {}},
                        {31, 30, {{{24, 0xFF, 0x99}}}}}));
  UTierkeyUtils::sTokenRingRoot = UTierkeyUtils::FindParentNode(UTierkeyUtils::sTreeRootNode, 20);
  UTierkeyUtils::s80211Root = UTierkeyUtils::FindParentNode(UTierkeyUtils::sTreeRootNode, 30);

  Bytes tr(40, 0);
  tr[8] = 0x80;   // route information present
  tr[14] = 0x86;  // a 6-byte routing field
  tr[26] = 0x77;  // the term at 20 moves to 26
  EXPECT_EQ(TierkeyOf(tr, 1), 21);
  tr[26] = 0;
  tr[20] = 0x77;
  tr[13] = 0x55;  // a term below 14 does not move
  EXPECT_EQ(TierkeyOf(tr, 1), 22);
  tr[8] = 0;  // no routing field: offsets stay
  EXPECT_EQ(TierkeyOf(tr, 1), 21);

  Bytes wlan(4 + 40, 0);
  wlan[4] = 0x08;  // data frame
  wlan[5] = 0x03;  // both distribution-system bits
  wlan[4 + 30] = 0x99;
  EXPECT_EQ(TierkeyOf(wlan, 0, 1), 31);
  wlan[5] = 0x01;
  EXPECT_EQ(TierkeyOf(wlan, 0, 1), 30);
  EXPECT_EQ(TierkeyOf(Bytes(4, 0), 0, 1), 0);
  UTierkeyUtils::CleanupTierkeyUtils();
}

TEST(Tierkey, LookupsWalkTheAncestors) {
  ASSERT_TRUE(LoadTree(Family()));
  EXPECT_EQ(UTierkeyUtils::GetParentID(7510), 7500);
  UInt16 parent = 1;
  EXPECT_FALSE(UTierkeyUtils::GetParentID(4242, parent));
  EXPECT_EQ(UTierkeyUtils::GetParentID(4242), 0);
  EXPECT_EQ(UTierkeyUtils::GetDepth(2), 1);
  EXPECT_EQ(UTierkeyUtils::GetDepth(1000), 2);
  EXPECT_EQ(UTierkeyUtils::GetDepth(7510), 4);
  EXPECT_EQ(UTierkeyUtils::GetDepth(4242), 1);
  EXPECT_EQ(UTierkeyUtils::GetDepth(0), 1);

  EXPECT_EQ(UTierkeyUtils::GetColor(1100), 0x00557F00u);  // from 1000's index 5
  EXPECT_EQ(UTierkeyUtils::GetColor(1200), 0x00557F00u);  // index 30 counts as none
  EXPECT_EQ(UTierkeyUtils::GetColor(2), 0u);
  EXPECT_EQ(UTierkeyUtils::GetColor(4242), 0u);

  EXPECT_TRUE(UTierkeyUtils::IsDescendentOf(7510, 1000));
  EXPECT_TRUE(UTierkeyUtils::IsDescendentOf(4242, 4242));
  EXPECT_FALSE(UTierkeyUtils::IsDescendentOf(1100, 7500));
  EXPECT_FALSE(UTierkeyUtils::IsDescendentOf(1100, 0));
  EXPECT_FALSE(UTierkeyUtils::IsDescendentOf(0, 0));

  const UInt16 families[] = {1000, 7500};
  EXPECT_EQ(UTierkeyUtils::IsDescendentOfAnyArray(7510, families, 2), 1);
  EXPECT_EQ(UTierkeyUtils::IsDescendentOfAnyArray(1100, families, 2), 0);
  EXPECT_EQ(UTierkeyUtils::IsDescendentOfAnyArray(300, families, 2), -1);
  EXPECT_EQ(UTierkeyUtils::IsDescendentOfAnyArray(0, families, 2), -1);
  EXPECT_EQ(UTierkeyUtils::IsDescendentOfAny(7510, 1000, 7500, 0), 7500);
  EXPECT_EQ(UTierkeyUtils::IsDescendentOfAny(1100, 7500, 0), 0);
}

// Lookups see only the tree loaded last, over no cleanup in between, and the first of two
// records with one ID.
TEST(Tierkey, LookupsSeeTheLastTreeAndTheFirstRecordOfAnID) {
  ASSERT_TRUE(LoadTree(Family()));
  ASSERT_EQ(UTierkeyUtils::GetParentID(7510), 7500);
  const Bytes smaller = Tree({{1, 0, {}}, {2, 0, {}}, {1000, 2, {}}, {1000, 1, {}}});
  ASSERT_TRUE(UTierkeyUtils::InitTierkeys(smaller.data(), UInt32(smaller.size())));
  for (UInt16 gone : {1100, 1200, 7500, 7510, 300}) {
    EXPECT_EQ(UTierkeyUtils::SearchHash(gone), UTierkeyUtils::kNoIndex) << gone;
    EXPECT_EQ(UTierkeyUtils::GetParentID(gone), 0) << gone;
  }
  EXPECT_FALSE(UTierkeyUtils::IsDescendentOf(7510, 1000));
  EXPECT_EQ(UTierkeyUtils::GetParentID(1000), 2);
  EXPECT_EQ(UTierkeyUtils::SearchHash(1000), 2);
}

TEST(Tierkey, NamesAndDescriptionsFromResources) {
  testtables::CloseTables();
  const std::string path =
      (std::filesystem::temp_directory_path() / ("tierkey-" + std::to_string(getpid()) + ".rsrc"))
          .string();
  CreateResFile(path.c_str());
  const ResFileRefNum ref = OpenResFile(path.c_str(), 3);
  ASSERT_NE(ref, -1);
  auto add = [](ResType type, const Bytes& bytes) {
    static const unsigned char kNoName[1] = {0};
    Handle h = NewHandle(Size(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    AddResource(h, type, 128, kNoName);
  };
  std::vector<TreeRecord> records = Family();
  records[3].description = 0;   // 1100: none, inherits from 1000
  records[6].description = 7510;  // its entry has no text: the walk goes on to 1000
  add(FOUR_CHAR_CODE("Tkyc"), Tree(records));
  add(FOUR_CHAR_CODE("Tkyn"), Names(records));
  add(FOUR_CHAR_CODE("Tkyd"), Descriptions({{1000, "Internet datagrams"}, {7510, ""}}));
  UpdateResFile(ref);

  ASSERT_TRUE(UTierkeyUtils::InitTierkeyUtils(nullptr));
  EXPECT_TRUE(UTierkeyUtils::IsInitialised());
  char text[UTierkeyUtils::kMaxDescriptionLength + 1];
  EXPECT_TRUE(UTierkeyUtils::GetShortName(1100, text));
  EXPECT_STREQ(text, "N1100");
  EXPECT_TRUE(UTierkeyUtils::GetHierarchicalName(1100, text));
  EXPECT_STREQ(text, "H1100");
  EXPECT_TRUE(UTierkeyUtils::GetLongName(1100, text));
  EXPECT_STREQ(text, "Long 1100");
  EXPECT_FALSE(UTierkeyUtils::GetShortName(4242, text));
  EXPECT_STREQ(text, "");
  EXPECT_TRUE(UTierkeyUtils::GetDescription(1100, text));
  EXPECT_STREQ(text, "Internet datagrams");
  EXPECT_TRUE(UTierkeyUtils::GetDescription(7510, text));
  EXPECT_STREQ(text, "Internet datagrams");
  EXPECT_FALSE(UTierkeyUtils::GetDescription(300, text));
  EXPECT_STREQ(text, "");

  // A missing resource fails the load.
  Handle removed = Get1Resource(FOUR_CHAR_CODE("Tkyd"), 128);
  RemoveResource(removed);  // the handle is ours now
  DisposeHandle(removed);
  EXPECT_FALSE(UTierkeyUtils::InitTierkeyUtils(nullptr));
  EXPECT_FALSE(UTierkeyUtils::IsInitialised());
  EXPECT_TRUE(UTierkeyUtils::GetShortName(1100, text));  // the parts built stay usable

  CloseResFile(ref);
  std::remove(path.c_str());

  UTierkeyUtils::CleanupTierkeyUtils();
  EXPECT_EQ(UTierkeyUtils::GetParentID(1100), 0);
  EXPECT_FALSE(UTierkeyUtils::GetShortName(1100, text));
  EXPECT_EQ(UTierkeyUtils::GetEType2RootNode(), nullptr);
  EXPECT_EQ(TierkeyOf(Frame(0x0800)), 0);
}

TEST(Tierkey, InsertTreeNodeLinksUnderTheParent) {
  TierkeyTreeNode* saved = UTierkeyUtils::sTreeRootNode;
  TierkeyTreeNode root;
  root.fTierkey = 1;
  TierkeyTreeNode first;
  first.fTierkey = 5;
  TierkeyTreeNode second;
  second.fTierkey = 6;
  TierkeyTreeNode orphan;
  orphan.fTierkey = 7;
  UTierkeyUtils::sTreeRootNode = &root;
  UTierkeyUtils::InsertTreeNode(&first, 1);
  UTierkeyUtils::InsertTreeNode(&second, 1);
  UTierkeyUtils::InsertTreeNode(&orphan, 99);
  EXPECT_EQ(root.fChild, &first);
  EXPECT_EQ(first.fSibling, &second);
  EXPECT_EQ(root.fSibling, &orphan);
  EXPECT_EQ(UTierkeyUtils::FindParentNode(&root, 6), &second);
  UTierkeyUtils::sTreeRootNode = saved;
}
