// The simulated transmitter behind each link answers as the same transmitter
// does in process: identity at the polling address, then the device's
// commands at its long address.
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "hart/hartip_link.h"
#include "hart/hartip_server.h"
#include "hart/serial_link.h"
#include "hex.h"
#include "sim/transmitter.h"

namespace hart_test {
namespace {

using std::chrono::milliseconds;

// The link's end of a transmitter served over it.
struct Served {
  // Destroyed after link, since members go in reverse order: the client end closes before what
  // serves it. As a shared_ptr<void> it still runs the destructor of the type it was made from.
  std::shared_ptr<void> keep;  // the server or loop, and what it needs
  std::unique_ptr<hart::Transport> link;
};

Served OverHartIp(hart::Responder& device) {
  // Port 0 lets the system pick a free port, so the client has to ask the server which one it got.
  auto server = std::make_shared<hart::HartIpServer>(device, hart::HartIpServerOptions{.port = 0});
  auto link = std::make_unique<hart::HartIpTransport>(hart::HartIpOptions{.port = server->Port()});
  return {server, std::move(link)};
}

Served OverSerial(hart::Responder& device) {
  int master = -1, slave = -1;
  char name[256] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
  // Keeps the slave side open from before the loop starts, so the master sees no hang-up while the
  // transport has yet to open the path by name.
  auto slave_held = std::make_shared<hart::posix::UniqueFd>(slave);
  auto loop = std::make_shared<hart::SerialResponderLoop>(device, hart::posix::UniqueFd(master),
                                                          hart::SerialOptions{.path = "pty", .line_settings = false});
  auto link = std::make_unique<hart::SerialTransport>(hart::SerialOptions{.path = name, .line_settings = false});
  return {std::make_shared<std::pair<decltype(loop), decltype(slave_held)>>(loop, slave_held), std::move(link)};
}

TEST(SimOverLinks, TheTransmitterAnswersAsItDoesInProcess) {
  const struct {
    const char* link;
    std::function<Served(hart::Responder&)> serve;
  } kLinks[] = {{"HART-IP", OverHartIp}, {"serial", OverSerial}};
  for (const auto& test : kLinks) {
    SCOPED_TRACE(test.link);
    // The twin is asked directly whatever the served one is asked over the link, in the same
    // order, so their states stay in step. Both outlive served_end, whose server or loop works on
    // a reference to served.
    sim::Transmitter served, twin;
    const Served served_end = test.serve(served);
    const auto exchange = [&](const hart::Frame& request) {
      const auto reply = served_end.link->Exchange(hart::Encode(request), milliseconds(3000));
      // Decoded frames are compared, not bytes, as the number of preambles may differ between a
      // link and a direct answer.
      EXPECT_EQ(hart::Decode(reply), hart::Decode(twin.Answer(hart::Encode(request))));
      return hart::Decode(reply);
    };
    const hart::Frame identity = exchange({hart::FrameType::MasterToSlave, hart::Address::Short(0), 0, {}});
    // Ends the test for the remaining links too: without an identity there is no long address to
    // go on with.
    ASSERT_EQ(identity.ResponseCode(), 0);
    const hart::Address address = hart::LongAddressFromIdentity(identity.Payload());
    EXPECT_EQ(address, twin.LongAddress());
    for (const std::uint8_t command : {1, 2, 3, 13, 48, 144})
      exchange({hart::FrameType::MasterToSlave, address, command, command == 144 ? std::vector<std::uint8_t>{150}
                                                                                 : std::vector<std::uint8_t>{}});
    // Seven requests went to each, the identity and six commands.
    EXPECT_EQ(served.Answered(), twin.Answered());
  }
}

}  // namespace
}  // namespace hart_test
