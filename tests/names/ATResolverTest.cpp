// The AppleTalk resolver over a test AppleTalk network: the lookup datagram, resends and
// giving up, matching replies, the NBP mapper, damaged replies and tuples.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "names/ATResolver.h"
#include "tests/names/NameTestSupport.h"

using namespace nametest;

namespace {

// One entry per listener callback.
struct ATAnswer {
  CMediaSpec address;
  std::string name;
  long error;
};

// Keeps the address, name and error of each answer, and ignores the second spec, the listener and
// the ref.
class ATRecorder : public CActiveResolverListener {
 public:
  void ReceiveLookupResult(const CMediaSpec& address, const CMediaSpec&, const char* name,
                           CActiveResolverListener*, const void*, long error) override {
    answers.push_back({address, name, error});
  }
  std::vector<ATAnswer> answers;
};

// Builds a tuple: the network number (high byte, then low), the node, then 0xFD and 0, then
// object, type and zone, each as a length byte followed by its characters. Tuple(0x0102, 0x33,
// "obj", "type", "zn") is 5 + 4 + 5 + 3 = 17 bytes.
Bytes Tuple(UInt16 net, UInt8 node, const std::string& object, const std::string& type,
            const std::string& zone = "*") {
  Bytes t = {UInt8(net >> 8), UInt8(net), node, 0xFD, 0};
  for (const std::string& s : {object, type, zone}) {
    t.push_back(UInt8(s.size()));
    t.insert(t.end(), s.begin(), s.end());
  }
  return t;
}

// The first byte ORs 0x30 with the tuple count, and the second is the ID the reply answers.
Bytes Reply(UInt8 id, const std::vector<Bytes>& tuples) {
  Bytes d = {UInt8(0x30 | tuples.size()), id};
  for (const Bytes& t : tuples) {
    d.insert(d.end(), t.begin(), t.end());
  }
  return d;
}

class ATResolverTest : public ::testing::Test {
 protected:
  // The test network is installed before the resolver is created so that the resolver opens over
  // it. The destructor deletes the resolver before removing the network.
  ATResolverTest() {
    EXPECT_TRUE(UseTestResources());
    OTTesting::SetAppleTalkNetwork(network);
    resolver = std::make_unique<CActiveResolver>();
    resolver->AddListener(&listener);
  }
  ~ATResolverTest() override {
    resolver.reset();
    OTTesting::SetAppleTalkNetwork(nullptr);
  }

  // This dereferences GetATResolver, so it is only valid while the AppleTalk resolver exists.
  CATResolver& AT() { return *resolver->GetATResolver(); }
  void Ask(UInt16 net, UInt8 node) {
    CMediaSpec address = AppleTalk(net, node);
    ASSERT_TRUE(resolver->AddressToName(address, nullptr, nullptr));
    IdleOnce();  // sends the first datagram
  }
  // Delivers a datagram from network 0x0102, node 0x33, socket 2, DDP type 2, then idles once so
  // the resolver handles it.
  void Receive(const Bytes& datagram) {
    network->Receive({AF_ATALK_DDP, 0x0102, 0x33, 2, 2, 0}, datagram);
    IdleOnce();
  }

  // The fixed clock moves only when a test advances it, which makes resend timing exact.
  StFixedClock clock;
  FakeUI ui;
  std::shared_ptr<OTTesting::AppleTalkNetwork> network =
      std::make_shared<OTTesting::AppleTalkNetwork>();
  std::unique_ptr<CActiveResolver> resolver;
  ATRecorder listener;
};

}  // namespace

TEST_F(ATResolverTest, SilentNodeIsGivenUpAfterThreeSends) {
  ASSERT_NE(resolver->GetATResolver(), nullptr);
  Ask(0x0102, 0x33);
  ASSERT_EQ(network->fSent.size(), 1u);
  // The first datagram is compared byte for byte. Its second byte is the NBP ID, which starts at 0
  // here.
  const Bytes expected = {0x21, 0, 0x12, 0x34, 0x56, 0xFD, 0, 1, '=', 1, '=', 1, '*'};
  EXPECT_EQ(network->fSent[0].bytes, expected);
  const DDPAddress& to = network->fSent[0].address;
  EXPECT_EQ(to.fAddressType, AF_ATALK_DDP);
  EXPECT_EQ(to.fNetwork, 0x0102);
  EXPECT_EQ(to.fNodeID, 0x33);
  EXPECT_EQ(to.fSocket, 2);
  EXPECT_EQ(to.fDDPType, 2);

  // Waiting exactly kResendTicks causes no resend; it takes strictly more. After the third send,
  // the next timeout reports kOTNoAddressErr once instead of sending again.
  clock.AdvanceTicks(CATResolver::kResendTicks);
  IdleOnce();
  EXPECT_EQ(network->fSent.size(), 1u) << "not before 180 ticks have passed";
  for (int i = 0; i < 4; ++i) {
    clock.AdvanceTicks(CATResolver::kResendTicks + 1);
    IdleOnce();
  }
  EXPECT_EQ(network->fSent.size(), 3u);
  ASSERT_EQ(listener.answers.size(), 1u);
  EXPECT_EQ(listener.answers[0].error, kOTNoAddressErr);
  EXPECT_TRUE(listener.answers[0].address == AppleTalk(0x0102, 0x33));
}

TEST_F(ATResolverTest, RepliesMatchByNodeAndID) {
  Ask(0x0102, 0x33);
  // Each of these is ignored: a reply from another node, a reply with ID 7, a type that is not
  // accepted, and a datagram that is not a reply.
  Receive(Reply(0, {Tuple(0x0102, 0x34, "other node", "LaserWriter")}));
  Receive(Reply(7, {Tuple(0x0102, 0x33, "other id", "LaserWriter")}));
  Receive(Reply(0, {Tuple(0x0102, 0x33, "wrong type", "Mac")}));
  Receive(Bytes{0x21, 0, 1, 2, 3, 4, 5, 6});  // a lookup, not a reply
  EXPECT_TRUE(listener.answers.empty());

  // Two matching tuples produce only one answer, named after the first tuple.
  Receive(Reply(0, {Tuple(0x0102, 0x33, "Press Room", "LaserWriter"),
                    Tuple(0x0102, 0x33, "second", "Workstation")}));
  ASSERT_EQ(listener.answers.size(), 1u);
  EXPECT_EQ(listener.answers[0].name, "Press Room");
  EXPECT_EQ(listener.answers[0].error, 0);
}

TEST_F(ATResolverTest, TypesStartingWithMicrAreAccepted) {
  Ask(0x0102, 0x33);
  // A type that begins with "Micr" is accepted, just as LaserWriter is.
  Receive(Reply(0, {Tuple(0x0102, 0x33, "Desk", "Microphone Box")}));
  ASSERT_EQ(listener.answers.size(), 1u);
  EXPECT_EQ(listener.answers[0].name, "Desk");
}

TEST_F(ATResolverTest, NBPIDWraps) {
  // The one-byte ID after 255 wraps to 0.
  AT().SetNextNBPID(255);
  Ask(0x0001, 1);
  Ask(0x0001, 2);
  ASSERT_EQ(network->fSent.size(), 2u);
  EXPECT_EQ(network->fSent[0].bytes[1], 255);
  EXPECT_EQ(network->fSent[1].bytes[1], 0);
}

TEST_F(ATResolverTest, NamesThroughTheMapper) {
  std::string asked;
  // fLookup receives the entity the resolver asks for and supplies the address and full name it
  // finds. The answer's name is the object part alone.
  network->fLookup = [&](const std::string& entity, DDPAddress& address, std::string& found) {
    asked = entity;
    address = {AF_ATALK_DDP, 0x0777, 8, 0x80, 2, 0};
    found = "Press Room:LaserWriter@Zone";
    return kOTNoError;
  };
  std::string name = "Press Room";
  ASSERT_TRUE(resolver->NameToAddress(name.data(), kMediaSpecType_AppleTalkAddr, nullptr, nullptr));
  IdleOnce();
  IdleOnce();
  // The resolver builds the entity by appending ":=@*" to the name.
  EXPECT_EQ(asked, "Press Room:=@*");
  ASSERT_EQ(listener.answers.size(), 1u);
  EXPECT_EQ(listener.answers[0].error, 0);
  EXPECT_EQ(listener.answers[0].name, "Press Room");
  EXPECT_TRUE(listener.answers[0].address == AppleTalk(0x0777, 8));

  // The 40-character name fails inside NameToAddress itself, with error -1, without waiting for an
  // idle pass.
  std::string tooLong(40, 'n');
  ASSERT_TRUE(
      resolver->NameToAddress(tooLong.data(), kMediaSpecType_AppleTalkAddr, nullptr, nullptr));
  ASSERT_EQ(listener.answers.size(), 2u) << "reported at once";
  EXPECT_EQ(listener.answers[1].error, -1);
}

TEST_F(ATResolverTest, DamagedMapperRepliesStayInTheReplyArea) {
  network->fLookup = [](const std::string&, DDPAddress&, std::string&) { return kOTNoError; };
  // Each damaged reply must end with kOTBadDataErr and an empty name, without reading outside the
  // reply area.
  const std::vector<Bytes> replies = {
      {0x7F, 0xFF, 0, 10, 0, 1, 2, 3, 4, 5, 6, 7},  // address length far past the area
      {0, 8, 0xFF, 0xFF, 1, 0, 0, 1, 2},            // shorter than its address
      {0, 8},                                       // no lengths at all
  };
  for (const Bytes& reply : replies) {
    network->fRawReply = reply;
    std::string name = "x";
    ASSERT_TRUE(
        resolver->NameToAddress(name.data(), kMediaSpecType_AppleTalkAddr, nullptr, nullptr));
    IdleOnce();
    IdleOnce();
  }
  ASSERT_EQ(listener.answers.size(), replies.size());
  for (const ATAnswer& a : listener.answers) {
    EXPECT_EQ(a.error, kOTBadDataErr);
    EXPECT_EQ(a.name, "");
  }
  // A name that runs past its stated length is cut at the area's end.
  Bytes reply(CATResolver::kReplyAreaSize, 'z');
  const UInt8 head[] = {0, 8, 0, 200, 1, 0, 0, 9, 3, 0x80, 2, 0};
  std::copy(std::begin(head), std::end(head), reply.begin());
  network->fRawReply = reply;
  std::string name = "x";
  ASSERT_TRUE(resolver->NameToAddress(name.data(), kMediaSpecType_AppleTalkAddr, nullptr, nullptr));
  IdleOnce();
  IdleOnce();
  EXPECT_EQ(listener.answers.back().error, 0);
  EXPECT_EQ(listener.answers.back().name, std::string(32, 'z'));
  EXPECT_TRUE(listener.answers.back().address == AppleTalk(9, 3));
}

TEST_F(ATResolverTest, ClosingEndsTheWholeResolver) {
  Ask(0x0102, 0x33);
  // Closing the providers cancels the pending lookup with kOTCanceledErr and drops the AppleTalk
  // resolver.
  OTTesting::CloseOpenProviders();
  IdleOnce();
  ASSERT_EQ(listener.answers.size(), 1u);
  EXPECT_EQ(listener.answers[0].error, kOTCanceledErr);
  EXPECT_EQ(resolver->GetATResolver(), nullptr);
  EXPECT_NE(resolver->GetIPResolver(), nullptr) << "the IP resolver reopens on its own request";
}

TEST(NBPTuples, ExtractStaysWithinTheLimit) {
  char object[33];
  char type[33];
  char zone[33];
  UInt8 address[4];
  const Bytes tuple = Tuple(0x0102, 0x33, "obj", "type", "zn");  // 5 + 4 + 5 + 3 = 17 bytes
  // Every limit short of the full 17 bytes returns 0, so extraction never reads past the limit.
  // Only the exact length returns 17.
  for (UInt16 limit = 0; limit <= tuple.size(); ++limit) {
    const Bytes exact(tuple.begin(), tuple.begin() + limit);  // nothing past the limit
    EXPECT_EQ(CATResolver::MyNBPExtract(exact.data(), limit, object, type, zone, address),
              limit == tuple.size() ? 17 : 0)
        << "limit " << limit;
  }
  EXPECT_STREQ(object, "obj");
  EXPECT_STREQ(type, "type");
  EXPECT_STREQ(zone, "zn");
  // A 33-character object plus its terminator needs more than the 33-byte buffer, so extraction
  // returns 0.
  const Bytes tooLong = Tuple(1, 2, std::string(33, 'o'), "t");
  EXPECT_EQ(CATResolver::MyNBPExtract(tooLong.data(), UInt16(tooLong.size()), object, type, zone,
                                      address),
            0);
  // MyStrCmp returns -1 when the first string sorts lower and 0 when the two are equal.
  EXPECT_EQ(CATResolver::MyStrCmp("abc", "abd"), -1);
  EXPECT_EQ(CATResolver::MyStrCmp("same", "same"), 0);
}
