// The simulated transmitter against frames written by hand: what it answers,
// to whom, and what its state does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include "hart/frame.h"
#include "hex.h"
#include "sim/transmitter.h"

namespace sim_test {
namespace {

using hart_test::Hex;
using hart_test::ToHex;

class TransmitterTest : public ::testing::Test {
 protected:
  // The reply to `command` with data `data` sent in a long frame to the
  // device's address; nothing when it stays silent.
  std::optional<hart::Frame> Ask(std::uint8_t command, const std::string& data = "") {
    const hart::Frame request{hart::FrameType::MasterToSlave, device_.LongAddress(), command, Hex(data)};
    const std::vector<std::uint8_t> reply = device_.Answer(hart::Encode(request));
    if (reply.empty()) return std::nullopt;
    return hart::Decode(reply);
  }
  // Response code, device status and the data after them, as hex.
  std::string Answered(std::uint8_t command, const std::string& data = "") {
    const std::optional<hart::Frame> reply = Ask(command, data);
    if (!reply) return "silent";
    std::vector<std::uint8_t> payload(reply->Payload().begin(), reply->Payload().end());
    return ToHex({reply->ResponseCode(), reply->DeviceStatus()}) + (payload.empty() ? "" : " | " + ToHex(payload));
  }

  sim::Transmitter device_;
};

TEST_F(TransmitterTest, IdentityAtPollingAddressZeroByteForByte) {
  // Short frame, primary master, command 0, no data.
  const auto reply = device_.Answer(Hex("ff ff ff ff ff 02 80 00 00 82"));
  // ACK, same address, 14 bytes: status 00 00, 254, manufacturer 0x5e, type 08, 5 preambles,
  // universal revision 5, device revision 1, software 2, hardware 1 over signaling 0, flags 0,
  // device id 0a3f17.
  EXPECT_EQ(ToHex(reply), "ff ff ff ff ff 06 80 00 0e 00 00 fe 5e 08 05 05 01 02 08 00 0a 3f 17 09");
  // Its long address is what a master derives from that reply.
  EXPECT_EQ(device_.LongAddress(), hart::LongAddressFromIdentity(hart::Decode(reply).Payload()));
  // Command 1 in the long frame written by hand: unit 57 (%), 41.95 (the
  // level moved one step since the first frame).
  const hart::Frame pv = hart::Decode(device_.Answer(Hex("ff ff ff ff ff 82 9e 08 0a 3f 17 01 00 37")));
  EXPECT_EQ(ToHex(std::vector<std::uint8_t>(pv.Payload().begin(), pv.Payload().end())), "39 42 27 cc cd");
}

TEST_F(TransmitterTest, StaysSilentToFramesNotForIt) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } kCases[] = {
      {"another polling address", hart::Encode({hart::FrameType::MasterToSlave, hart::Address::Short(3), 0, {}})},
      {"command 1 in a short frame", hart::Encode({hart::FrameType::MasterToSlave, hart::Address::Short(0), 1, {}})},
      {"another device", hart::Encode({hart::FrameType::MasterToSlave, hart::Address::Long({0x1e, 8, 0, 0, 1}), 1, {}})},
      {"a reply, not a request", hart::Encode({hart::FrameType::SlaveToMaster, device_.LongAddress(), 1, {0, 0}})},
      {"bad checksum", Hex("ff ff ff ff ff 82 9e 08 0a 3f 17 01 00 38")},
      {"cut short", Hex("ff ff ff ff ff 82 9e 08 0a 3f")},
      {"garbage", Hex("13 37 00 42")},
      {"command 1 to the broadcast address", hart::Encode({hart::FrameType::MasterToSlave, hart::Address::Long({}), 1, {}})},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.what);
    EXPECT_TRUE(device_.Answer(test.bytes).empty());
  }
  EXPECT_EQ(device_.Answered(), 0u);
}

TEST_F(TransmitterTest, IdentityByTagAnswersOnlyToItsOwnTag) {
  const auto ask = [&](const std::string& tag) {
    const hart::Frame request{hart::FrameType::MasterToSlave, hart::Address::Long({}), 11,
                              hart::EncodePackedAscii(tag, 8)};
    return device_.Answer(hart::Encode(request));
  };
  EXPECT_TRUE(ask("LT-102").empty());
  const auto reply = ask("lt-101");  // packing upper-cases
  ASSERT_FALSE(reply.empty());
  const hart::Frame frame = hart::Decode(reply);
  EXPECT_EQ(ToHex(std::vector<std::uint8_t>(frame.Payload().begin(), frame.Payload().end())),
            "fe 5e 08 05 05 01 02 08 00 0a 3f 17");
  EXPECT_EQ(Answered(11, "31 4b"), "05 00");
}

TEST_F(TransmitterTest, TagDescriptorDateReadAndWritten) {
  EXPECT_EQ(Answered(13), "00 00 | 31 4b 71 c3 18 20 0c 14 01 0c 95 09 58 58 0c 15 61 4c 0c 03 7c");
  // Written as "TANK 1", "LEVEL", 13.12.2026; the reply repeats the stored values.
  const std::string written = "50 13 8b 83 18 20 30 55 85 32 08 20 82 08 20 82 08 20 0d 0c 7e";
  EXPECT_EQ(Answered(18, written), "00 40 | " + written);
  EXPECT_EQ(device_.Tag(), "TANK 1");
  EXPECT_EQ(device_.Descriptor(), "LEVEL");
  EXPECT_EQ(device_.Date(), (hart::Date{13, 12, 2026}));
  EXPECT_EQ(Answered(13), "00 40 | " + written);
  EXPECT_EQ(Answered(18, "50 13 8b"), "05 40");
}

// Commands 144 and 145: index, unit, value as wide as the parameter.
TEST_F(TransmitterTest, ParameterMatrixCodes) {
  const struct {
    const char* what;
    std::uint8_t command;
    const char* data;
    const char* answer;
  } kCases[] = {
      {"empty calibration, % float", 144, "01", "00 00 | 01 39 00 00 00 00"},
      {"simulated current, mA", 144, "99", "00 00 | 99 27 40 80 00 00"},
      {"security locking, two bytes", 144, "29", "00 00 | 29 fa 00 00"},
      {"serial number, three bytes", 144, "a1", "00 00 | a1 fa 01 99 19"},
      {"temperature maximum, deg C", 144, "26", "00 00 | 26 20 42 24 00 00"},
      {"index 4 selects nothing", 144, "04", "02 00"},
      {"no index", 144, "", "05 00"},
      {"index 4 selects nothing", 145, "04 fa 00", "02 00"},
      {"no index", 145, "", "05 00"},
      {"value cut short", 145, "99 27 40 70", "05 00"},
      {"10000 above 9999", 145, "01 39 46 1c 40 00", "03 00"},
      {"-10000 below -9999", 145, "01 39 c6 1c 40 00", "04 00"},
      {"3.75 mA below 3.8", 145, "99 27 40 70 00 00", "04 00"},
      {"9999 above 9998", 145, "29 fa 27 0f", "03 00"},
      {"simulation switch 2", 145, "96 fa 02", "09 00"},
      {"displayed unit 99", 145, "a5 fa 63", "09 00"},
      {"serial number is read only", 145, "a1 fa 00 00 01", "10 00"},
      {"diagnostic is read only", 145, "90 fa 00 00", "10 00"},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(Answered(test.command, test.data), test.answer);
  }
  // Nothing refused was stored, and the configuration is unchanged.
  EXPECT_EQ(device_.Parameter(1), 0.0);
  EXPECT_EQ(device_.Parameter(153), 4.0);
  EXPECT_EQ(device_.Parameter(150), 0.0);
  EXPECT_EQ(device_.DeviceStatus(), 0);
}

// Setting a parameter directly skips the limits of 145 but not its field:
// what the field cannot carry is refused and the parameter keeps its value.
TEST_F(TransmitterTest, SetParameterRefusesWhatItsFieldCannotCarry) {
  const double kNan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::uint8_t index;
    double value;
    bool held;
  } kCases[] = {
      {165, 48, true},     {165, 1e300, false}, {165, 256, false},  {165, -1, false},   {165, 2.5, false},
      {165, kNan, false},  {41, 65535, true},   {41, 65536, false}, {161, 16777215, true}, {161, 16777216, false},
      {1, -1e30, true},    {1, 1e39, false},    {1, kNan, true},    {1, -std::numeric_limits<double>::infinity(), true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.value));
    const double before = device_.Parameter(c.index);
    if (c.held) {
      device_.SetParameter(c.index, c.value);
      const double held = device_.Parameter(c.index);
      EXPECT_TRUE(held == c.value || (std::isnan(c.value) && std::isnan(held)));
    } else {
      EXPECT_THROW(device_.SetParameter(c.index, c.value), std::out_of_range);
      EXPECT_EQ(device_.Parameter(c.index), before);
    }
  }
  // The unit the matrix reports follows what was held.
  EXPECT_EQ(device_.UnitCode(1), 48);
}

TEST_F(TransmitterTest, AWriteStoresTheValueAtItsLimitsAndSetsTheChangedFlag) {
  // The unit byte is not written: the reply carries the parameter's own.
  EXPECT_EQ(Answered(145, "01 30 41 48 00 00"), "00 40 | 01 39 41 48 00 00");
  EXPECT_EQ(device_.Parameter(1), 12.5);
  EXPECT_EQ(Answered(145, "99 27 40 73 33 33"), "00 40 | 99 27 40 73 33 33");  // 3.8f itself
  EXPECT_EQ(Answered(145, "29 fa 27 0e"), "00 40 | 29 fa 27 0e");              // 9998
  EXPECT_EQ(device_.Parameter(41), 9998);
  EXPECT_EQ(Answered(38), "00 00");
  EXPECT_EQ(device_.DeviceStatus(), 0);
}

TEST_F(TransmitterTest, UniversalWritesRefuseValuesOutsideTheirLimits) {
  const struct {
    std::uint8_t command;
    const char* data;
    const char* answer;
  } kCases[] = {
      {6, "10", "02 00"},                     // polling address 16
      {34, "42 24 00 00", "03 00"},           // damping 41 s
      {34, "bf 80 00 00", "04 00"},           // damping -1 s
      {44, "63", "02 00"},                    // unit 99
      {59, "15", "03 00"},                    // 21 preambles
      {59, "04", "04 00"},                    // 4 preambles
      {108, "04", "02 00"},                   // burst command 4
      {109, "02", "02 00"},                   // burst mode 2
      {40, "41 c0 00 00", "03 00"},           // 24 mA
      {34, "42", "05 00"},
      {250, "", "40 00"},                     // no such command
      {34, "40 a0 00 00", "00 40 | 40 a0 00 00"},  // damping 5 s
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.command);
    SCOPED_TRACE(test.data);
    EXPECT_EQ(Answered(test.command, test.data), test.answer);
  }
  EXPECT_EQ(device_.Damping(), 5.0f);
}

// The write-protect switch refuses every write, 38 and 40 with 7 and
// changes nothing; reads go on.
TEST_F(TransmitterTest, WriteProtectSwitch) {
  Answered(145, "01 39 41 48 00 00");  // the flag is set before the switch
  device_.SetWriteProtect(true);
  const struct {
    std::uint8_t command;
    const char* data;
  } kWrites[] = {
      {6, "01"}, {17, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {18, "50 13 8b 83 18 20 30 55 85 32 08 20 82 08 20 82 08 20 0d 0c 7e"}, {19, "00 00 07"},
      {34, "40 a0 00 00"}, {38, ""}, {40, "41 40 00 00"}, {44, "30"}, {59, "07"}, {108, "02"}, {109, "01"},
      {145, "02 39 42 b4 00 00"},
  };
  for (const auto& test : kWrites) {
    SCOPED_TRACE(test.command);
    EXPECT_EQ(Answered(test.command, test.data), "07 40");
  }
  EXPECT_EQ(device_.PollingAddress(), 0);
  EXPECT_EQ(device_.Tag(), "LT-101");
  EXPECT_EQ(device_.FinalAssemblyNumber(), 470112u);
  EXPECT_EQ(device_.Damping(), 2.0f);
  EXPECT_FALSE(device_.FixedCurrent());
  EXPECT_EQ(device_.Parameter(2), 100.0);
  EXPECT_EQ(Answered(15).substr(0, 5), "00 40");
  EXPECT_EQ(Ask(15)->Payload()[15], 1);  // write protect: yes
  device_.SetWriteProtect(false);
  EXPECT_EQ(Answered(38), "00 00");
}

TEST_F(TransmitterTest, ProcessDriftsRepeatablyAndFollowsTheSimulation) {
  sim::Transmitter twin;
  std::vector<float> levels;
  for (int i = 0; i < 20; ++i) {
    const float level = hart::DecodeFloat(Ask(1)->Payload().subspan(1));
    EXPECT_NEAR(level, 42.0f, 0.21f);
    const hart::Frame request{hart::FrameType::MasterToSlave, twin.LongAddress(), 1, {}};
    EXPECT_EQ(hart::DecodeFloat(hart::Decode(twin.Answer(hart::Encode(request))).Payload().subspan(1)), level);
    levels.push_back(level);
  }
  EXPECT_NE(levels.front(), levels[4]);
  // 4 .. 20 mA over 0 .. 100 %, 12.5 .. 212.5 pF over the calibration.
  const sim::Process& now = device_.Measured();
  EXPECT_FLOAT_EQ(now.current, 4.0f + 16.0f * now.percent / 100.0f);
  EXPECT_FLOAT_EQ(now.capacitance, 12.5f + 200.0f * now.measured / 100.0f);

  Answered(145, "97 39 42 5c 00 00");  // simulated level 55
  Answered(145, "99 27 41 80 00 00");  // simulated current 16 mA
  EXPECT_EQ(Answered(145, "96 fa 01"), "00 50 | 96 fa 01");  // simulating: more status available
  EXPECT_TRUE(device_.Simulating());
  EXPECT_EQ(Answered(1), "00 50 | 39 42 5c 00 00");
  EXPECT_EQ(Answered(2), "00 50 | 41 80 00 00 42 5c 00 00");  // 16 mA, 55 %
  EXPECT_EQ(Answered(48), "00 50 | 00 10");                // operating mode simulation
  Answered(145, "20 fa f0");                               // a linearisation: the volume is simulated
  EXPECT_EQ(Answered(1), "00 50 | 39 00 00 00 00");
}

TEST_F(TransmitterTest, TemperatureExtremesAndDiagnostics) {
  device_.MeasureTemperature(50.0f);
  device_.MeasureTemperature(-5.0f);
  EXPECT_EQ(Answered(144, "26"), "00 00 | 26 20 42 48 00 00");  // 50.0
  EXPECT_EQ(Answered(144, "25"), "00 00 | 25 20 c0 a0 00 00");  // -5.0
  device_.RaiseDiagnostic(321);
  device_.RaiseDiagnostic(0);
  EXPECT_EQ(Answered(144, "90"), "00 00 | 90 fa 00 00");  // none now
  EXPECT_EQ(Answered(144, "91"), "00 00 | 91 fa 01 41");  // the last one stays
}

TEST_F(TransmitterTest, FixedCurrentAndMultidrop) {
  EXPECT_EQ(Answered(40, "41 40 00 00"), "00 08 | 41 40 00 00");  // 12 mA, current fixed
  EXPECT_EQ(hart::DecodeFloat(Ask(2)->Payload()), 12.0f);
  const std::optional<hart::Frame> released = Ask(40, "00 00 00 00");  // back to the process, about 10.72 mA
  EXPECT_EQ(released->DeviceStatus(), 0);
  EXPECT_NEAR(hart::DecodeFloat(released->Payload()), 10.72f, 0.04f);
  EXPECT_EQ(Answered(6, "05"), "00 40 | 05");
  EXPECT_EQ(Answered(40, "41 40 00 00"), "0b 40");
  // Now it answers command 0 at polling address 5 only.
  EXPECT_TRUE(device_.Answer(Hex("ff ff ff ff ff 02 80 00 00 82")).empty());
  EXPECT_FALSE(device_.Answer(hart::Encode({hart::FrameType::MasterToSlave, hart::Address::Short(5), 0, {}})).empty());
}

// Burst mode: off, the device sends nothing unasked; on (109), the reply to
// its burst command (108) goes out in a burst frame from its long address
// with the burst bit, the master bit alternating from one burst to the next.
TEST_F(TransmitterTest, BurstsTheChosenCommandsReplyFromItsLongAddress) {
  EXPECT_FALSE(device_.Bursting());
  EXPECT_TRUE(device_.Burst().empty());
  // The level held still, so that a burst and a reply after it carry the same values.
  device_.SetParameter(150, 1);
  device_.SetParameter(151, 37.5);
  EXPECT_EQ(Answered(109, "01"), "00 50 | 01");
  EXPECT_TRUE(device_.Bursting());
  EXPECT_TRUE(Ask(0)->address.burst);  // a reply tells a master the device bursts
  hart::Address from = device_.LongAddress();
  from.burst = true;
  const struct {
    const char* chosen;  // written with 108 first, when not empty
    std::uint8_t command;
    std::size_t compared;  // leading data bytes that do not move with the frame count
  } kCases[] = {{"", 1, 5}, {"02", 2, 8}, {"03", 3, 10}, {"01", 1, 5}};
  bool primary = true;
  for (const auto& test : kCases) {
    SCOPED_TRACE(static_cast<int>(test.command));
    if (*test.chosen) {
      EXPECT_EQ(Answered(108, test.chosen), std::string("00 50 | ") + test.chosen);
    }
    for (int repeat = 0; repeat < 2; ++repeat) {
      const hart::Frame burst = hart::Decode(device_.Burst());
      EXPECT_EQ(burst.type, hart::FrameType::Burst);
      from.primary_master = primary;
      primary = !primary;
      EXPECT_EQ(burst.address, from);
      EXPECT_EQ(burst.command, test.command);
      EXPECT_EQ(ToHex({burst.ResponseCode(), burst.DeviceStatus()}), "00 50");  // changed, more status (simulation)
      const std::optional<hart::Frame> reply = Ask(test.command);
      ASSERT_EQ(burst.Payload().size(), reply->Payload().size());
      EXPECT_TRUE(std::equal(burst.Payload().begin(), burst.Payload().begin() + static_cast<long>(test.compared),
                             reply->Payload().begin()));
    }
  }
  EXPECT_EQ(device_.Bursts(), 8u);
  EXPECT_EQ(Answered(109, "00"), "00 50 | 00");
  EXPECT_TRUE(device_.Burst().empty());
  EXPECT_FALSE(Ask(0)->address.burst);
}

}  // namespace
}  // namespace sim_test
