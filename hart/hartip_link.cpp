/*
 * Runs the client side of a HART-IP session on one TCP socket shared by the callers and a
 * keep-alive thread. A request goes from Exchange through Transact, Send and SendRaw to the
 * socket; replies return through Receive, which hands received bytes to Take and pulls whole
 * messages out of stream_. Once tls_ is set, Send and Take pass the same bytes through it. The
 * public calls and the keep-alive thread take mutex_, and the private helpers expect it to be held
 * already. Drop discards the socket, and the next Exchange or Listen then runs Connect again.
 */
#include "hart/hartip_link.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "hart/frame.h"

namespace hart {
namespace {

using posix::Clock;
using Kind = LinkError::Kind;

std::string HostText(const std::string& host) {
  return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

// `whole` serves only the error message, which quotes the full endpoint and not just the port
// part.
std::uint16_t ParsePort(const std::string& text, const std::string& whole) {
  const bool digits = !text.empty() && text.size() <= 5 &&
                      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  // At most five digits reach stol, so it cannot overflow. Anything else becomes 0 and fails the
  // range check below: "00080" gives 80, while "000080", "+80" and "" are refused.
  const long port = digits ? std::stol(text) : 0;
  if (port < 1 || port > 65535) throw std::invalid_argument("\"" + whole + "\": the port is no number in 1..65535");
  return static_cast<std::uint16_t>(port);
}

}  // namespace

namespace ip {

std::string SessionStatusText(std::uint8_t status) {
  namespace s = session_status;
  // Stays null for a status not listed here, which is then shown by its number alone: 200 gives
  // "status 200".
  const char* text = nullptr;
  switch (status) {
    case s::kSuccess: text = "success"; break;
    case s::kInvalidMasterType: text = "invalid master type"; break;
    case s::kTooFewDataBytes: text = "too few data bytes"; break;
    case s::kTimerAdjusted: text = "inactivity timer set to the nearest value allowed"; break;
    case s::kSecurityNotInitialized: text = "security not initialized"; break;
    case s::kVersionNotSupported: text = "version not supported"; break;
    case s::kAllSessionsInUse: text = "all available sessions in use"; break;
    case s::kAlreadyEstablished: text = "session already established"; break;
  }
  const std::string number = "status " + std::to_string(status);
  return text ? text + (" (" + number + ")") : number;
}

}  // namespace ip

// The number of colons tells the forms apart. "[::1]:5094" has its ']' at 4, so the host is the 3
// characters from 1 and the rest is ":5094". One colon splits host and port. None, or several
// without brackets as in "::1", make the whole text the host and leave the default port.
HartIpEndpoint ParseEndpoint(const std::string& text) {
  HartIpEndpoint endpoint;
  std::string port;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string::npos) throw std::invalid_argument("\"" + text + "\": no ']' after the address");
    endpoint.host = text.substr(1, close - 1);
    const std::string rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') throw std::invalid_argument("\"" + text + "\": ':PORT' expected after ']'");
      endpoint.port = ParsePort(rest.substr(1), text);
    }
  } else if (std::count(text.begin(), text.end(), ':') == 1) {
    const auto colon = text.find(':');
    endpoint.host = text.substr(0, colon);
    endpoint.port = ParsePort(text.substr(colon + 1), text);
  } else {
    endpoint.host = text;  // a name, an IPv4 address or a bare IPv6 address
  }
  // Reached by "", "[]" and ":5094", each of which passes the branches above with an empty host.
  if (endpoint.host.empty()) throw std::invalid_argument("\"" + text + "\": no host");
  return endpoint;
}

// options_ is declared before stream_, so Version() already sees the final options here. The TLS
// context is made once and serves every later reconnection.
HartIpTransport::HartIpTransport(HartIpOptions options) : options_(std::move(options)), stream_(Version()) {
  if (options_.psk) {
    try {
      tls_context_ = tls::Context::Client(*options_.psk, options_.newest_tls_version);
    } catch (const tls::TlsError& error) {
      throw LinkError(Kind::Closed, Name() + ": " + error.what());
    }
  }
  {
    std::lock_guard lock(mutex_);
    Connect();
  }
  // Started last: if Connect throws, no running thread is left behind in a half-built object,
  // whose destruction would end the process.
  keeper_ = std::thread([this] { KeepAliveLoop(); });
}

// stopping_ is set under the lock so that the keeper cannot miss it between testing it and going
// to sleep. The lock must be released before the join, because the keeper needs it to leave its
// wait. After the join no keep-alive can interfere with the session close.
HartIpTransport::~HartIpTransport() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  keeper_.join();
  std::lock_guard lock(mutex_);
  CloseSession();
}

std::string HartIpTransport::Name() const {
  return (options_.psk ? "hart-ips://" : "hart-ip://") + HostText(options_.host) + ":" + std::to_string(options_.port);
}

std::chrono::milliseconds HartIpTransport::GrantedInactivity() const {
  std::lock_guard lock(mutex_);
  return granted_;
}

// Goes through TCP connection, session initiate in plain and, with a key, TLS. Each of the three
// stages gets its own setup_timeout, so with 5000 ms they may take up to 15 s together. Expects
// mutex_ held and no valid socket_, since the address loop stops as soon as there is one.
void HartIpTransport::Connect() {
  // Taken before the name lookup, and shared by all addresses tried: time spent on one is lost to
  // the next.
  const auto deadline = Clock::now() + options_.setup_timeout;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(options_.port);
  if (const int error = ::getaddrinfo(options_.host.c_str(), port.c_str(), &hints, &found); error != 0)
    throw LinkError(Kind::Closed, Name() + ": cannot resolve the host: " + ::gai_strerror(error));
  std::string failure = "no address";
  bool timed_out = false;
  for (const addrinfo* address = found; address && !socket_.valid(); address = address->ai_next) {
    // Non-blocking, so that the deadline and not the system's own limit bounds the connection
    // attempt, and later each send and receive.
    posix::UniqueFd fd(::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                address->ai_protocol));
    if (!fd.valid()) {
      failure = std::strerror(errno);
      continue;
    }
    // EINPROGRESS is the usual result on a non-blocking socket: the attempt goes on and is waited
    // for.
    int error = ::connect(fd.get(), address->ai_addr, address->ai_addrlen) == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
      if (posix::WaitFor(fd.get(), POLLOUT, deadline) == 0) {
        timed_out = true;
        failure = "no answer to the connection request";
        continue;
      }
      // Becoming writable says only that the attempt has ended, not how. SO_ERROR replaces
      // EINPROGRESS in `error` with the outcome, 0 for success.
      socklen_t size = sizeof error;
      ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size);
    }
    if (error != 0) {
      failure = std::strerror(error);
      continue;
    }
    // Sends small messages at once instead of holding them back until earlier data is
    // acknowledged.
    const int on = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    socket_ = std::move(fd);
  }
  ::freeaddrinfo(found);
  if (!socket_.valid())
    throw LinkError(timed_out ? Kind::Timeout : Kind::Closed, Name() + ": cannot connect: " + failure);

  // Nothing from an earlier connection may remain: leftover bytes would be read as the start of
  // the first answer, and a set tls_ would make Transact encrypt the session initiate.
  stream_ = ip::StreamReassembler(Version());
  tls_.reset();
  ip::Message initiate;
  initiate.header.id = ip::MessageId::SessionInitiate;
  initiate.body = ip::EncodeSessionInitiate(
      {.master_type = static_cast<std::uint8_t>(options_.primary_master ? 1 : 0),
       .inactivity_close_ms = static_cast<std::uint32_t>(options_.inactivity_close.count())});
  const ip::Message answer = Transact(std::move(initiate), options_.setup_timeout);
  const std::uint8_t status = answer.header.status;
  // kTimerAdjusted is an acceptance too: the session is open, only with another timer than the one
  // asked for.
  if (answer.header.type != ip::MessageType::Response ||
      (status != ip::session_status::kSuccess && status != ip::session_status::kTimerAdjusted)) {
    Drop();
    std::string why = ip::SessionStatusText(status);
    if (status == ip::session_status::kSecurityNotInitialized)
      why += ": it holds no pre-shared keys for version-2 sessions";
    if (status == ip::session_status::kAlreadyEstablished) why += ": it holds a session for this client already";
    throw LinkError(Kind::Closed, Name() + ": the server refused the session: " + why);
  }
  // The value asked for holds unless the answer carries one. KeepAliveLoop takes its rhythm from
  // granted_.
  granted_ = options_.inactivity_close;
  if (answer.body.size() == 5)
    granted_ = std::chrono::milliseconds(ip::DecodeSessionInitiate(answer.body).inactivity_close_ms);
  if (options_.psk) StartTls(Clock::now() + options_.setup_timeout);
}

void HartIpTransport::StartTls(Clock::time_point deadline) {
  // From here on stream_ is fed decrypted bytes, so plain bytes still waiting in it would be mixed
  // with them.
  if (stream_.Pending() != 0) {
    Drop();
    throw LinkError(Kind::Malformed, Name() + ": the server sent more than the session initiate's answer before TLS");
  }
  tls_ = std::make_unique<tls::Channel>(tls_context_);
  // Each round advances the handshake with what has been fed so far, sends what that produced and,
  // if not done, waits for more. The first round has no input and produces the client's opening
  // message.
  for (;;) {
    bool done = false;
    try {
      done = tls_->Handshake();
    } catch (const tls::TlsError& error) {
      try {
        // A short limit of its own, and a failure here is swallowed, so that the caller gets the
        // handshake's error and not this one.
        SendRaw(tls_->TakeOutput(), Clock::now() + std::chrono::milliseconds(100));  // the alert, if the server listens
      } catch (const LinkError&) {
      }
      Drop();
      const std::string identity = tls::Quoted(options_.psk->identity);
      std::string why = error.what();
      switch (error.cause()) {
        case tls::TlsError::Cause::UnknownIdentity:
          why = "the server knows no key for the identity " + identity + " (" + why + ")";
          break;
        case tls::TlsError::Cause::NoKeyAccepted:
          why = "the server accepted no key for the identity " + identity +
                " (it knows none by that name, or shares no TLS version or cipher suite with this client; " + why + ")";
          break;
        case tls::TlsError::Cause::WrongKey:
          // Our server answers an identity it does not know as a wrong key.
          why = "the server holds another key for the identity " + identity + ", or none (" + why + ")";
          break;
        case tls::TlsError::Cause::KeyNotUsed:
          why = "the server did not prove it holds the key of the identity " + identity + ": " + why;
          break;
        case tls::TlsError::Cause::Other:
          break;
      }
      throw LinkError(Kind::Closed, Name() + ": TLS handshake failed: " + why);
    }
    // Sent before testing `done`, because the step that completes the handshake can itself produce
    // bytes the server still needs.
    SendRaw(tls_->TakeOutput(), deadline);
    if (done) return;
    if (posix::WaitFor(socket_.get(), POLLIN, deadline) == 0) {
      Drop();
      throw LinkError(Kind::Timeout, Name() + ": TLS handshake failed: no answer in time");
    }
    std::uint8_t buffer[4096];
    const ssize_t n = ::recv(socket_.get(), buffer, sizeof buffer, 0);
    if (n > 0) {
      tls_->Feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      // The text is made before Drop, whose closing of the socket may change errno. SendRaw and
      // Receive keep the same order.
      const std::string reason = n == 0 ? "the server closed the connection" : std::strerror(errno);
      Drop();
      throw LinkError(Kind::Closed, Name() + ": TLS handshake failed: " + reason);
    }
  }
}

// Called by the destructor, so no exception may leave it: a server that does not answer costs at
// most setup_timeout.
void HartIpTransport::CloseSession() {
  if (!socket_.valid()) return;
  try {
    ip::Message close;
    close.header.id = ip::MessageId::SessionClose;
    Transact(std::move(close), options_.setup_timeout);
  } catch (const std::exception&) {
    // The connection goes anyway.
  }
  Drop();
}

// Socket, partial input and TLS state belong to one connection and go together. An invalid socket_
// is what tells Exchange and Listen to reconnect and KeepAliveLoop to pause. sequence_ is kept and
// counts on across connections.
void HartIpTransport::Drop() {
  socket_.Reset();
  stream_ = ip::StreamReassembler(Version());
  tls_.reset();
}

// Fills in version, type and sequence, so callers set only the id and body. One deadline covers
// both sending and waiting. The sequence number starts at 1 and wraps from 65535 to 0.
ip::Message HartIpTransport::Transact(ip::Message request, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  request.header.version = Version();
  request.header.type = ip::MessageType::Request;
  request.header.sequence = ++sequence_;
  const ip::MessageId id = request.header.id;
  Send(ip::Encode(request), deadline);
  ip::Message answer = Receive(id, request.header.sequence, deadline);
  // Set only once an answer has come; publishes received do not move it, so a session that merely
  // listens still gets its keep-alives.
  last_message_ = Clock::now();
  return answer;
}

void HartIpTransport::Send(const std::vector<std::uint8_t>& bytes, Clock::time_point deadline) {
  if (!tls_) return SendRaw(bytes, deadline);
  try {
    // Write only encrypts into the channel; the bytes reach the socket through TakeOutput and
    // SendRaw.
    tls_->Write(bytes);
  } catch (const tls::TlsError& error) {
    Drop();
    throw LinkError(Kind::Closed, Name() + ": TLS: " + error.what());
  }
  SendRaw(tls_->TakeOutput(), deadline);
}

// The socket may take only part of the data: of 300 bytes it may accept 200, and the next round
// offers the remaining 100 from offset 200.
void HartIpTransport::SendRaw(const std::vector<std::uint8_t>& bytes, Clock::time_point deadline) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // With MSG_NOSIGNAL a connection closed by the server shows up as an error here instead of a
    // SIGPIPE, which would by default end the process.
    const ssize_t n = ::send(socket_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (posix::WaitFor(socket_.get(), POLLOUT, deadline) == 0)
        throw LinkError(Kind::Timeout, Name() + ": the server takes no more bytes");
    } else {
      const std::string reason = std::strerror(errno);
      Drop();
      throw LinkError(Kind::Closed, Name() + ": sending failed: " + reason);
    }
  }
}

// Looks at the first header without removing it, so that Next can still read the message when the
// version matches.
void HartIpTransport::RefuseOtherVersion() {
  const std::optional<ip::Header> front = stream_.FrontHeader();
  if (!front || front->version == Version()) return;
  // `front` is a copy, so it stays usable after Drop has replaced the stream.
  Drop();
  std::string versions = "the server speaks HART-IP version " + std::to_string(front->version) +
                         ", this client version " + std::to_string(Version());
  if (front->version == ip::kSecureVersion) versions += " (version 2: hart-ips:// with a pre-shared key)";
  if (front->status != ip::session_status::kSuccess)
    throw LinkError(Kind::Closed,
                    Name() + ": the server refused the session: " + ip::SessionStatusText(front->status) + "; " + versions);
  throw LinkError(Kind::Closed, Name() + ": " + versions);
}

// Works through the complete messages in stream_ before it waits for more bytes. The answer
// returned can be of a type other than Response, such as a Nak, so Connect and Exchange check the
// type themselves.
ip::Message HartIpTransport::Receive(ip::MessageId id, std::uint16_t sequence, Clock::time_point deadline,
                                     bool wanted) {
  // A server that does not speak this version answers the session initiate
  // in its own: the answer's header is read whole to tell the user so.
  const bool initiating = id == ip::MessageId::SessionInitiate;
  bool peer_closed = false;  // its TLS: what came before is read first
  for (;;) {
    while (!initiating || stream_.Pending() >= ip::kHeaderSize) {
      if (initiating) RefuseOtherVersion();
      auto piece = stream_.Next();
      // What is left is at most the beginning of a message; more bytes must come first.
      if (!piece) break;
      if (const auto* garbage = std::get_if<ip::Garbage>(&*piece)) {
        const std::string fault = ip::FaultName(garbage->fault);
        Drop();
        throw LinkError(Kind::Malformed, Name() + ": the server sent bytes that are no HART-IP message (" + fault + ")");
      }
      ip::Message& message = std::get<ip::Message>(*piece);
      if (message.header.type == ip::MessageType::Notification &&
          message.header.id == ip::MessageId::TokenPassingPdu) {
        ++publishes_;
        if (publish_listener_) publish_listener_(message);
        continue;
      }
      // Other notifications and answers to requests that timed out are passed over.
      if (wanted && message.header.type != ip::MessageType::Request &&
          message.header.type != ip::MessageType::Notification && message.header.id == id &&
          message.header.sequence == sequence)
        return std::move(message);
    }
    if (peer_closed) {
      Drop();
      throw LinkError(Kind::Closed, Name() + ": the server closed the connection");
    }
    // A timeout leaves the connection open. If request 7 times out, its late answer is skipped
    // while waiting for 8, because the sequence numbers differ. Listen relies on this as well.
    if (posix::WaitFor(socket_.get(), POLLIN, deadline) == 0)
      throw LinkError(Kind::Timeout, Name() + ": no answer in time");
    std::uint8_t buffer[4096];
    const ssize_t n = ::recv(socket_.get(), buffer, sizeof buffer, 0);
    if (n > 0) {
      peer_closed = !Take(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      const std::string reason = n == 0 ? "the server closed the connection" : std::strerror(errno);
      Drop();
      throw LinkError(Kind::Closed, Name() + ": " + reason);
    }
  }
}

bool HartIpTransport::Take(std::span<const std::uint8_t> bytes) {
  if (!tls_) {
    stream_.Feed(bytes);
    return true;
  }
  tls_->Feed(bytes);
  try {
    stream_.Feed(tls_->Read());
  } catch (const tls::TlsError& error) {
    Drop();
    throw LinkError(Kind::Closed, Name() + ": TLS: " + error.what());
  }
  // Asked after Read, so that messages sent ahead of the close are already in stream_ when Receive
  // learns of it.
  return !tls_->PeerClosed();
}

// `timeout` covers the request and its answer only; waiting for the lock and reconnecting, which
// runs under setup_timeout, come on top.
std::vector<std::uint8_t> HartIpTransport::Exchange(const std::vector<std::uint8_t>& request,
                                                    std::chrono::milliseconds timeout) {
  // Decoded before the lock and any reconnection, so a bad request touches neither the link nor
  // the session.
  const Frame frame = Decode(request);  // FrameError for a request that is no frame
  std::lock_guard lock(mutex_);
  if (!socket_.valid()) Connect();
  const ip::Message answer = Transact(ip::Pdu(ip::MessageType::Request, 0, frame), timeout);
  if (answer.header.type != ip::MessageType::Response)
    throw LinkError(Kind::Malformed, Name() + ": the server answered the frame with message type " +
                                         std::to_string(static_cast<int>(answer.header.type)) + ", status " +
                                         std::to_string(answer.header.status));
  try {
    // A burst or a master's frame is refused as well. The connection stays open, since the message
    // around the frame was well formed.
    if (Decode(answer.body).type != FrameType::SlaveToMaster)
      throw LinkError(Kind::Malformed, Name() + ": the answer carries no reply frame");
  } catch (const FrameError& error) {
    throw LinkError(Kind::Malformed, Name() + ": " + error.what());
  }
  return answer.body;
}

// Waits for a running Exchange or slice of Listen to finish, so once it returns the previous
// listener is not called again.
void HartIpTransport::OnPublish(PublishListener listener) {
  std::lock_guard lock(mutex_);
  publish_listener_ = std::move(listener);
}

std::size_t HartIpTransport::PublishesReceived() const {
  std::lock_guard lock(mutex_);
  return publishes_;
}

// A duration of 250 ms is read in slices of about 100, 100 and 50 ms; one of zero still makes a
// single pass.
std::size_t HartIpTransport::Listen(std::chrono::milliseconds duration) {
  // In slices, so that the keep-alives get the link between them.
  constexpr std::chrono::milliseconds kSlice{100};
  const auto deadline = Clock::now() + duration;
  std::size_t read = 0;
  do {
    std::lock_guard lock(mutex_);
    // Outside the try, so that a timeout while connecting reaches the caller instead of passing
    // for the end of a slice.
    if (!socket_.valid()) Connect();
    // Taken anew in each slice: publishes that a keep-alive reads between slices count in
    // publishes_ but not in the result.
    const std::size_t before = publishes_;
    try {
      // Without `wanted` this ends only by an exception. Timeout is the normal end of a slice;
      // other kinds mean the link failed and go to the caller.
      Receive(ip::MessageId::TokenPassingPdu, 0, std::min(deadline, Clock::now() + kSlice), false);
    } catch (const LinkError& error) {
      if (error.kind() != Kind::Timeout) throw;
    }
    read += publishes_ - before;
  } while (Clock::now() < deadline);
  return read;
}

// Holds mutex_ except while waiting on wake_, which is when the other calls get the link. With
// 60000 ms granted, a keep-alive is due 30 s after the last answered request.
void HartIpTransport::KeepAliveLoop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const auto half = granted_ / 2;
    // Without a connection, or with a timer too short to halve, there is no due time. Reconnecting
    // does not signal wake_, so the state is looked at again every second.
    if (!socket_.valid() || half <= std::chrono::milliseconds::zero()) {
      wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; });
      continue;
    }
    const auto due = last_message_ + half;
    if (Clock::now() < due) {
      // An exchange may have moved last_message_ during the wait, so the due time is worked out
      // again before anything is sent.
      wake_.wait_until(lock, due, [this] { return stopping_; });
      continue;
    }
    // After a failure the handler restarts the idle time, so the next attempt comes half a timer
    // later and not at once.
    try {
      ip::Message keep_alive;
      keep_alive.header.id = ip::MessageId::KeepAlive;
      // Waits no longer than the other half of the timer: with 4000 ms granted, the limit is 2000
      // ms rather than the 5000 ms default.
      Transact(std::move(keep_alive), std::min(options_.setup_timeout, half));
    } catch (const std::exception&) {
      // A lost connection is opened again by the next exchange; a late
      // answer is passed over by it.
      last_message_ = Clock::now();
    }
  }
}

}  // namespace hart
