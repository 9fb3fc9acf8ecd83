// Two pseudo-terminals joined as a null-modem cable joins two serial ports,
// for a ddhost serving on one end and a ddhost talking to it on the other.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <stdexcept>
#include <string>
#include <thread>

namespace tools_test {

// Two pseudo-terminals whose master ends the test joins, byte for byte both
// ways: a null-modem cable between the two slave paths, as `socat -d -d
// pty,raw,echo=0 pty,raw,echo=0` makes one.
class NullModem {
 public:
  NullModem() {
    for (End& end : ends_) {
      end.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      char name[128] = {};
      if (end.master < 0 || ::grantpt(end.master) != 0 || ::unlockpt(end.master) != 0 ||
          ::ptsname_r(end.master, name, sizeof name) != 0)
        throw std::runtime_error("no pseudo-terminal");
      end.path = name;
      termios raw{};
      ::tcgetattr(end.master, &raw);
      ::cfmakeraw(&raw);
      ::tcsetattr(end.master, TCSANOW, &raw);
      // Held open, so that the master never reports a hang-up while ddhost
      // has not opened the slave yet or has closed it.
      end.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    relay_ = std::thread([this] { Relay(); });
  }
  ~NullModem() {
    const char stop = 0;
    (void)!::write(wake_[1], &stop, 1);
    relay_.join();
    for (const End& end : ends_) {
      ::close(end.slave);
      ::close(end.master);
    }
    ::close(wake_[0]);
    ::close(wake_[1]);
  }
  const std::string& Path(std::size_t end) const { return ends_[end].path; }

 private:
  struct End {
    int master = -1;
    int slave = -1;
    std::string path;
  };

  void Relay() {
    for (;;) {
      pollfd polled[] = {{ends_[0].master, POLLIN, 0}, {ends_[1].master, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(polled, 3, -1) < 0) continue;
      if (polled[2].revents) return;
      for (std::size_t from = 0; from < 2; ++from) {
        if (!(polled[from].revents & POLLIN)) continue;
        char buffer[512];
        const ssize_t n = ::read(ends_[from].master, buffer, sizeof buffer);
        for (ssize_t written = 0; n > 0 && written < n;) {
          const ssize_t step = ::write(ends_[1 - from].master, buffer + written, static_cast<std::size_t>(n - written));
          if (step <= 0) break;
          written += step;
        }
      }
    }
  }

  std::array<End, 2> ends_;
  int wake_[2] = {-1, -1};
  std::thread relay_;
};

}  // namespace tools_test
