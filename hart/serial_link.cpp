#include "hart/serial_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "hart/frame.h"

namespace hart {
namespace {

using posix::Clock;
using Kind = LinkError::Kind;

// Fewer preambles than this before a delimiter are taken for noise.
constexpr std::size_t kMinPreambles = 2;
// Preambles kept of a frame received: more say nothing more.
constexpr std::size_t kMaxPreamblesKept = 32;
constexpr std::size_t kReadChunk = 512;

bool IsDelimiter(std::uint8_t byte) {
  const std::uint8_t type = byte & 0x07;
  return (byte & 0x78) == 0 && (type == static_cast<std::uint8_t>(FrameType::Burst) ||
                                type == static_cast<std::uint8_t>(FrameType::MasterToSlave) ||
                                type == static_cast<std::uint8_t>(FrameType::SlaveToMaster));
}

std::string Name(const SerialOptions& options) { return "serial:" + options.path; }

std::string Reason() { return std::strerror(errno); }

// Linux numbers the devices of pseudo-terminal slaves from 136 to 143; a
// master answers TIOCGPTN with its number.
bool IsPseudoTerminal(int fd) {
  unsigned int number = 0;
  if (::ioctl(fd, TIOCGPTN, &number) == 0) return true;
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && major(info.st_rdev) >= 136 && major(info.st_rdev) <= 143;
}

void SetUpLine(int fd, const SerialOptions& options) {
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0)
    throw LinkError(Kind::Closed, Name(options) + ": not a terminal: " + Reason());
  ::cfmakeraw(&settings);
  settings.c_cflag |= CLOCAL | CREAD;
  settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  if (options.line_settings) {
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB);
    settings.c_cflag |= CS8 | PARENB | PARODD;
    ::cfsetispeed(&settings, B1200);
    ::cfsetospeed(&settings, B1200);
  }
  if (::tcsetattr(fd, TCSANOW, &settings) != 0)
    throw LinkError(Kind::Closed, Name(options) + ": the line settings were refused: " + Reason());
  if (options.line_settings) {
    // tcsetattr succeeds when any of the settings was taken; check them all.
    termios taken{};
    ::tcgetattr(fd, &taken);
    const tcflag_t bits = CSIZE | CSTOPB | PARENB | PARODD;
    if ((taken.c_cflag & bits) != (settings.c_cflag & bits) || ::cfgetospeed(&taken) != B1200 ||
        ::cfgetispeed(&taken) != B1200)
      throw LinkError(Kind::Closed, Name(options) + ": the tty does not take 1200 baud, 8 data bits, odd parity");
  }
}

void SetUp(int fd, const SerialOptions& options) {
  try {
    SetUpLine(fd, options);
  } catch (const LinkError&) {
    if (!options.line_settings || !options.raw_pseudo_terminal || !IsPseudoTerminal(fd)) throw;
    SerialOptions raw = options;
    raw.line_settings = false;
    SetUpLine(fd, raw);
    options.raw_pseudo_terminal(Name(options) +
                                " is a pseudo-terminal, which keeps no parity: using it raw (8 data bits, no parity)");
  }
}

void SetRts(int fd, bool on, const SerialOptions& options) {
  int bits = TIOCM_RTS;
  if (::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) != 0)
    throw LinkError(Kind::Closed, Name(options) + ": cannot switch RTS: " + Reason());
}

posix::UniqueFd Prepare(posix::UniqueFd fd, const SerialOptions& options) {
  SetUp(fd.get(), options);
  posix::SetNonBlocking(fd.get());
  if (options.rts_switching) SetRts(fd.get(), false, options);
  return fd;
}

posix::UniqueFd Open(const SerialOptions& options) {
  posix::UniqueFd fd(::open(options.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) throw LinkError(Kind::Closed, Name(options) + ": cannot open: " + Reason());
  return Prepare(std::move(fd), options);
}

std::vector<std::uint8_t> WithPreambles(const std::vector<std::uint8_t>& frame, std::size_t wanted) {
  const auto first = std::find_if(frame.begin(), frame.end(), [](std::uint8_t b) { return b != kPreamble; });
  const auto have = static_cast<std::size_t>(first - frame.begin());
  std::vector<std::uint8_t> out(have < wanted ? wanted - have : 0, kPreamble);
  out.insert(out.end(), frame.begin(), frame.end());
  return out;
}

// Writes `bytes`, with RTS raised around them when the modem wants it.
void Send(int fd, const std::vector<std::uint8_t>& bytes, const SerialOptions& options,
          Clock::time_point deadline) {
  if (options.rts_switching) SetRts(fd, true, options);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (posix::WaitFor(fd, POLLOUT, deadline) == 0) {
        if (options.rts_switching) SetRts(fd, false, options);
        throw LinkError(Kind::Timeout, Name(options) + ": the line takes no more bytes");
      }
    } else {
      throw LinkError(Kind::Closed, Name(options) + ": writing failed: " + Reason());
    }
  }
  if (options.rts_switching) {
    // The last byte must have left the line before the modem stops carrying.
    ::tcdrain(fd);
    SetRts(fd, false, options);
  }
}

// The time a byte takes on the line: 11 bits at 1200 baud when the line
// settings were taken, none on a tty used raw (a pseudo-terminal).
Clock::duration ByteTime(int fd) {
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0 || !(settings.c_cflag & PARENB) || ::cfgetospeed(&settings) != B1200)
    return Clock::duration::zero();
  return std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(11 * 1000000 / 1200));
}

}  // namespace

namespace detail {

// Finds frames in a stream of bytes: preambles, a delimiter, then as many
// bytes as the address size and the byte count say.
class FrameScanner {
 public:
  // True when `byte` completed a frame; Take() hands it out.
  bool Feed(std::uint8_t byte) {
    if (frame_.empty()) {
      if (byte == kPreamble) {
        preambles_ = std::min(preambles_ + 1, kMaxPreamblesKept);
      } else if (preambles_ >= kMinPreambles && IsDelimiter(byte)) {
        frame_.push_back(byte);
      } else {
        preambles_ = 0;
      }
      return false;
    }
    frame_.push_back(byte);
    const std::size_t header = 1 + ((frame_[0] & 0x80) ? 5 : 1) + 2;  // delimiter, address, command, count
    return frame_.size() >= header && frame_.size() == header + frame_[header - 1] + 1;
  }
  bool InFrame() const { return !frame_.empty(); }
  std::size_t Received() const { return preambles_ + frame_.size(); }
  std::vector<std::uint8_t> Take() {
    std::vector<std::uint8_t> bytes(preambles_, kPreamble);
    bytes.insert(bytes.end(), frame_.begin(), frame_.end());
    Reset();
    return bytes;
  }
  void Reset() {
    preambles_ = 0;
    frame_.clear();
  }

 private:
  std::size_t preambles_ = 0;
  std::vector<std::uint8_t> frame_;
};

}  // namespace detail

SerialTransport::SerialTransport(SerialOptions options)
    : options_(std::move(options)), tty_(Open(options_)), scanner_(std::make_unique<detail::FrameScanner>()) {}

SerialTransport::~SerialTransport() = default;

std::string SerialTransport::Name() const { return hart::Name(options_); }

void SerialTransport::OnBurst(BurstListener listener) { listener_ = std::move(listener); }

bool SerialTransport::ReadFrames(Clock::time_point deadline, bool strict,
                                 const std::function<bool(std::vector<std::uint8_t>&, const Frame&)>& take) {
  for (;;) {
    if (scanner_->InFrame() && Clock::now() >= last_byte_ + options_.character_gap) {
      const std::size_t received = scanner_->Received();
      scanner_->Reset();
      if (strict) throw LinkError(Kind::Malformed, Name() + ": a frame stopped after " + std::to_string(received) + " bytes");
    }
    const auto until = scanner_->InFrame() ? std::min(deadline, last_byte_ + options_.character_gap) : deadline;
    if (posix::WaitFor(tty_.get(), POLLIN, until) == 0) {
      if (Clock::now() < deadline) continue;  // a frame stopped mid-way: see above
      if (strict && scanner_->InFrame())
        throw LinkError(Kind::Malformed, Name() + ": a frame stopped after " + std::to_string(scanner_->Received()) +
                                             " bytes");
      return false;
    }
    std::uint8_t buffer[kReadChunk];
    const ssize_t n = ::read(tty_.get(), buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) throw LinkError(Kind::Closed, Name() + ": the line went away" + (n < 0 ? ": " + Reason() : ""));
    last_byte_ = Clock::now();
    // The bytes after the frame taken are read on: a burst frame that
    // follows the reply closely is not lost.
    bool taken = false;
    for (ssize_t i = 0; i < n; ++i) {
      if (!scanner_->Feed(buffer[i])) continue;
      std::vector<std::uint8_t> bytes = scanner_->Take();
      Frame frame;
      try {
        frame = Decode(bytes);
      } catch (const FrameError& error) {
        if (strict && !taken) throw LinkError(Kind::Malformed, Name() + ": " + error.what());
        continue;
      }
      if (frame.type == FrameType::Burst) {
        ++bursts_;
        if (listener_) listener_(frame, bytes);
      } else if (!taken) {
        taken = take(bytes, frame);
      }
    }
    if (taken) return true;
  }
}

std::vector<std::uint8_t> SerialTransport::Exchange(const std::vector<std::uint8_t>& request,
                                                    std::chrono::milliseconds timeout) {
  Decode(request);  // FrameError for a request that is no frame
  const auto deadline = Clock::now() + timeout;
  const auto pass_over = [](std::vector<std::uint8_t>&, const Frame&) { return false; };
  if (listener_) {
    ReadFrames(Clock::now(), false, pass_over);  // what is there now, burst frames handed on
  } else {
    ::tcflush(tty_.get(), TCIFLUSH);
    scanner_->Reset();
  }
  Send(tty_.get(), WithPreambles(request, options_.preambles), options_, deadline);

  std::vector<std::uint8_t> reply;
  // An echo of the request or a burst frame is not the reply.
  const bool answered = ReadFrames(deadline, true, [&](std::vector<std::uint8_t>& bytes, const Frame& frame) {
    if (frame.type != FrameType::SlaveToMaster) return false;
    reply = std::move(bytes);
    return true;
  });
  if (!answered) throw LinkError(Kind::Timeout, Name() + ": no reply in time");
  return reply;
}

std::size_t SerialTransport::Listen(std::chrono::milliseconds duration) {
  const std::size_t before = bursts_;
  ReadFrames(Clock::now() + duration, false, [](std::vector<std::uint8_t>&, const Frame&) { return false; });
  return bursts_ - before;
}

SerialResponderLoop::SerialResponderLoop(Responder& responder, SerialOptions options)
    : responder_(responder), options_(std::move(options)), tty_(Open(options_)), byte_time_(ByteTime(tty_.get())) {
  thread_ = std::thread([this] { Run(); });
}

SerialResponderLoop::SerialResponderLoop(Responder& responder, posix::UniqueFd tty, SerialOptions options)
    : responder_(responder),
      options_(std::move(options)),
      tty_(Prepare(std::move(tty), options_)),
      byte_time_(ByteTime(tty_.get())) {
  thread_ = std::thread([this] { Run(); });
}

SerialResponderLoop::~SerialResponderLoop() { Stop(); }

void SerialResponderLoop::Stop() {
  stop_.store(true);
  wake_.Wake();
  if (thread_.joinable()) thread_.join();
}

Clock::time_point SerialResponderLoop::Transmit(const std::vector<std::uint8_t>& frame, Clock::duration allowed) {
  const std::vector<std::uint8_t> bytes = WithPreambles(frame, options_.preambles);
  Send(tty_.get(), bytes, options_, Clock::now() + allowed);
  // With RTS switching the bytes have left the line when Send returns;
  // otherwise they are still on their way.
  if (options_.rts_switching) return Clock::now();
  return Clock::now() + byte_time_ * static_cast<long>(bytes.size());
}

void SerialResponderLoop::Run() {
  // While the other end is not open, the tty reports a hang-up; look again
  // at this pace instead of spinning.
  constexpr std::chrono::milliseconds kHangUpPause{20};
  detail::FrameScanner scanner;
  Clock::time_point last_byte;
  // The line is quiet from then on: a burst waits for the gap after it.
  Clock::time_point quiet_from = Clock::now();
  while (!stop_.load()) {
    const bool bursting = responder_.Bursting();
    int wait = -1;
    if (scanner.InFrame())
      wait = posix::PollMillis(last_byte + options_.character_gap);
    else if (bursting)
      wait = posix::PollMillis(quiet_from + options_.burst_gap);
    pollfd polled[] = {{wake_.read_end(), POLLIN, 0}, {tty_.get(), POLLIN, 0}};
    if (::poll(polled, 2, wait) < 0 && errno != EINTR) return;
    if (polled[0].revents) wake_.Drain();
    if (polled[1].revents & POLLIN) {
      std::uint8_t buffer[kReadChunk];
      const ssize_t n = ::read(tty_.get(), buffer, sizeof buffer);
      if (n > 0) {
        last_byte = Clock::now();
        quiet_from = std::max(quiet_from, last_byte);
      }
      for (ssize_t i = 0; i < n; ++i) {
        if (!scanner.Feed(buffer[i])) continue;
        const std::vector<std::uint8_t> request = scanner.Take();
        try {
          if (Decode(request).type != FrameType::MasterToSlave) continue;
          const std::vector<std::uint8_t> reply = responder_.Answer(request);
          if (reply.empty()) continue;
          // Counted before the first byte leaves, so that a master holding
          // the reply finds it counted.
          answered_.fetch_add(1);
          quiet_from = Transmit(reply, std::chrono::seconds(2));
        } catch (const std::exception&) {
          // A frame that failed its checks, a device that failed, a reply
          // the line did not take: the master sees silence and times out.
          quiet_from = std::max(quiet_from, Clock::now());
        }
      }
    } else if (polled[1].revents & (POLLHUP | POLLERR)) {
      scanner.Reset();
      pollfd wake[] = {{wake_.read_end(), POLLIN, 0}};
      ::poll(wake, 1, static_cast<int>(kHangUpPause.count()));
    } else if (scanner.InFrame()) {
      if (Clock::now() >= last_byte + options_.character_gap) scanner.Reset();
    } else if (bursting && Clock::now() >= quiet_from + options_.burst_gap) {
      try {
        const std::vector<std::uint8_t> burst = responder_.Burst();
        if (!burst.empty()) {
          bursts_.fetch_add(1);
          quiet_from = Transmit(burst, options_.burst_gap);
        }
      } catch (const std::exception&) {
        // The line took not all of it: the next one follows the gap.
        quiet_from = Clock::now();
      }
    }
  }
}

}  // namespace hart
