// The HART-IP server fed a client's byte stream: the input, cut into writes
// of a size its first byte chooses, goes over a loopback connection to a
// server fronting the simulated transmitter, the connection is half-closed
// and its answers read until the server closes it. Whatever the bytes (several
// messages, partial ones, garbage between them), the server must neither
// fail nor stop serving: a regular session opened after each input gets the
// transmitter's answer to command 0.
//
// The server lives across inputs (what one connection leaves behind in it is
// part of what is searched), but the regular session talks to a transmitter
// as it comes from the factory: an input may well write the polling address,
// after which command 0 at address 0 rightly goes unanswered.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/fuzz_bodies.h"
#include "hart/frame.h"
#include "hart/hartip_link.h"
#include "hart/hartip_server.h"
#include "sim/transmitter.h"

namespace fuzz {
namespace {

using std::chrono::milliseconds;

// The transmitter the server answers with, replaced between inputs.
class FreshDevice final : public hart::Responder {
 public:
  std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& request) override {
    const std::lock_guard lock(mutex_);
    return device_->Answer(request);
  }
  void Renew() {
    const std::lock_guard lock(mutex_);
    device_ = std::make_unique<sim::Transmitter>();
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<sim::Transmitter> device_ = std::make_unique<sim::Transmitter>();
};

struct Served {
  FreshDevice device;
  hart::HartIpServer server{device, {.port = 0}};
};

class Socket {
 public:
  // Two connections an input, a thousand inputs a second: should the
  // loopback's local ports run out for a moment (EADDRNOTAVAIL), which says
  // nothing about the server, that is waited out.
  explicit Socket(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int attempt = 0;; ++attempt) {
      fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
      if (fd_ < 0) throw Violation(std::string("no socket: ") + std::strerror(errno));
      const int error = Connect(address);
      if (error == 0) return;
      ::close(fd_);
      fd_ = -1;
      if (error != EADDRNOTAVAIL || attempt == 250)
        throw Violation(std::string("the server takes no connection: ") + std::strerror(error));
      std::this_thread::sleep_for(milliseconds(20));
    }
  }
  // Closed with a reset once the server has closed its end: the port is free
  // again at once instead of waiting a minute.
  ~Socket() {
    if (fd_ < 0) return;
    const linger abort{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // False once the server has closed the connection (it may, on bad bytes).
  bool Send(const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::send(fd_, bytes, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  // Half-closes and reads until the server closes; false when it keeps the
  // connection open past `limit`.
  bool DrainUntilClosed(milliseconds limit) {
    ::shutdown(fd_, SHUT_WR);
    const auto end = std::chrono::steady_clock::now() + limit;
    std::uint8_t buffer[512];
    while (std::chrono::steady_clock::now() < end) {
      pollfd polled{fd_, POLLIN, 0};
      if (::poll(&polled, 1, 50) <= 0) continue;
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return true;
    }
    return false;
  }

 private:
  // errno of the connect, 0 once connected. libFuzzer's timer signal may
  // interrupt it; the connection then goes on being made and is waited for.
  int Connect(const sockaddr_in& address) {
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 0;
    if (errno != EINTR) return errno;
    pollfd polled{fd_, POLLOUT, 0};
    while (::poll(&polled, 1, -1) < 0)
      if (errno != EINTR) return errno;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
  }

  int fd_ = -1;
};

hart::Frame Command0() {
  return hart::Frame{.type = hart::FrameType::MasterToSlave, .address = hart::Address::Short(0), .command = 0, .data = {}};
}

}  // namespace

int FuzzHartIpServer(const std::uint8_t* data, std::size_t size) {
  static Served served;
  const std::uint16_t port = served.server.Port();
  if (size > 0) {
    const std::size_t piece = 1 + data[0] % 64;
    Socket client(port);
    for (std::size_t at = 1; at < size; at += piece)
      if (!client.Send(data + at, std::min(piece, size - at))) break;
    // A server that answers a half-closed peer's bytes and then closes
    // never waits past its message timeout.
    if (!client.DrainUntilClosed(milliseconds(3000)))
      throw Violation("the server kept a half-closed connection open past its timeouts");
  }
  served.device.Renew();
  hart::HartIpTransport regular({.port = port, .setup_timeout = milliseconds(3000)});
  const std::vector<std::uint8_t> answer = regular.Exchange(hart::Encode(Command0()), milliseconds(3000));
  if (answer.empty()) throw Violation("the server answered no command 0 after the input");
  return 0;
}

}  // namespace fuzz
