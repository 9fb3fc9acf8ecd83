// The server end of HART-IP over TCP: puts a Responder behind a port.
//
//   hart::HartIpServer server(transmitter, {.port = 0});   // 0: any free port
//   connect to server.Port() ...
//   server.Stop();                                         // or let it go
//
// One thread serves every connection with poll(), so the Responder is
// called from that thread only, one frame at a time.
//
// A connection must initiate a session within 2 s of connecting (the
// initiate timeout). Until it has, it holds one of the places for
// connections waiting to initiate; when a new connection finds them all
// taken, the one that has waited longest is closed to make room, so that
// connections that never initiate cannot keep a client out. At most 8
// sessions are open at a time: a session initiate beyond is answered "all
// available sessions in use" (status 15), and one of a version above those
// served "version not supported" (status 14, in a header of the newest
// version served); the connection is closed once the answer is sent.
//
// Version 2 (with TLS settings in the options): the session initiate is
// answered in plain, then TLS with pre-shared keys starts on the connection
// and carries everything after; the handshake must be done within the
// initiate timeout. The session counts among the 8 only once its handshake
// has succeeded; until then it holds one of 8 places for handshakes, and a
// new one beyond closes the one that began longest ago, so that clients
// without the key cannot keep one that has it out. A handshake that succeeds
// when the 8 sessions have been taken meanwhile is closed (a TLS close). A
// failed handshake closes that connection after the alert that says why.
// Without TLS settings a version-2 session initiate is answered "security not
// initialized" (status 9); with version 1 not accepted, a version-1 one is
// answered 14 in a version-2 header. Inside TLS the rules below hold alike.
//
// Publishing: a session subscribes with command 533 and reads its
// subscription with 532 (see hartip.h), answered by the server itself. It
// subscribes to every device (all-zero identity) or to devices one by one,
// not both: 532 or 533 for one device while subscribed to all answers 9; one
// for a device the server does not know, or 532 for a subscription the
// session does not hold, answers 65; fewer than the 7 (533) or 5 (532) data
// bytes after the command number answer 5. While the Responder bursts and a
// session's subscription to its device asks for process data, the server
// takes a burst frame every burst period and sends it to each such session
// as a notification, with the session's own sequence numbers (from 0). The
// subscription ends with the session. A subscriber that does not read its
// publishes is closed like any client that does not take its answers.
//
// Then keep-alives,
// token-passing PDUs and the session close are answered, each with the
// request's sequence number. A PDU the Responder stays silent to gets no
// answer (as on the loop, the client times out). A connection that sends
// bytes that are no HART-IP message, a PDU that is no frame, a message above
// the size limit, stops in the middle of a message, or stays silent beyond
// its inactivity timer, is closed; the others are not affected.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "hart/hartip_session.h"
#include "hart/transport.h"

namespace hart::tls {
class Context;
}

namespace hart {

struct HartIpServerOptions {
  std::string listen_address = "127.0.0.1";  // IPv4 or IPv6 literal; "0.0.0.0" for every interface
  std::uint16_t port = ip::kDefaultPort;      // 0: a free port, see Port()
  std::size_t max_sessions = 8;               // a session initiate beyond is answered status 15
  // Version-2 sessions in their TLS handshake, held at once; a new one
  // beyond closes the one that began its handshake longest ago.
  std::size_t max_handshakes = 8;
  // Connections that have not initiated yet, held at once; a new one beyond
  // closes the one that has waited longest.
  std::size_t max_waiting = 8;
  std::size_t max_message_size = 1024;        // bytes, header included; a PDU needs at most 272
  // A session's inactivity timer is the client's, but at least the minimum
  // and at most the maximum (status 8 tells the client it was adjusted).
  std::chrono::milliseconds min_inactivity{1000};
  std::chrono::milliseconds max_inactivity{600000};
  // A connection that has not initiated a session by then is closed.
  std::chrono::milliseconds initiate_timeout{2000};
  // A message begun must be complete within this.
  std::chrono::milliseconds message_timeout{2000};
  // Answers a client does not take beyond this many bytes close its session.
  std::size_t max_pending_output = 64 * 1024;
  // Version-2 sessions (TLS with pre-shared keys): the server's TLS settings,
  // tls::Context::Server(keys). Without them a version-2 session initiate is
  // answered "security not initialized" (status 9).
  std::shared_ptr<const tls::Context> tls = nullptr;
  // Version-1 sessions, without authentication. When false, their session
  // initiate is answered "version not supported" (status 14) in a version-2
  // header.
  bool accept_version1 = true;
  // A Responder in burst mode with subscribers is asked for a burst frame
  // this often: about as often as a device on a 1200 baud loop bursts
  // command 1 or 3.
  std::chrono::milliseconds burst_period{250};
};

class HartIpServer {
 public:
  // Binds, listens and starts serving. Throws std::system_error (address in
  // use, ...) and std::invalid_argument (an address that is no IP literal).
  // `responder` must outlive the server.
  HartIpServer(Responder& responder, HartIpServerOptions options = {});
  ~HartIpServer();  // Stop()
  HartIpServer(const HartIpServer&) = delete;
  HartIpServer& operator=(const HartIpServer&) = delete;

  // The port bound (the one chosen when asked for 0).
  std::uint16_t Port() const;
  // Connections open now, sessions and connections waiting to initiate:
  // counted from their accept, before anything is answered on them, until
  // the server closes them, so that a peer that has seen its connection
  // closed finds it no longer counted. A connection the peer closes first
  // stays counted until the server has noticed.
  std::size_t Connections() const;
  // Keep-alive requests answered on sessions so far, over all connections.
  std::uint64_t KeepAlives() const;
  // Publish messages sent so far (each session's counted).
  std::size_t Published() const;
  // Closes every connection and the listening socket; returns once the
  // serving thread has ended. Repeatable.
  void Stop();

 private:
  class Loop;
  std::unique_ptr<Loop> loop_;
  std::thread thread_;
};

}  // namespace hart
