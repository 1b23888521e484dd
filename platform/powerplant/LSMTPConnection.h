// An SMTP client on a POSIX socket that sends one message per connection: connect, read
// the greeting, SendHELO, MAIL FROM, RCPT TO for each recipient, DATA with the message
// dot-stuffed, QUIT. Blocking calls with a time limit; run it on a thread of its own.
//
// A refused command throws its LSMTPResponse. Network failures throw LException with
// -3200 - errno (the transport error family); a server name that does not resolve throws
// kSMTPLookupErr. The name lookup runs on a thread of its own, so that it too ends at the
// stop descriptor and the time limit; a lookup left behind ends by itself and touches only
// what it owns. A lookup still running for the same server and port is waited for, not
// started again. Each LException's text says in words what failed and at which step
// ("cannot connect to mail.example.org port 25: connection refused", "timed out after 30
// seconds waiting for the server's greeting (...)").
#pragma once

#include <sys/socket.h>

#include <string>
#include <vector>

#include "platform/powerplant/LSMTPResponse.h"
#include "platform/toolbox/MacTypes.h"

struct addrinfo;

class LMailMessage;
class LThread;

enum : SInt32 { kSMTPLookupErr = -3153, kSMTPTimeoutErr = -3259, kSMTPClosedErr = -3255 };

class LSMTPConnection {
 public:
  // The thread the connection runs on; kept for the caller, the sockets block it alone.
  explicit LSMTPConnection(LThread& thread);
  LSMTPConnection();
  virtual ~LSMTPConnection();
  LSMTPConnection(const LSMTPConnection&) = delete;
  LSMTPConnection& operator=(const LSMTPConnection&) = delete;

  // server: a length-prefixed host name or address.
  virtual void SendOneMessage(ConstStr255Param server, LMailMessage& message, UInt16 port = 25);
  // Sends the command and CR LF and reads the whole reply.
  virtual void SendCommandWithReply(const char* command, LSMTPResponse& response);

  // The connected socket's local IPv4 address in host order (0 when not IPv4).
  UInt32 GetLocalIPAddress() const;
  static std::string FormatIPAddress(UInt32 address);

  // Seconds any one read, write or connect may take.
  void SetTimeout(int seconds) { mTimeoutSeconds = seconds; }
  // A descriptor that, once readable, ends any wait with LException userCanceledErr (the
  // program quits); -1: none.
  void SetStopDescriptor(int fd) { mStopFD = fd; }

  // The name lookup, getaddrinfo's form; tests put one in place that does not answer.
  // Null: getaddrinfo. A result it gives is freed with freeaddrinfo.
  using LookupProc = int (*)(const char* host, const char* service, const addrinfo* hints, addrinfo** found);
  static void SetLookupProc(LookupProc proc);

  // An address the lookup found.
  struct SAddress {
    int family;
    int socketType;
    int protocol;
    sockaddr_storage address;
    socklen_t length;
  };

 protected:
  // "HELO" and the local host name; expects 250.
  virtual void SendHELO();
  void ReadResponse(LSMTPResponse& response);
  void SendText(const std::string& text);
  // Sends the command and throws the reply unless its code is one of the expected.
  void Expect(const char* command, SInt32 expected, SInt32 alsoOK = 0);

 private:
  void Connect(const std::string& host, UInt16 port);
  // getaddrinfo's result for host and port, waited for as any other step.
  std::vector<SAddress> Lookup(const std::string& host, const std::string& service);
  bool WaitReady(short events);
  // Polls the socket s and the stop descriptor: poll's result for s; throws when stopped.
  int PollStoppable(int s, short events);
  void Close();
  bool ReadLine(std::string& line);

  int mSocket = -1;
  int mTimeoutSeconds = 30;
  int mStopFD = -1;
  std::string mPending;
  std::string mServer;                   // "host port n", for the failure texts
  std::string mStep = "the connection";  // what is awaited now, for the failure texts
};
