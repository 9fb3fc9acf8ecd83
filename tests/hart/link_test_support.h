// Pieces the link tests share: a small device that answers frames, a wait
// with a deadline for the tests' own sockets and ttys, and one for state that
// a server changes after the last thing the test can see.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "hart/frame.h"
#include "hart/transport.h"

namespace hart_test {

// What a step raised, as its text; "no error" when it raised nothing.
inline std::string WhatOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "no error";
}

// Answers command 0 with an identity, stays silent to command 250, sleeps
// `delay_first_ms` before its first answer, and echoes any other command's data
// after status bytes 0, 0x40.
class EchoDevice : public hart::Responder {
 public:
  static constexpr std::uint8_t kSilent = 250;
  static inline const std::vector<std::uint8_t> kIdentity{254, 0x26, 0x9c, 5, 5, 1, 3, 0x08, 0, 0x01, 0x98, 0x09};

  std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& request) override {
    if (calls_.fetch_add(1) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_first_ms.load()));
    const hart::Frame frame = hart::Decode(request);
    if (frame.command == kSilent) return {};
    return hart::Encode(Reply(frame), 0);
  }

  // The reply this device gives to `request`.
  static hart::Frame Reply(const hart::Frame& request) {
    hart::Frame reply{hart::FrameType::SlaveToMaster, request.address, request.command, {0, 0x40}};
    const auto& data = request.command == 0 ? kIdentity : request.data;
    reply.data.insert(reply.data.end(), data.begin(), data.end());
    return reply;
  }

  int Calls() const { return calls_.load(); }
  std::atomic<int> delay_first_ms{0};

 private:
  std::atomic<int> calls_{0};
};

inline hart::Frame Request(std::uint8_t command, std::vector<std::uint8_t> data = {}) {
  return {hart::FrameType::MasterToSlave, hart::Address::Short(0), command, std::move(data)};
}

// Bytes read from `fd` until `enough` says so or `timeout` passes.
template <class Enough>
std::vector<std::uint8_t> ReadUntil(int fd, std::chrono::milliseconds timeout, Enough enough) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<std::uint8_t> bytes;
  while (!enough(bytes)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
    std::uint8_t buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

// True once `holds` says so, false when `timeout` passes first. For what a
// server does on its own after the test's last exchange with it (noticing a
// peer that went away): a test that reads such state at once races with it.
template <class Holds>
bool Eventually(std::chrono::milliseconds timeout, Holds holds) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the pace of looking, not a wait for the server
  }
  return true;
}

}  // namespace hart_test
