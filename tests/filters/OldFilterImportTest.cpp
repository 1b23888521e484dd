// Conversion of the 516-byte filter records of the older file format.
#include "filters/OldFilterImport.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filters/CAddressFilterNode.h"
#include "filters/CErrorFilterNode.h"
#include "filters/CFilter.h"
#include "filters/CProtocolFilterNode.h"
#include "filters/CValueFilterNode.h"
#include "tests/filters/FilterTestSupport.h"

namespace {

// Builds one record of the older file format in a zeroed byte array; each setter writes its fields
// at fixed offsets and returns the record so that calls can be chained before `.bytes` is passed
// to the converter.
struct OldRecord {
  UInt8 bytes[kOldFilterRecordSize] = {};

  // The flags go big-endian into bytes 8 to 11, and the name goes in as a length byte at 12
  // followed by its characters from 13, so 0x8011 is stored as 00 00 80 11.
  OldRecord(UInt32 flags, const char* name = "Old") {
    bytes[8] = UInt8(flags >> 24);
    bytes[9] = UInt8(flags >> 16);
    bytes[10] = UInt8(flags >> 8);
    bytes[11] = UInt8(flags);
    bytes[12] = UInt8(std::strlen(name));
    std::memcpy(bytes + 13, name, std::strlen(name));
  }
  // The first address occupies bytes 38 to 43 and the second bytes 44 to 49; the type byte and the
  // two per-byte masks follow at 50 to 52. A shorter vector leaves its remaining bytes zero.
  OldRecord& Addresses(UInt8 type, std::vector<UInt8> first, UInt8 firstMask, std::vector<UInt8> second,
                       UInt8 secondMask) {
    bytes[50] = type;
    std::copy(first.begin(), first.end(), bytes + 38);
    std::copy(second.begin(), second.end(), bytes + 44);
    bytes[51] = firstMask;
    bytes[52] = secondMask;
    return *this;
  }
  // The protocol type and mask sit at 53 and 54, and the data starts at 56. Byte 55 is left to the
  // caller, who sets the colour there directly.
  OldRecord& Protocol(UInt8 type, std::vector<UInt8> data, UInt8 mask) {
    bytes[53] = type;
    bytes[54] = mask;
    std::copy(data.begin(), data.end(), bytes + 56);
    return *this;
  }
  // Entry j of four parallel 16-entry tables: offset low byte, mask, value and a control byte that
  // holds the offset bits above 8 shifted left by 5, with bit 0 marking the entry as enabled. For
  // example, offset 0x7FF gives a low byte of 0xFF and a control byte of (7 << 5) | 1 = 0xE1.
  OldRecord& ValueTest(int j, UInt16 offset, UInt8 mask, UInt8 value, bool enabled = true) {
    bytes[446 + j] = UInt8(offset);
    bytes[462 + j] = mask;
    bytes[478 + j] = value;
    bytes[494 + j] = UInt8(((offset >> 8) << 5) | (enabled ? 1 : 0));
    return *this;
  }
};

// Follows only the AND links from the root, so any OR alternatives are not included in the list.
std::vector<const CFilterNode*> Chain(const CFilter& f) {
  std::vector<const CFilterNode*> nodes;
  for (const CFilterNode* n = f.GetRootNode(); n != nullptr; n = n->GetAndNode()) nodes.push_back(n);
  return nodes;
}

}  // namespace

TEST(OldFilterImport, AddressRecords) {
  {
    auto f = ConvertOldFilterRecord(OldRecord(0x8011).Addresses(21, {10, 1, 2, 3}, 0xF0, {}, 0).bytes);
    ASSERT_NE(f, nullptr);
    const auto* a = dynamic_cast<const CAddressFilterNode*>(f->GetRootNode());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetFirstSpec().fClass, kMediaSpecClass_Address);
    EXPECT_EQ(a->GetFirstSpec().fType, kMediaSpecType_IPAddr);
    EXPECT_EQ(std::vector<UInt8>(a->GetFirstSpec().fData, a->GetFirstSpec().fData + 4), (std::vector<UInt8>{10, 1, 2, 3}));
    // The per-byte mask 0xF0 (all four bytes) is the bit mask of the whole address.
    EXPECT_EQ(a->GetFirstSpec().fMask, 0xFFFFFFFFu);
    EXPECT_EQ(a->GetSecondSpec().fMask, 0u);
    EXPECT_TRUE(a->GetAccept1to2());
    EXPECT_FALSE(a->GetAccept2to1());
  }
  {
    // Only the second address: it leads, and the directions swap.
    auto f = ConvertOldFilterRecord(
        OldRecord(0x8022).Addresses(10, {}, 0, {0, 0x11, 0x22, 0x33, 0x44, 0x55}, 0xFC).bytes);
    const auto* a = dynamic_cast<const CAddressFilterNode*>(f->GetRootNode());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetFirstSpec().fData[5], 0x55);
    EXPECT_EQ(a->GetFirstSpec().fMask, 0xFC000000u);  // hardware masks stay per byte
    EXPECT_EQ(a->GetSecondSpec().fMask, 0u);
    EXPECT_TRUE(a->GetAccept1to2());
    EXPECT_FALSE(a->GetAccept2to1());
  }
  // Neither direction, or an unsupported type: no address test (and so no filter).
  EXPECT_EQ(ConvertOldFilterRecord(OldRecord(0x8010).Addresses(21, {10}, 0x80, {}, 0).bytes), nullptr);
  EXPECT_EQ(ConvertOldFilterRecord(OldRecord(0x8011).Addresses(13, {10}, 0x80, {}, 0).bytes), nullptr);
}

TEST(OldFilterImport, ProtocolErrorAndValueRecords) {
  {
    // The address type 13 is not accepted, so only the protocol part is left and the chain holds
    // exactly one node.
    auto f = ConvertOldFilterRecord(OldRecord(0xC011).Addresses(13, {1}, 0x80, {}, 0).Protocol(1, {0x08, 0x00}, 0xC0).bytes);
    ASSERT_NE(f, nullptr);
    const auto nodes = Chain(*f);
    ASSERT_EQ(nodes.size(), 1u);
    const auto* p = dynamic_cast<const CProtocolFilterNode*>(nodes[0]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetSpec().fType, kMediaSpecType_EthernetProto);
    EXPECT_EQ(p->GetSpec().fMask, 0xC0000000u);
    EXPECT_EQ(p->GetSpec().fData[0], 0x08);
  }
  {
    // A Tierkey ID is stored big-endian; in memory it is a host number.
    auto f = ConvertOldFilterRecord(OldRecord(0x4000).Protocol(9, {0x01, 0x02}, 0xC0).bytes);
    const auto* p = dynamic_cast<const CProtocolFilterNode*>(f->GetRootNode());
    ASSERT_NE(p, nullptr);
    UInt16 id = 0;
    std::memcpy(&id, p->GetSpec().fData, 2);
    EXPECT_EQ(id, 0x0102);
  }
  // Protocol type 7 is not converted, and since the record asks for nothing else, no filter
  // results.
  EXPECT_EQ(ConvertOldFilterRecord(OldRecord(0x4000).Protocol(7, {1}, 0xC0).bytes), nullptr);
  {
    // The flags alone select the error part; the test pins the error mask these flags produce at
    // 0x36.
    auto f = ConvertOldFilterRecord(OldRecord(0x1300).bytes);
    const auto* e = dynamic_cast<const CErrorFilterNode*>(f->GetRootNode());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetMask(), 0x36);
  }
  // These flags produce no error mask, so there is no part and no filter.
  EXPECT_EQ(ConvertOldFilterRecord(OldRecord(0x1000).bytes), nullptr);
  {
    OldRecord r(0x2000);
    // Entry 1 is disabled and is skipped, which leaves two value nodes in table order: 0x123 (low
    // byte 0x23, control 0x21) and 0x7FF.
    r.ValueTest(0, 0x123, 0xF0, 0x45).ValueTest(1, 0x10, 0xFF, 1, false).ValueTest(5, 0x7FF, 0x0F, 0x0A);
    auto f = ConvertOldFilterRecord(r.bytes);
    const auto nodes = Chain(*f);
    ASSERT_EQ(nodes.size(), 2u);
    const auto* v = dynamic_cast<const CValueFilterNode*>(nodes[0]);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetOffset(), 0x123);
    EXPECT_EQ(v->GetSize(), 1);
    EXPECT_EQ(v->GetOperator(), kValueOp_Equal);
    EXPECT_EQ(v->GetFlags(), 0);
    const OVMValue value = v->GetValue();
    const OVMValue mask = v->GetMask();
    // The one-byte value fills only the first byte; the unused mask bytes are 0xFF rather than
    // zero.
    EXPECT_EQ((std::vector<UInt8>(value.fBytes, value.fBytes + 4)), (std::vector<UInt8>{0x45, 0, 0, 0}));
    EXPECT_EQ((std::vector<UInt8>(mask.fBytes, mask.fBytes + 4)), (std::vector<UInt8>{0xF0, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(static_cast<const CValueFilterNode*>(nodes[1])->GetOffset(), 0x7FF);
  }
  {
    // Control byte 0x21: enabled, offset bit 8 set.
    OldRecord r(0x2000);
    // Writes the raw table bytes by hand, so the offset is rebuilt from 0x05 plus bit 8 taken from
    // the control byte: 0x100 + 0x05 = 0x105.
    r.bytes[446] = 0x05;
    r.bytes[494] = 0x21;
    auto f = ConvertOldFilterRecord(r.bytes);
    EXPECT_EQ(static_cast<const CValueFilterNode*>(f->GetRootNode())->GetOffset(), 0x105);
  }
  // None of these flags select a part, so the result is null.
  EXPECT_EQ(ConvertOldFilterRecord(OldRecord(0x0033).bytes), nullptr);
}

TEST(OldFilterImport, EveryPartInOrderWithNameAndColour) {
  OldRecord r(0xF311, "A name longer than the field allows");
  r.Addresses(20, {0, 1, 2}, 0xE0, {}, 0).Protocol(2, {0xAA}, 0x80).ValueTest(2, 14, 0xFF, 0xAA);
  // Even with a claimed length of 200, the name is cut to the 25-character field: "A name longer
  // than the fi".
  r.bytes[12] = 200;  // a length byte beyond the 25-character field
  // Colour byte 30 wraps to palette entry 6 because 30 mod 24 = 6.
  r.bytes[55] = 30;
  auto f = ConvertOldFilterRecord(r.bytes);
  ASSERT_NE(f, nullptr);
  const auto nodes = Chain(*f);
  // All four parts are chained by AND in the fixed order address, protocol, error, value, whatever
  // order the setters were called in.
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[0]->GetType(), CFilterNode::kNodeType_Address);
  EXPECT_EQ(nodes[1]->GetType(), CFilterNode::kNodeType_Protocol);
  EXPECT_EQ(nodes[2]->GetType(), CFilterNode::kNodeType_Error);
  EXPECT_EQ(nodes[3]->GetType(), CFilterNode::kNodeType_Value);
  EXPECT_EQ(f->GetName(), "A name longer than the fi");
  EXPECT_EQ(f->GetColor(), 0x00551F2Au);  // palette entry 30 mod 24
}

TEST(OldFilterImport, ResourcesShorterThanTheyClaimConvertWhatIsThere) {
  filtertest::LogCapture log("CFilterManager");
  // The buffer holds the header, one complete record and 100 spare bytes, which is too few for a
  // second 516-byte record.
  std::vector<UInt8> resource(kOldFilterHeaderSize + kOldFilterRecordSize + 100, 0);
  // Byte 9 of the header carries the record count; 3 is more records than the buffer can hold.
  resource[9] = 3;
  OldRecord r(0x1100);
  std::memcpy(resource.data() + kOldFilterHeaderSize, r.bytes, kOldFilterRecordSize);
  std::vector<std::unique_ptr<CFilter>> out;
  // The conversion reports failure but still keeps the one record that fits, and it logs the
  // mismatch between the count and the contents.
  EXPECT_FALSE(ConvertOldFilterResource(resource.data(), resource.size(), out));
  EXPECT_EQ(out.size(), 1u);
  EXPECT_TRUE(log.Contains("announces 3 records of 516 bytes but holds 1"));

  out.clear();
  // With only 11 bytes there is no room for a full record, so nothing is produced.
  EXPECT_FALSE(ConvertOldFilterResource(resource.data(), 11, out));
  EXPECT_TRUE(out.empty());
  resource[9] = 1;
  // Once the count matches the single record, the spare trailing bytes do not make the conversion
  // fail.
  EXPECT_TRUE(ConvertOldFilterResource(resource.data(), resource.size(), out));
  EXPECT_EQ(out.size(), 1u);
}
