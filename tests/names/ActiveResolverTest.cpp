// The active resolver over the internet name services: answers through a test resolver
// and through the system for localhost, listeners, synchronous lookups, cancelled
// lookups, closing providers, and the AppleTalk resolver that is not available here.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "names/ATResolver.h"
#include "names/ActiveResolver.h"
#include "names/CNameTable.h"
#include "names/IPResolver.h"
#include "tests/names/NameTestSupport.h"

using namespace nametest;

namespace {

struct Answer {
  CMediaSpec address;
  CMediaSpec second;
  std::string name;
  const void* ref;
  long error;
};

class Recorder : public CActiveResolverListener {
 public:
  void ReceiveLookupResult(const CMediaSpec& address, const CMediaSpec& second, const char* name,
                           CActiveResolverListener*, const void* ref, long error) override {
    answers.push_back({address, second, name, ref, error});
  }
  std::vector<Answer> answers;
};

class ActiveResolverTest : public ::testing::Test {
 protected:
  ActiveResolverTest() : installed(fake) {
    EXPECT_TRUE(UseTestResources());
    fake->hosts["triple.test"] = {"triple.example.test.",
                                  {Host4(10, 0, 0, 1), Host4(10, 0, 0, 2), Host4(10, 0, 0, 3)}};
    fake->hosts["one.test"] = {"one.example.test", {Host4(192, 0, 2, 7)}};
    fake->hosts["empty.test"] = {"empty.test", {}};
    fake->names[Host4(192, 0, 2, 7)] = "one.example.test.";
    fake->names[Host4(192, 0, 2, 8)] = std::string(70, 'h') + ".test";
    resolver = std::make_unique<CActiveResolver>();
    resolver->AddListener(&listener);
  }
  ~ActiveResolverTest() override {
    // Opens every gate before destroying the resolver, so gated lookups do not hold up teardown.
    fake->OpenAll();
    resolver.reset();
  }

  // Idles until at least count answers have arrived and returns IdleUntil's result.
  bool WaitForAnswers(size_t count) {
    return IdleUntil([&] { return listener.answers.size() >= count; });
  }

  std::shared_ptr<FakeInetResolver> fake = std::make_shared<FakeInetResolver>();
  StInetResolver installed;
  FakeUI ui;
  std::unique_ptr<CActiveResolver> resolver;
  Recorder listener;
};

// NameToAddress takes a char*, so callers pass the string's own buffer.
char* MutableText(std::string& s) { return s.data(); }

}  // namespace

// A host with three addresses yields three callbacks in address order. Each carries the canonical
// name with its trailing dot, the caller's ref, error 0, and no second spec.
TEST_F(ActiveResolverTest, NameToAddressGivesOneAnswerPerAddress) {
  ASSERT_NE(resolver->GetIPResolver(), nullptr);
  std::string name = "triple.test";
  int ref = 0;
  ASSERT_TRUE(resolver->NameToAddress(MutableText(name), kMediaSpecType_IPAddr, nullptr, &ref));
  ASSERT_TRUE(WaitForAnswers(3));
  ASSERT_EQ(listener.answers.size(), 3u);
  for (UInt8 i = 0; i < 3; ++i) {
    const Answer& a = listener.answers[i];
    EXPECT_EQ(a.name, "triple.example.test.");
    EXPECT_TRUE(a.address == IP(10, 0, 0, UInt8(i + 1)));
    EXPECT_EQ(a.ref, &ref);
    EXPECT_EQ(a.error, 0);
    EXPECT_FALSE(a.second.IsValid());
  }
}

TEST_F(ActiveResolverTest, FailedLookupsReportWhatWasAsked) {
  std::string unknown = "nowhere.test";
  std::string empty = "empty.test";
  ASSERT_TRUE(resolver->NameToAddress(MutableText(unknown), kMediaSpecType_IPAddr, nullptr, nullptr));
  ASSERT_TRUE(resolver->NameToAddress(MutableText(empty), kMediaSpecType_IPAddr, nullptr, nullptr));
  ASSERT_TRUE(WaitForAnswers(2));
  for (const Answer& a : listener.answers) {
    EXPECT_NE(a.error, 0);
    EXPECT_EQ(a.address.fType, kMediaSpecType_IPAddr);
    EXPECT_TRUE(a.address == IP(0, 0, 0, 0));
    EXPECT_FALSE(a.second.IsValid());
  }
  EXPECT_EQ(listener.answers[0].name, "nowhere.test");
  EXPECT_EQ(listener.answers[1].error, kOTNoAddressErr) << "a success without addresses";
}

// The reverse lookup drops the trailing dot and passes the hardware spec back as the second
// address.
TEST_F(ActiveResolverTest, AddressToNameDropsTheTrailingDotAndKeepsTheSecond) {
  CMediaSpec address = IP(192, 0, 2, 7);
  CMediaSpec hardware = Ether({1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(resolver->AddressToName(address, hardware, nullptr, nullptr));
  ASSERT_TRUE(WaitForAnswers(1));
  EXPECT_EQ(listener.answers[0].name, "one.example.test");
  EXPECT_TRUE(listener.answers[0].address == address);
  EXPECT_TRUE(listener.answers[0].second == hardware);
}

TEST_F(ActiveResolverTest, TheNameTableLearnsFromAnswers) {
  FakePrefsStore store;
  CNameTable table(&store);
  table.SetResolver(resolver.get());
  // The table registers itself as a listener, which makes two.
  EXPECT_EQ(resolver->CountListeners(), 2u);
  CMediaSpec address = IP(192, 0, 2, 7);
  CMediaSpec hardware = Ether({1, 2, 3, 4, 5, 6});
  table.ResolveName(address, hardware);
  ASSERT_TRUE(WaitForAnswers(1));
  char name[CNameTable::kNameBufferSize];
  // A single answer names both the IP address and the hardware address, the latter with the suffix
  // "[e]".
  ASSERT_TRUE(table.SpecToName(address, name));
  EXPECT_STREQ(name, "one.example.test");
  ASSERT_TRUE(table.SpecToName(hardware, name));
  EXPECT_STREQ(name, "one.example.test[e]");
}

TEST_F(ActiveResolverTest, OnlyTheNamedListenerHearsItsAnswer) {
  Recorder other;
  resolver->AddListener(&other);
  CMediaSpec address = IP(192, 0, 2, 7);
  // A lookup that names a listener answers only that listener. A lookup with null goes to every
  // listener, so other gets its second answer from the next call.
  ASSERT_TRUE(resolver->AddressToName(address, &other, nullptr));
  ASSERT_TRUE(IdleUntil([&] { return !other.answers.empty(); }));
  IdleOnce();
  EXPECT_TRUE(listener.answers.empty());

  ASSERT_TRUE(resolver->AddressToName(address, nullptr, nullptr));
  ASSERT_TRUE(WaitForAnswers(1));
  EXPECT_EQ(other.answers.size(), 2u);
}

TEST_F(ActiveResolverTest, ListenersMoveAndLeave) {
  auto second = std::make_unique<CActiveResolver>();
  // A listener belongs to one resolver at a time, so adding it to second removes it from the
  // first.
  second->AddListener(&listener);
  EXPECT_EQ(listener.GetResolver(), second.get());
  EXPECT_EQ(resolver->CountListeners(), 0u);
  {
    Recorder shortLived;
    second->AddListener(&shortLived);
  }
  EXPECT_EQ(second->CountListeners(), 1u) << "a deleted listener leaves on its own";
  second.reset();
  // Destroying a resolver clears the resolver pointer of each remaining listener.
  EXPECT_EQ(listener.GetResolver(), nullptr);
}

TEST_F(ActiveResolverTest, OtherMediaTypesAreRefused) {
  CMediaSpec hardware = Ether({1, 2, 3, 4, 5, 6});
  // Ethernet specs and Ethernet names are refused without queuing anything. Only the synchronous
  // refusal raises an alert, number 10000, which is why exactly one alert is counted.
  EXPECT_FALSE(resolver->AddressToName(hardware, nullptr, nullptr));
  std::string name = "x";
  EXPECT_FALSE(resolver->NameToAddress(MutableText(name), kMediaSpecType_EthernetAddr, nullptr, nullptr));
  EXPECT_EQ(resolver->GetIPResolver()->CountWaiting(), 0);
  char out[kNameFieldSize];
  EXPECT_FALSE(resolver->AddressToNameSynch(hardware, out));
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].id, 10000);
  EXPECT_EQ(ui.alerts[0].text, "The name lookup could not be started.");
}

TEST_F(ActiveResolverTest, SynchronousLookups) {
  std::string name = "one.test";
  CMediaSpec address;
  ASSERT_TRUE(resolver->NameToAddressSynch(MutableText(name), kMediaSpecType_IPAddr, address));
  EXPECT_TRUE(address == IP(192, 0, 2, 7));

  std::string triple = "triple.test";
  // A name with three addresses gives back its first address only.
  ASSERT_TRUE(resolver->NameToAddressSynch(MutableText(triple), kMediaSpecType_IPAddr, address));
  EXPECT_TRUE(address == IP(10, 0, 0, 1)) << "the first answer counts";

  // A long name from the network fits the caller's field.
  char out[kNameFieldSize + 8];
  std::memset(out, '#', sizeof out);
  CMediaSpec longNamed = IP(192, 0, 2, 8);
  // The 75-character name is cut to 63 characters plus a terminator, and the byte at
  // kNameFieldSize stays '#'.
  ASSERT_TRUE(resolver->AddressToNameSynch(longNamed, out));
  EXPECT_EQ(std::string(out), std::string(63, 'h'));
  EXPECT_EQ(out[kNameFieldSize], '#');

  std::string unknown = "nowhere.test";
  EXPECT_FALSE(resolver->NameToAddressSynch(MutableText(unknown), kMediaSpecType_IPAddr, address));
  // Synchronous lookups deliver no answers to listeners, failed ones included.
  EXPECT_TRUE(listener.answers.empty()) << "synchronous answers reach no listener";
}

TEST_F(ActiveResolverTest, LateAnswerOfACancelledLookupCompletesNothing) {
  fake->Gate("one.test");
  std::string first = "one.test";
  CMediaSpec address;
  // The UI cancels the wait after two passes, so the call returns false while one.test stays
  // gated.
  ui.cancelAfterPasses = 2;
  EXPECT_FALSE(resolver->NameToAddressSynch(MutableText(first), kMediaSpecType_IPAddr, address));

  // The next call waits for its own lookup; the first one's answer arrives meanwhile.
  fake->Gate("triple.test");
  // -1 leaves the next wait uncancelled.
  ui.cancelAfterPasses = -1;
  std::string second = "triple.test";
  fake->Open("one.test");
  // Once one.test's gate is open, the test waits until the processing count reaches 1 before
  // asking for triple.test.
  ASSERT_TRUE(IdleUntil([&] {
    return resolver->GetIPResolver()->CountProcessing() == 1;  // only "triple.test" left
  }));
  fake->Open("triple.test");
  ASSERT_TRUE(resolver->NameToAddressSynch(MutableText(second), kMediaSpecType_IPAddr, address));
  EXPECT_TRUE(address == IP(10, 0, 0, 1)) << "not the address of the cancelled lookup";
  EXPECT_TRUE(listener.answers.empty());
}

TEST_F(ActiveResolverTest, LateAnswerArrivingDuringTheNextWait) {
  fake->Gate("one.test");
  fake->Gate("triple.test");
  std::string first = "one.test";
  std::string second = "triple.test";
  CMediaSpec address;
  ui.cancelAfterPasses = 1;
  EXPECT_FALSE(resolver->NameToAddressSynch(MutableText(first), kMediaSpecType_IPAddr, address));
  ui.cancelAfterPasses = -1;
  // Release the cancelled lookup first, the new one a moment later, from another thread.
  std::thread opener([&] {
    fake->Open("one.test");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fake->Open("triple.test");
  });
  const bool ok = resolver->NameToAddressSynch(MutableText(second), kMediaSpecType_IPAddr, address);
  opener.join();
  ASSERT_TRUE(ok);
  EXPECT_TRUE(address == IP(10, 0, 0, 1));
}

TEST_F(ActiveResolverTest, ClosingProviderFailsEveryPendingLookupOnce) {
  fake->Gate("one.test");
  std::string name = "one.test";
  ASSERT_TRUE(resolver->NameToAddress(MutableText(name), kMediaSpecType_IPAddr, nullptr, nullptr));
  IdleOnce();  // started: processing
  // A second request for the same name waits in the queue while the first is processing.
  ASSERT_TRUE(resolver->NameToAddress(MutableText(name), kMediaSpecType_IPAddr, nullptr, nullptr));
  EXPECT_EQ(resolver->GetIPResolver()->CountProcessing(), 1);
  EXPECT_EQ(resolver->GetIPResolver()->CountWaiting(), 1);

  // Closing the providers fails both lookups with kOTCanceledErr exactly once and drops the IP
  // resolver. Opening the gate afterwards adds no answers.
  OTTesting::CloseOpenProviders();
  IdleOnce();
  ASSERT_EQ(listener.answers.size(), 2u);
  for (const Answer& a : listener.answers) {
    EXPECT_EQ(a.error, kOTCanceledErr);
  }
  EXPECT_EQ(resolver->GetIPResolver(), nullptr);
  fake->Open("one.test");
  IdleOnce();
  EXPECT_EQ(listener.answers.size(), 2u);

  // The next request raises alert 10001. Answering 901 refuses the request and keeps the resolver
  // closed, while 900 reopens it and the lookup succeeds.
  ui.answers = {901};
  EXPECT_FALSE(resolver->NameToAddress(MutableText(name), kMediaSpecType_IPAddr, nullptr, nullptr));
  EXPECT_EQ(ui.alerts.back().id, 10001);
  EXPECT_EQ(resolver->GetIPResolver(), nullptr);

  ui.answers = {900};
  EXPECT_TRUE(resolver->NameToAddress(MutableText(name), kMediaSpecType_IPAddr, nullptr, nullptr));
  EXPECT_NE(resolver->GetIPResolver(), nullptr);
  ASSERT_TRUE(WaitForAnswers(3));
  EXPECT_EQ(listener.answers[2].error, 0);
}

TEST_F(ActiveResolverTest, DeletingTheResolverDropsPendingLookups) {
  fake->Gate("one.test");
  std::string name = "one.test";
  ASSERT_TRUE(resolver->NameToAddress(MutableText(name), kMediaSpecType_IPAddr, nullptr, nullptr));
  IdleOnce();
  const int open = OTTesting::CountOpenProviders();
  // Deleting the resolver closes one provider, reports nothing to listeners, and clears the
  // listener's resolver pointer.
  resolver.reset();
  EXPECT_EQ(OTTesting::CountOpenProviders(), open - 1);
  EXPECT_TRUE(listener.answers.empty());
  EXPECT_EQ(listener.GetResolver(), nullptr);
}

TEST_F(ActiveResolverTest, AppleTalkIsNotAvailable) {
  EXPECT_EQ(resolver->GetATResolver(), nullptr);
  CMediaSpec address = AppleTalk(100, 5);
  ui.answers = {900};
  // Alert 10001 comes first. Even when it is answered with 900, the request fails and alert 10000
  // follows with the text below.
  EXPECT_FALSE(resolver->AddressToName(address, nullptr, nullptr));
  ASSERT_EQ(ui.alerts.size(), 2u);
  EXPECT_EQ(ui.alerts[0].id, 10001);
  EXPECT_EQ(ui.alerts[1].id, 10000);
  EXPECT_EQ(ui.alerts[1].text,
            "AppleTalk is not available on this computer, so AppleTalk names cannot be looked up.");

  OSStatus err = kOTNoError;
  // Opening a "ddp" endpoint returns null and sets kOTNotFoundErr.
  EXPECT_EQ(OTOpenEndpointInContext(OTCreateConfiguration("ddp"), 0, nullptr, &err, nullptr),
            nullptr);
  EXPECT_EQ(err, kOTNotFoundErr);
}

// Through the system: only "localhost", which the hosts file answers.
TEST(ActiveResolverSystem, LocalhostThroughTheSystemResolver) {
  // Removing the test resolver sends the lookup through the system.
  OTTesting::SetInetResolver(nullptr);
  FakeUI ui;
  CActiveResolver resolver;
  std::string name = "localhost";
  CMediaSpec address;
  ASSERT_TRUE(resolver.NameToAddressSynch(name.data(), kMediaSpecType_IPAddr, address));
  EXPECT_TRUE(address == IP(127, 0, 0, 1));
}

TEST(OpenTransport, ClosedProvidersRefuseWork) {
  OSStatus err = kOTNoError;
  InetSvcRef ref = OTOpenInternetServicesInContext(kDefaultInternetServicesPath, 0, &err, nullptr);
  ASSERT_EQ(err, kOTNoError);
  // After the close, every call that uses the reference fails with kOTBadReferenceErr, and so does
  // a second close.
  ASSERT_EQ(OTCloseProvider(ref), kOTNoError);
  InetHostInfo info;
  char name[] = "localhost";
  EXPECT_EQ(OTInetStringToAddress(ref, name, &info), kOTBadReferenceErr);
  EXPECT_EQ(OTDeliverPendingEvents(ref), kOTBadReferenceErr);
  EXPECT_EQ(OTCloseProvider(ref), kOTBadReferenceErr);
}
