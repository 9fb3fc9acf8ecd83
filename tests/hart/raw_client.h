// Loopback sockets of the tests' own, and a plain TCP connection to a HART-IP
// server for what a HartIpTransport would never send: any bytes, and
// messages of any version read back as they come.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "hart/hartip.h"
#include "hart/posix_io.h"
#include "link_test_support.h"

namespace hart_test {

// How long a test waits for what should come.
constexpr std::chrono::milliseconds kTimeout{2000};

// A socket listening on loopback at a port of the system's choice (`port`).
inline hart::posix::UniqueFd ListenOnLoopback(std::uint16_t& port) {
  hart::posix::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd.get(), 1) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("cannot listen");
  port = ntohs(address.sin_port);
  return fd;
}

inline hart::posix::UniqueFd ConnectToLoopback(std::uint16_t port) {
  hart::posix::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot connect");
  return fd;
}

class RawClient {
 public:
  explicit RawClient(std::uint16_t port) : fd_(ConnectToLoopback(port)) {}

  int Fd() const { return fd_.get(); }

  void Send(const std::vector<std::uint8_t>& bytes) {
    ASSERT_EQ(::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }

  // The next whole message, of whatever version, or nothing when none came
  // in time.
  std::optional<hart::ip::Message> Receive(std::chrono::milliseconds timeout = kTimeout) {
    // The byte count is the header's last word, in every version.
    const auto whole = [](const std::vector<std::uint8_t>& got) {
      return got.size() >= 8 && got.size() >= static_cast<std::size_t>(got[6] << 8 | got[7]);
    };
    const auto bytes = ReadUntil(fd_.get(), timeout, whole);
    if (!whole(bytes)) return std::nullopt;
    return hart::ip::Decode(bytes, bytes[0]);
  }

  // Opens a session of `version` by hand (sequence 1); the answer's status.
  std::uint8_t Initiate(std::uint8_t version, std::uint32_t inactivity_ms = 60000) {
    Send(hart::ip::Encode({{.version = version, .id = hart::ip::MessageId::SessionInitiate, .sequence = 1},
                           hart::ip::EncodeSessionInitiate({1, inactivity_ms})}));
    const auto answer = Receive();
    if (!answer) throw std::runtime_error("no answer to the session initiate");
    EXPECT_EQ(answer->header.version, version);
    return answer->header.status;
  }

  // True when the server closed the connection within `timeout`, whatever
  // it sent before.
  bool ClosedWithin(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd entry{fd_.get(), POLLIN, 0};
      if (::poll(&entry, 1, 50) <= 0) continue;
      std::uint8_t buffer[256];
      if (::recv(fd_.get(), buffer, sizeof buffer, 0) <= 0) return true;
    }
    return false;
  }

 private:
  hart::posix::UniqueFd fd_;
};

}  // namespace hart_test
