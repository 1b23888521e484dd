// Layers from raw bytes, the byte-order swaps and the Ethernet error texts.
#include "packets/PacketLayerUtils.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "packets/EthernetErrors.h"
#include "platform/toolbox/MacMemory.h"
#include "tests/packets/FrameBuilder.h"
#include "tests/packets/TestTables.h"

using namespace frames;

namespace {

// A null layer maps to -1, so rows can use -1 for "no layer found".
long LayerOffset(const UInt8* layer, const Bytes& frame) {
  return layer == nullptr ? -1 : long(layer - frame.data());
}

}  // namespace

TEST(PacketLayerUtils, NetworkLayerOfEachFraming) {
  struct Row {
    const char* what;
    Bytes frame;
    long offset;
    UInt16 length;
  };
  // With 60-byte frames, Ethernet II puts the layer at 14 (46 bytes left), SNAP at 14 + 8 = 22 (38
  // left) and LLC at 14 + 3 = 17 (43 left). Raw 802.3 stays at 14. The three short frames give no
  // layer.
  const Row rows[] = {
      {"Ethernet II", Bytes(12, 0) + U16(0x0800) + Bytes(46, 0), 14, 46},
      {"SNAP", Bytes(12, 0) + U16(46) + Snap(0, 0x0800) + Bytes(38, 0), 22, 38},
      {"LLC", Bytes(12, 0) + U16(46) + Llc(0xE0, 0xE0) + Bytes(43, 0), 17, 43},
      {"raw 802.3", Bytes(12, 0) + U16(46) + Bytes{0xFF, 0xFF} + Bytes(44, 0), 14, 46},
      {"14 bytes", Bytes(12, 0) + U16(0x0800), -1, 0},
      {"802.3 with one byte after the header", Bytes(12, 0) + U16(1) + Bytes{0xE0}, -1, 0},
      {"SNAP cut short", Bytes(12, 0) + U16(8) + Snap(0, 0x0800), -1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    UInt16 length = UInt16(r.frame.size());
    const UInt8* net = PacketLayerUtils::GetNetworkLayer(0, 0, r.frame.data(), &length);
    EXPECT_EQ(LayerOffset(net, r.frame), r.offset);
    // On failure the length is left as it came in; on success it becomes the byte count from the
    // layer to the end of the frame.
    EXPECT_EQ(length, r.offset < 0 ? r.frame.size() : r.length);
    length = UInt16(r.frame.size());
    // GetIPHeaderStart must return the same pointer as GetNetworkLayer for each framing.
    EXPECT_EQ(PacketLayerUtils::GetIPHeaderStart(0, 0, r.frame.data(), &length), net);
  }
}

TEST(PacketLayerUtils, LinkLayerOfOtherMedia) {
  Bytes tr = Bytes{0, 0x40} + Bytes(6, 1) + Bytes{0x80, 1, 1, 1, 1, 1} + Bytes{0x86} + Bytes(30, 0);
  UInt16 length = UInt16(tr.size());
  // On media type 1 this frame's link layer is expected at 20, and its network layer 8 bytes later
  // at 28.
  EXPECT_EQ(LayerOffset(PacketLayerUtils::GetLinkLayer(1, 0, tr.data(), &length), tr), 20);
  length = UInt16(tr.size());
  EXPECT_EQ(LayerOffset(PacketLayerUtils::GetNetworkLayer(1, 0, tr.data(), &length), tr), 28);

  // The frame is a 4-byte prefix, a 30-byte header and 10 bytes. With the two bytes set below, the
  // link layer is expected right after the prefix and header, at 34.
  Bytes wlan(4 + 30 + 10, 0);
  wlan[4] = 0x08;
  wlan[5] = 0x03;
  length = UInt16(wlan.size());
  EXPECT_EQ(LayerOffset(PacketLayerUtils::GetLinkLayer(0, 1, wlan.data(), &length), wlan), 34);
  Bytes management(4 + 24, 0);
  length = UInt16(management.size());
  // The all-zero 4 + 24 frame yields no link layer, and its length is left untouched.
  EXPECT_EQ(PacketLayerUtils::GetLinkLayer(0, 1, management.data(), &length), nullptr);
  EXPECT_EQ(length, management.size());
  Bytes four(4, 0);
  length = 4;
  // On medium 1, a frame of only the 4 prefix bytes has no physical layer.
  EXPECT_EQ(PacketLayerUtils::GetPhysicalLayer(0, 1, four.data(), &length), nullptr);

  length = 60;
  // A null frame, a null length pointer, media type 2 or medium 2 each give null.
  EXPECT_EQ(PacketLayerUtils::GetNetworkLayer(0, 0, nullptr, &length), nullptr);
  EXPECT_EQ(PacketLayerUtils::GetNetworkLayer(0, 0, wlan.data(), nullptr), nullptr);
  EXPECT_EQ(PacketLayerUtils::GetNetworkLayer(2, 0, wlan.data(), &length), nullptr);
  EXPECT_EQ(PacketLayerUtils::GetNetworkLayer(0, 2, wlan.data(), &length), nullptr);
}

TEST(PacketLayerUtils, TransportLayers) {
  struct Row {
    const char* what;
    Bytes frame;
    long ipData, tcpData, udpData;
  };
  Bytes ip20 = IPv4(6, {});
  Bytes ip28 = IPv4(17, Udp(1, 2));
  // IP data starts at 14 + 20 = 34 once any payload follows the header. TCP data starts at 34 + 20
  // = 54. UDP data is expected at 34 + 8 = 42 only when at least one byte follows the 8-byte UDP
  // header, and the TCP row expects 42 as well.
  const Row rows[] = {
      {"header only", Bytes(12, 0) + U16(0x0800) + ip20, -1, -1, -1},
      {"UDP of 8 bytes", Bytes(12, 0) + U16(0x0800) + ip28, 34, -1, -1},
      {"UDP of 9 bytes", Bytes(12, 0) + U16(0x0800) + IPv4(17, Udp(1, 2, {9})), 34, -1, 42},
      {"TCP with data", Bytes(12, 0) + U16(0x0800) + IPv4(6, Tcp(1, 2, Bytes(20, 0))), 34, 54, 42},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    UInt16 length = UInt16(r.frame.size());
    EXPECT_EQ(LayerOffset(PacketLayerUtils::GetIPDataStart(0, 0, r.frame.data(), &length), r.frame),
              r.ipData);
    length = UInt16(r.frame.size());
    EXPECT_EQ(LayerOffset(PacketLayerUtils::GetTCPDataStart(0, 0, r.frame.data(), &length), r.frame),
              r.tcpData);
    length = UInt16(r.frame.size());
    EXPECT_EQ(LayerOffset(PacketLayerUtils::GetUDPDataStart(0, 0, r.frame.data(), &length), r.frame),
              r.udpData);
    if (r.udpData >= 0) {
      // After GetUDPDataStart, the length counts the bytes from the UDP data to the end of the
      // frame.
      EXPECT_EQ(length, r.frame.size() - std::size_t(r.udpData));
    }
  }
}

TEST(PacketLayerUtils, Swaps) {
  // The swaps reverse byte order: 0x1234 becomes 0x3412.
  EXPECT_EQ(SwapWord(0x1234), 0x3412);
  EXPECT_EQ(SwapLong(0x12345678u), 0x78563412u);
}

TEST(EthernetErrors, NamesDescriptionsAndIndexes) {
  ASSERT_TRUE(testtables::UseRealTables());
  Str255 name;
  EXPECT_EQ(EnetErrToName(1, name), noErr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "CRC Error");
  // An unknown index returns an error and leaves the name empty.
  EXPECT_NE(EnetErrToName(99, name), noErr);
  EXPECT_EQ(name[0], 0);

  char text[200];
  // The length is in and out: 10 caps the copied bytes, and the text is not terminated, so exactly
  // 10 characters are compared.
  long length = 10;
  EXPECT_EQ(EnetErrToDescription(3, text, &length), noErr);
  EXPECT_EQ(length, 10);
  EXPECT_EQ(std::string(text, 10), "The frame ");
  length = sizeof text;
  EXPECT_EQ(EnetErrToDescription(3, text, &length), noErr);
  // The full description is longer than the 10-byte cut and shorter than the 200-byte buffer.
  EXPECT_GT(length, 10);
  EXPECT_LT(length, long(sizeof text));
  EXPECT_NE(EnetErrToDescription(99, text, &length), noErr);

  const unsigned char runt[] = {4, 'R', 'u', 'n', 't'};
  // Names are passed as Pascal strings; a name not in the table gives index 0.
  EXPECT_EQ(EnetErrNameToIndex(runt), 3);
  const unsigned char none[] = {4, 'N', 'o', 'n', 'e'};
  EXPECT_EQ(EnetErrNameToIndex(none), 0);

  // Automatic loading is on again after the lookups.
  Handle h = GetResource(FOUR_CHAR_CODE("ENEr"), 1);
  // If the lookups had left automatic loading off, this resource could come back unloaded; here it
  // must load with a non-empty size.
  ASSERT_NE(h, nullptr);
  EXPECT_GT(GetHandleSize(h), 0);
}
