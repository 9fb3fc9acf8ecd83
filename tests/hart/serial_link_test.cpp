// The serial link over a pseudo-terminal pair: the transport on the slave
// side, and on the master side either the responder loop or the test itself
// writing what a modem might deliver.
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "hart/serial_link.h"
#include "hex.h"
#include "link_test_support.h"
#include "sim/transmitter.h"

namespace hart_test {
namespace {

using hart::LinkError;
using hart::posix::UniqueFd;
using std::chrono::milliseconds;
using Kind = LinkError::Kind;

constexpr milliseconds kTimeout{2000};

class SerialLink : public testing::Test {
 protected:
  void SetUp() override {
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    master_.Reset(master);
    slave_.Reset(slave);  // held open so that the master sees no hang-up
    path_ = name;
    // The modem's end reads and writes bytes as they are.
    termios raw{};
    ::tcgetattr(master, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(master, TCSANOW, &raw);
  }

  // A pseudo-terminal does not keep the HART line settings (see
  // RefusesWhatItCannotOpen); raw mode is all it needs.
  hart::SerialOptions Options(std::string path = {}) const {
    return {.path = path.empty() ? path_ : path, .line_settings = false};
  }

  // Reads one request frame from the master side (as the loop would).
  std::vector<std::uint8_t> ReadRequest() {
    return ReadUntil(master_.get(), kTimeout, [](const std::vector<std::uint8_t>& got) {
      try {
        return hart::Decode(got).type == hart::FrameType::MasterToSlave;
      } catch (const hart::FrameError&) {
        return false;
      }
    });
  }
  void WriteMaster(const std::vector<std::uint8_t>& bytes) {
    ASSERT_EQ(::write(master_.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  UniqueFd master_, slave_;
  std::string path_;
};

TEST_F(SerialLink, ExchangesFramesWithTheResponderLoop) {
  EchoDevice device;
  hart::SerialResponderLoop loop(device, std::move(master_), Options("pty master"));
  hart::SerialTransport link(Options());
  EXPECT_EQ(link.Name(), "serial:" + path_);

  std::size_t answered = 0;
  for (const auto& request : {Request(0), Request(1), Request(144, {0x96, 1, 2, 3})}) {
    SCOPED_TRACE(static_cast<int>(request.command));
    const auto reply = link.Exchange(hart::Encode(request, 0), kTimeout);
    EXPECT_EQ(ToHex(reply), ToHex(hart::Encode(EchoDevice::Reply(request), 5)));  // five preambles, as sent
    // The loop counts a reply before it writes it: once read, it is counted.
    EXPECT_EQ(loop.Answered(), ++answered);
  }
  try {
    link.Exchange(hart::Encode(Request(EchoDevice::kSilent)), milliseconds(300));
    ADD_FAILURE() << "no error";
  } catch (const LinkError& error) {
    EXPECT_EQ(error.kind(), Kind::Timeout);
  }
}

TEST_F(SerialLink, TheLoopIgnoresAFrameFailingItsCheckAndAnswersTheNext) {
  EchoDevice device;
  hart::SerialResponderLoop loop(device, std::move(master_), Options("pty master"));
  // The transport's end, raw: the test writes and reads as the master would.
  termios raw{};
  ::tcgetattr(slave_.get(), &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave_.get(), TCSANOW, &raw);
  auto bad = hart::Encode(Request(1));
  bad.back() ^= 0x01;
  auto bytes = Hex("00 13 ff");  // noise first
  bytes.insert(bytes.end(), bad.begin(), bad.end());
  const auto good = hart::Encode(Request(2, {1}), 3);
  bytes.insert(bytes.end(), good.begin(), good.end());
  ASSERT_EQ(::write(slave_.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  const auto reply = ReadUntil(slave_.get(), kTimeout, [](const std::vector<std::uint8_t>& got) {
    try {
      hart::Decode(got);
      return true;
    } catch (const hart::FrameError&) {
      return false;
    }
  });
  EXPECT_EQ(ToHex(reply), ToHex(hart::Encode(EchoDevice::Reply(Request(2, {1})))));
  EXPECT_EQ(loop.Answered(), 1u);  // counted before it was written
}

// What the modem delivers after the request, and what the transport makes of
// it.
TEST_F(SerialLink, ReadsTheReplyOutOfWhatTheLineDelivers) {
  const auto request = Request(3, {9});
  const auto reply = hart::Encode(EchoDevice::Reply(request), 0);
  const auto with = [](std::string before, const std::vector<std::uint8_t>& frame, std::string after = "") {
    auto bytes = Hex(before);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    const auto tail = Hex(after);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
  };
  const auto Join = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> bytes;
    for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
  };
  auto bad_check = reply;
  bad_check.back() ^= 0x10;
  const std::vector<std::uint8_t> cut(reply.begin(), reply.end() - 2);
  const auto echo = hart::Encode(request, 0);
  const auto burst = hart::Encode({hart::FrameType::Burst, hart::Address::Short(0), 1, {0, 0, 7}}, 0);
  const struct {
    const char* what;
    std::vector<std::uint8_t> line;
    std::optional<Kind> error;  // else the reply with its preambles
    std::size_t preambles;
  } kCases[] = {
      {"the reply after two preambles", with("ff ff", reply), {}, 2},
      {"noise, then the reply", with("00 7e 02 ff 13 ff ff ff", reply), {}, 3},
      {"the echoed request and a burst frame first", Join({with("ff ff", echo), with("ff ff", burst), with("ff ff", reply)}),
       {}, 2},
      {"bytes after the reply", with("ff ff ff ff ff", reply, "00 00"), {}, 5},
      {"one preamble only", with("ff", reply), Kind::Timeout, 0},
      {"a reply failing its check", with("ff ff ff", bad_check), Kind::Malformed, 0},
      {"a reply that stops", with("ff ff ff", cut), Kind::Malformed, 0},
      {"nothing", {}, Kind::Timeout, 0},
  };
  hart::SerialTransport link(Options());
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.what);
    std::thread modem([&] {
      ReadRequest();
      if (!test.line.empty()) WriteMaster(test.line);
    });
    // The modem is a thread of its own: only a case that must time out waits
    // briefly; the others leave it the time a loaded machine may take.
    const milliseconds wait = test.error == Kind::Timeout ? milliseconds(500) : kTimeout;
    try {
      const auto got = link.Exchange(hart::Encode(request), wait);
      EXPECT_FALSE(test.error);
      if (test.preambles)
        EXPECT_EQ(ToHex(got), ToHex(hart::Encode(EchoDevice::Reply(request), test.preambles)));
      else
        EXPECT_EQ(hart::Decode(got), EchoDevice::Reply(request));
    } catch (const LinkError& error) {
      EXPECT_EQ(test.error, error.kind()) << error.what();
    }
    modem.join();
  }
}

TEST_F(SerialLink, WritesTheRequestWithAtLeastItsPreambles) {
  hart::SerialTransport link(Options());
  const auto request = Request(1);
  for (const std::size_t preambles : {std::size_t{0}, std::size_t{5}, std::size_t{8}}) {
    SCOPED_TRACE(preambles);
    std::vector<std::uint8_t> written;
    std::thread modem([&] { written = ReadRequest(); });
    EXPECT_THROW(link.Exchange(hart::Encode(request, preambles), milliseconds(200)), LinkError);
    modem.join();
    EXPECT_EQ(ToHex(written), ToHex(hart::Encode(request, std::max<std::size_t>(preambles, 5))));
  }
}

TEST_F(SerialLink, RefusesWhatItCannotOpen) {
  const struct {
    const char* what;
    hart::SerialOptions options;
  } kCases[] = {
      {"a missing path", {.path = "/nonexistent/tty"}},
      {"a file that is no terminal", {.path = "/dev/null"}},
      {"RTS switching on a terminal without modem lines", {.path = path_, .rts_switching = true, .line_settings = false}},
      {"the HART line settings on a pseudo-terminal", {.path = path_}},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.what);
    try {
      hart::SerialTransport link(test.options);
      ADD_FAILURE() << "opened";
    } catch (const LinkError& error) {
      EXPECT_EQ(error.kind(), Kind::Closed);
    }
  }
}

// A pseudo-terminal keeps no parity: asked to, the link uses it raw and says
// so; a tty that is none is refused all the same.
TEST_F(SerialLink, UsesAPseudoTerminalRawWhenAskedTo) {
  EchoDevice device;
  std::vector<std::string> told;
  const auto tell = [&](const std::string& text) { told.push_back(text); };
  hart::SerialResponderLoop loop(device, std::move(master_), {.path = "pty master", .raw_pseudo_terminal = tell});
  hart::SerialTransport link({.path = path_, .raw_pseudo_terminal = tell});
  const auto note = [](const std::string& name) {
    return "serial:" + name + " is a pseudo-terminal, which keeps no parity: using it raw (8 data bits, no parity)";
  };
  EXPECT_EQ(told, (std::vector<std::string>{note("pty master"), note(path_)}));
  const auto request = Request(1, {1});
  EXPECT_EQ(hart::Decode(link.Exchange(hart::Encode(request), kTimeout)), EchoDevice::Reply(request));

  told.clear();
  EXPECT_THROW(hart::SerialTransport({.path = "/dev/null", .raw_pseudo_terminal = tell}), LinkError);
  EXPECT_TRUE(told.empty());
}

// A served transmitter in burst mode: the transport hands every burst frame
// to its listener and still gets each request's own reply, though bursts
// keep coming between them; none is taken for a reply and none is lost.
TEST_F(SerialLink, BurstsGoToTheListenerAndRequestsStillGetTheirReplies) {
  sim::Transmitter device;
  hart::SerialOptions served = Options("pty master");
  served.burst_gap = milliseconds(1);  // bursts as often as the line lets it
  hart::SerialResponderLoop loop(device, std::move(master_), served);
  hart::SerialTransport link(Options());
  std::vector<hart::Frame> bursts;
  link.OnBurst([&](const hart::Frame& frame, const std::vector<std::uint8_t>& bytes) {
    EXPECT_EQ(hart::Decode(bytes), frame);
    bursts.push_back(frame);
  });
  const auto ask = [&](std::uint8_t command, std::vector<std::uint8_t> data) {
    const hart::Frame request{hart::FrameType::MasterToSlave, device.LongAddress(), command, std::move(data)};
    const hart::Frame reply = hart::Decode(link.Exchange(hart::Encode(request), kTimeout));
    EXPECT_EQ(reply.type, hart::FrameType::SlaveToMaster);
    EXPECT_EQ(reply.command, command);
    EXPECT_EQ(reply.ResponseCode(), 0);
    return reply;
  };
  // Bursts come unasked: the test listens until a few have come (the
  // deadline only ends a test that fails).
  const auto listen_for = [&](std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (bursts.size() < count && std::chrono::steady_clock::now() < deadline) link.Listen(milliseconds(20));
    ASSERT_GE(bursts.size(), count);
  };

  ask(109, {1});
  listen_for(4);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ask(13, {}).Payload().size(), 21u);  // tag, descriptor, date
  ask(108, {3});
  listen_for(bursts.size() + 3);
  EXPECT_FALSE(ask(109, {0}).address.burst);  // the reply says burst mode is off
  // Bursts written before that reply came before it: nothing follows.
  EXPECT_EQ(link.Listen(milliseconds(100)), 0u);
  EXPECT_EQ(link.BurstsReceived(), loop.Bursts());
  EXPECT_EQ(bursts.size(), device.Bursts());
  EXPECT_EQ(loop.Answered(), 13u);

  hart::Address from = device.LongAddress();
  from.burst = true;
  std::vector<int> commands;
  for (std::size_t i = 0; i < bursts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bursts[i].type, hart::FrameType::Burst);
    from.primary_master = i % 2 == 0;
    EXPECT_EQ(bursts[i].address, from);
    EXPECT_EQ(bursts[i].ResponseCode(), 0);
    EXPECT_EQ(bursts[i].Payload().size(), bursts[i].command == 1 ? 5u : 19u);
    commands.push_back(bursts[i].command);
  }
  EXPECT_EQ(commands.front(), 1);
  EXPECT_EQ(commands.back(), 3);
  EXPECT_TRUE(std::is_sorted(commands.begin(), commands.end()));
}

// What a burst device's line delivers around a reply: a burst frame from the
// same address for the same command (it differs from the reply only in its
// delimiter) is never the reply; with a listener, bursts that arrived before
// the request are handed on, not discarded; a burst failing its check is
// passed over while listening.
TEST_F(SerialLink, TellsBurstFramesFromTheReply) {
  const hart::Address device = hart::Address::Long({0x1e, 8, 0x0a, 0x3f, 0x17});
  const hart::Frame request{hart::FrameType::MasterToSlave, device, 1, {}};
  hart::Frame reply{hart::FrameType::SlaveToMaster, device, 1, {0, 0x40, 0x39, 0x42, 0x28, 0, 0}};
  reply.address.burst = true;
  hart::Frame burst = reply;
  burst.type = hart::FrameType::Burst;
  const auto burst_with = [&](std::uint8_t last) {
    hart::Frame frame = burst;
    frame.data.back() = last;
    return frame;
  };
  hart::SerialTransport link(Options());
  std::vector<hart::Frame> heard;
  link.OnBurst([&](const hart::Frame& frame, const std::vector<std::uint8_t>&) { heard.push_back(frame); });

  WriteMaster(hart::Encode(burst_with(1)));  // before the request
  std::thread modem([&] {
    ReadRequest();
    auto line = hart::Encode(burst_with(2));
    for (const auto& frame : {reply, burst_with(3)}) {
      const auto bytes = hart::Encode(frame, 3);
      line.insert(line.end(), bytes.begin(), bytes.end());
    }
    WriteMaster(line);
  });
  const auto got = link.Exchange(hart::Encode(request), kTimeout);
  modem.join();
  EXPECT_EQ(hart::Decode(got), reply);
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (heard.size() < 3 && std::chrono::steady_clock::now() < deadline) link.Listen(milliseconds(20));
  ASSERT_EQ(heard.size(), 3u);
  for (std::uint8_t i = 0; i < 3; ++i) EXPECT_EQ(heard[i], burst_with(static_cast<std::uint8_t>(i + 1)));

  auto bad = hart::Encode(burst_with(4));
  bad.back() ^= 0x01;
  const auto good = hart::Encode(burst_with(5));
  bad.insert(bad.end(), good.begin(), good.end());
  WriteMaster(bad);
  const auto until = std::chrono::steady_clock::now() + kTimeout;
  while (heard.size() < 4 && std::chrono::steady_clock::now() < until) link.Listen(milliseconds(20));
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[3], burst_with(5));
  EXPECT_EQ(link.BurstsReceived(), 4u);
}

}  // namespace
}  // namespace hart_test
