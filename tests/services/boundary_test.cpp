// The device boundary of a session, on the real plug-in with the simulated
// transmitter on the wire: only the device the plug-in describes is talked
// to (another one only with universal and common-practice commands), nothing
// goes out that the host holds no value for, and a method run tells how it
// ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "hart/frame.h"
#include "refhost/items.h"
#include "refhost/scripted_sides.h"
#include "services/session.h"
#include "services/upload.h"
#include "services/write.h"
#include "sim/transmitter.h"
#include "tools/plugin_library.h"
#include "../plugin_under_test.h"

namespace {

using test_support::FlowMeter;
using test_support::Library;


// The transmitter on the wire, with every command it was sent noted, and
// the commands in `refused` answered with `code` instead.
class Watched final : public hart::Responder {
 public:
  explicit Watched(sim::Identity identity = {}, std::set<std::uint8_t> refused = {}, std::uint8_t code = 64)
      : transmitter(std::make_shared<sim::Transmitter>(identity)), refused_(std::move(refused)), code_(code) {}

  std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& request) override {
    const hart::Frame frame = hart::Decode(request);
    commands.push_back(frame.command);
    if (!refused_.count(frame.command)) return transmitter->Answer(request);
    return hart::Encode(hart::Frame{hart::FrameType::SlaveToMaster, frame.address, frame.command, {code_, 0}});
  }
  std::size_t Count(std::uint8_t command) const { return std::count(commands.begin(), commands.end(), command); }

  std::shared_ptr<sim::Transmitter> transmitter;
  std::vector<std::uint8_t> commands;

 private:
  std::set<std::uint8_t> refused_;
  std::uint8_t code_;
};

services::SessionOptions Options(const std::shared_ptr<Watched>& device, bool upload = false) {
  services::SessionOptions options;
  options.expected = services::IdentityFromProjectName(Library().ProjectName());
  options.simulated = device;
  options.upload = upload;
  return options;
}


TEST(DeviceIdentity, TheProjectNameSaysWhichDeviceThePlugInDescribes) {
  const auto expected = services::IdentityFromProjectName(Library().ProjectName());
  ASSERT_TRUE(expected);
  EXPECT_EQ(expected->manufacturer, 0x5E);
  EXPECT_EQ(expected->device_type, 0x08);
  EXPECT_EQ(expected->device_revision, 1);
  for (const char* other : {"KTXQMV", "KTXQMV_H5E0801", "KTXQMV_H5E08010Z", "KTXQMV_H5E0801020"})
    EXPECT_FALSE(services::IdentityFromProjectName(other)) << other;
}

// Another device is refused before any command but the identity read, on
// every path a session opens for (with an upload or without).
TEST(DeviceIdentity, AnotherDeviceIsRefusedAfterCommandZero) {
  for (const bool upload : {true, false}) {
    auto device = std::make_shared<Watched>(FlowMeter());
    try {
      services::DeviceSession session(Library().CreateDataModel(), nullptr, Options(device, upload));
      ADD_FAILURE() << "opened";
    } catch (const services::WrongDevice& error) {
      EXPECT_EQ(error.Description(),
                "the device is not the one the plug-in describes: expected manufacturer 94 (0x5E), device type 8 "
                "(0x08), device revision 1 (0x01); the device answered manufacturer 249 (0xF9), device type 253 "
                "(0xFD), device revision 2 (0x02) (--any-device reads and writes its universal and common-practice "
                "variables)");
    }
    EXPECT_EQ(device->commands, std::vector<std::uint8_t>{0}) << "upload " << upload;
  }
}

// --any-device: one warning, universal reads and writes work, what only a
// device-specific command carries is out of reach and such a command is
// never sent.
TEST(DeviceIdentity, AnyDeviceReachesOnlyUniversalAndCommonPracticeCommands) {
  auto device = std::make_shared<Watched>(FlowMeter());
  services::SessionOptions options = Options(device);
  options.any_device = true;
  std::vector<std::string> warnings;
  options.warn = [&](const std::string& text) { warnings.push_back(text); };
  services::DeviceSession session(Library().CreateDataModel(), nullptr, options);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("manufacturer 249 (0xF9)"), std::string::npos) << warnings[0];
  EXPECT_TRUE(session.Foreign());

  refhost::Host& host = session.HostOf();
  const auto plan = services::PlanReads(host, {"tag", "empty_value"}, std::nullopt, services::IsUniversalOrCommonPractice);
  ASSERT_EQ(plan.reads.size(), 1u);
  EXPECT_EQ(plan.uncarried, std::vector<std::string>{"empty_value"});
  services::Upload(host, session.Device(), plan);
  EXPECT_EQ(host.Value("tag").AsString().substr(0, 6), "LT-101");

  // The matrix read, forced through the guard, stays unsent.
  host.SetValue("variable_array_index", host::Variant::Integer(1));
  const services::PlannedRead matrix{144, "read_unit_parameter", std::pair<std::string, std::int32_t>{"variable_array_index", 1}, {}};
  EXPECT_THROW(services::SendPlanned(host, session.Device(), matrix), services::WrongDevice);
  EXPECT_EQ(device->Count(144), 0u);

  auto user = std::make_shared<refhost::ScriptedUser>();
  session.Attach(user, nullptr);
  const services::WriteResult tag = services::WriteVariable(session, session.Device(), "tag", host::Variant::String("FT-7"));
  EXPECT_TRUE(tag.done) << tag.error;
  EXPECT_EQ(device->transmitter->Tag(), "FT-7");
  const services::WriteResult empty =
      services::WriteVariable(session, session.Device(), "empty_value", host::Variant::Single(5));
  EXPECT_FALSE(empty.done);
  EXPECT_EQ(empty.error, "no universal or common-practice command writes empty_value");
  EXPECT_EQ(device->Count(145), 0u);
}

// A request whose variables the host holds no value for is not sent: the
// send fails naming them, and the device keeps its values.
TEST(HeldValues, ARequestWithoutTheHostsValuesIsNotSent) {
  auto device = std::make_shared<Watched>();
  services::DeviceSession session(Library().CreateDataModel(), nullptr, Options(device));
  refhost::Host& host = session.HostOf();
  host.SetValue("empty_value", host::Variant::Single(5));
  const services::PlannedRead write{145, "write_unit_parameter", std::pair<std::string, std::int32_t>{"variable_array_index", 1}, {}};
  try {
    services::SendPlanned(host, session.Device(), write);
    ADD_FAILURE() << "sent";
  } catch (const services::MissingValues& error) {
    EXPECT_EQ(error.variables, std::vector<std::string>{"displayed_unit"});
    EXPECT_NE(error.Description().find("command 145 write_unit_parameter not sent: the host holds no value for "
                                       "displayed_unit"),
              std::string::npos)
        << error.Description();
  }
  EXPECT_EQ(device->commands, std::vector<std::uint8_t>{0});
  EXPECT_DOUBLE_EQ(device->transmitter->Parameter(1), 0.0);
}

// A method whose send carries values the host does not hold reads them from
// the device first, in the fewest reads, as a write does, and then sends;
// the values the host held stay as they were. When the device refuses those
// reads, the send fails as a failed send does and nothing of it goes out.
TEST(HeldValues, AMethodReadsWhatItsSendCarriesButTheHostLacksFirst) {
  const struct {
    std::set<std::uint8_t> refused;
    bool sent;
  } kCases[] = {{{}, true}, {{144}, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sent ? "the device answers the reads" : "the device refuses the reads");
    auto device = std::make_shared<Watched>(sim::Identity{}, c.refused, 64);
    services::DeviceSession session(Library().CreateDataModel(), nullptr, Options(device));
    session.Attach(std::make_shared<refhost::ScriptedUser>(), nullptr);
    session.HostOf().SetValue("message", host::Variant::String("HELD"));
    // Each write carries the unit and one extreme: the first send reads what
    // it lacks, the second only the other extreme.
    const std::size_t reads =
        services::PlanReads(session.HostOf(), {"temperature_units", "temperature_value_min"}).reads.size() +
        services::PlanReads(session.HostOf(), {"temperature_value_max"}).reads.size();
    if (c.sent) {
      EXPECT_FALSE(session.Run("rewrite_AllDependingVariables").Failed());
      EXPECT_EQ(device->Count(144), reads);
      EXPECT_GE(device->Count(145), 1u);
    } else {
      try {
        session.Run("rewrite_AllDependingVariables");
        ADD_FAILURE() << "ran";
      } catch (const services::MissingValues& error) {
        EXPECT_EQ(error.variables, (std::vector<std::string>{"temperature_units", "temperature_value_min"}));
      }
      EXPECT_EQ(device->Count(145), 0u);
      EXPECT_DOUBLE_EQ(device->transmitter->Parameter(37), 18.5);
    }
    EXPECT_GE(reads, 1u);
    EXPECT_EQ(device->commands.front(), 0);
    EXPECT_EQ(session.HostOf().Value("message").AsString(), "HELD");
  }
}

// write reads what it sends besides the value first; when that read is
// refused, nothing is written.
TEST(HeldValues, AWriteWhoseCarriedValuesCannotBeReadWritesNothing) {
  auto device = std::make_shared<Watched>(sim::Identity{}, std::set<std::uint8_t>{144}, 64);
  services::DeviceSession session(Library().CreateDataModel(), nullptr, Options(device));
  session.Attach(std::make_shared<refhost::ScriptedUser>(), nullptr);
  const services::WriteResult result =
      services::WriteVariable(session, session.Device(), "empty_value", host::Variant::Single(5));
  EXPECT_FALSE(result.done);
  EXPECT_EQ(result.error,
            "nothing written: 144 read_unit_parameter [variable_array_index=1] answered response code 64 \"Command not "
            "implemented (not defined by the device)\"");
  EXPECT_EQ(device->Count(145), 0u);
  EXPECT_DOUBLE_EQ(device->transmitter->Parameter(1), 0.0);
}

// The post-write action of the temperature unit sends the temperature
// extremes: write reads them first, so the action sends the device's own
// values; during a download the action sends nothing.
TEST(PostWriteActions, RunWithTheDevicesValuesAndNotDuringADownload) {
  for (const bool downloading : {false, true}) {
    SCOPED_TRACE(downloading ? "during a download" : "a plain write");
    auto device = std::make_shared<Watched>();
    services::DeviceSession session(Library().CreateDataModel(), nullptr, Options(device));
    session.Attach(std::make_shared<refhost::ScriptedUser>(), nullptr);
    if (downloading) {
      ASSERT_FALSE(session.Run("__KTX__pre_download").Failed());
    }
    std::vector<std::string> steps;
    const services::WriteResult result =
        services::WriteVariable(session, session.Device(), "temperature_units_edit", host::Variant::Integer(33),
                                [&](const std::string& step) { steps.push_back(step); });
    EXPECT_TRUE(result.done) << result.error;
    EXPECT_EQ(steps.front(), "post-write action rewrite_AllDependingVariables");
    EXPECT_EQ(device->Count(145), downloading ? 1u : 3u);
    EXPECT_DOUBLE_EQ(device->transmitter->Parameter(37), 18.5);
    EXPECT_DOUBLE_EQ(device->transmitter->Parameter(38), 41.0);
  }
}

// How a run ended comes from where its method ended, not from the last
// response code it showed: a refusal the method went on past (asking again)
// is no failure; one it ended on is, also in its abort method.
TEST(MethodOutcome, ComesFromHowTheMethodEnded) {
  using State = services::MethodOutcome::State;
  using User = refhost::ScriptedUser;
  struct Case {
    const char* title;
    const char* method;
    std::function<void(User&)> script;
    bool write_protect;
    State state;
    std::string reason;
  };
  const auto code = [](std::int32_t value) { return host::Variant::Long(value); };
  const Case cases[] = {
      {"simulation switched on", "switch_simulation", [&](User& u) { u.Answer(code(1)); }, false, State::Completed,
       ""},
      {"its question cancelled", "switch_simulation", [](User& u) { u.Cancel(); }, false, State::Aborted,
       "cancelled by the user"},
      {"a code too high, then one written", "security_locking_meth",
       [&](User& u) { u.Answer(code(12000)).Answer(code(2457)); }, false, State::Completed, ""},
      {"a code too low, then none entered", "security_locking_meth",
       [&](User& u) { u.Answer(code(-3)).NoValue(); }, false, State::Completed, ""},
      {"the write refused by a write-protected device", "security_locking_meth", [&](User& u) { u.Answer(code(5)); },
       true, State::Refused, "command 145 write_unit_parameter answered response code 7 \"In write protect mode\""},
      {"a display stopped, the reset declined", "temp_value_max_meth",
       [&](User& u) { u.CancelPrompt(1).Answer(code(0)); }, false, State::Stopped, "live display stopped by the user"},
      {"a display stopped, the reset refused", "temp_value_max_meth",
       [&](User& u) { u.CancelPrompt(0).Answer(code(1)); }, true, State::Refused,
       "abort method abort_dynamic: command 145 write_unit_parameter answered response code 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto device = std::make_shared<Watched>();
    device->transmitter->SetWriteProtect(c.write_protect);
    services::DeviceSession session(Library().CreateDataModel(), nullptr, Options(device, true));
    auto user = std::make_shared<User>();
    c.script(*user);
    session.Attach(user, nullptr);
    const services::MethodOutcome outcome = session.Run(c.method);
    EXPECT_EQ(outcome.state, c.state) << outcome.reason;
    EXPECT_NE(outcome.reason.find(c.reason), std::string::npos) << outcome.reason;
    EXPECT_EQ(user->AnswersLeft(), 0u);
  }
}

TEST(ResponseCodes, ACodeTheCommandDoesNotDefineShowsItsUniversalMeaning) {
  auto device = std::make_shared<Watched>();
  services::DeviceSession session(Library().CreateDataModel(), nullptr, Options(device));
  const auto command = host::Query<refhost::CommandItem>(
      session.HostOf().Compute("read_unique_identifier", host::ItemKind::Command), "test");
  EXPECT_EQ(refhost::ResponseCodeText(*command, 64), "Command not implemented (not defined by the device)");
  EXPECT_EQ(refhost::ResponseCodeText(*command, 200), "Response code 200");
  EXPECT_EQ(refhost::CommunicationErrorText(0x80 | 0x40 | 0x08), "Vertical parity error, Longitudinal parity error");
}

}  // namespace
