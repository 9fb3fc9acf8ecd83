#include "hart/hartip_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "hart/frame.h"
#include "hart/hartip.h"
#include "hart/posix_io.h"
#include "hart/psk_tls.h"

namespace hart {
namespace {

using posix::Clock;
using std::chrono::milliseconds;

constexpr std::size_t kReadChunk = 4096;
constexpr int kBacklog = 16;
// The most a TLS record takes on the wire; a connection holding more unread
// is closed.
constexpr std::size_t kMaxTlsRecord = 16384 + 2048 + 5;

struct Connection {
  posix::UniqueFd fd;
  ip::StreamReassembler stream;
  bool initiated = false;
  milliseconds inactivity{0};
  Clock::time_point last_message = Clock::now();  // or the accept, before the first
  std::optional<Clock::time_point> message_started;
  std::vector<std::uint8_t> out;
  bool close_when_sent = false;
  bool closed = false;
  // Version 2: TLS from the answer to the session initiate on.
  std::unique_ptr<tls::Channel> tls;
  Clock::time_point tls_started;
  bool Handshaking() const { return tls && !tls->Established(); }
  // Publishing: one subscription to every device, or one a device.
  std::vector<ip::Subscription> subscriptions;
  std::uint16_t publish_sequence = 0;
};

constexpr ip::UniqueId kAllDevices{};

ip::UniqueId IdentityOf(const Address& address) {
  ip::UniqueId id = address.unique;
  id[0] &= 0x3F;
  return id;
}

std::vector<std::uint8_t> WithoutPreambles(const std::vector<std::uint8_t>& frame) {
  const auto first = std::find_if(frame.begin(), frame.end(), [](std::uint8_t b) { return b != kPreamble; });
  return {first, frame.end()};
}

ip::Message Answer(const ip::Header& request, std::uint8_t status, std::vector<std::uint8_t> body = {},
                   ip::MessageType type = ip::MessageType::Response) {
  ip::Message answer;
  answer.header.version = request.version;
  answer.header.type = type;
  answer.header.id = request.id;
  answer.header.status = status;
  answer.header.sequence = request.sequence;
  answer.body = std::move(body);
  return answer;
}

posix::UniqueFd Listen(const std::string& address, std::uint16_t port) {
  sockaddr_storage storage{};
  socklen_t size = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    size = sizeof *v4;
  } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    size = sizeof *v6;
  } else {
    throw std::invalid_argument("HART-IP server: \"" + address + "\" is no IPv4 or IPv6 address");
  }
  posix::UniqueFd fd(::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) throw std::system_error(errno, std::generic_category(), "HART-IP server: socket");
  const int on = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const std::string where = address + ":" + std::to_string(port);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&storage), size) != 0)
    throw std::system_error(errno, std::generic_category(), "HART-IP server: bind " + where);
  if (::listen(fd.get(), kBacklog) != 0)
    throw std::system_error(errno, std::generic_category(), "HART-IP server: listen " + where);
  return fd;
}

std::uint16_t BoundPort(int fd) {
  sockaddr_storage storage{};
  socklen_t size = sizeof storage;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &size) != 0)
    throw std::system_error(errno, std::generic_category(), "HART-IP server: getsockname");
  return ntohs(storage.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port
                                             : reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
}

}  // namespace

class HartIpServer::Loop {
 public:
  Loop(Responder& responder, HartIpServerOptions options)
      : responder_(responder), options_(std::move(options)), listener_(Listen(options_.listen_address, options_.port)),
        port_(BoundPort(listener_.get())) {
    if (const auto id = responder_.UniqueIdentity()) attached_.push_back(*id);
  }

  std::uint16_t port() const { return port_; }
  std::size_t connections() const { return connections_.load(); }
  std::uint64_t keep_alives() const { return keep_alives_.load(); }
  std::size_t published() const { return published_.load(); }
  void RequestStop() {
    stop_.store(true);
    wake_.Wake();
  }

  void Run() {
    while (!stop_.load()) {
      std::vector<pollfd> polled{{wake_.read_end(), POLLIN, 0}, {listener_.get(), POLLIN, 0}};
      for (const Connection& connection : connections_list_)
        polled.push_back({connection.fd.get(),
                          static_cast<short>((connection.close_when_sent ? 0 : POLLIN) |
                                             (connection.out.empty() ? 0 : POLLOUT)),
                          0});
      const int ready = ::poll(polled.data(), polled.size(), NextTimeout());
      if (ready < 0 && errno != EINTR) break;
      if (ready > 0) {
        if (polled[0].revents) wake_.Drain();
        if (polled[1].revents & POLLIN) Accept();
        std::size_t at = 2;
        // Connections accepted just now are not in `polled`; they follow.
        for (Connection& connection : connections_list_) {
          if (at == polled.size()) break;
          const short events = polled[at++].revents;
          if (events & POLLOUT) Flush(connection);
          if (events & (POLLIN | POLLHUP | POLLERR)) Read(connection);
        }
      }
      CheckTimers();
      Publish();
      connections_list_.remove_if([](const Connection& connection) { return connection.closed; });
    }
    connections_list_.clear();
    listener_.Reset();
    connections_.store(0);
  }

 private:
  void Accept() {
    for (;;) {
      posix::UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (!fd.valid()) return;  // EAGAIN, or a connection that went before it was taken
      if (Count(Waiting) >= options_.max_waiting) CloseLongestWaiting();
      const int on = 1;
      ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      connections_list_.emplace_back().fd = std::move(fd);
      connections_.fetch_add(1);
    }
  }

  // A connection that has not initiated a session, nor been told why it
  // cannot.
  static bool Waiting(const Connection& connection) {
    return !connection.closed && !connection.initiated && !connection.close_when_sent;
  }
  // A version-2 session counts once its handshake has succeeded: a client
  // without the key holds no session.
  static bool InSession(const Connection& connection) {
    return !connection.closed && connection.initiated && !connection.Handshaking();
  }
  // A version-2 session in its handshake, not yet failed.
  static bool InHandshake(const Connection& connection) {
    return !connection.closed && !connection.close_when_sent && connection.Handshaking();
  }

  std::size_t Count(bool (*which)(const Connection&)) const {
    return static_cast<std::size_t>(std::count_if(connections_list_.begin(), connections_list_.end(), which));
  }

  // Connections are listed in the order they came.
  void CloseLongestWaiting() {
    const auto longest = std::find_if(connections_list_.begin(), connections_list_.end(), Waiting);
    if (longest != connections_list_.end()) Close(*longest);
  }

  void CloseLongestHandshaking() {
    Connection* longest = nullptr;
    for (Connection& connection : connections_list_)
      if (InHandshake(connection) && (longest == nullptr || connection.tls_started < longest->tls_started))
        longest = &connection;
    if (longest != nullptr) Close(*longest);
  }

  int NextTimeout() const {
    std::optional<Clock::time_point> next;
    if (Publishing()) next = next_burst_;
    for (const Connection& connection : connections_list_) {
      for (const auto due : Deadlines(connection))
        if (!next || due < *next) next = due;
    }
    return next ? posix::PollMillis(*next) : -1;
  }

  std::vector<Clock::time_point> Deadlines(const Connection& connection) const {
    // A version-2 session's TLS handshake is held to the initiate timeout too.
    const bool waiting = !connection.initiated || connection.Handshaking();
    std::vector<Clock::time_point> due{connection.last_message +
                                       (waiting ? options_.initiate_timeout : connection.inactivity)};
    if (connection.message_started) due.push_back(*connection.message_started + options_.message_timeout);
    return due;
  }

  void CheckTimers() {
    const auto now = Clock::now();
    for (Connection& connection : connections_list_)
      for (const auto due : Deadlines(connection))
        if (now >= due) Close(connection);
  }

  // The count drops before the socket closes: a peer that sees its
  // connection closed finds it no longer counted.
  void Close(Connection& connection) {
    if (connection.closed) return;
    connection.closed = true;
    connections_.fetch_sub(1);
    connection.fd.Reset();
  }

  void Read(Connection& connection) {
    if (connection.closed) return;
    std::uint8_t buffer[kReadChunk];
    const ssize_t n = ::recv(connection.fd.get(), buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n <= 0) return Close(connection);
    Receive(connection, std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
    if (!connection.closed) Flush(connection);
  }

  // Bytes as they came off the socket: through TLS once a version-2 session
  // has it, then cut into messages and answered.
  void Receive(Connection& connection, std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> plain;
    if (connection.tls) {
      if (!Decrypt(connection, bytes, plain)) return;
      bytes = plain;
    }
    connection.stream.Feed(bytes);
    bool completed = false;
    while (!connection.closed && !connection.close_when_sent && SpeaksOurVersion(connection)) {
      auto piece = connection.stream.Next();
      if (!piece) break;
      const auto* message = std::get_if<ip::Message>(&*piece);
      if (!message || message->header.byte_count > options_.max_message_size) return Close(connection);
      completed = true;
      connection.last_message = Clock::now();
      Handle(connection, *message);
      if (connection.Handshaking()) break;  // what follows the session initiate is TLS
    }
    if (connection.closed) return;
    if (connection.Handshaking() && connection.stream.Pending() > 0) {
      const std::vector<std::uint8_t> rest = connection.stream.TakePending();
      connection.message_started.reset();
      return Receive(connection, rest);
    }
    // The stream holds at most one message begun; it may not grow beyond the
    // limit nor take longer than the message timeout to complete.
    const std::size_t pending = connection.stream.Pending() + (connection.tls ? connection.tls->Buffered() : 0);
    if (connection.stream.Pending() > options_.max_message_size) return Close(connection);
    if (pending == 0)
      connection.message_started.reset();
    else if (completed || !connection.message_started)
      connection.message_started = Clock::now();
  }

  // Feeds `bytes` to the connection's TLS: goes on with the handshake, and
  // leaves in `plain` what they carried. False when nothing more is to be
  // read: the handshake failed or goes on, or the peer closed.
  bool Decrypt(Connection& connection, std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& plain) {
    tls::Channel& channel = *connection.tls;
    channel.Feed(bytes);
    try {
      if (!channel.Established()) {
        const bool done = channel.Handshake();
        TakeTlsOutput(connection);
        if (!done) {
          if (channel.Buffered() > kMaxTlsRecord) Close(connection);
          return false;
        }
        // Now the session counts. Others may have taken the places while it
        // was in its handshake: it is closed then, the client told in TLS.
        if (Count(InSession) > options_.max_sessions) {
          channel.Close();
          TakeTlsOutput(connection);
          connection.close_when_sent = true;
          return false;
        }
        connection.last_message = Clock::now();  // the session's inactivity timer starts here
      }
      plain = channel.Read();
      TakeTlsOutput(connection);  // what reading made (an alert) goes at once
      if (connection.closed) return false;
    } catch (const tls::TlsError&) {
      // The alert telling the peer why goes out; then the connection closes.
      TakeTlsOutput(connection);
      connection.close_when_sent = true;
      return false;
    }
    if (channel.PeerClosed() || channel.Buffered() > kMaxTlsRecord) {
      Close(connection);
      return false;
    }
    return true;
  }

  void TakeTlsOutput(Connection& connection) {
    const std::vector<std::uint8_t> bytes = connection.tls->TakeOutput();
    connection.out.insert(connection.out.end(), bytes.begin(), bytes.end());
    if (connection.out.size() > options_.max_pending_output) Close(connection);
  }

  // Before its session, a connection may speak either version: its first
  // header is read whole. A version-2 session initiate turns the stream to
  // version 2; one of a version above is answered "version not supported"
  // in a header of the newest version this server speaks, once it has all
  // come. True when the stream is to be read on as its version's.
  bool SpeaksOurVersion(Connection& connection) {
    if (connection.initiated) return true;
    if (connection.stream.Pending() < ip::kHeaderSize) return false;
    const std::optional<ip::Header> front = connection.stream.FrontHeader();
    if (!front || front->version == connection.stream.Version()) return true;
    if (front->type != ip::MessageType::Request || front->id != ip::MessageId::SessionInitiate ||
        front->byte_count > options_.max_message_size) {
      Close(connection);
      return false;
    }
    if (front->version == ip::kSecureVersion) {
      const std::vector<std::uint8_t> bytes = connection.stream.TakePending();  // nothing read yet
      connection.stream = ip::StreamReassembler(ip::kSecureVersion);
      connection.stream.Feed(bytes);
      return true;
    }
    if (connection.stream.Pending() < front->byte_count) return false;
    connection.close_when_sent = true;
    ip::Message answer = Answer(*front, ip::session_status::kVersionNotSupported);
    answer.header.version = NewestVersion();
    Queue(connection, answer);
    return false;
  }

  std::uint8_t NewestVersion() const { return options_.tls ? ip::kSecureVersion : ip::kVersion; }

  void Handle(Connection& connection, const ip::Message& message) {
    const ip::Header& header = message.header;
    if (header.type != ip::MessageType::Request) return;  // nothing to answer
    if (header.id == ip::MessageId::SessionInitiate) return Initiate(connection, message);
    if (!connection.initiated) return Close(connection);
    switch (header.id) {
      case ip::MessageId::KeepAlive:
        ++keep_alives_;
        return Queue(connection, Answer(header, 0));
      case ip::MessageId::SessionClose:
        connection.close_when_sent = true;
        Queue(connection, Answer(header, 0));
        if (connection.tls && !connection.closed) {
          connection.tls->Close();
          TakeTlsOutput(connection);
        }
        return;
      case ip::MessageId::TokenPassingPdu:
        return Pass(connection, message);
      default:
        return Queue(connection, Answer(header, 0, {}, ip::MessageType::Nak));
    }
  }

  void Initiate(Connection& connection, const ip::Message& message) {
    namespace status = ip::session_status;
    if (connection.initiated) return Queue(connection, Answer(message.header, status::kAlreadyEstablished));
    const bool secure = message.header.version == ip::kSecureVersion;
    if (!secure && !options_.accept_version1) {
      // Only version 2 is served: said in its header.
      connection.close_when_sent = true;
      ip::Message answer = Answer(message.header, status::kVersionNotSupported);
      answer.header.version = ip::kSecureVersion;
      return Queue(connection, answer);
    }
    if (secure && !options_.tls) {
      connection.close_when_sent = true;
      return Queue(connection, Answer(message.header, status::kSecurityNotInitialized));
    }
    ip::SessionInitiate asked;
    try {
      asked = ip::DecodeSessionInitiate(message.body);
    } catch (const ip::IpError&) {
      connection.close_when_sent = true;
      return Queue(connection, Answer(message.header, status::kTooFewDataBytes));
    }
    if (asked.master_type > 1) {
      connection.close_when_sent = true;
      return Queue(connection, Answer(message.header, status::kInvalidMasterType));
    }
    if (Count(InSession) >= options_.max_sessions) {
      connection.close_when_sent = true;
      return Queue(connection, Answer(message.header, status::kAllSessionsInUse));
    }
    if (secure) {
      if (Count(InHandshake) >= options_.max_handshakes) CloseLongestHandshaking();
      try {
        connection.tls = std::make_unique<tls::Channel>(options_.tls);
      } catch (const std::exception&) {
        return Close(connection);  // this connection only
      }
      connection.tls_started = Clock::now();
    }
    const auto granted = std::clamp(milliseconds(asked.inactivity_close_ms), options_.min_inactivity,
                                    options_.max_inactivity);
    ip::SessionInitiate body = asked;
    body.inactivity_close_ms = static_cast<std::uint32_t>(granted.count());
    connection.initiated = true;
    connection.inactivity = granted;
    // The answer goes in plain; TLS follows on the same connection.
    Queue(connection, Answer(message.header, body == asked ? status::kSuccess : status::kTimerAdjusted,
                             ip::EncodeSessionInitiate(body)));
  }

  void Pass(Connection& connection, const ip::Message& message) {
    Frame request;
    try {
      request = Decode(message.body);
      if (request.type != FrameType::MasterToSlave) return Close(connection);
    } catch (const FrameError&) {
      return Close(connection);
    }
    const std::uint16_t command = ip::CommandNumber(request);
    if (command == ip::kReadSubscription || command == ip::kWriteSubscription)
      return Queue(connection, Answer(message.header, 0, Encode(Subscribe(connection, request, command), 0)));
    std::vector<std::uint8_t> reply;
    try {
      reply = WithoutPreambles(responder_.Answer(message.body));
    } catch (const std::exception&) {
      reply.clear();  // a device that failed stays silent
    }
    if (reply.empty() || ip::kHeaderSize + reply.size() > 0xFFFF) return;
    Learn(reply);
    Queue(connection, Answer(message.header, 0, std::move(reply)));
  }

  // The devices behind the server: the one the Responder names, and those
  // whose replies (long frames, and command 0 at a polling address) or
  // bursts have passed.
  void Learn(const std::vector<std::uint8_t>& bytes) {
    try {
      const Frame frame = Decode(bytes);
      std::optional<ip::UniqueId> id;
      if (frame.address.is_long)
        id = IdentityOf(frame.address);
      else if (frame.command == 0 && frame.ResponseCode() == 0)
        id = IdentityOf(LongAddressFromIdentity(frame.Payload()));
      if (id && std::find(attached_.begin(), attached_.end(), *id) == attached_.end()) attached_.push_back(*id);
    } catch (const std::exception&) {
      // Nothing learnt from a frame that tells no identity.
    }
  }

  // The reply to 532 or 533: the subscription on success; the response code
  // and the command number otherwise.
  Frame Subscribe(Connection& connection, const Frame& request, std::uint16_t command) {
    namespace code = ip::subscription_code;
    Frame reply{FrameType::SlaveToMaster, request.address, ip::kExpandedCommand, {}};
    reply.address.burst = false;
    const std::uint8_t number[] = {static_cast<std::uint8_t>(command >> 8), static_cast<std::uint8_t>(command)};
    const auto fail = [&](std::uint8_t response_code) {
      reply.data = {response_code, 0, number[0], number[1]};
      return reply;
    };
    const bool write = command == ip::kWriteSubscription;
    const std::span<const std::uint8_t> asked = std::span<const std::uint8_t>(request.data).subspan(2);
    constexpr std::uint8_t kTooFewDataBytes = 5;
    if (asked.size() < (write ? 7u : 5u)) return fail(kTooFewDataBytes);
    ip::UniqueId id;
    std::copy(asked.begin(), asked.begin() + 5, id.begin());
    id[0] &= 0x3F;  // the master and burst bits say nothing of the device
    const bool all = id == kAllDevices;
    std::vector<ip::Subscription>& held = connection.subscriptions;
    const bool held_all = !held.empty() && held.front().device == kAllDevices;
    const auto mine = std::find_if(held.begin(), held.end(), [&](const ip::Subscription& s) { return s.device == id; });
    std::uint16_t flags = 0;
    if (write) {
      flags = static_cast<std::uint16_t>((asked[5] << 8) | asked[6]);
      if (all) {
        held.clear();  // one subscription to all devices replaces those to single ones
      } else if (held_all) {
        return fail(code::kIndividualNotAllowed);
      } else if (std::find(attached_.begin(), attached_.end(), id) == attached_.end()) {
        return fail(code::kUnknownDevice);
      } else if (mine != held.end()) {
        held.erase(mine);
      }
      if (flags != 0) held.push_back({id, flags});  // flags 0 ends the subscription
    } else {
      if (held_all && !all) return fail(code::kIndividualNotAllowed);
      if (mine == held.end()) return fail(code::kUnknownDevice);
      flags = mine->flags;
    }
    reply.data = {0, 0, number[0], number[1]};
    reply.data.insert(reply.data.end(), asked.begin(), asked.begin() + 5);  // as asked
    reply.data.push_back(static_cast<std::uint8_t>(flags >> 8));
    reply.data.push_back(static_cast<std::uint8_t>(flags));
    return reply;
  }

  static bool Covers(const Connection& connection, const ip::UniqueId& device) {
    return std::any_of(connection.subscriptions.begin(), connection.subscriptions.end(), [&](const ip::Subscription& s) {
      return (s.device == kAllDevices || s.device == device) && (s.flags & ip::subscribe::kProcessData) != 0;
    });
  }
  static bool Subscribed(const Connection& connection) {
    return InSession(connection) && !connection.close_when_sent && !connection.subscriptions.empty();
  }

  // The Responder bursts and a session listens.
  bool Publishing() const {
    return responder_.Bursting() && std::any_of(connections_list_.begin(), connections_list_.end(), Subscribed);
  }

  // A burst frame when one is due, sent to every session whose subscription
  // covers its device.
  void Publish() {
    if (!Publishing() || Clock::now() < next_burst_) return;
    next_burst_ = Clock::now() + options_.burst_period;
    std::vector<std::uint8_t> burst;
    Frame frame;
    try {
      burst = WithoutPreambles(responder_.Burst());
      if (burst.empty()) return;
      frame = Decode(burst);
    } catch (const std::exception&) {
      return;  // a device that failed sends nothing
    }
    if (frame.type != FrameType::Burst || ip::kHeaderSize + burst.size() > 0xFFFF) return;
    Learn(burst);
    const ip::UniqueId device = IdentityOf(frame.address);
    for (Connection& connection : connections_list_) {
      // A burst from a polling address is covered only by a subscription to all.
      if (!Subscribed(connection) || !Covers(connection, frame.address.is_long ? device : kAllDevices)) continue;
      ip::Message publish;
      publish.header.version = connection.stream.Version();
      publish.header.type = ip::MessageType::Notification;
      publish.header.id = ip::MessageId::TokenPassingPdu;
      publish.header.sequence = connection.publish_sequence++;
      publish.body = burst;
      Queue(connection, publish);
      published_.fetch_add(1);
      Flush(connection);
    }
  }

  void Queue(Connection& connection, const ip::Message& answer) {
    const auto bytes = ip::Encode(answer);
    if (connection.tls && connection.tls->Established()) {
      try {
        connection.tls->Write(bytes);
      } catch (const tls::TlsError&) {
        return Close(connection);
      }
      return TakeTlsOutput(connection);
    }
    connection.out.insert(connection.out.end(), bytes.begin(), bytes.end());
    if (connection.out.size() > options_.max_pending_output) Close(connection);
  }

  void Flush(Connection& connection) {
    while (!connection.closed && !connection.out.empty()) {
      const ssize_t n = ::send(connection.fd.get(), connection.out.data(), connection.out.size(), MSG_NOSIGNAL);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
      if (n <= 0) return Close(connection);
      connection.out.erase(connection.out.begin(), connection.out.begin() + n);
    }
    if (!connection.closed && connection.close_when_sent && connection.out.empty()) Close(connection);
  }

  Responder& responder_;
  HartIpServerOptions options_;
  posix::UniqueFd listener_;
  std::uint16_t port_;
  posix::WakePipe wake_;
  std::atomic<bool> stop_{false};
  std::list<Connection> connections_list_;
  std::atomic<std::size_t> connections_{0};
  std::atomic<std::uint64_t> keep_alives_{0};
  std::vector<ip::UniqueId> attached_;  // the devices known behind the server
  Clock::time_point next_burst_ = Clock::now();
  std::atomic<std::size_t> published_{0};
};

HartIpServer::HartIpServer(Responder& responder, HartIpServerOptions options)
    : loop_(std::make_unique<Loop>(responder, std::move(options))) {
  thread_ = std::thread([this] { loop_->Run(); });
}

HartIpServer::~HartIpServer() { Stop(); }

std::uint16_t HartIpServer::Port() const { return loop_->port(); }

std::size_t HartIpServer::Connections() const { return loop_->connections(); }

std::uint64_t HartIpServer::KeepAlives() const { return loop_->keep_alives(); }
std::size_t HartIpServer::Published() const { return loop_->published(); }

void HartIpServer::Stop() {
  loop_->RequestStop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace hart
