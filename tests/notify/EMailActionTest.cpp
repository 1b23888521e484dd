// The e-mail action against a small SMTP server on loopback: the message as received,
// its headers and body, and failures reported by alert.
#include "notify/CEMailAction.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ByteStream.h"
#include "foundation/UReporter.h"
#include "foundation/UReporterTesting.h"
#include "platform/powerplant/LMailMessage.h"
#include "platform/powerplant/LSMTPConnection.h"
#include "tests/notify/NotifyTestSupport.h"
#include "tests/notify/SmtpTestServer.h"
#include "ui/UAlertUtilsTesting.h"

using notifytest::FinishMailThreads;
using notifytest::LogCapture;
using notifytest::Session;
using notifytest::SilentPeer;
using notifytest::SmtpServer;
using notifytest::WaitFor;

namespace {

using Bytes = std::vector<UInt8>;

std::string Header(const std::string& data, const std::string& name) {
  const size_t at = data.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "<none>";
  const size_t start = at + name.size() + 4;
  return data.substr(start, data.find("\r\n", start) - start);
}

class EMailActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    notifytest::UseProgramStrings();
    CEMailAction::SetSMTPPort(server.port);
    action.SetName("Mailer");
  }
  void TearDown() override { CEMailAction::SetSMTPPort(25); }

  SmtpServer server;
  CEMailAction action{"to@example.org", "from@example.org", "127.0.0.1"};
};

}  // namespace

TEST_F(EMailActionTest, TheServerReceivesTheNotification) {
  StAlertScript alerts;
  LogCapture lines("CEMailAction");
  action.DoNotify("Disk\r\nBcc: victim@example.org", "first line\r\n.dotted\r\nlast", 2, nullptr);
  ASSERT_TRUE(FinishMailThreads());
  ASSERT_TRUE(WaitFor([this] { return server.Sessions().size() == 1; }));
  const Session session = server.Sessions()[0];

  ASSERT_GE(session.commands.size(), 5u);
  EXPECT_EQ(session.commands[0], "HELO 127.0.0.1");
  EXPECT_EQ(session.commands[1], "MAIL FROM:<from@example.org>");
  EXPECT_EQ(session.commands[2], "RCPT TO:<to@example.org>");
  EXPECT_EQ(session.commands[3], "DATA");
  EXPECT_EQ(session.commands.back(), "QUIT");

  const std::string headers = "\r\n" + session.data.substr(0, session.data.find("\r\n\r\n") + 2);
  EXPECT_EQ(Header(headers, "Subject"), "DiskBcc: victim@example.org");
  EXPECT_EQ(Header(headers, "Bcc"), "<none>") << "no header line may come from the text";
  EXPECT_EQ(Header(headers, "From"), "from@example.org");
  EXPECT_EQ(Header(headers, "To"), "to@example.org");
  EXPECT_NE(Header(headers, "Message-ID"), "<none>");

  const std::string body = session.data.substr(session.data.find("\r\n\r\n") + 4);
  EXPECT_EQ(body,
            "Warning\r\n\r\n-\r\n\r\nDisk\r\nBcc: victim@example.org\r\n\r\n-\r\n\r\n"
            "first line\r\n.dotted\r\nlast\r\n");
  EXPECT_NE(session.rawData.find("\r\n..dotted\r\n"), std::string::npos) << "dot-stuffed";
  EXPECT_TRUE(alerts.Shown().empty());
  EXPECT_FALSE(lines.Contains("Run "));
}

TEST_F(EMailActionTest, TheBodyHasTheLongTextOnlyWhenThereIsOne) {
  EXPECT_EQ(CEMailAction::MakeBody("short", nullptr, 0), "Information\r\n\r\n-\r\n\r\nshort");
  EXPECT_EQ(CEMailAction::MakeBody("short", "", 3), "Critical\r\n\r\n-\r\n\r\nshort");
  EXPECT_EQ(CEMailAction::MakeBody("short", "long", 1),
            "Notice\r\n\r\n-\r\n\r\nshort\r\n\r\n-\r\n\r\nlong");
}

TEST_F(EMailActionTest, EachNotificationIsItsOwnMessage) {
  StAlertScript alerts;
  action.DoNotify("one", nullptr, 0, nullptr);
  action.DoNotify("two", nullptr, 3, nullptr);
  ASSERT_TRUE(FinishMailThreads());
  ASSERT_TRUE(WaitFor([this] { return server.Sessions().size() == 2; }));
  std::vector<std::string> subjects;
  std::vector<std::string> ids;
  for (const Session& s : server.Sessions()) {
    subjects.push_back(Header("\r\n" + s.data, "Subject"));
    ids.push_back(Header("\r\n" + s.data, "Message-ID"));
  }
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (std::vector<std::string>{"one", "two"}));
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_TRUE(alerts.Shown().empty());
}

TEST_F(EMailActionTest, ARefusedGreetingIsShownWithTheReply) {
  server.replies["HELO"] = "554 not you";
  StAlertScript alerts;
  LogCapture lines("CEMailAction");
  action.DoNotify("short", nullptr, 0, nullptr);
  ASSERT_TRUE(FinishMailThreads());
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].alertID, 10000);
  EXPECT_EQ(alerts.Shown()[0].message, "Result from email action \"Mailer\"\nResult: 554 not you");
  EXPECT_TRUE(lines.Contains("Run Result from email action \"Mailer\""));
}

TEST_F(EMailActionTest, AnUnreachableServerIsShownWithTheErrorCode) {
  // A port nobody listens on.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  CEMailAction::SetSMTPPort(ntohs(address.sin_port));

  StAlertScript alerts;
  action.DoNotify("short", nullptr, 0, nullptr);
  ASSERT_TRUE(FinishMailThreads());
  ASSERT_EQ(alerts.Shown().size(), 1u);
  const std::string expected = "Result from email action \"Mailer\"\nError Code: " +
                               std::to_string(-3200 - ECONNREFUSED) + " 0x";
  EXPECT_EQ(alerts.Shown()[0].message.substr(0, expected.size()), expected);
}

// Each way a sending fails is told in words: the alert's second line and the error log
// line say what went wrong.
TEST_F(EMailActionTest, EachFailureGivesItsPlainMessage) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string expected;  // part of the alert's second line
    std::string serverName = "127.0.0.1";
  };
  const std::vector<Case> cases = {
      {"nobody listens on the port",
       [] { CEMailAction::SetSMTPPort(notifytest::UnusedPort()); },
       "cannot connect to 127.0.0.1 port "},
      {"the server never answers",
       [this] { server.silent = true; },
       "timed out after 1 second waiting for the server's greeting (127.0.0.1 port " +
           std::to_string(server.port) + ")"},
      {"the server refuses the sender",
       [this] { server.replies["MAIL"] = "550 5.7.1 sender rejected"; },
       "Result: 550 5.7.1 sender rejected"},
      {"the server refuses the recipient",
       [this] { server.replies["RCPT"] = "550 no such user here"; },
       "Result: 550 no such user here"},
      {"no server is set", [] {}, "no mail server is set", ""},
  };
  CEMailAction::SetSMTPTimeout(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.silent = false;
    server.replies.clear();
    CEMailAction::SetSMTPPort(server.port);
    CEMailAction mailer("to@example.org", "from@example.org", c.serverName);
    mailer.SetName("Mailer");
    c.arrange();
    StAlertScript alerts;
    LogCapture lines("CEMailAction");
    const auto start = std::chrono::steady_clock::now();
    mailer.DoNotify("short", nullptr, 0, nullptr);
    ASSERT_TRUE(FinishMailThreads());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_EQ(alerts.Shown().size(), 1u);
    const std::string& message = alerts.Shown()[0].message;
    EXPECT_EQ(message.rfind("Result from email action \"Mailer\"\n", 0), 0u) << message;
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    EXPECT_TRUE(lines.Contains(c.expected)) << lines.Text();
  }
  {
    // The refused connection in the system's own words.
    CEMailAction::SetSMTPPort(notifytest::UnusedPort());
    StAlertScript alerts;
    action.DoNotify("short", nullptr, 0, nullptr);
    ASSERT_TRUE(FinishMailThreads());
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_NE(alerts.Shown()[0].message.find(": connection refused"), std::string::npos) << alerts.Shown()[0].message;
  }
  CEMailAction::SetSMTPTimeout(30);
}

TEST_F(EMailActionTest, SettingsSurviveTheStream) {
  CByteStream stream;
  action.SaveToStream(&stream);
  const Bytes expectedStart = {'M', 'a', 'i', 'l', 'e', 'r', 0, 0, 0, 0, 14};
  ASSERT_GE(stream.GetLength(), expectedStart.size());
  EXPECT_EQ(0, std::memcmp(stream.GetData(), expectedStart.data(), expectedStart.size()));
  stream.SetMarker(0, kMarkerFromStart);
  CEMailAction copy;
  copy.ReadStream(&stream);
  EXPECT_TRUE(stream.AtEnd());
  EXPECT_EQ(copy.GetName(), "Mailer");
  EXPECT_EQ(copy.GetDestinationAddress(), "to@example.org");
  EXPECT_EQ(copy.GetReturnAddress(), "from@example.org");
  EXPECT_EQ(copy.GetSMTPServer(), "127.0.0.1");
  std::unique_ptr<CAction> duplicate(copy.Duplicate());
  EXPECT_EQ(static_cast<CEMailAction*>(duplicate.get())->GetSMTPServer(), "127.0.0.1");
}

namespace {

// Stands in for the user who leaves an alert up: while it is up the program goes on (the
// threads' completions are taken) until every sending has ended.
class LingeringReporter : public IReporter {
 public:
  SInt32 Alert(short, const unsigned char* message, short, short) override {
    shown.emplace_back(reinterpret_cast<const char*>(message + 1), message[0]);
    current = shown.back();
    for (;;) {
      UActionThreads::DeliverFinished();
      if (UActionThreads::CountRunning() == 0 && UActionThreads::CountLive() <= 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    UActionThreads::DeliverFinished();
    // The alert takes in new counts a few times a second: the user looks until it shows
    // what came (or a while).
    const auto start = std::chrono::steady_clock::now();
    while (upToDate && !upToDate(current) && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
      UReporter::DeliverPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return UReporter::kFirstChoice;
  }
  void Update(const unsigned char* message) override {
    current.assign(reinterpret_cast<const char*>(message + 1), message[0]);
  }
  std::vector<std::string> shown;
  std::string current;
  std::function<bool(const std::string&)> upToDate;  // the alert up shows all there is
};

// The lines of the log that are about the action named; a run of another test's action
// may still be told while this test runs.
std::vector<std::string> LinesAbout(const std::string& log, const std::string& action) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find(action) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// The sum of the counts in the Mailer's "N runs dropped" lines.
UInt64 DroppedRuns(const std::string& log) {
  UInt64 dropped = 0;
  for (const std::string& line : LinesAbout(log, "email action \"Mailer\":")) {
    const size_t at = line.find(" runs dropped");
    if (at == std::string::npos) continue;
    size_t start = at;
    while (start > 0 && std::isdigit(UInt8(line[start - 1]))) --start;
    dropped += std::stoull(line.substr(start, at - start));
  }
  return dropped;
}

}  // namespace

// A thousand notifications to a server that refuses: a bounded number of sendings, one alert
// whose count of failures and of dropped sendings add up to the thousand (as do the count and
// the log's dropped runs), and a main thread that never waits for the network.
TEST_F(EMailActionTest, AThousandFailingSendingsGiveOneAlertWithTheirCount) {
  CEMailAction::SetSMTPPort(notifytest::UnusedPort());
  const int notifications = 1000;
  LingeringReporter reporter;
  // The failures and the drops the alert counts.
  reporter.upToDate = [](const std::string& alert) {
    const size_t drops = alert.rfind("\n");
    const size_t open = alert.rfind(" (", drops);
    if (drops == std::string::npos || open == std::string::npos || drops < open) return false;
    const auto number = [&](size_t at) {
      UInt64 n = 0;
      while (at < alert.size() && std::isdigit(UInt8(alert[at]))) n = n * 10 + UInt64(alert[at++] - '0');
      return n;
    };
    return number(open + 2) + number(drops + 1) == UInt64(notifications);
  };
  IReporter* const before = UReporter::Install(&reporter);
  LogCapture lines("UActionThreads");
  int mostRunning = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < notifications; ++i) {
    action.DoNotify("link down", nullptr, 3, nullptr);
    mostRunning = std::max(mostRunning, UActionThreads::CountRunning());
  }
  const auto spent = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(FinishMailThreads());
  UReporter::DeliverPending();  // as idle time does
  UReporter::Install(before);

  EXPECT_LT(spent, std::chrono::seconds(2)) << "the notifications waited for the network";
  EXPECT_LE(mostRunning, UActionThreads::kMaxRunning);
  ASSERT_EQ(reporter.shown.size(), 1u);
  const std::string& alert = reporter.current;
  EXPECT_EQ(alert.rfind("Result from email action \"Mailer\"\nError Code: ", 0), 0u) << alert;
  const size_t drops = alert.rfind("\n");
  ASSERT_NE(drops, std::string::npos) << alert;
  const size_t open = alert.rfind(" (", drops);
  ASSERT_NE(open, std::string::npos) << alert;
  const UInt64 counted = std::stoull(alert.substr(open + 2));
  EXPECT_EQ(alert.substr(alert.find(' ', open + 2), drops - alert.find(' ', open + 2)), " times)");
  const std::string dropText = alert.substr(drops + 1);
  const UInt64 droppedTold = std::stoull(dropText);
  EXPECT_EQ(dropText.substr(dropText.find(' ')), " more sendings were dropped, as too many waited.") << alert;
  EXPECT_EQ(counted + droppedTold, UInt64(notifications)) << alert;
  // The last count of dropped runs is told within a second (a line a second at most).
  WaitFor(
      [&] {
        LPeriodical::DevoteTimeToIdlers(EventRecord{});
        return counted + DroppedRuns(lines.Text()) >= UInt64(notifications);
      },
      3);
  EXPECT_EQ(counted + DroppedRuns(lines.Text()), UInt64(notifications)) << alert << "\n" << lines.Text();
  EXPECT_LE(LinesAbout(lines.Text(), "email action \"Mailer\":").size(), 6u) << "the drops flooded the log:\n"
                                                                             << lines.Text();
}

// The silent peer ends as a server that goes: once a connection it held sees its end, its
// port refuses. The sendings that wait behind those it held start at that moment; had they
// reached a listener about to close, one could be left connected to nobody until its time
// limit. The peer and a watcher share one processor, and the watcher runs first as soon as it
// can (where the system lets it take a real-time priority): the moment the peer lets its
// first connection go, the watcher connects, before the peer does anything more.
TEST(SilentPeerTest, ItsPortRefusesOnceItsConnectionsEnd) {
  constexpr int kHeld = 64;
  const auto connectTo = [](UInt16 port) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const int error = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
    return std::make_pair(s, error);
  };
  // This thread, and the threads it starts, on one processor while the test runs.
  struct StOneProcessor {
    cpu_set_t saved;
    bool set = false;
    StOneProcessor() {
      if (sched_getaffinity(0, sizeof saved, &saved) != 0) return;
      int cpu = 0;
      while (!CPU_ISSET(cpu, &saved)) ++cpu;
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      set = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~StOneProcessor() {
      if (set) sched_setaffinity(0, sizeof saved, &saved);
    }
  } oneProcessor;
  ASSERT_TRUE(oneProcessor.set);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto peer = std::make_unique<SilentPeer>();
    const UInt16 port = peer->port;
    std::vector<int> clients;
    for (int i = 0; i < kHeld; ++i) {
      const auto [s, error] = connectTo(port);
      clients.push_back(s);
      ASSERT_EQ(error, 0) << std::strerror(error);
    }
    ASSERT_TRUE(WaitFor([&] { return peer->accepted == kHeld; }));
    // The first connection the peer accepted is the first it lets go.
    std::atomic<bool> waiting{false};
    bool ended = false;
    std::pair<int, int> late{-1, 0};
    std::thread watcher([&] {
      const sched_param first{1};
      pthread_setschedparam(pthread_self(), SCHED_FIFO, &first);
      waiting = true;
      pollfd p{clients[0], POLLIN, 0};
      char byte = 0;
      ended = poll(&p, 1, 10000) == 1 && recv(clients[0], &byte, 1, 0) == 0;
      if (ended) late = connectTo(port);
    });
    WaitFor([&] { return waiting.load(); });
    peer.reset();
    watcher.join();
    EXPECT_TRUE(ended) << "the peer's end did not reach its connection";
    EXPECT_EQ(late.second, ECONNREFUSED) << "a connection made as the peer's connections ended: "
                                        << (late.second == 0 ? "reached it" : std::strerror(late.second));
    if (late.first >= 0) close(late.first);
    for (int s : clients) close(s);
  }
}

// A server that accepts and never answers holds no more than a lane's sendings, and Quit
// still ends the program at once, with status 0.
TEST_F(EMailActionTest, AgainstAServerThatNeverAnswersQuitStillEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child's side: exits 0 when all went as it should.
  const auto child = [&] {
    SilentPeer peer;
    CEMailAction::SetSMTPPort(peer.port);
    CEMailAction::SetSMTPTimeout(30);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) action.DoNotify("link down", nullptr, 3, nullptr);
    const double notified = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    WaitFor([&] { return peer.accepted == UActionThreads::kMaxRunning; }, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int running = UActionThreads::CountRunning();
    const int connections = peer.accepted;
    const auto quit = std::chrono::steady_clock::now();
    UReporter::Install(nullptr);
    const bool ended = UActionThreads::Shutdown(5);
    const double quitting = std::chrono::duration<double>(std::chrono::steady_clock::now() - quit).count();
    const bool ok = notified < 2 && running == UActionThreads::kMaxRunning &&
                    connections == UActionThreads::kMaxRunning && ended && quitting < 1;
    if (!ok) {
      std::fprintf(stderr, "notified in %g s, %d running, %d connections, ended=%d in %g s\n", notified,
                   running, connections, ended, quitting);
    }
    std::exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

namespace {

std::atomic<int> gHungLookups{0};
std::atomic<bool> gReleaseHungLookups{false};

// A name service that hangs until released, then finds nothing.
int HungLookup(const char*, const char*, const addrinfo*, addrinfo**) {
  ++gHungLookups;
  while (!gReleaseHungLookups) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return EAI_NONAME;
}

int CountEntries(const char* folder) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

}  // namespace

// Forty sendings to a server whose name service hangs: they wait for one lookup, not forty,
// so the threads and descriptors left behind stay bounded; each fails with its reason.
TEST_F(EMailActionTest, SendingsToAServerWhoseLookupHangsShareOneLookup) {
  LSMTPConnection::SetLookupProc(&HungLookup);
  CEMailAction::SetSMTPTimeout(1);
  gHungLookups = 0;
  gReleaseHungLookups = false;
  const int threadsBefore = CountEntries("/proc/self/task");
  const int descriptorsBefore = CountEntries("/proc/self/fd");
  StAlertScript alerts;
  LogCapture lines("CEMailAction");
  std::vector<std::unique_ptr<CEMailAction>> actions;
  for (int i = 0; i < 20; ++i) {
    actions.push_back(std::make_unique<CEMailAction>("to@example.org", "from@example.org", "hung.invalid"));
    actions.back()->SetName("Mailer " + std::to_string(i));
    for (int k = 0; k < 2; ++k) actions.back()->DoNotify("link down", nullptr, 3, nullptr);
  }
  const bool finished = FinishMailThreads();
  const int hungLookups = gHungLookups.load();
  // The lanes' threads end just after their last completion is handed over.
  int threadsLeft = 0;
  int descriptorsLeft = 0;
  WaitFor([&] {
    threadsLeft = CountEntries("/proc/self/task") - threadsBefore;
    descriptorsLeft = CountEntries("/proc/self/fd") - descriptorsBefore;
    return threadsLeft <= 1 && descriptorsLeft <= 1;
  }, 5);
  gReleaseHungLookups = true;
  EXPECT_TRUE(WaitFor([&] { return CountEntries("/proc/self/task") <= threadsBefore; }))
      << "the lookup's thread did not end once the name service answered";
  LSMTPConnection::SetLookupProc(nullptr);
  CEMailAction::SetSMTPTimeout(30);
  ASSERT_TRUE(finished);
  EXPECT_EQ(hungLookups, 1);
  EXPECT_LE(threadsLeft, 1);
  EXPECT_LE(descriptorsLeft, 1);
  ASSERT_FALSE(alerts.Shown().empty());
  for (const auto& alert : alerts.Shown()) {
    EXPECT_NE(alert.message.find("timed out after 1 second looking up the mail server \"hung.invalid\""),
              std::string::npos)
        << alert.message;
  }
  const std::string text = lines.Text();
  size_t failures = 0;
  for (size_t at = text.find("looking up the mail server"); at != std::string::npos;
       at = text.find("looking up the mail server", at + 1)) {
    ++failures;
  }
  EXPECT_EQ(failures, 40u) << "each sending fails with its reason";
}

namespace {

std::atomic<int> gLookupsEntered{0};
std::atomic<int> gLookupsLeft{0};
std::atomic<bool> gReleaseLookups{false};

// A name server that does not answer: the lookup of "never.invalid" never comes back, the
// others only once released, and then with loopback.
int UnansweredLookup(const char* host, const char* service, const addrinfo* hints, addrinfo** found) {
  ++gLookupsEntered;
  const bool never = std::strcmp(host, "never.invalid") == 0;
  while (never || !gReleaseLookups) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const int status = getaddrinfo("127.0.0.1", service, hints, found);
  ++gLookupsLeft;
  return status;
}

// The child's side of the test below: exits 0 when all went as it should.
[[noreturn]] void QuitWhileLookingUpTheServer() {
  LogCapture mail("CEMailAction");
  LogCapture threads("UActionThreads");
  LSMTPConnection::SetLookupProc(&UnansweredLookup);
  CEMailAction::SetSMTPTimeout(30);
  CEMailAction released("to@example.org", "from@example.org", "released.invalid");
  CEMailAction never("to@example.org", "from@example.org", "never.invalid");
  released.SetName("Released");
  never.SetName("Never");
  released.DoNotify("link down", nullptr, 3, nullptr);
  never.DoNotify("link down", nullptr, 3, nullptr);
  const bool looking = WaitFor([] { return gLookupsEntered == 2; }, 5);
  UReporter::Install(nullptr);
  const auto quit = std::chrono::steady_clock::now();
  const bool ended = UActionThreads::Shutdown(5);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - quit).count();
  const std::string atQuit = mail.Text() + threads.Text();
  // One lookup comes back after the quit; its thread frees what it holds and nothing else.
  gReleaseLookups = true;
  const bool left = WaitFor([] { return gLookupsLeft == 1; }, 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string after = mail.Text() + threads.Text();
  const bool ok = looking && ended && took < 1 && left && after == atQuit &&
                  atQuit.find("the lookup of the server's name") != std::string::npos &&
                  atQuit.find("ERROR") == std::string::npos;
  if (!ok) {
    std::fprintf(stderr, "looking=%d ended=%d took=%g left=%d log at quit:\n%s\nafter:\n%s\n", looking, ended, took,
                 left, atQuit.c_str(), after.c_str());
  }
  // The other lookup still waits on its name server while the program exits.
  std::exit(ok ? 0 : 1);
}

}  // namespace

// Quit while the sendings look up their server's name at a name server that does not
// answer: the lanes end at once, say so without an error, and the lookups left behind reach
// nothing of the program, not even while it exits.
TEST(EMailActionDeathTest, QuitAbandonsALookupThatNeverAnswers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(QuitWhileLookingUpTheServer(), ::testing::ExitedWithCode(0), "");
}

// A server that refuses every message while notifications keep coming and each alert is
// dismissed at once: the failure is told again while it goes on, with the count of failures
// since, no more often than the reporter's retell interval.
TEST_F(EMailActionTest, ARefusalThatGoesOnIsToldAgainMergedOncePerInterval) {
  using namespace std::chrono;
  const milliseconds interval(300);
  StRetellInterval retell(interval);
  server.replies["RCPT"] = "550 no such user";
  StAlertScript alerts;
  std::vector<steady_clock::time_point> seenAt;
  WaitFor(
      [&] {
        if (UActionThreads::CountRunning() == 0) action.DoNotify("link down", nullptr, 3, nullptr);
        LPeriodical::DevoteTimeToIdlers(EventRecord{});  // takes the sendings' completions
        UReporter::DeliverPending();
        while (seenAt.size() < alerts.Shown().size()) seenAt.push_back(steady_clock::now());
        return alerts.Shown().size() >= 3;
      },
      10);
  ASSERT_TRUE(FinishMailThreads());
  ASSERT_GE(alerts.Shown().size(), 3u);
  const std::string refused = "Result from email action \"Mailer\"\nResult: 550 no such user";
  EXPECT_EQ(alerts.Shown()[0].message, refused);
  for (size_t i = 1; i < seenAt.size(); ++i) {
    EXPECT_GE(seenAt[i] - seenAt[i - 1], interval - milliseconds(50)) << "alert " << i << " came too soon";
    EXPECT_EQ(alerts.Shown()[i].message.rfind(refused, 0), 0u) << alerts.Shown()[i].message;
  }
  EXPECT_EQ(alerts.Shown()[1].message.substr(alerts.Shown()[1].message.size() - 7), " times)")
      << "the failures since the first alert count in the next";
}

// A server whose every refusal carries an id of its own, as large mail services answer:
// refusals within the retell interval are one alert. Refused mails are not sent later, so
// when a sending gets through again the refusals since are told all the same, in their turn,
// with their count and that the action sends again.
TEST_F(EMailActionTest, RefusalsThatDifferOnlyInTheirIdsAreOneAlertAnInterval) {
  using namespace std::chrono;
  const milliseconds interval(300);
  StRetellInterval retell(interval);
  server.replies["RCPT"] = "550 5.7.1 refused id-47110{n} - gsmtp";
  StAlertScript alerts;
  for (int i = 0; i < 20; ++i) {
    action.DoNotify("link down", nullptr, 3, nullptr);
    ASSERT_TRUE(FinishMailThreads());
    if (i == 0) UReporter::DeliverPending();  // the rest wait for the interval, merged
  }
  ASSERT_EQ(server.Sessions().size(), 20u);
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].message, "Result from email action \"Mailer\"\nResult: 550 5.7.1 refused id-471101 - gsmtp");

  server.replies.clear();
  action.DoNotify("link down", nullptr, 3, nullptr);
  ASSERT_TRUE(FinishMailThreads());
  ASSERT_TRUE(WaitFor(
      [&] {
        UReporter::DeliverPending();
        return alerts.Shown().size() >= 2;
      },
      10));
  ASSERT_EQ(alerts.Shown().size(), 2u);
  EXPECT_EQ(
      alerts.Shown()[1].message,
      "Result from email action \"Mailer\"\nResult: 550 5.7.1 refused id-4711020 - gsmtp (19 times, not all "
      "alike: the log has each)\nThe email action \"Mailer\" sends again.");
}
