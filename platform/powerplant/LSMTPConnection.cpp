/*
 * Sends one message to an SMTP server over a plain socket. SendOneMessage looks up the name,
 * connects, reads the greeting, then drives HELO, MAIL FROM, RCPT TO, DATA with the dot-stuffed
 * message, and QUIT. Every wait is a poll limited by mTimeoutSeconds that also watches mStopFD,
 * whose readiness aborts with userCanceledErr. mServer and mStep name the server and the current
 * step in exception texts. Failures are thrown as LException or as the server's LSMTPResponse, and
 * SendOneMessage closes the socket on every way out.
 */
#include "platform/powerplant/LSMTPConnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/powerplant/LException.h"
#include "platform/powerplant/LMailMessage.h"

namespace {

// The system's words for an error, starting lower case ("connection refused").
std::string ErrorWords(int error) {
  std::string words = std::strerror(error);
  // The first letter is lowered only when the second is not a capital too, so a leading acronym
  // keeps its case: "Connection refused" becomes "connection refused".
  if (!words.empty() && std::isupper(UInt8(words[0])) &&
      (words.size() < 2 || !std::isupper(UInt8(words[1])))) {
    words[0] = char(std::tolower(UInt8(words[0])));
  }
  return words;
}

[[noreturn]] void ThrowErrno(int error, const std::string& doing) {
  // The code folds errno into a range below -3200: errno 111 gives -3311.
  throw LException(ExceptionCode(-3200 - error), doing + ": " + ErrorWords(error));
}

std::string Seconds(int seconds) {
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace

int LSMTPConnection::PollStoppable(int s, short events) {
  pollfd p[2] = {{s, events, 0}, {mStopFD, POLLIN, 0}};
  // The stop descriptor joins the poll only when it is set. The timeout is in milliseconds, and
  // the result is poll's own: 0 on timeout, negative on error.
  const int ready = ::poll(p, mStopFD >= 0 ? 2 : 1, mTimeoutSeconds * 1000);
  if (ready > 0 && mStopFD >= 0 && p[1].revents != 0) {
    throw LException(userCanceledErr,
                     "stopped while waiting for " + mStep + " (" + mServer + "): the program quits");
  }
  return ready;
}

// Waits for the socket to be ready for `events`: false when a signal cut the wait short,
// throws when the timeout passes or the wait fails.
bool LSMTPConnection::WaitReady(short events) {
  const int ready = PollStoppable(mSocket, events);
  if (ready == 0) {
    throw LException(kSMTPTimeoutErr, "timed out after " + Seconds(mTimeoutSeconds) + " " +
                                          (events == POLLIN ? "waiting for " : "sending ") + mStep +
                                          " (" + mServer + ")");
  }
  if (ready < 0) {
    // On EINTR the caller loops and waits again, with a fresh full timeout.
    if (errno == EINTR) return false;
    ThrowErrno(errno, mStep + " (" + mServer + ")");
  }
  return true;
}

namespace {

// Atomic, so SetLookupProc and a Lookup running on another thread need no lock; null selects
// getaddrinfo.
std::atomic<LSMTPConnection::LookupProc> gLookupProc{nullptr};

// One lookup of a server's name, shared by its thread and every sending that waits for it;
// whoever lets go last frees it. The thread touches nothing else but the table of running
// lookups (never destroyed), so a lookup nobody waits for any more may end at any time, even
// while the program exits.
struct SLookup {
  std::mutex mutex;
  bool done = false;
  int status = EAI_SYSTEM;
  std::vector<LSMTPConnection::SAddress> found;
  int ready = -1;  // an eventfd, readable once done

  // eventfd may fail; ready then stays negative and Lookup throws before starting a thread.
  SLookup() : ready(eventfd(0, EFD_CLOEXEC)) {}
  ~SLookup() {
    if (ready >= 0) ::close(ready);
  }
  SLookup(const SLookup&) = delete;
  SLookup& operator=(const SLookup&) = delete;
};

// The lookups still running, by host and service: a sending to a server whose lookup has not
// come back waits for that one instead of starting another, so a name service that hangs
// holds one thread and one descriptor per server name, however many sendings wait.
struct SRunningLookups {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<SLookup>> byName;
};

SRunningLookups& RunningLookups() {
  static auto* const lookups = new SRunningLookups;
  return *lookups;
}

void RunLookup(const std::shared_ptr<SLookup>& lookup, const std::string& key, LSMTPConnection::LookupProc proc,
               const std::string& host, const std::string& service) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int status = proc(host.c_str(), service.c_str(), &hints, &list);
  std::vector<LSMTPConnection::SAddress> found;
  for (const addrinfo* a = status == 0 ? list : nullptr; a != nullptr; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    LSMTPConnection::SAddress address{a->ai_family, a->ai_socktype, a->ai_protocol, {}, a->ai_addrlen};
    std::memcpy(&address.address, a->ai_addr, a->ai_addrlen);
    found.push_back(address);
  }
  if (status == 0 && list != nullptr) freeaddrinfo(list);
  {
    SRunningLookups& running = RunningLookups();
    std::lock_guard<std::mutex> lock(running.mutex);
    auto it = running.byName.find(key);
    // The entry is removed only if it is still this lookup, and before done is set. Results are
    // therefore not kept: a sending that arrives after this point starts a lookup of its own.
    if (it != running.byName.end() && it->second == lookup) running.byName.erase(it);
  }
  std::lock_guard<std::mutex> lock(lookup->mutex);
  lookup->status = status;
  lookup->found = std::move(found);
  lookup->done = true;
  // The eventfd counter is written once and never read, so it stays readable and wakes every
  // waiter, whether already waiting or arriving later.
  const uint64_t one = 1;
  (void)!::write(lookup->ready, &one, sizeof one);
}

}  // namespace

void LSMTPConnection::SetLookupProc(LookupProc proc) { gLookupProc.store(proc); }

std::vector<LSMTPConnection::SAddress> LSMTPConnection::Lookup(const std::string& host, const std::string& service) {
  mStep = "the lookup of the server's name";
  const std::string failed = "cannot look up the mail server \"" + host + "\"";
  LookupProc proc = gLookupProc.load();
  if (proc == nullptr) proc = &getaddrinfo;
  // The NUL between host and service keeps pairs such as "ab" with "c" and "a" with "bc" apart.
  const std::string key = host + '\0' + service;
  std::shared_ptr<SLookup> lookup;
  {
    SRunningLookups& running = RunningLookups();
    std::lock_guard<std::mutex> lock(running.mutex);
    auto it = running.byName.find(key);
    if (it != running.byName.end()) {
      lookup = it->second;
    } else {
      lookup = std::make_shared<SLookup>();
      if (lookup->ready < 0) ThrowErrno(errno, failed);
      try {
        // The thread starts while the table lock is held, so its own erase in RunLookup cannot run
        // before the entry is emplaced below. If no thread can start, nothing enters the table.
        std::thread(RunLookup, lookup, key, proc, host, service).detach();
      } catch (const std::system_error& e) {
        throw LException(kSMTPLookupErr, failed + ": no thread for the lookup (" + e.what() + ")");
      }
      running.byName.emplace(key, lookup);
    }
  }

  // The deadline is fixed once, so waits resumed after EINTR share one timeout instead of
  // restarting it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(mTimeoutSeconds);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(lookup->mutex);
      if (lookup->done) {
        // A failed lookup and one that found no address both throw kSMTPLookupErr; on success the
        // addresses are copied out under the lookup's lock.
        if (lookup->status != 0 || lookup->found.empty()) {
          throw LException(kSMTPLookupErr, "the mail server \"" + host + "\" cannot be found: " +
                                               (lookup->status != 0 ? gai_strerror(lookup->status) : "no address"));
        }
        return lookup->found;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      throw LException(kSMTPTimeoutErr, "timed out after " + Seconds(mTimeoutSeconds) + " looking up the mail server \"" +
                                            host + "\"");
    }
    pollfd p[2] = {{lookup->ready, POLLIN, 0}, {mStopFD, POLLIN, 0}};
    // poll waits on the eventfd and the stop descriptor for at most the time left; a lookup that
    // finishes wakes it at once.
    const int ready = ::poll(p, mStopFD >= 0 ? 2 : 1, int(left.count()));
    if (ready > 0 && mStopFD >= 0 && p[1].revents != 0) {
      // The lookup goes on alone and frees itself; nothing waits for it any more.
      throw LException(userCanceledErr, "stopped while waiting for " + mStep + " (" + mServer + "): the program quits");
    }
    if (ready < 0 && errno != EINTR) ThrowErrno(errno, mStep + " (" + mServer + ")");
  }
}

LSMTPConnection::LSMTPConnection(LThread&) {}
LSMTPConnection::LSMTPConnection() = default;
LSMTPConnection::~LSMTPConnection() { Close(); }

void LSMTPConnection::Close() {
  if (mSocket >= 0) {
    ::close(mSocket);
    mSocket = -1;
  }
  // Buffered reply bytes are dropped along with the socket, so the next connection starts with no
  // leftovers.
  mPending.clear();
}

void LSMTPConnection::Connect(const std::string& host, UInt16 port) {
  if (host.empty()) {
    throw LException(kSMTPLookupErr, std::string("no mail server is set"));
  }
  const std::vector<SAddress> found = Lookup(host, std::to_string(port));
  mStep = "the connection";
  int lastError = ECONNREFUSED;
  // Addresses are tried in the order returned until one connects; each failure keeps its errno for
  // the final message.
  for (auto a = found.begin(); a != found.end() && mSocket < 0; ++a) {
    // The socket is non-blocking so that connect can be bounded by the timeout and stopped;
    // SendText and ReadLine later poll before each send and recv.
    const int s = ::socket(a->family, a->socketType | SOCK_CLOEXEC | SOCK_NONBLOCK, a->protocol);
    if (s < 0) {
      lastError = errno;
      continue;
    }
    int rc = ::connect(s, reinterpret_cast<const sockaddr*>(&a->address), a->length);
    if (rc != 0 && errno == EINPROGRESS) {
      try {
        rc = PollStoppable(s, POLLOUT);
      } catch (...) {
        ::close(s);
        throw;
      }
      if (rc == 0) {
        errno = ETIMEDOUT;
        rc = -1;
      } else if (rc > 0) {
        // Writability only says the attempt has ended; SO_ERROR tells whether it succeeded and
        // becomes errno on the failure path.
        int soError = 0;
        socklen_t len = sizeof soError;
        getsockopt(s, SOL_SOCKET, SO_ERROR, &soError, &len);
        errno = soError;
        rc = soError == 0 ? 0 : -1;
      }
    }
    // A poll error leaves rc negative with poll's errno, so the socket is closed and the next
    // address is tried.
    if (rc == 0) {
      mSocket = s;
    } else {
      lastError = errno;
      ::close(s);
    }
  }
  if (mSocket < 0) {
    // A timeout gets its own message with the limit in seconds; its code is still -3200 minus
    // ETIMEDOUT, as ThrowErrno would give.
    if (lastError == ETIMEDOUT) {
      throw LException(ExceptionCode(-3200 - ETIMEDOUT), "connecting to " + mServer +
                                                             " timed out after " + Seconds(mTimeoutSeconds));
    }
    ThrowErrno(lastError, "cannot connect to " + mServer);
  }
}

void LSMTPConnection::SendText(const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    if (!WaitReady(POLLOUT)) continue;
    // send may take only part of the text, and the loop resumes at the offset. MSG_NOSIGNAL makes
    // a closed peer an EPIPE error instead of a signal.
    const ssize_t n = ::send(mSocket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      ThrowErrno(errno, "sending " + mStep + " (" + mServer + ")");
    }
    sent += size_t(n);
  }
}

bool LSMTPConnection::ReadLine(std::string& line) {
  for (;;) {
    // Lines end at LF, and a CR just before it is dropped; bytes after the line stay in mPending
    // for the next call.
    const size_t end = mPending.find('\n');
    if (end != std::string::npos) {
      line = mPending.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      mPending.erase(0, end + 1);
      return true;
    }
    if (mPending.size() > 64 * 1024) {
      // No sane reply line is this long.
      throw LException(kSMTPClosedErr, "the mail server " + mServer + " sent a reply line too long for SMTP");
    }
    if (!WaitReady(POLLIN)) continue;
    char buffer[1024];
    const ssize_t n = ::recv(mSocket, buffer, sizeof buffer, 0);
    // An orderly close answers false, even when part of a line is still buffered.
    if (n == 0) {
      return false;
    }
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      ThrowErrno(errno, "reading " + mStep + " (" + mServer + ")");
    }
    mPending.append(buffer, size_t(n));
  }
}

namespace {
constexpr std::size_t kMaxReplySize = 1 << 20;
}  // namespace

void LSMTPConnection::ReadResponse(LSMTPResponse& response) {
  std::string text;
  for (;;) {
    std::string line;
    if (!ReadLine(line)) {
      throw LException(kSMTPClosedErr, "the mail server " + mServer + " closed the connection before " + mStep);
    }
    if (line.size() < 3 || !std::isdigit(UInt8(line[0])) || !std::isdigit(UInt8(line[1])) ||
        !std::isdigit(UInt8(line[2]))) {
      throw LException(kSMTPClosedErr, "the mail server " + mServer + " did not answer in SMTP: \"" +
                                           line.substr(0, 80) + "\"");
    }
    // Example: "250-first" followed by "250 last" gives code 250 and the text "first", newline,
    // "last"; the code is taken from the last line.
    const SInt32 code = std::stoi(line.substr(0, 3));
    if (!text.empty()) text += '\n';
    text += line.size() > 4 ? line.substr(4) : std::string();
    // A server that never ends its reply is cut off rather than followed without bound.
    if (text.size() > kMaxReplySize) {
      throw LException(kSMTPClosedErr, "the mail server " + mServer + " sent a reply too long for SMTP");
    }
    // A line of exactly three digits, or one whose fourth character is anything but '-', ends the
    // reply.
    if (line.size() == 3 || line[3] != '-') {
      response.SetResponse(code, text);
      return;
    }
  }
}

void LSMTPConnection::SendCommandWithReply(const char* command, LSMTPResponse& response) {
  // A command is one line: no CR or LF of its arguments may start another.
  const std::string line = LMailMessage::HeaderValue(command);
  // The step names only the command word: "MAIL FROM:<a>" gives "the reply to MAIL".
  mStep = "the reply to " + line.substr(0, line.find(' '));
  SendText(line + "\r\n");
  ReadResponse(response);
}

void LSMTPConnection::Expect(const char* command, SInt32 expected, SInt32 alsoOK) {
  LSMTPResponse response;
  SendCommandWithReply(command, response);
  // A rejected command throws the LSMTPResponse itself, not an LException, so the caller gets the
  // server's code and text; alsoOK 0 allows no second code.
  if (response.GetResponseCode() != expected &&
      (alsoOK == 0 || response.GetResponseCode() != alsoOK)) {
    throw response;
  }
}

void LSMTPConnection::SendHELO() {
  char host[256] = "localhost";
  // As with the message ID, the last byte is forced to 0 in case the name was cut short.
  gethostname(host, sizeof host - 1);
  host[sizeof host - 1] = 0;
  Expect((std::string("HELO ") + host).c_str(), 250);
}

UInt32 LSMTPConnection::GetLocalIPAddress() const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  // 0 means no answer: no socket, a failed getsockname, or a local address that is not IPv4.
  if (mSocket < 0 || getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      address.ss_family != AF_INET) {
    return 0;
  }
  return ntohl(reinterpret_cast<sockaddr_in*>(&address)->sin_addr.s_addr);
}

std::string LSMTPConnection::FormatIPAddress(UInt32 a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
         std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
}

void LSMTPConnection::SendOneMessage(ConstStr255Param server, LMailMessage& message, UInt16 port) {
  // server is a length-prefixed string whose first byte counts the bytes that follow.
  const std::string host(reinterpret_cast<const char*>(server) + 1, server[0]);
  Close();
  mServer = host + " port " + std::to_string(port);
  try {
    mStep = "the connection";
    Connect(host, port);
    mStep = "the server's greeting";
    LSMTPResponse greeting;
    ReadResponse(greeting);
    if (greeting.GetResponseCode() != 220) {
      throw greeting;
    }
    SendHELO();
    Expect(("MAIL FROM:<" + message.GetFrom() + ">").c_str(), 250);
    for (const std::string& to : message.GetTo()) {
      // For each recipient, 251 is accepted as well as 250.
      Expect(("RCPT TO:<" + to + ">").c_str(), 250, 251);
    }
    Expect("DATA", 354);
    // Dot-stuffing: a line that starts with "." gets another in front.
    const std::string text = message.Compose();
    std::string data;
    data.reserve(text.size() + text.size() / 64 + 8);
    bool lineStart = true;
    for (char c : text) {
      if (lineStart && c == '.') data += '.';
      data += c;
      // Compose ends every line with CR LF, so a new line starts after each LF, and the final "."
      // terminator stands on a line of its own.
      lineStart = c == '\n';
    }
    data += ".\r\n";
    mStep = "the reply to the message";
    SendText(data);
    LSMTPResponse accepted;
    ReadResponse(accepted);
    if (accepted.GetResponseCode() != 250) {
      throw accepted;
    }
    try {
      LSMTPResponse bye;
      SendCommandWithReply("QUIT", bye);
    } catch (const LException&) {
      // The message is accepted; a server that drops the line at QUIT changes nothing.
    }
  } catch (...) {
    // Both an LException and a thrown LSMTPResponse close the socket before they are rethrown.
    Close();
    throw;
  }
  Close();
}
