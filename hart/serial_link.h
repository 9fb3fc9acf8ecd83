// HART through a serial modem: a Transport for the master's side and a loop
// that serves a Responder on a tty for the device's side.
//
//   hart::SerialTransport modem({.path = "/dev/ttyUSB0", .rts_switching = true});
//   auto reply = modem.Exchange(hart::Encode(request), std::chrono::seconds(2));
//
// The line runs at 1200 baud, 8 data bits, odd parity, 1 stop bit, raw.
// Frames are written with at least `preambles` preambles (the ones the frame
// brings count); a frame received is recognised after at least two
// preambles, its length read from the delimiter and the byte count, and it
// is returned as received, preambles included.
//
// A device in burst mode sends frames unasked. The transport tells them from
// replies by their delimiter (burst frame, not acknowledge) and hands them to
// a listener:
//
//   modem.OnBurst([](const hart::Frame& frame, const std::vector<std::uint8_t>& bytes) { ... });
//   modem.Listen(std::chrono::seconds(1));   // bursts only, for a second
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hart/frame.h"
#include "hart/posix_io.h"
#include "hart/transport.h"

namespace hart {

struct SerialOptions {
  std::string path;
  // Modems that share one pair of wires for both directions want RTS while
  // the host sends: RTS is raised before the first byte and dropped once the
  // last has left the line.
  bool rts_switching = false;
  // The HART line settings (1200 baud, 8O1). Pseudo-terminals have no line;
  // without them only raw mode is set.
  bool line_settings = true;
  // A pseudo-terminal (one end of a virtual null-modem pair) keeps no parity
  // and so refuses the line settings. When this is set, such a tty is used
  // raw instead, and this is told why; other ttys are refused all the same.
  std::function<void(const std::string&)> raw_pseudo_terminal{};
  std::size_t preambles = 5;
  // A frame whose bytes stop for longer than this mid-way is given up.
  std::chrono::milliseconds character_gap{100};
  // Served device in burst mode: after every frame on the line (its own
  // burst, a master's request, its reply) it stays silent this long before
  // it bursts again, the time a master has to take its turn: about 8
  // character times at 1200 baud.
  std::chrono::milliseconds burst_gap{75};
};

namespace detail {
class FrameScanner;
}

class SerialTransport final : public Transport {
 public:
  // Opens and sets up the tty. Throws LinkError (Closed) when it cannot be
  // opened or does not take the settings.
  explicit SerialTransport(SerialOptions options);
  ~SerialTransport() override;

  // Writes the request and reads the first reply frame (a frame with the
  // acknowledge delimiter: burst frames and echoed requests are passed
  // over). What arrived unasked before is discarded, or with a listener read
  // first, its burst frames handed on. Burst frames that arrive while
  // waiting go to the listener. Throws LinkError: Timeout when no reply
  // began in time, Malformed when a frame stopped mid-way or failed its
  // checks, Closed when the tty went away; and FrameError when `request` is
  // no frame.
  std::vector<std::uint8_t> Exchange(const std::vector<std::uint8_t>& request,
                                     std::chrono::milliseconds timeout) override;
  // "serial:PATH".
  std::string Name() const override;

  // Burst frames read from now on (by Exchange and Listen) are handed to
  // `listener` as decoded and as received, in the order they came, on the
  // thread that called Exchange or Listen; an empty one ends that.
  using BurstListener = std::function<void(const Frame& frame, const std::vector<std::uint8_t>& bytes)>;
  void OnBurst(BurstListener listener);
  // Reads the line for `duration`, handing burst frames to the listener;
  // anything else (other frames, frames that fail their checks, noise) is
  // passed over. Returns the burst frames read. Throws LinkError (Closed)
  // when the tty went away.
  std::size_t Listen(std::chrono::milliseconds duration);
  // Burst frames read so far, handed on or not.
  std::size_t BurstsReceived() const { return bursts_; }

 private:
  // Reads until `deadline` or until `take` accepts a frame that is no burst
  // frame (true). Strict: a frame that stops mid-way or fails its checks
  // raises LinkError (Malformed); else it is passed over.
  bool ReadFrames(posix::Clock::time_point deadline, bool strict,
                  const std::function<bool(std::vector<std::uint8_t>&, const Frame&)>& take);

  SerialOptions options_;
  posix::UniqueFd tty_;
  // Kept from one read to the next, so that a burst frame read in part
  // before a request is completed after it.
  std::unique_ptr<detail::FrameScanner> scanner_;
  posix::Clock::time_point last_byte_{};
  BurstListener listener_;
  std::size_t bursts_ = 0;
};

// Serves a Responder on a tty: every request frame read is answered (when
// the Responder answers) with its reply, after the reply's preambles are
// topped up to `preambles`. Frames that fail their checks are ignored, as a
// device on the loop would. One thread, stopped by Stop() or destruction.
//
// While the Responder is in burst mode, the loop sends its burst frames
// whenever the line has been quiet for `burst_gap` and no frame is arriving:
// a master's request that begins in the gap is read and answered first, and
// the next burst waits for the gap after the reply. A burst the line does
// not take is dropped.
class SerialResponderLoop {
 public:
  // Throws LinkError (Closed) as SerialTransport does. `responder` must
  // outlive the loop.
  SerialResponderLoop(Responder& responder, SerialOptions options);
  // Serves on a tty that is open already (the master side of a
  // pseudo-terminal, which has no path), set up as `options` say; the loop
  // owns `tty` from here on, also when this throws. `options.path` only
  // names it.
  SerialResponderLoop(Responder& responder, posix::UniqueFd tty, SerialOptions options);
  ~SerialResponderLoop();
  SerialResponderLoop(const SerialResponderLoop&) = delete;
  SerialResponderLoop& operator=(const SerialResponderLoop&) = delete;

  void Stop();
  // Requests the Responder answered so far. A reply is counted before it is
  // written: whoever has read a reply from the line finds it counted (a reply
  // the line then refused stays counted).
  std::size_t Answered() const { return answered_.load(); }
  // Burst frames written so far (counted before they are written, as
  // replies are).
  std::size_t Bursts() const { return bursts_.load(); }

 private:
  void Run();
  // Writes a frame and returns when the line will be quiet again.
  posix::Clock::time_point Transmit(const std::vector<std::uint8_t>& frame, posix::Clock::duration allowed);

  Responder& responder_;
  SerialOptions options_;
  posix::UniqueFd tty_;
  posix::WakePipe wake_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> answered_{0};
  std::atomic<std::size_t> bursts_{0};
  // The time a byte takes on the line (none on a pseudo-terminal), so that
  // the gap after a frame is counted from its last byte leaving.
  posix::Clock::duration byte_time_{};
  std::thread thread_;
};

}  // namespace hart
