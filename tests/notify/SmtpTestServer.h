// A small SMTP server on 127.0.0.1 (an ephemeral port) for the e-mail tests, and the
// wait for the sending threads.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/notify/NotifyTestSupport.h"

namespace notifytest {

// A socket listening on 127.0.0.1 at an ephemeral port, which goes to port.
inline int ListenOnLoopback(int backlog, UInt16& port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(s, backlog);
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return s;
}

// One SMTP session as the server saw it.
struct Session {
  std::vector<std::string> commands;
  std::string rawData;  // as sent, dot-stuffed, without the final "."
  std::string data;     // with the dots taken out again
};

// Accepts connections on 127.0.0.1 and speaks just enough SMTP. Replies can be replaced
// by command word ("HELO", "MAIL", ...); "{n}" in a reply stands for the session's number,
// counted from 1, as an id of its own.
class SmtpServer {
 public:
  SmtpServer() {
    mListen = ListenOnLoopback(8, port);
    mThread = std::thread([this] { Serve(); });
  }
  ~SmtpServer() {
    mStop = true;
    mThread.join();
  }

  std::vector<Session> Sessions() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mSessions;
  }

  UInt16 port = 0;
  std::map<std::string, std::string> replies;
  // Accepts connections and never says a word.
  std::atomic<bool> silent{false};

 private:
  void Serve() {
    while (!mStop) {
      pollfd p{mListen, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int s = accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (s < 0) continue;
      Session session = Talk(s);
      // Stopping, the port refuses before the session ends: a sending its end lets start
      // could otherwise reach the listener as it closes and be left connected to nobody.
      if (mStop) StopListening();
      close(s);
      std::lock_guard<std::mutex> lock(mMutex);
      mSessions.push_back(session);
    }
    StopListening();
  }

  void StopListening() {
    if (mListen >= 0) close(mListen);
    mListen = -1;
  }

  static void Send(int s, const std::string& text) { send(s, text.data(), text.size(), MSG_NOSIGNAL); }

  bool ReadLine(int s, std::string& line) {
    for (;;) {
      const size_t end = mBuffer.find("\r\n");
      if (end != std::string::npos) {
        line = mBuffer.substr(0, end);
        mBuffer.erase(0, end + 2);
        return true;
      }
      pollfd p{s, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) return false;
      char chunk[4096];
      const ssize_t n = recv(s, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      mBuffer.append(chunk, size_t(n));
    }
  }

  std::string Reply(const std::string& word, const std::string& normal) {
    auto it = replies.find(word);
    std::string reply = it != replies.end() ? it->second : normal;
    if (const size_t id = reply.find("{n}"); id != std::string::npos) reply.replace(id, 3, std::to_string(mTalks));
    return reply + "\r\n";
  }

  Session Talk(int s) {
    Session session;
    mBuffer.clear();
    ++mTalks;
    if (silent) {
      // Until the client gives up (or five seconds pass).
      std::string ignored;
      while (!mStop && ReadLine(s, ignored)) {
      }
      return session;
    }
    Send(s, "220-test server\r\n220 ready\r\n");
    std::string line;
    while (ReadLine(s, line)) {
      session.commands.push_back(line);
      const std::string word = line.substr(0, 4);
      if (word == "HELO") {
        Send(s, Reply(word, "250-hello\r\n250 welcome"));
        if (replies.count(word) != 0) break;
      } else if (word == "MAIL" || word == "RCPT") {
        Send(s, Reply(word, "250 ok"));
      } else if (word == "DATA") {
        Send(s, Reply(word, "354 go on"));
        while (ReadLine(s, line) && line != ".") {
          session.rawData += line + "\r\n";
          session.data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
        }
        Send(s, Reply("END.", "250 queued"));
      } else if (word == "QUIT") {
        Send(s, "221 bye\r\n");
        break;
      } else {
        Send(s, "500 what\r\n");
      }
    }
    return session;
  }

  int mListen = -1;
  std::thread mThread;
  std::atomic<bool> mStop{false};
  std::mutex mMutex;
  std::vector<Session> mSessions;
  std::string mBuffer;
  int mTalks = 0;  // sessions so far (the server's thread only)
};

// A peer on 127.0.0.1 that accepts every connection and never says a word; it counts them.
// At its end it stops listening before it lets its connections go, so the sendings that
// their end sets free find the port refused. Were it still listening, their connections
// could meet the listener's close in the middle of the handshake, which the kernel may
// drop without a reset: the client then holds an established connection that nobody
// answers, and waits for the whole of its time limit.
class SilentPeer {
 public:
  SilentPeer() {
    const int listening = ListenOnLoopback(64, port);
    mThread = std::thread([this, listening] {
      std::vector<int> held;
      while (!mStop) {
        pollfd p{listening, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        const int s = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (s < 0) continue;
        held.push_back(s);
        ++accepted;
      }
      // The held connections keep the port bound: nobody else gets it meanwhile.
      close(listening);
      for (int s : held) close(s);
    });
  }
  ~SilentPeer() {
    mStop = true;
    mThread.join();
  }
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;

  UInt16 port = 0;
  std::atomic<int> accepted{0};

 private:
  std::thread mThread;
  std::atomic<bool> mStop{false};
};

// A loopback port nobody listens on (bound for a moment, then let go).
inline UInt16 UnusedPort() {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  return ntohs(address.sin_port);
}

// Lets the mail threads finish, doing the main thread's share of their work meanwhile.
inline bool FinishMailThreads() { return FinishThreads(); }

}  // namespace notifytest
