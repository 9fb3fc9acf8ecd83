// HART-IP client and server over loopback: frames end to end, several
// sessions at once, sessions that misbehave closed without disturbing the
// others, the captured exchanges answered byte for byte, and a client facing
// a server that misbehaves.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "hart/hartip.h"
#include "hart/hartip_link.h"
#include "hart/hartip_server.h"
#include "hex.h"
#include "link_test_support.h"
#include "raw_client.h"

namespace hart_test {
namespace {

using hart::LinkError;
using hart::posix::UniqueFd;
using std::chrono::milliseconds;
using Kind = LinkError::Kind;

// Shared by the fixture's server and the cut-short case below, so that the time allowed for the
// close follows the server's setting.
constexpr milliseconds kMessageTimeout{2500};

// Each test gets a fresh device and a server on a port the system picks (port 0), so tests read
// server_.Port() and never assume a number. The low minimum of 100 ms lets them ask for timers of
// 200 or 300 ms without having them raised.
class HartIpLink : public testing::Test {
 protected:
  // The constructor opens the session, so a refusal shows up here as an exception and not at the
  // first exchange.
  hart::HartIpTransport Connect(milliseconds inactivity = milliseconds(60000)) {
    return hart::HartIpTransport({.port = server_.Port(), .inactivity_close = inactivity});
  }
  // Builds the expected reply from the same EchoDevice::Reply the tests use elsewhere, without
  // preambles, because that is how replies travel over this link.
  std::vector<std::uint8_t> Expected(const hart::Frame& request) {
    return hart::Encode(EchoDevice::Reply(request), 0);
  }

  // The device has to be declared before the server, which is constructed with it and, being
  // destroyed first, stops before the device goes.
  EchoDevice device_;
  hart::HartIpServer server_{device_, {.port = 0, .min_inactivity = milliseconds(100),
                                       .message_timeout = kMessageTimeout}};
};

TEST_F(HartIpLink, ExchangesFramesWithTheServedDevice) {
  auto link = Connect();
  EXPECT_EQ(link.Name(), "hart-ip://127.0.0.1:" + std::to_string(server_.Port()));
  // The request may bring preambles; the reply comes without, as sent.
  const auto command0 = Request(0);
  EXPECT_EQ(ToHex(link.Exchange(hart::Encode(command0), kTimeout)), ToHex(Expected(command0)));
  // Command and data both change with i (commands 128 to 132), so a reply that belonged to an
  // earlier exchange would not compare equal.
  for (std::uint8_t i = 0; i < 5; ++i) {
    const auto echo = Request(static_cast<std::uint8_t>(128 + i), {i, 0x55, 0xaa});
    EXPECT_EQ(ToHex(link.Exchange(hart::Encode(echo, 0), kTimeout)), ToHex(Expected(echo)));
  }
  // The frame stops after its address byte. The fault lies in the caller's request, so it surfaces
  // as a FrameError and not as a LinkError.
  EXPECT_THROW(link.Exchange({0xff, 0xff, 0x02, 0x80}, kTimeout), hart::FrameError);
}

TEST_F(HartIpLink, ServesSeveralSessionsAtOnce) {
  constexpr int kClients = 4;
  // One slot per client, sized before the threads start: each thread writes only its own element,
  // so no lock is needed. The slots are read after the joins.
  std::vector<std::string> failures(kClients);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&, c] {
      // An exception that left the thread function would end the whole test program, so it is
      // turned into text for the main thread to compare.
      try {
        auto link = Connect();
        for (std::uint8_t i = 0; i < 20; ++i) {
          // The client number travels in the data, so a reply delivered to the wrong session shows
          // up as a wrong reply.
          const auto echo = Request(3, {static_cast<std::uint8_t>(c), i});
          if (link.Exchange(hart::Encode(echo), kTimeout) != Expected(echo)) failures[c] = "wrong reply";
        }
      } catch (const std::exception& error) {
        failures[c] = error.what();
      }
    });
  for (auto& client : clients) client.join();
  EXPECT_EQ(failures, std::vector<std::string>(kClients));
  // 4 clients times 20 requests make 80 calls: no request was lost or passed to the device twice.
  EXPECT_EQ(device_.Calls(), kClients * 20);
}

// A reply that comes after its exchange timed out is not taken for the next
// exchange's reply.
TEST_F(HartIpLink, TimesOutAndPassesOverTheLateReply) {
  // The first exchange gives up after 100 ms while its answer takes 400 ms, so that answer arrives
  // during the second exchange. Both requests use command 1 and differ in their data, 1 and 2, so
  // only the data tells a late reply from the right one.
  device_.delay_first_ms = 400;
  auto link = Connect();
  const auto first = Request(1, {1});
  EXPECT_THROW(link.Exchange(hart::Encode(first), milliseconds(100)), LinkError);
  const auto second = Request(1, {2});
  EXPECT_EQ(ToHex(link.Exchange(hart::Encode(second), kTimeout)), ToHex(Expected(second)));

  const auto started = std::chrono::steady_clock::now();
  // A try block in place of EXPECT_THROW, because the kind of the error is checked too;
  // ADD_FAILURE covers the case where nothing is thrown.
  try {
    link.Exchange(hart::Encode(Request(EchoDevice::kSilent)), milliseconds(200));
    ADD_FAILURE() << "no error";
  } catch (const LinkError& error) {
    EXPECT_EQ(error.kind(), Kind::Timeout);
  }
  // Bounds the wait from above: 200 ms for the exchange itself, with kTimeout as slack for a slow
  // machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(200) + kTimeout);
}

// Each misbehaving connection is closed, and soon (well before the message
// timeout, but for a message cut short); a session opened before it goes on.
TEST_F(HartIpLink, ClosesOnlyTheSessionThatMisbehaves) {
  // The gap between the two limits is what proves the point: a close within 1000 ms cannot have
  // come from the message timeout of 2500 ms.
  const milliseconds soon{1000}, after_the_message_timeout{kMessageTimeout + kTimeout};
  const struct {
    const char* what;
    // The bytes follow the header layout of version, type, id, status, two sequence bytes and a
    // two-byte count that includes the 8 header bytes. The message cut short announces 0x14 = 20
    // bytes and sends 12. The oversized one announces 0x07d0 = 2000 and sends 1208, so it has to
    // be refused before it is complete.
    std::string bytes;
    // False for the rows about a connection without a session, or whose own bytes are the session
    // initiate. The silence row asks for 0xc8 = 200 ms, which is above the minimum of 100 and
    // therefore stands.
    bool initiate_first;
    milliseconds closed_within;
  } kCases[] = {
      {"garbage", "de ad be ef 00 11 22 33 44 55", true, soon},
      {"a message cut short", "01 00 03 00 00 02 00 14 02 80 00 00", true, after_the_message_timeout},
      {"a PDU whose frame fails its check", "01 00 03 00 00 02 00 0d 02 80 00 00 83", true, soon},
      {"a PDU carrying a reply frame", "01 00 03 00 00 02 00 0f 06 80 00 02 00 00 84", true, soon},
      {"a message above the size limit", "01 00 03 00 00 02 07 d0 " + std::string(2400, '0'), true, soon},
      {"a PDU before the session", "01 00 03 00 00 02 00 0d 02 80 00 00 82", false, soon},
      {"a session initiate without its timer", "01 00 00 00 00 01 00 09 01", false, soon},
      {"silence beyond the inactivity timer", "01 00 00 00 00 01 00 0d 01 00 00 00 c8", false, soon},
      {"no session initiate", "", false, hart::HartIpServerOptions{}.initiate_timeout + kTimeout},
  };
  // Opened before the loop and used after each case, so one session has to survive all of the bad
  // ones.
  auto good = Connect();
  const auto echo = Request(9, {7});
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.what);
    RawClient bad(server_.Port());
    if (test.initiate_first) {
      ASSERT_EQ(bad.Initiate(1), 0);
    }
    // For the last row this sends no bytes, which leaves the server's initiate timeout as the
    // reason to close.
    bad.Send(Hex(test.bytes));
    EXPECT_TRUE(bad.ClosedWithin(test.closed_within));
    // A connection the client has seen closed is no longer counted.
    EXPECT_EQ(server_.Connections(), 1u);
    EXPECT_EQ(good.Exchange(hart::Encode(echo), kTimeout), Expected(echo));
  }
}

TEST_F(HartIpLink, AnswersSessionMessages) {
  using hart::ip::MessageId;
  using hart::ip::MessageType;
  // A raw client, because the test needs to see header fields and to send ids that the transport
  // would not send.
  RawClient client(server_.Port());
  // A timer below the server's minimum is raised to it, and said so.
  client.Send(hart::ip::Encode({{.id = MessageId::SessionInitiate, .sequence = 7},
                                hart::ip::EncodeSessionInitiate({1, 10})}));
  auto answer = client.Receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->header.status, hart::ip::session_status::kTimerAdjusted);
  EXPECT_EQ(answer->header.sequence, 7);
  // The client asked for 10 ms and the answer must carry 100, the fixture's minimum, with the
  // first field left at 1.
  EXPECT_EQ(hart::ip::DecodeSessionInitiate(answer->body), (hart::ip::SessionInitiate{1, 100}));

  // The order matters, since all messages share one connection. The second session initiate and
  // the unknown id 77 must leave the session running for the messages after them, and the session
  // close comes last because the server then hangs up.
  const struct {
    MessageId id;
    MessageType type;
    std::uint8_t status;
  } kAnswers[] = {
      {MessageId::KeepAlive, MessageType::Response, 0},
      {MessageId::SessionInitiate, MessageType::Response, hart::ip::session_status::kAlreadyEstablished},
      {static_cast<MessageId>(77), MessageType::Nak, 0},
      {MessageId::SessionClose, MessageType::Response, 0},
  };
  // Incremented before each send, so the four messages carry 101 to 104 and each answer must
  // repeat its own number. The session runs on the 100 ms timer granted above, so a longer pause
  // between these messages would let the server close it.
  std::uint16_t sequence = 100;
  for (const auto& expected : kAnswers) {
    SCOPED_TRACE(static_cast<int>(expected.id));
    // A session initiate without its body would be closed as malformed, not answered; the other
    // messages are sent with a header alone.
    const std::vector<std::uint8_t> body =
        expected.id == MessageId::SessionInitiate ? hart::ip::EncodeSessionInitiate({1, 60000}) : std::vector<std::uint8_t>{};
    client.Send(hart::ip::Encode({{.id = expected.id, .sequence = ++sequence}, body}));
    answer = client.Receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->header.id, expected.id);
    EXPECT_EQ(answer->header.type, expected.type);
    EXPECT_EQ(answer->header.status, expected.status);
    EXPECT_EQ(answer->header.sequence, sequence);
  }
  EXPECT_TRUE(client.ClosedWithin(kTimeout));
}

TEST_F(HartIpLink, KeepsAnIdleSessionAliveAndClosesItOnDestruction) {
  {
    // The inner block ends the link's life, which sends the session close that the last check
    // waits for. Three keep-alives at 150 ms intervals take about 450 ms, well past the 300 ms
    // timer.
    auto link = Connect(milliseconds(300));
    // 300 ms lies above the server's minimum, so it is granted unchanged.
    EXPECT_EQ(link.GrantedInactivity(), milliseconds(300));
    // Three keep-alives, one every half inactivity time, answered on the one
    // session: it outlived its inactivity time because of them.
    ASSERT_TRUE(Eventually(kTimeout, [&] { return server_.KeepAlives() >= 3; })) << server_.KeepAlives();
    EXPECT_EQ(server_.Connections(), 1u);
    const auto echo = Request(5, {1});
    EXPECT_EQ(link.Exchange(hart::Encode(echo), kTimeout), Expected(echo));
  }
  // The session close is answered before the server closes its end.
  EXPECT_TRUE(Eventually(kTimeout, [&] { return server_.Connections() == 0; })) << server_.Connections();
}

// Polls the server until `count` connections are open, or gives up after
// the deadline.
bool ConnectionsReach(const hart::HartIpServer& server, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (server.Connections() != count && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(5));
  // Asks the server once more rather than reporting how the loop ended, so a count reached right
  // at the deadline still passes.
  return server.Connections() == count;
}

// Returns the text of the error so that callers can compare it whole, and checks its kind on the
// way. If the session does open, the link is closed at the end of the try block and "no error"
// makes the caller's comparison fail.
std::string ErrorOpening(std::uint16_t port) {
  try {
    hart::HartIpTransport link({.port = port});
  } catch (const LinkError& error) {
    EXPECT_EQ(error.kind(), Kind::Closed);
    return error.what();
  }
  return "no error";
}

// A ninth client is told why it gets no session, in so many words, and is
// then closed; once a session ends, a client gets in again.
TEST_F(HartIpLink, TellsAClientBeyondTheSessionLimitThatAllSessionsAreInUse) {
  // Held by pointer so that a single session can be ended later by dropping its element. Eight
  // sessions fill the server, whose options in the fixture leave the limit at its default.
  std::vector<std::unique_ptr<hart::HartIpTransport>> sessions;
  for (int i = 0; i < 8; ++i)
    sessions.push_back(std::make_unique<hart::HartIpTransport>(hart::HartIpOptions{.port = server_.Port()}));

  RawClient ninth(server_.Port());
  ninth.Send(hart::ip::Encode({{.id = hart::ip::MessageId::SessionInitiate, .sequence = 9},
                               hart::ip::EncodeSessionInitiate({1, 60000})}));
  const auto answer = ninth.Receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->header.type, hart::ip::MessageType::Response);
  EXPECT_EQ(answer->header.id, hart::ip::MessageId::SessionInitiate);
  EXPECT_EQ(answer->header.status, hart::ip::session_status::kAllSessionsInUse);
  EXPECT_EQ(answer->header.sequence, 9);
  EXPECT_TRUE(ninth.ClosedWithin(kTimeout));

  // The same refusal seen through the transport, which has to turn status 15 into words.
  EXPECT_EQ(ErrorOpening(server_.Port()),
            "hart-ip://127.0.0.1:" + std::to_string(server_.Port()) +
                ": the server refused the session: all available sessions in use (status 15)");
  sessions.pop_back();  // closes its session
  // The server notices the close in its own time. Connecting before the count has dropped to 7
  // could meet a full server and be refused.
  ASSERT_TRUE(ConnectionsReach(server_, 7));
  auto again = Connect();
  const auto echo = Request(6, {6});
  EXPECT_EQ(again.Exchange(hart::Encode(echo), kTimeout), Expected(echo));
}

// A server without keys answers a version-2 session initiate "security not
// initialized" in a version-2 header, and one of a version above 2 "version
// not supported" in a version-1 header (the only one it serves), however
// their bytes arrive; another message of another version is closed without
// an answer.
TEST_F(HartIpLink, AnswersASessionInitiateOfAnotherVersionItCannotServe) {
  // Version 2, sequence 5 and a count of 0x0d = 13: the 8 header bytes and a 5-byte body whose
  // timer is 0xea60 = 60000 ms.
  const std::string initiate_v2 = "02 00 00 00 00 05 00 0d 01 00 00 ea 60";
  using namespace hart::ip::session_status;
  const struct {
    const char* what;
    std::vector<std::string> pieces;
    // Both are empty when no answer may come. The version is that of the answer's header, which
    // for a version-3 request is 1 and not 3.
    std::optional<std::uint8_t> version, status;  // of the answer
  } kCases[] = {
      {"version 2 in one piece", {initiate_v2}, 2, kSecurityNotInitialized},
      {"version 2, header cut after three bytes", {"02 00 00", "00 00 05 00 0d 01 00 00 ea 60"}, 2,
       kSecurityNotInitialized},
      {"version 2, body cut after the header", {"02 00 00 00 00 05 00 0d", "01 00 00 ea 60"}, 2,
       kSecurityNotInitialized},
      {"version 3", {"03 00 00 00 00 05 00 0d 01 00 00 ea 60"}, 1, kVersionNotSupported},
      {"version 3, body cut after the header", {"03 00 00 00 00 05 00 0d", "01 00 00 ea 60"}, 1, kVersionNotSupported},
      {"a version-2 keep-alive first", {"02 00 02 00 00 05 00 08"}, std::nullopt, std::nullopt},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.what);
    RawClient client(server_.Port());
    // Each piece goes out in a send of its own, so the server has to cope with a header or a body
    // that is still incomplete.
    for (const std::string& piece : test.pieces) client.Send(Hex(piece));
    // Where no answer is due the wait is kept to 300 ms, as nothing is gained by waiting out the
    // full timeout.
    const auto answer = client.Receive(test.status ? kTimeout : milliseconds(300));
    if (test.status) {
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->header.version, test.version);
      EXPECT_EQ(answer->header.type, hart::ip::MessageType::Response);
      EXPECT_EQ(answer->header.id, hart::ip::MessageId::SessionInitiate);
      EXPECT_EQ(answer->header.status, test.status);
      EXPECT_EQ(answer->header.sequence, 5);
    } else {
      EXPECT_FALSE(answer);
    }
    EXPECT_TRUE(client.ClosedWithin(kTimeout));
  }
  // None of these connections got a session, so nothing may have reached the device.
  EXPECT_EQ(device_.Calls(), 0);
}

// Connections that never initiate hold every place there is for them, and
// the initiate timeout is far off: the client that comes next gets its
// session at once, because the connection that waited longest gives way.
TEST(HartIpServer, LetsAClientInWhileIdleConnectionsHoldEveryPlace) {
  EchoDevice device;
  // With ten minutes to initiate, the timeout cannot free a place during the test; only giving way
  // can.
  hart::HartIpServer server(device, {.port = 0, .initiate_timeout = std::chrono::minutes(10)});
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 8; ++i) idle.push_back(std::make_unique<RawClient>(server.Port()));
  // All eight must have been accepted first. Otherwise the new client could find a free place and
  // no connection would have to give way.
  ASSERT_TRUE(ConnectionsReach(server, 8));

  hart::HartIpTransport client({.port = server.Port()});
  const auto echo = Request(7, {7});
  EXPECT_EQ(client.Exchange(hart::Encode(echo), kTimeout), hart::Encode(EchoDevice::Reply(echo), 0));
  EXPECT_TRUE(idle.front()->ClosedWithin(kTimeout));
  // The newest connection must still be open. This check runs for its full 100 ms when it passes,
  // so it is kept short.
  EXPECT_FALSE(idle.back()->ClosedWithin(milliseconds(100)));
  EXPECT_EQ(server.Connections(), 8u);  // seven waiting, one session
}

TEST_F(HartIpLink, RefusesSessionsBeyondTheLimitAndOpensALostOneAgain) {
  EchoDevice device;
  // A server of its own with one place, held by pointer so that the test can stop it midway. The
  // fixture's server is not used here.
  auto small = std::make_unique<hart::HartIpServer>(device, hart::HartIpServerOptions{.port = 0, .max_sessions = 1});
  // Noted now, because the server is gone by the time the port is needed again.
  const std::uint16_t port = small->Port();
  hart::HartIpTransport first({.port = port});
  try {
    hart::HartIpTransport second({.port = port});
    ADD_FAILURE() << "a second session was accepted";
  } catch (const LinkError& error) {
    EXPECT_EQ(error.kind(), Kind::Closed);
  }
  // The server goes and comes back on the same port: the exchange in between
  // finds the connection closed, the next one opens a new session.
  small.reset();
  const auto echo = Request(4, {4});
  try {
    // The exchange that meets the lost connection fails and is not repeated behind the caller's
    // back; the caller decides whether to send again.
    first.Exchange(hart::Encode(echo), kTimeout);
    ADD_FAILURE() << "no error";
  } catch (const LinkError& error) {
    EXPECT_EQ(error.kind(), Kind::Closed);
  }
  hart::HartIpServer again(device, {.port = port});
  // The same link object recovers by itself: the exchange opens a session with the new server
  // before it sends the request.
  EXPECT_EQ(first.Exchange(hart::Encode(echo), kTimeout), Expected(echo));
}

// Without a port the default is 5094. An IPv6 address needs brackets to be given a port; without
// them, as in fe80::1, its colons all belong to the host.
TEST(HartIpEndpoint, ParsesHostAndPort) {
  const struct {
    const char* text;
    const char* host;
    std::uint16_t port;
  } kCases[] = {
      {"127.0.0.1", "127.0.0.1", 5094},       {"localhost:20004", "localhost", 20004},
      {"[::1]:6000", "::1", 6000},            {"[::1]", "::1", 5094},
      {"fe80::1", "fe80::1", 5094},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.text);
    const auto endpoint = hart::ParseEndpoint(test.text);
    EXPECT_EQ(endpoint.host, test.host);
    EXPECT_EQ(endpoint.port, test.port);
  }
  // An empty host, an empty port, a port outside 1 to 65535, trailing characters, a bracket left
  // open and a port without its colon are all refused, not replaced by the default.
  for (const char* bad : {"", ":5094", "host:", "host:0", "host:65536", "host:12x", "[::1", "[::1]6000"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(hart::ParseEndpoint(bad), std::invalid_argument);
  }
}

// Plays the captured server's device: each captured request frame gets the
// captured reply frame.
class CapturedDevice : public hart::Responder {
 public:
  // Exchanges without a HART frame, such as session messages, are passed over. Keys go through Hex
  // and ToHex so that the spelling in the file does not matter. If a request occurs twice, the
  // later reply replaces the earlier one.
  explicit CapturedDevice(const nlohmann::json& vectors) {
    for (const auto& exchange : vectors["exchanges"])
      if (exchange.contains("hart_request"))
        replies_[ToHex(Hex(exchange["hart_request"].get<std::string>()))] = Hex(exchange["hart_reply"].get<std::string>());
  }
  std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& request) override {
    const auto found = replies_.find(ToHex(request));
    // A request that was not captured yields an empty vector instead of an exception.
    return found == replies_.end() ? std::vector<std::uint8_t>{} : found->second;
  }

 private:
  std::map<std::string, std::vector<std::uint8_t>> replies_;
};

TEST(HartIpServer, AnswersTheCapturedRequestsAsTheCapturedServerDid) {
  std::ifstream file(KTX_HART_FOREIGN_VECTORS);
  // If the file cannot be opened, parse throws on the empty input and the test fails here.
  const auto vectors = nlohmann::json::parse(file);
  CapturedDevice device(vectors);
  hart::HartIpServer server(device, {.port = 0});
  RawClient client(server.Port());
  // The exchanges run in file order over one connection, because each answer depends on the
  // session state left by those before it.
  for (const auto& exchange : vectors["exchanges"]) {
    SCOPED_TRACE(exchange["what"].get<std::string>());
    client.Send(Hex(exchange["hartip_request"].get<std::string>()));
    const auto answer = client.Receive();
    ASSERT_TRUE(answer);
    // The decoded answer is encoded again, which brings header and body alike into the byte
    // comparison.
    EXPECT_EQ(ToHex(hart::ip::Encode(*answer)), ToHex(Hex(exchange["hartip_response"].get<std::string>())));
  }
  EXPECT_TRUE(client.ClosedWithin(kTimeout));
}

// A server of the test's own: accepts one connection, answers the session
// initiate as told, then runs `script` on each request.
class ScriptedServer {
 public:
  using Script = std::function<std::vector<std::uint8_t>(const hart::ip::Message&)>;
  ScriptedServer(std::uint8_t initiate_status, Script script, std::uint8_t initiate_version = hart::ip::kVersion)
      : listener_(ListenOnLoopback(port_)) {
    // The thread starts in the constructor body, once the listener exists, so a client may connect
    // at once and wait in the backlog. The script is captured by copy because the parameter ends
    // with the constructor.
    thread_ = std::thread([this, initiate_status, initiate_version, script] {
      pollfd entry{listener_.get(), POLLIN, 0};
      // Limits the wait for a client to 5 seconds. Without it the join in the destructor would
      // hang if none ever connected.
      if (::poll(&entry, 1, 5000) <= 0) return;
      UniqueFd peer(::accept(listener_.get(), nullptr, nullptr));
      for (bool first = true;; first = false) {
        // TCP may deliver a message in parts, so reading goes on until the 8 header bytes are
        // there and then the whole length they announce.
        const auto bytes = ReadUntil(peer.get(), kTimeout, [](const std::vector<std::uint8_t>& got) {
          return got.size() >= 8 && got.size() >= hart::ip::DecodeHeader(got).byte_count;
        });
        // Less than a header means that the client has closed or has gone quiet; either ends the
        // thread.
        if (bytes.size() < 8) return;
        const auto request = hart::ip::Decode(bytes);
        // Starting from a copy of the request keeps its id, sequence and body, so the client sees
        // an answer that matches its request and grants the timer it asked for.
        auto answer = request;
        answer.header.type = hart::ip::MessageType::Response;
        answer.header.status = initiate_status;
        answer.header.version = initiate_version;
        // The first message gets the prepared answer without the script being called, so a test
        // that only refuses the session can pass an empty script.
        const auto out = first ? hart::ip::Encode(answer) : script(request);
        if (out.empty()) return;  // hang up
        ::send(peer.get(), out.data(), out.size(), MSG_NOSIGNAL);
        if (request.header.id == hart::ip::MessageId::SessionClose) return;
      }
    });
  }
  // The join comes before the members are destroyed, so the thread never uses a closed listener.
  // It returns once the client is gone or a wait has run out.
  ~ScriptedServer() { thread_.join(); }
  std::uint16_t port() const { return port_; }

 private:
  // Has to stay above listener_: members are initialised in order of declaration, and placed after
  // it this initialiser would set the port back to 0.
  std::uint16_t port_ = 0;  // set while listener_ is made
  UniqueFd listener_;
  std::thread thread_;
};

TEST(HartIpTransport, ReportsAServerThatMisbehaves) {
  const auto reply_with = [](const std::string& body, hart::ip::MessageType type = hart::ip::MessageType::Response) {
    // Captures by copy, since body and type are parameters of a call that has returned by the time
    // the script runs. Id and sequence are left as received, so only the type or the body can be
    // what the client objects to.
    return [=](const hart::ip::Message& request) {
      auto answer = request;
      answer.header.type = type;
      answer.body = Hex(body);
      return hart::ip::Encode(answer);
    };
  };
  // The failing reply has parity 85 where 06 ^ 80 ^ 02 = 84 is right. The request frame is correct
  // in itself and is refused only because it is not a reply.
  const struct {
    const char* what;
    ScriptedServer::Script script;
    Kind kind;
  } kCases[] = {
      {"garbage", [](const hart::ip::Message&) { return Hex("ff ee dd cc bb aa 99 88"); }, Kind::Malformed},
      {"hangs up", [](const hart::ip::Message&) { return std::vector<std::uint8_t>{}; }, Kind::Closed},
      {"a reply frame failing its check", reply_with("06 80 00 02 00 00 85"), Kind::Malformed},
      {"a request frame for a reply", reply_with("02 80 00 00 82"), Kind::Malformed},
      {"a NAK", reply_with("", hart::ip::MessageType::Nak), Kind::Malformed},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.what);
    // Status 0 lets the session open, so the error comes from the exchange. The link is declared
    // after the server and therefore goes first, which ends the connection the server's thread is
    // reading before that thread is joined.
    ScriptedServer server(0, test.script);
    hart::HartIpTransport link({.port = server.port(), .setup_timeout = milliseconds(500)});
    try {
      link.Exchange(hart::Encode(Request(0)), kTimeout);
      ADD_FAILURE() << "no error";
    } catch (const LinkError& error) {
      EXPECT_EQ(error.kind(), test.kind) << error.what();
    }
  }
}

TEST(HartIpTransport, FailsToOpenARefusedOrMissingSession) {
  const struct {
    std::uint8_t status;
    std::uint8_t version;
    const char* error;  // after "hart-ip://127.0.0.1:PORT: "
  } kRefusals[] = {
      {15, 1, "the server refused the session: all available sessions in use (status 15)"},
      {14, 2, "the server refused the session: version not supported (status 14); "
              "the server speaks HART-IP version 2, this client version 1 (version 2: hart-ips:// with a pre-shared key)"},
      {0, 2, "the server speaks HART-IP version 2, this client version 1 (version 2: hart-ips:// with a pre-shared key)"},
      {14, 3, "the server refused the session: version not supported (status 14); "
              "the server speaks HART-IP version 3, this client version 1"},
      {77, 1, "the server refused the session: status 77"},
  };
  for (const auto& test : kRefusals) {
    SCOPED_TRACE(test.error);
    // The script stays empty because the client gives up after the first answer.
    ScriptedServer refusing(test.status, {}, test.version);
    EXPECT_EQ(ErrorOpening(refusing.port()),
              "hart-ip://127.0.0.1:" + std::to_string(refusing.port()) + ": " + test.error);
  }
  std::uint16_t unused = 0;
  {
    EchoDevice device;
    // The temporary server takes a free port and is destroyed at the end of this statement, which
    // leaves a port number where nothing listens any more.
    unused = hart::HartIpServer(device, {.port = 0}).Port();
  }
  try {
    hart::HartIpTransport link({.port = unused});
    ADD_FAILURE() << "no error";
  } catch (const LinkError& error) {
    // A connection that cannot be made is reported with the same kind as a refused session.
    EXPECT_EQ(error.kind(), Kind::Closed);
  }
}

}  // namespace
}  // namespace hart_test
