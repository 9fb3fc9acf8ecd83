/*
 * Turns the text a user gives for a device into an open transport, and runs a responder as the
 * device's side of a HART-IP or serial link. The prefix of the text picks the branch; what follows
 * goes to the endpoint parser or to SerialLine, which checking, opening and serving share, so a
 * bad serial line fails alike in each. Serve weighs the loopback test against its options before
 * it builds a server. Both serving functions block their caller, polling `stop`, and then stop
 * what they started.
 */
#include "services/links.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <string_view>
#include <thread>

#include "hart/hartip_link.h"
#include "hart/hartip_server.h"
#include "hart/psk_tls.h"
#include "hart/serial_link.h"

namespace services {
namespace {

constexpr std::string_view kHartIp = "hart-ip://";
constexpr std::string_view kHartIps = "hart-ips://";
constexpr std::string_view kSerial = "serial:";
constexpr std::string_view kRts = "?rts";

// rfind from position 0 can match at the start alone, so the rest of the text is not searched;
// case matters.
bool StartsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// True for a loopback address (127.0.0.0/8, ::1, and 127.x.x.x mapped into
// IPv6); nothing for text that is no IP literal.
std::optional<bool> Loopback(const std::string& address) {
  in_addr v4{};
  in6_addr v6{};
  // ntohl brings the first byte of the address to the top: 0x7f000001 >> 24 is 127. inet_pton
  // takes numeric text only, so a host name fails both parses and ends as nullopt.
  if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  if (::inet_pton(AF_INET6, address.c_str(), &v6) == 1)
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
  return std::nullopt;
}

// "PATH" or "PATH?rts", for a serial line.
// `named` leads the error for a line without a path.
hart::SerialOptions SerialLine(const std::string& line, const std::string& named,
                               const std::function<void(const std::string&)>& warn) {
  std::string path = line;
  // "/dev/ttyS0?rts" gives the path "/dev/ttyS0" with switching on. "?rts" alone leaves an empty
  // path and is refused; any other text after a question mark stays part of the path.
  const bool rts = path.ends_with(kRts);
  if (rts) path.resize(path.size() - kRts.size());
  if (path.empty()) throw std::invalid_argument(named + " needs the path of the tty");
  // Calling an empty std::function throws, so a function that does nothing takes its place.
  return {.path = path,
          .rts_switching = rts,
          .raw_pseudo_terminal = warn ? warn : [](const std::string&) {}};
}

}  // namespace

void CheckLinkName(const std::string& device) {
  if (StartsWith(device, kHartIps)) {
    hart::ParseEndpoint(device.substr(kHartIps.size()));
  } else if (StartsWith(device, kHartIp)) {
    hart::ParseEndpoint(device.substr(kHartIp.size()));
  } else if (StartsWith(device, kSerial)) {
    SerialLine(device.substr(kSerial.size()), "device \"" + device + "\": serial:", {});
  } else {
    throw std::invalid_argument(
        "device \"" + device +
        "\": expected sim, sim-variables, hart-ip://HOST[:PORT], hart-ips://HOST[:PORT] or serial:PATH[?rts]");
  }
}

std::unique_ptr<hart::Transport> OpenLink(const std::string& device,
                                          const std::function<void(const std::string&)>& warn, const LinkKeys& keys) {
  if (StartsWith(device, kHartIps)) {
    const hart::HartIpEndpoint endpoint = hart::ParseEndpoint(device.substr(kHartIps.size()));
    if (!keys.psk_file)
      throw std::invalid_argument("device \"" + device + "\": hart-ips:// needs a key file (--psk-file FILE)");
    const hart::tls::Keys file = hart::tls::ReadKeyFile(*keys.psk_file);
    std::optional<hart::tls::Psk> key;
    // Without a named identity the choice depends on what the file holds, so the error then also
    // tells the user which option settles it.
    try {
      key = file.Pick(keys.psk_identity);
    } catch (const hart::tls::KeyFileError& error) {
      throw hart::tls::KeyFileError(std::string(error.what()) + (keys.psk_identity ? "" : " (--psk-identity NAME)"));
    }
    return std::make_unique<hart::HartIpTransport>(
        hart::HartIpOptions{.host = endpoint.host, .port = endpoint.port, .psk = std::move(key)});
  }
  // Tested before the remaining prefixes, so a key given with an unknown scheme is reported as a
  // key error, not with the list of forms.
  if (keys.psk_file || keys.psk_identity)
    throw std::invalid_argument("device \"" + device + "\": a key file is for hart-ips:// devices only");
  if (StartsWith(device, kHartIp)) {
    const hart::HartIpEndpoint endpoint = hart::ParseEndpoint(device.substr(kHartIp.size()));
    return std::make_unique<hart::HartIpTransport>(hart::HartIpOptions{.host = endpoint.host, .port = endpoint.port});
  }
  if (StartsWith(device, kSerial))
    return std::make_unique<hart::SerialTransport>(
        SerialLine(device.substr(kSerial.size()), "device \"" + device + "\": serial:", warn));
  throw std::invalid_argument(
      "device \"" + device +
      "\": expected sim, sim-variables, hart-ip://HOST[:PORT], hart-ips://HOST[:PORT] or serial:PATH[?rts]");
}

bool IsHartIp(const std::string& device) { return StartsWith(device, kHartIp) || StartsWith(device, kHartIps); }

// Text that is no IP literal counts as loopback here, so Serve does not answer it with its
// beyond-loopback message.
bool ServesVersion1(const ServeOptions& options) {
  return options.allow_insecure || Loopback(options.listen_address).value_or(true);
}

void Serve(hart::Responder& responder, const ServeOptions& options, const std::atomic<bool>& stop,
           const std::function<void(std::uint16_t)>& listening) {
  hart::HartIpServerOptions server_options{.listen_address = options.listen_address, .port = options.port};
  server_options.accept_version1 = ServesVersion1(options);
  // The key file is read before the refusal below, so an unusable file is reported as such
  // whatever the address.
  if (options.psk_file) server_options.tls = hart::tls::Context::Server(hart::tls::ReadKeyFile(*options.psk_file));
  if (!server_options.accept_version1 && !server_options.tls)
    throw std::invalid_argument("listening on " + options.listen_address +
                                ", beyond loopback, needs --psk-file FILE (version-2 sessions, authenticated) or "
                                "--allow-insecure (version-1 sessions, unauthenticated)");
  hart::HartIpServer server(responder, server_options);
  // The port is asked of the server, not taken from the options, where 0 stands for a free one.
  if (listening) listening(server.Port());
  while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  server.Stop();
}

// Looks at the address alone, not at keys or options; whether the warning applies is for the
// caller to decide.
std::optional<std::string> ExposureWarning(const std::string& listen_address) {
  if (Loopback(listen_address).value_or(true)) return std::nullopt;
  return "listening on " + listen_address +
         ", beyond loopback: an unauthenticated device that accepts writes is now reachable from the network";
}

void ServeSerial(hart::Responder& responder, const std::string& line, const std::atomic<bool>& stop,
                 const std::function<void()>& serving, const std::function<void(const std::string&)>& warn) {
  // The line comes without the "serial:" prefix here. The loop is built first, so a line that
  // cannot be opened throws before `serving` is told.
  hart::SerialResponderLoop loop(responder, SerialLine(line, "serial line \"" + line + "\":", warn));
  if (serving) serving();
  while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  loop.Stop();
}

}  // namespace services
