// Small pieces shared by the links: an owned file descriptor and waits with
// a deadline. Internal to the link code.
#pragma once

#include <chrono>
#include <cstdint>
#include <utility>

namespace hart::posix {

using Clock = std::chrono::steady_clock;

// A file descriptor closed on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Milliseconds left until `deadline` for poll(): 0 once it has passed,
// rounded up so that a wait does not return just before it.
int PollMillis(Clock::time_point deadline);

// Waits for `events` on `fd` until `deadline`; the events that came (0 on
// timeout). EINTR is retried. Throws std::system_error on a poll failure.
short WaitFor(int fd, short events, Clock::time_point deadline);

void SetNonBlocking(int fd);

// A pipe whose write end wakes a poll() loop from another thread.
class WakePipe {
 public:
  WakePipe();
  int read_end() const { return read_.get(); }
  void Wake();
  void Drain();

 private:
  UniqueFd read_;
  UniqueFd write_;
};

}  // namespace hart::posix
