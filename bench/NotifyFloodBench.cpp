// A failure flood that lasts: notifications at a steady rate (2,500 a second by default)
// through a log action into a file message log whose disk is full, an e-mail action whose
// server refuses every message with 550, and two speak actions (the sound output, if there
// is none, fails). The main thread turns as the event loop does: notifications in packet
// delivery, then idle time (idlers, finished action threads, waiting reports); every
// report is dismissed at once, as a click on OK would. Every 10 seconds it prints the
// resident size, the heap in use and, per source, the alerts shown, the last one's text,
// and the main thread's busy share. The figure: the resident size must level off.
// Plain timing main.
//
//   NotifyFloodBench <message log folder> [seconds=300] [notifications a second=2500]
//
// The folder should be on a small file system that is full (bench/notify_flood.sh makes
// one); the file "messages.log" in it is used.
#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/UReporter.h"
#include "notify/CAction.h"
#include "notify/CEMailAction.h"
#include "notify/CFileMessageLog.h"
#include "notify/CSpeakAction.h"
#include "notify/UActionThreads.h"
#include "platform/files/Files.h"
#include "platform/powerplant/LFile.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/system/SpeechSynthesis.h"
#include "plugins/CPluginClient.h"

namespace {

using Clock = std::chrono::steady_clock;

// Answers every connection: greeting, HELO accepted, MAIL refused with 550 and an id.
class CRefusingSmtpServer {
 public:
  CRefusingSmtpServer() {
    mListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    ::setsockopt(mListener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(mListener, 64) != 0) {
      std::perror("smtp server");
      std::exit(2);
    }
    socklen_t length = sizeof address;
    ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length);
    mPort = ntohs(address.sin_port);
    mThread = std::thread([this] { Serve(); });
  }
  ~CRefusingSmtpServer() {
    mStop = true;
    ::shutdown(mListener, SHUT_RDWR);
    mThread.join();
    ::close(mListener);
  }
  UInt16 Port() const { return mPort; }

 private:
  void Serve() {
    while (!mStop) {
      const int fd = ::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::thread([this, fd] {
        auto say = [fd](const std::string& line) { (void)!::send(fd, line.data(), line.size(), MSG_NOSIGNAL); };
        say("220 flood ESMTP\r\n");
        std::string pending;
        char buffer[1024];
        for (;;) {
          const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
          if (n <= 0) break;
          pending.append(buffer, size_t(n));
          size_t end;
          while ((end = pending.find("\r\n")) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 2);
            if (line.rfind("HELO", 0) == 0 || line.rfind("EHLO", 0) == 0) {
              say("250 flood\r\n");
            } else if (line.rfind("QUIT", 0) == 0) {
              say("221 bye\r\n");
            } else {
              // Each refusal carries an id of its own, as large mail services answer.
              say("550 5.7.1 refused id-" + std::to_string(++mRefusals) + " - flood bench\r\n");
            }
          }
        }
        ::close(fd);
      }).detach();
    }
  }

  int mListener = -1;
  UInt16 mPort = 0;
  std::atomic<unsigned long> mRefusals{0};
  std::atomic<bool> mStop{false};
  std::thread mThread;
};

// Dismisses every alert at once and counts them by the start of their text.
class CClickingReporter : public IReporter {
 public:
  SInt32 Alert(short, const unsigned char* message, short, short) override {
    const std::string text =
        message != nullptr ? std::string(reinterpret_cast<const char*>(message + 1), message[0]) : "";
    SSource& source = mSources[text.substr(0, 34)];
    ++source.shown;
    source.last = text;
    source.lastAt = Clock::now();
    return UReporter::kFirstChoice;
  }
  void Print(Clock::time_point start) const {
    for (const auto& [key, source] : mSources) {
      std::string oneLine = source.last;
      for (char& c : oneLine)
        if (c == '\n') c = '|';
      std::printf("    %4lu alerts, last at %4llds: %s\n", source.shown,
                  static_cast<long long>(
                      std::chrono::duration_cast<std::chrono::seconds>(source.lastAt - start).count()),
                  oneLine.c_str());
    }
  }

 private:
  struct SSource {
    unsigned long shown = 0;
    std::string last;
    Clock::time_point lastAt;
  };
  std::map<std::string, SSource> mSources;
};

class CLogClient : public CPluginClient {
 public:
  explicit CLogClient(CFileMessageLog& log) : mLog(log) {}
  void HandleNotify(UInt8, const char*, const char*) override {}
  SInt16 HandleSummaryModifyEntry(const char*, const char*, UInt32, const void*) override { return 0; }
  bool HandleSummaryGetEntry(const char*, const char*, UInt32*, void*, UInt8*) override { return false; }
  void LogMessage(const char* shortText, const char* longText, UInt8 severity) override {
    mLog.LogMessage(shortText, longText, severity);
  }

 private:
  CFileMessageLog& mLog;
};

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

double MainThreadSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <message log folder> [seconds] [notifications a second]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 300;
  const int rate = argc > 3 ? std::atoi(argv[3]) : 2500;

  CRefusingSmtpServer server;
  CEMailAction::SetSMTPPort(server.Port());
  CEMailAction::SetSMTPTimeout(5);
  CClickingReporter reporter;
  UReporter::Install(&reporter);

  const std::string path = folder + "/messages.log";
  FSSpec spec{};
  FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr);
  LFile file(spec);
  auto log = std::make_unique<CFileMessageLog>(file);
  CLogClient client(*log);

  std::vector<std::unique_ptr<CAction>> actions;
  actions.push_back(std::make_unique<CLogAction>());
  actions.back()->SetName("Log");
  actions.push_back(std::make_unique<CEMailAction>("nobody@example.org", "flood@example.org", "127.0.0.1"));
  actions.back()->SetName("Mail 550");
  VoiceSpec voice{};
  const bool haveVoice = GetDefaultVoice(&voice) == noErr;
  for (const char* name : {"Speak 1", "Speak 2"}) {
    auto speak = std::make_unique<CSpeakAction>();
    speak->SetName(name);
    if (haveVoice) speak->SetVoice(voice);
    actions.push_back(std::move(speak));
  }

  std::printf("flood: %d notifications a second for %d s, log %s, SMTP port %u, voice %s\n", rate, seconds,
              path.c_str(), unsigned(server.Port()), haveVoice ? "found" : "none");
  std::printf("%6s %10s %10s %10s %8s\n", "time", "RSS KiB", "heap KiB", "notified", "main %");
  std::fflush(stdout);

  const Clock::time_point start = Clock::now();
  Clock::time_point nextPrint = start;
  double busyAtPrint = MainThreadSeconds();
  Clock::time_point printedAt = start;
  unsigned long long notified = 0;
  constexpr auto kTick = std::chrono::milliseconds(10);
  char shortText[64];
  char longText[128];
  for (Clock::time_point tick = start; tick - start < std::chrono::seconds(seconds); tick += kTick) {
    const unsigned long long due =
        (unsigned long long)(std::chrono::duration<double>(tick + kTick - start).count() * rate);
    {
      UReporter::StDeliveringPackets delivering;
      for (; notified < due; ++notified) {
        std::snprintf(shortText, sizeof shortText, "packet %llu matched", notified);
        std::snprintf(longText, sizeof longText, "the flood plug-in saw packet %llu of its stream", notified);
        for (auto& action : actions) action->DoNotify(shortText, longText, 2, &client);
      }
    }
    const EventRecord idle{};
    LPeriodical::DevoteTimeToIdlers(idle);
    LPeriodical::DevoteTimeToRepeaters(idle);
    UActionThreads::DeliverFinished();
    UReporter::DeliverPending();
    const Clock::time_point now = Clock::now();
    if (now >= nextPrint) {
      struct mallinfo2 heap = mallinfo2();
      const double busy = MainThreadSeconds();
      const double wall = std::chrono::duration<double>(now - printedAt).count();
      std::printf(
          "%5llds %10ld %10zu %10llu %7.1f%%\n",
          static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(now - start).count()),
          ResidentKiB(), heap.uordblks / 1024, notified,
          wall > 0 ? 100.0 * (busy - busyAtPrint) / wall : 0.0);
      reporter.Print(start);
      std::fflush(stdout);
      busyAtPrint = busy;
      printedAt = now;
      nextPrint += std::chrono::seconds(10);
    }
    if (Clock::now() < tick + kTick) std::this_thread::sleep_until(tick + kTick);
  }
  actions.clear();
  UActionThreads::Shutdown(5);
  log.reset();
  UReporter::Install(nullptr);
  std::printf("done: %llu notifications, RSS %ld KiB\n", notified, ResidentKiB());
  return 0;
}
