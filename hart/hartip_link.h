// The client end of HART-IP over TCP: a Transport that opens a session with
// a HART-IP server and exchanges each frame as a token-passing PDU.
//
//   hart::HartIpTransport link({.host = "127.0.0.1", .port = 5094});
//   auto reply = link.Exchange(hart::Encode(request), std::chrono::seconds(2));
//
// With a pre-shared key it speaks version 2: the session initiate goes in
// plain, then TLS starts on the same connection and carries every later
// message. Nothing is sent inside TLS before the server has shown it holds
// the key: a server that presents a certificate, or finishes the handshake
// without the key, fails it.
//
// Published messages (notifications carrying a burst frame, which a server
// sends to a session that subscribed with command 533) are handed to a
// listener as they are read, by Exchange, by Listen and by the keep-alives:
//
//   link.OnPublish([](const hart::ip::Message& message) { ... });
//   link.Exchange(hart::Encode(hart::ip::WriteSubscriptionRequest(to, {{}, 1})), timeout);
//   link.Listen(std::chrono::seconds(1));
//
// Preambles: HART-IP frames carry none. Exchange drops the leading 0xFF
// bytes of the request before sending it and returns the reply as the server
// sent it, without preambles; hart::Decode reads both forms.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hart/hartip.h"
#include "hart/hartip_session.h"
#include "hart/posix_io.h"
#include "hart/psk_tls.h"
#include "hart/transport.h"

namespace hart {

struct HartIpEndpoint {
  std::string host;
  std::uint16_t port = ip::kDefaultPort;
};

// "HOST", "HOST:PORT", "[IPV6]" or "[IPV6]:PORT". Throws std::invalid_argument
// for an empty host or a port that is no number in 1..65535.
HartIpEndpoint ParseEndpoint(const std::string& text);

struct HartIpOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = ip::kDefaultPort;
  bool primary_master = true;
  // The server closes the session after this long without a message; the
  // transport sends a keep-alive when it has been idle for half of it.
  std::chrono::milliseconds inactivity_close{60000};
  // For connecting, the session initiate, the TLS handshake and the session
  // close.
  std::chrono::milliseconds setup_timeout{5000};
  // Version 2 with this identity and key; version 1 without.
  std::optional<tls::Psk> psk = std::nullopt;
  // With `psk`: TLS1_2_VERSION keeps to TLS 1.2; 0 offers 1.3 as well.
  int newest_tls_version = 0;
};

class HartIpTransport final : public Transport {
 public:
  // Connects and initiates the session. Throws LinkError: Timeout when the
  // server does not answer in time, Closed when it cannot be reached or
  // refuses the session (the message gives the status the server answered,
  // and the version it speaks when it is not this one's) or the TLS handshake
  // fails (the message says why: another key or none for the identity, a
  // server that did not use the key, ...),
  // Malformed when its answer is no HART-IP message.
  explicit HartIpTransport(HartIpOptions options);
  // Closes the session (waiting at most the setup timeout) and the connection.
  ~HartIpTransport() override;
  HartIpTransport(const HartIpTransport&) = delete;
  HartIpTransport& operator=(const HartIpTransport&) = delete;

  // Sends the request as a token-passing PDU with the next sequence number
  // and waits for the response with that number; responses to earlier
  // requests that timed out are passed over. A connection that was lost is
  // opened again (with a new session) before sending. Throws LinkError, and
  // FrameError when `request` is no frame.
  std::vector<std::uint8_t> Exchange(const std::vector<std::uint8_t>& request,
                                     std::chrono::milliseconds timeout) override;
  // "hart-ip://HOST:PORT", "hart-ips://HOST:PORT" for version 2.
  std::string Name() const override;

  // The inactivity timer the server granted (it may adjust the one asked for).
  std::chrono::milliseconds GrantedInactivity() const;

  // Publishes read from now on go to `listener`, in the order they came, on
  // the thread that read them (one calling Exchange or Listen, or the
  // keep-alives'), with the link held: the listener must not use the link.
  // An empty one ends that; publishes are then passed over.
  using PublishListener = std::function<void(const ip::Message& publish)>;
  void OnPublish(PublishListener listener);
  // Reads for `duration` (opening the connection again when it was lost),
  // handing publishes to the listener; keep-alives go on meanwhile. Returns
  // the publishes read. Throws LinkError as Exchange does.
  std::size_t Listen(std::chrono::milliseconds duration);
  // Publishes read so far, handed on or not.
  std::size_t PublishesReceived() const;

 private:
  void Connect();
  void CloseSession();
  // One request and its response; the lock is held.
  ip::Message Transact(ip::Message request, std::chrono::milliseconds timeout);
  void Send(const std::vector<std::uint8_t>& bytes, posix::Clock::time_point deadline);
  void SendRaw(const std::vector<std::uint8_t>& bytes, posix::Clock::time_point deadline);
  // The TLS handshake after the version-2 session initiate.
  void StartTls(posix::Clock::time_point deadline);
  // Bytes received; false when the server closed its TLS.
  bool Take(std::span<const std::uint8_t> bytes);
  std::uint8_t Version() const { return options_.psk ? ip::kSecureVersion : ip::kVersion; }
  // The answer with this id and sequence number; publishes on the way go to
  // the listener. Without `wanted` no answer is taken: it reads until the
  // deadline (LinkError Timeout then).
  ip::Message Receive(ip::MessageId id, std::uint16_t sequence, posix::Clock::time_point deadline,
                      bool wanted = true);
  // Throws LinkError when the pending bytes begin with a header of another
  // HART-IP version.
  void RefuseOtherVersion();
  void Drop();
  void KeepAliveLoop();

  HartIpOptions options_;
  std::shared_ptr<const tls::Context> tls_context_;
  mutable std::mutex mutex_;  // the connection and everything below
  posix::UniqueFd socket_;
  ip::StreamReassembler stream_;
  std::unique_ptr<tls::Channel> tls_;
  std::uint16_t sequence_ = 0;
  std::chrono::milliseconds granted_{0};
  posix::Clock::time_point last_message_;
  bool stopping_ = false;
  PublishListener publish_listener_;
  std::size_t publishes_ = 0;
  std::condition_variable wake_;
  std::thread keeper_;
};

}  // namespace hart
