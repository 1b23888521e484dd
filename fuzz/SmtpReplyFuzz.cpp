// SMTP replies: a server on the loopback interface answers the mail client's whole
// conversation with the input bytes (then ends its side); the client must take any
// replies, single- or multi-line, whole or cut short, and end with a reply or an error.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/powerplant/LMailMessage.h"
#include "platform/powerplant/LSMTPConnection.h"

namespace {

int Listener(UInt16& outPort) {
  static int fd = -1;
  static UInt16 port = 0;
  if (fd < 0) {
    ::signal(SIGPIPE, SIG_IGN);
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return -1;
    }
    port = ntohs(address.sin_port);
  }
  outPort = port;
  return fd;
}

void Serve(int listener, const uint8_t* data, size_t size) {
  const int connection = ::accept(listener, nullptr, nullptr);
  if (connection < 0) return;
  for (size_t sent = 0; sent < size;) {
    const ssize_t n = ::send(connection, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += size_t(n);
  }
  ::shutdown(connection, SHUT_WR);
  char drain[4096];
  while (::recv(connection, drain, sizeof drain, 0) > 0) {
  }
  ::close(connection);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UInt16 port = 0;
  const int listener = Listener(port);
  if (listener < 0) return 0;
  std::thread server(Serve, listener, data, size);
  {
    LMailMessage message;
    message.SetFrom("analyzer@example.invalid");
    message.AddTo("admin@example.invalid");
    message.AddTo("second@example.invalid");
    message.SetSubject("fuzz");
    message.SetMessageBody(".line\r\nbody\r\n");
    LSMTPConnection connection;
    connection.SetTimeout(2);
    const unsigned char server_name[] = "\x09" "127.0.0.1";
    try {
      connection.SendOneMessage(server_name, message, port);
    } catch (...) {
    }
  }
  server.join();
  return 0;
}
