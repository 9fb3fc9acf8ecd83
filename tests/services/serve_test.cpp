// The simulated transmitter served as ddhost serve serves it: its write
// protection set as a user sets it, seen over HART-IP; and the warning owed
// for an address beyond loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "hart/fields.h"
#include "hart/frame.h"
#include "hart/hartip_link.h"
#include "refhost/host.h"
#include "services/links.h"
#include "services/session.h"
#include "sim/transmitter.h"
#include "tools/plugin_library.h"

namespace {

using std::chrono::milliseconds;

tools::PluginLibrary& Library() {
  static tools::PluginLibrary library(KTX_PLUGIN_FILE);
  return library;
}

// Everything the writes below could change.
struct Snapshot {
  std::uint8_t polling_address;
  std::string message, tag, descriptor;
  hart::Date date;
  float damping;
  std::optional<float> fixed_current;
  double pv_unit;
  std::uint8_t device_status;  // configuration changed, current fixed
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

void PrintTo(const Snapshot& s, std::ostream* out) {
  *out << "polling address " << int{s.polling_address} << ", message \"" << s.message << "\", tag \"" << s.tag
       << "\", descriptor \"" << s.descriptor << "\", date " << hart::DateText(s.date) << ", damping " << s.damping
       << ", fixed current " << (s.fixed_current ? std::to_string(*s.fixed_current) : "none") << ", PV unit "
       << s.pv_unit << ", device status " << int{s.device_status};
}

Snapshot Take(const sim::Transmitter& device) {
  return {device.PollingAddress(), device.Message(),        device.Tag(),
          device.Descriptor(),     device.Date(),           device.Damping(),
          device.FixedCurrent(),   device.Parameter(165),   device.DeviceStatus()};
}

hart::Bytes Join(std::initializer_list<hart::Bytes> parts) {
  hart::Bytes bytes;
  for (const hart::Bytes& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

// The universal and common-practice writes, each with data the device
// takes when it is not write protected, and 38, which clears the
// configuration-changed flag.
const struct {
  std::uint8_t command;
  hart::Bytes data;
} kWrites[] = {
    {6, {5}},                                                         // polling address
    {17, hart::EncodePackedAscii("TANK 9 SOUTH", 32)},                // message
    {18, Join({hart::EncodePackedAscii("LT-909", 8), hart::EncodePackedAscii("OTHER TANK", 16),
               hart::EncodeDate({1, 2, 2025})})},                     // tag, descriptor, date
    {34, hart::EncodeFloat(5.0f)},                                    // damping
    {40, hart::EncodeFloat(12.0f)},                                   // fixed current
    {44, {45}},                                                       // PV unit
    {38, {}},                                                         // reset configuration changed
};

// A transmitter whose configuration-changed flag is set, so that 38 would
// change something, with the --device-set values given.
void Prepare(sim::Transmitter& device, const std::vector<std::string>& device_settings) {
  const hart::Frame identify{hart::FrameType::MasterToSlave, device.LongAddress(), 19, hart::EncodeUnsigned(4711, 3)};
  ASSERT_EQ(hart::Decode(device.Answer(hart::Encode(identify))).data.at(0), 0);
  refhost::Host host(Library().CreateDataModel());
  host.Build();
  for (const std::string& setting : device_settings) services::ApplySimulationSetting(host, device, setting);
}

int ResponseCode(const std::vector<std::uint8_t>& reply) { return hart::Decode(reply).data.at(0); }

// Without the switch, each of the writes is taken and changes the device:
// the requests below are ones a device takes.
TEST(ServedWriteProtection, TakesEachWriteWhenNotWriteProtected) {
  for (const auto& write : kWrites) {
    SCOPED_TRACE(static_cast<int>(write.command));
    sim::Transmitter device;
    Prepare(device, {"write_protect=0"});
    const Snapshot before = Take(device);
    const hart::Frame request{hart::FrameType::MasterToSlave, device.LongAddress(), write.command, write.data};
    EXPECT_EQ(ResponseCode(device.Answer(hart::Encode(request))), 0);
    EXPECT_NE(Take(device), before);
  }
}

// With the switch set as `ddhost serve --device-set write_protect=1` sets
// it, every write over HART-IP answers 7 and nothing changes.
TEST(ServedWriteProtection, RefusesEveryWriteOverHartIpWhenWriteProtected) {
  sim::Transmitter device;
  Prepare(device, {"write_protect=1"});
  ASSERT_TRUE(device.WriteProtected());
  const Snapshot before = Take(device);
  ASSERT_NE(before.device_status & sim::status::kConfigurationChanged, 0);

  std::atomic<bool> stop{false};
  std::promise<std::uint16_t> bound;
  std::thread serving([&] {
    try {
      services::Serve(device, {.port = 0}, stop, [&](std::uint16_t port) { bound.set_value(port); });
    } catch (...) {
      bound.set_exception(std::current_exception());
    }
  });
  auto port = bound.get_future();
  ASSERT_EQ(port.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  {
    hart::HartIpTransport link({.port = port.get()});
    for (const auto& write : kWrites) {
      SCOPED_TRACE(static_cast<int>(write.command));
      const hart::Frame request{hart::FrameType::MasterToSlave, device.LongAddress(), write.command, write.data};
      EXPECT_EQ(ResponseCode(link.Exchange(hart::Encode(request), milliseconds(2000))), sim::code::kWriteProtected);
    }
  }
  stop = true;
  serving.join();  // the device is read once the server has stopped
  EXPECT_EQ(Take(device), before);
}

TEST(ServeExposure, WarnsOfEveryAddressBeyondLoopback) {
  for (const char* loopback : {"127.0.0.1", "127.1.2.3", "::1", "::ffff:127.0.0.1"}) {
    SCOPED_TRACE(loopback);
    EXPECT_EQ(services::ExposureWarning(loopback), std::nullopt);
  }
  for (const char* beyond : {"0.0.0.0", "192.168.1.20", "::", "fe80::1", "::ffff:10.0.0.1", "128.0.0.1"}) {
    SCOPED_TRACE(beyond);
    const std::optional<std::string> warning = services::ExposureWarning(beyond);
    ASSERT_TRUE(warning);
    EXPECT_EQ(*warning, "listening on " + std::string(beyond) +
                            ", beyond loopback: an unauthenticated device that accepts writes is now reachable "
                            "from the network");
  }
}

}  // namespace
