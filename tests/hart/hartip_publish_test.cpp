// Publishing over HART-IP: the subscription rules of 532 and 533 as a
// session meets them, the subscription's bytes, and a transmitter's bursts
// received as publishes in version 1 and version 2 while requests go on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "hart/hartip.h"
#include "hart/hartip_link.h"
#include "hart/hartip_server.h"
#include "hart/psk_tls.h"
#include "hex.h"
#include "link_test_support.h"
#include "raw_client.h"
#include "sim/transmitter.h"

namespace hart_test {
namespace {

using std::chrono::milliseconds;
namespace ip = hart::ip;

constexpr std::uint16_t kProcessData = ip::subscribe::kProcessData;
const hart::tls::Psk kKey{"plant-a", Hex("00112233445566778899aabbccddeeff")};

// The transmitter served with a short burst period, so that publishes come
// quickly; version 1 and version 2 sessions.
class HartIpPublish : public testing::Test {
 protected:
  hart::HartIpTransport Connect(bool secure = false) {
    return hart::HartIpTransport(
        {.port = server_.Port(), .psk = secure ? std::optional<hart::tls::Psk>(kKey) : std::nullopt});
  }
  // The reply frame to `request`.
  hart::Frame Ask(hart::HartIpTransport& link, const hart::Frame& request) {
    return hart::Decode(link.Exchange(hart::Encode(request, 0), kTimeout));
  }
  hart::Frame Command(std::uint8_t command, std::vector<std::uint8_t> data = {}) {
    return {hart::FrameType::MasterToSlave, device_.LongAddress(), command, std::move(data)};
  }
  ip::UniqueId DeviceId() const { return device_.LongAddress().unique; }
  // Response code and, on success, the subscription of a 532/533 reply, as text.
  std::string Outcome(const hart::Frame& reply) {
    EXPECT_EQ(reply.type, hart::FrameType::SlaveToMaster);
    EXPECT_EQ(reply.command, ip::kExpandedCommand);
    if (reply.ResponseCode() != 0) return "code " + std::to_string(reply.ResponseCode());
    const ip::Subscription held = reply.ResponseCode() == 0 ? ip::SubscriptionFromReply(reply) : ip::Subscription{};
    return ToHex({held.device.begin(), held.device.end()}) + " flags " + std::to_string(held.flags);
  }

  sim::Transmitter device_;
  hart::HartIpServer server_{device_, {.port = 0,
                                       .tls = hart::tls::Context::Server(hart::tls::Keys({kKey})),
                                       .burst_period = milliseconds(2)}};
};

// A session subscribes to all devices or to single ones, never both; it
// reads only what it holds; a device the server does not know is refused.
TEST_F(HartIpPublish, SubscriptionRules) {
  auto link = Connect();
  const ip::UniqueId all{};
  const ip::UniqueId other{0x1e, 8, 0, 0, 1};
  const ip::UniqueId id = DeviceId();
  const std::string mine = ToHex({id.begin(), id.end()});
  const struct {
    const char* what;
    std::optional<std::uint16_t> write;  // 533 with these flags, else 532
    ip::UniqueId device;
    std::string outcome;
  } kSteps[] = {
      {"nothing held: all", {}, all, "code 65"},
      {"nothing held: the device", {}, DeviceId(), "code 65"},
      {"an unknown device", 0x0001, other, "code 65"},
      {"the device", 0x0005, DeviceId(), mine + " flags 5"},
      {"read it", {}, DeviceId(), mine + " flags 5"},
      {"no subscription to all", {}, all, "code 65"},
      {"the device again, other flags", 0x0001, DeviceId(), mine + " flags 1"},
      {"read the new flags", {}, DeviceId(), mine + " flags 1"},
      {"all devices replace the single one", 0x000f, all, "00 00 00 00 00 flags 15"},
      {"read all", {}, all, "00 00 00 00 00 flags 15"},
      {"a single device while subscribed to all", {}, DeviceId(), "code 9"},
      {"subscribing to it while subscribed to all", 0x0001, DeviceId(), "code 9"},
      {"all with no flags ends it", 0x0000, all, "00 00 00 00 00 flags 0"},
      {"nothing held again", {}, all, "code 65"},
      {"the device, then flags 0 ends it", 0x0001, DeviceId(), mine + " flags 1"},
      {"flags 0", 0x0000, DeviceId(), mine + " flags 0"},
      {"gone", {}, DeviceId(), "code 65"},
  };
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.what);
    const hart::Frame request = step.write ? ip::WriteSubscriptionRequest(device_.LongAddress(), {step.device, *step.write})
                                           : ip::ReadSubscriptionRequest(device_.LongAddress(), step.device);
    EXPECT_EQ(Outcome(Ask(link, request)), step.outcome);
  }
  // Too few data bytes after the command number: the code and the number only.
  for (const std::uint16_t command : {ip::kReadSubscription, ip::kWriteSubscription}) {
    SCOPED_TRACE(command);
    const hart::Frame reply = Ask(link, Command(31, {static_cast<std::uint8_t>(command >> 8),
                                                      static_cast<std::uint8_t>(command), 0, 0, 0, 0}));
    EXPECT_EQ(ToHex(reply.data), "05 00 " + ToHex({static_cast<std::uint8_t>(command >> 8),
                                                  static_cast<std::uint8_t>(command)}));
  }
  // The device's own commands still reach it.
  EXPECT_EQ(Ask(link, Command(13)).Payload().size(), 21u);

  // The subscription is the session's: another session holds none, and it
  // ends with the session.
  EXPECT_EQ(Outcome(Ask(link, ip::WriteSubscriptionRequest(device_.LongAddress(), {all, 1}))), "00 00 00 00 00 flags 1");
  auto second = Connect();
  EXPECT_EQ(Outcome(Ask(second, ip::ReadSubscriptionRequest(device_.LongAddress(), all))), "code 65");
}

// The bytes of 533 and its reply: command 31 with the number 533, the
// device's five bytes and the flags; the reply the same after the status,
// from the address asked, without the burst bit.
TEST_F(HartIpPublish, SubscriptionBytes) {
  RawClient raw(server_.Port());
  ASSERT_EQ(raw.Initiate(ip::kVersion), 0);
  // To the device's long address 1e 08 0a 3f 17 (primary master), the device's identity, process data.
  raw.Send(Hex("01 00 03 00 00 02 00 1a  82 9e 08 0a 3f 17 1f 09 02 15 1e 08 0a 3f 17 00 01 02"));
  const auto answer = raw.Receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(ToHex(ip::Encode(*answer)),
            "01 01 03 00 00 02 00 1c 86 9e 08 0a 3f 17 1f 0b 00 00 02 15 1e 08 0a 3f 17 00 01 04");
}

// Bursts while subscribed come as publishes, numbered from 0 for the
// session; requests go on between them; an unsubscribed session gets none;
// after the subscription ends nothing more comes. Version 1 and version 2.
TEST_F(HartIpPublish, BurstsArriveAsPublishes) {
  for (const bool secure : {false, true}) {
    SCOPED_TRACE(secure ? "version 2" : "version 1");
    auto link = Connect(secure);
    auto quiet = Connect(secure);
    std::vector<ip::Message> received;
    link.OnPublish([&](const ip::Message& message) { received.push_back(message); });
    EXPECT_EQ(Ask(link, Command(109, {1})).ResponseCode(), 0);
    EXPECT_EQ(Ask(link, ip::WriteSubscriptionRequest(device_.LongAddress(), {DeviceId(), kProcessData})).ResponseCode(), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (received.size() < 5 && std::chrono::steady_clock::now() < deadline) link.Listen(milliseconds(20));
    ASSERT_GE(received.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Ask(link, Command(13)).Payload().size(), 21u);
    EXPECT_EQ(quiet.Listen(milliseconds(50)), 0u);  // while the other session gets its publishes
    EXPECT_EQ(Ask(link, ip::WriteSubscriptionRequest(device_.LongAddress(), {DeviceId(), 0})).ResponseCode(), 0);
    EXPECT_EQ(link.Listen(milliseconds(100)), 0u);  // publishes sent before the answer came before it
    EXPECT_EQ(link.PublishesReceived(), received.size());

    hart::Address from = device_.LongAddress();
    from.burst = true;
    for (std::size_t i = 0; i < received.size(); ++i) {
      SCOPED_TRACE(i);
      const ip::Header& header = received[i].header;
      EXPECT_EQ(header.version, secure ? ip::kSecureVersion : ip::kVersion);
      EXPECT_EQ(header.type, ip::MessageType::Notification);
      EXPECT_EQ(header.id, ip::MessageId::TokenPassingPdu);
      EXPECT_EQ(header.status, 0);
      EXPECT_EQ(header.sequence, i);
      const hart::Frame burst = hart::Decode(received[i].body);
      EXPECT_EQ(burst.type, hart::FrameType::Burst);
      from.primary_master = burst.address.primary_master;  // it alternates
      EXPECT_EQ(burst.address, from);
      EXPECT_EQ(burst.command, 1);
      EXPECT_EQ(burst.Payload().size(), 5u);
    }
    EXPECT_EQ(Ask(link, Command(109, {0})).ResponseCode(), 0);
  }
}

}  // namespace
}  // namespace hart_test
