// The two ends of a HART link, as the rest of the host sees them.
//
// A Transport carries one request frame to a device and brings its reply
// frame back: in process, over HART-IP, or through a serial modem. A
// Responder is a device answering frames (the simulated transmitter), and
// sending frames unasked when it is in burst mode; a server puts a Responder
// behind a link.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace hart {

// A link that failed: nothing came back in time, the connection is gone, or
// the bytes received were no frame. The exchange may be tried again.
class LinkError : public std::runtime_error {
 public:
  enum class Kind { Timeout, Closed, Malformed };
  LinkError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Sends `request` (a whole frame: preambles where the link uses them,
  // delimiter to parity) and returns the bytes of the reply frame as
  // received. Raises LinkError.
  virtual std::vector<std::uint8_t> Exchange(const std::vector<std::uint8_t>& request,
                                             std::chrono::milliseconds timeout) = 0;
  // How the link is named to a user: "sim", "hart-ip://127.0.0.1:5094", ...
  virtual std::string Name() const = 0;
};

class Responder {
 public:
  virtual ~Responder() = default;
  // The reply frame to a request frame; empty when the device stays silent
  // (a frame not addressed to it, or bytes that are no frame).
  virtual std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& request) = 0;

  // Whether the device is in burst mode: then a link that serves it asks
  // Burst() for a frame whenever its turn comes. Called from the thread that
  // calls Answer.
  virtual bool Bursting() const { return false; }
  // The frame a device in burst mode sends unasked now: the reply to its
  // burst command in a burst frame (preambles included). Empty when it is
  // not in burst mode. Called from the thread that calls Answer.
  virtual std::vector<std::uint8_t> Burst() { return {}; }
  // The device's unique identity (its long address without the master and
  // burst bits), when the Responder tells it: a server knows then which
  // device it serves before any frame has passed.
  virtual std::optional<std::array<std::uint8_t, 5>> UniqueIdentity() const { return std::nullopt; }
};

}  // namespace hart
