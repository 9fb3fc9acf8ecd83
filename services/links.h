// The device links ddhost can use, named as a user names them.
//
//   auto link = services::OpenLink("hart-ip://192.168.1.20:5094");
//   auto link = services::OpenLink("hart-ips://192.168.1.20", {}, {.psk_file = "plant.keys"});
//   auto link = services::OpenLink("serial:/dev/ttyUSB0");
//   auto link = services::OpenLink("serial:/dev/ttyS0?rts");    // modem wanting RTS switching
//   services::ServeSerial(transmitter, "/dev/ttyUSB1", stop);     // the device's side of a modem
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "hart/hartip_session.h"
#include "hart/transport.h"

namespace services {

// The pre-shared key of a version-2 HART-IP link: a key file (a line per
// identity: the identity, a blank, the key in hex; mode 0600 or stricter)
// and the identity to use, which may be left out when the file holds one.
struct LinkKeys {
  std::optional<std::string> psk_file;
  std::optional<std::string> psk_identity;
};

// "hart-ip://HOST[:PORT]" (port 5094 unless given) opens a HART-IP session;
// "hart-ips://HOST[:PORT]" a version-2 session (TLS with the pre-shared key
// of `keys`, which it needs); "serial:PATH" opens a serial modem at 1200 baud
// 8O1, "serial:PATH?rts" with RTS switching. A pseudo-terminal (one end of a
// virtual null-modem pair) keeps no parity: it is used raw, and `warn` is
// told so. Throws std::invalid_argument for any other text (naming the forms
// understood) and for a key file given to another link or missing for
// hart-ips://, hart::tls::KeyFileError for a key file that cannot be used,
// and hart::LinkError when the link cannot be opened.
std::unique_ptr<hart::Transport> OpenLink(const std::string& device,
                                          const std::function<void(const std::string&)>& warn = {},
                                          const LinkKeys& keys = {});

// Raises std::invalid_argument as OpenLink does for a device text of no form
// it understands (a malformed address or port, an unknown scheme, a serial
// line without a path); opens nothing.
void CheckLinkName(const std::string& device);

// True for the devices OpenLink opens over HART-IP, where frames go without
// preambles.
bool IsHartIp(const std::string& device);

struct ServeOptions {
  std::string listen_address = "127.0.0.1";  // an IP literal
  std::uint16_t port = hart::ip::kDefaultPort;  // 0: a free port
  // Version-2 sessions with the identities and keys of this file.
  std::optional<std::string> psk_file = std::nullopt;
  // Version-1 sessions (no authentication) beyond loopback too.
  bool allow_insecure = false;
};

// Whether Serve takes version-1 sessions: on loopback always, beyond it
// only when insecure sessions are allowed.
bool ServesVersion1(const ServeOptions& options);

// Serves `responder` over HART-IP as `options` say until `stop` becomes true;
// `listening` is told the port bound once the server accepts connections.
// Throws std::system_error when it cannot listen, std::invalid_argument for
// an address that is no IP literal and for a server beyond loopback that
// would serve nothing (no key file, insecure sessions not allowed), and
// hart::tls::KeyFileError for a key file that cannot be used.
void Serve(hart::Responder& responder, const ServeOptions& options, const std::atomic<bool>& stop,
           const std::function<void(std::uint16_t)>& listening = {});

// What a server listening on `listen_address` must tell its user: that an
// unauthenticated device accepting writes is reachable from the network,
// for any address beyond loopback (127.0.0.0/8, ::1, and 127.x.x.x mapped
// into IPv6). Nothing for a loopback address or text that is no IP literal.
std::optional<std::string> ExposureWarning(const std::string& listen_address);

// Serves `responder` on the serial line "PATH" or "PATH?rts" (RTS switching)
// at 1200 baud 8O1, as a device behind a modem, until `stop` becomes true;
// `serving` is told once requests are read. A pseudo-terminal is served raw
// and `warn` is told so, as for OpenLink. Throws std::invalid_argument for
// an empty path and hart::LinkError when the line cannot be opened.
void ServeSerial(hart::Responder& responder, const std::string& line, const std::atomic<bool>& stop,
                 const std::function<void()>& serving = {}, const std::function<void(const std::string&)>& warn = {});

}  // namespace services
