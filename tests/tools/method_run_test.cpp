// Methods run as ddhost runs them, on the real plug-in: a user answering
// from a list and an input stream, the simulated transmitter behind a device
// side that shows each command, and what the runs leave in the transmitter.
#include "tools/method_run.h"
#include "../plugin_under_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "hart/transport.h"
#include "tools/plugin_library.h"
#include "in_order.h"
#include "tools/trace_view.h"

namespace {

using test_support::Library;
using test_support::Options;


struct RunCase {
  const char* title;
  std::vector<std::string> methods;
  std::vector<std::string> answers;
  std::string input;  // read once the answers are used up
  std::vector<std::string> device_settings;
  std::optional<int> updates;
  // Texts the output shows, in this order (anything may come between).
  std::vector<std::string> shown;
  // Values the transmitter holds afterwards.
  std::vector<std::pair<std::string, double>> device;
  std::vector<std::string> not_shown = {};
  std::string transmitter = "sim-variables";  // the device: at the level of variables, or "sim" on the wire
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.title; }

class MethodRun : public testing::TestWithParam<RunCase> {};

TEST_P(MethodRun, ShowsTheDialogAndTheTrafficAndLeavesTheTransmitterChanged) {
  const RunCase& c = GetParam();
  services::SessionOptions request = Options();
  request.device_settings = c.device_settings;
  request.device = c.transmitter;
  services::DeviceSession session(Library().CreateDataModel(), nullptr, request);
  std::ostringstream out;
  std::istringstream input(c.input);
  tools::TerminalUser::Settings settings;
  settings.answers.assign(c.answers.begin(), c.answers.end());
  settings.input = &input;
  settings.updates = c.updates;
  auto user = std::make_shared<tools::TerminalUser>(session.HostOf(), out, settings);
  session.Attach(user, std::make_shared<tools::ShowingDevice>(session.DevicePtr(), out, "en"));
  for (const std::string& method : c.methods) session.Run(method);

  const std::string text = out.str();
  ASSERT_TRUE(tools_test::ShowsInOrder(text, c.shown));
  for (const std::string& line : c.not_shown) EXPECT_EQ(text.find(line), std::string::npos) << line << " in\n" << text;
  for (const auto& [name, value] : c.device)
    EXPECT_DOUBLE_EQ(session.DeviceValue(name).ToNumber(), value) << name;
  EXPECT_TRUE(user->AnswersLeft().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ddhost, MethodRun,
    testing::Values(
        RunCase{"simulation switched on by the option's number",
                {"switch_simulation"}, {"1"}, "", {}, {},
                {"-> command 144 read_unit_parameter: variable_array_index = 150",
                 "<- response code 0 \"No specific error\", device status 0x00",
                 "SIMULATION           OFF\n", "  0  OFF\n", "  1  ON\n", "choice> 1\n",
                 "-> command 145 write_unit_parameter: variable_array_index = 150, nul_unit = Integer 250, switch_sim = ON\n",
                 "<- response code 0 \"No specific error\", device status 0x40"},
                {{"switch_sim", 1}}},
        RunCase{"an option by its text; a wrong answer asks again",
                {"switch_simulation"}, {"7", "on"}, "", {}, {},
                {"choice> 7", "not one of the options: 7", "choice> on", "-> command 145"},
                {{"switch_sim", 1}}},
        RunCase{"simulation on, then two levels from the input; its end cancels the third prompt",
                {"switch_simulation", "sim_level"}, {"1"}, "55\n60.5\n", {}, {},
                {"SIM. LEVEL", "value> 55",
                 "-> command 145 write_unit_parameter: variable_array_index = 151, displayed_unit = %, simulation_level = 55.00\n",
                 "value> 60.5", "simulation_level = 60.50\n", "value> (no answer left)"},
                {{"simulation_level", 60.5}, {"switch_sim", 1}}},
        RunCase{"simulation off: the abort message, nothing sent",
                {"sim_current"}, {}, "", {}, {},
                {"Simulation is OFF.   No Simulation is possible             Press OK..."},
                {{"simulation_current", 4}},
                {"-> command"}},
        RunCase{"a write-protected transmitter refuses the locking code: its text, then the end",
                {"security_locking_meth"}, {"5"}, "", {"write_protect=1"}, {},
                {"-> command 144", "value> 5", "-> command 145",
                 "<- response code 7 \"In write protect mode\", device status 0x00", "! In write protect mode"},
                {{"security_locking", 0}}},
        RunCase{"a locking code out of range is refused before sending; an empty answer ends",
                {"security_locking_meth"}, {"9999", ""}, "", {}, {},
                {"value> 9999", "! Value was too high\n", "value> \n"},
                {{"security_locking", 0}},
                {"-> command 145"}},
        RunCase{"a locking code no whole number of 32 bits holds is asked again",
                {"security_locking_meth"}, {"99999999999999999999", "2.5", " 5 "}, "", {}, {},
                {"value> 99999999999999999999", "not a whole number: 99999999999999999999",
                 "value> 2.5", "not a whole number: 2.5", "value>  5 ", "-> command 145"},
                {{"security_locking", 5}}},
        RunCase{"live display for two updates, then the reset declined by its text",
                {"temp_value_max_meth"}, {"No"}, "", {}, 2,
                {"-> command 144 read_unit_parameter: variable_array_index = 38",
                 "MAX. TEMPERATURE     >", " deg. C\n", "MAX. TEMPERATURE     >", "Reset value?", "choice> No"},
                {{"temperature_value_max", 41}},
                {"-> command 145"}},
        RunCase{"the reset accepted writes the displayed extreme back",
                {"temp_value_min_meth"}, {"1"}, "", {}, 1,
                {"Reset value?", "choice> 1",
                 "-> command 145 write_unit_parameter: variable_array_index = 37"},
                {{"temperature_value_min", 18.5}}},
        // The same dialogs against the transmitter on the wire, after the
        // upload a host makes when it connects.
        RunCase{"on the wire: simulation switched on",
                {"switch_simulation"}, {"1"}, "", {}, {},
                {"SIMULATION           OFF\n", "choice> 1\n",
                 "-> command 145 write_unit_parameter: variable_array_index = 150", "switch_sim = ON\n",
                 "<- response code 0 \"No specific error\""},
                {{"switch_sim", 1}}, {}, "sim"},
        RunCase{"on the wire: a simulated level written",
                {"switch_simulation", "sim_level"}, {"1", "55"}, "", {}, {},
                {"SIM. LEVEL", "value> 55", "simulation_level = 55.00\n", "<- response code 0"},
                {{"simulation_level", 55}}, {}, "sim"},
        RunCase{"on the wire: the write-protect switch refuses the locking code",
                {"security_locking_meth"}, {"5"}, "", {"write_protect=1"}, {},
                {"value> 5", "-> command 145", "<- response code 7 \"In write protect mode\"",
                 "! In write protect mode\n"},
                {{"security_locking", 0}}, {}, "sim"}));

// A value the variable's type does not allow is refused at the prompt with
// the range it takes; nothing is assigned or sent, "now" stays what the
// device holds, and the next entry goes through.
TEST(MethodRunEntries, AValueTheTypeDoesNotAllowIsRefusedAtThePromptAndNothingIsSent) {
  struct Case {
    const char* entry;
    const char* why;
  };
  const Case cases[] = {
      {"nan", "nan is no number sim_level_volume_local can hold"},
      {"inf", "inf is no number sim_level_volume_local can hold"},
      {"-1e9", "is below sim_level_volume_local's minimum"},
      {"99999", "is above sim_level_volume_local's maximum"},
      {"fifty", "\"fifty\" is no Single value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    services::SessionOptions request = Options();
    request.device = "sim";
    services::DeviceSession session(Library().CreateDataModel(), nullptr, request);
    std::ostringstream out;
    tools::TerminalUser::Settings settings;
    settings.answers = {"1", c.entry, "40", "cancel"};
    auto user = std::make_shared<tools::TerminalUser>(session.HostOf(), out, settings);
    session.Attach(user, std::make_shared<tools::ShowingDevice>(session.DevicePtr(), out, "en"));
    ASSERT_EQ(session.Run("switch_simulation").state, services::MethodOutcome::State::Completed);
    const std::string before = out.str();
    const services::MethodOutcome outcome = session.Run("sim_level");
    EXPECT_EQ(outcome.state, services::MethodOutcome::State::Stopped) << outcome.reason;
    const std::string text = out.str().substr(before.size());
    EXPECT_TRUE(tools_test::ShowsInOrder(
        // Nothing was uploaded: the value is shown as not read until the first send.
        text, {"SIM. LEVEL\n", "  now (no value)\n", "(a number in %, -9999 .. 9999; Enter alone keeps (no value)",
               std::string("value> ") + c.entry + "\n", "refused, nothing sent: ", c.why,
               " (enter a number in %, -9999 .. 9999)\n", "value> 40\n",
               "-> command 145 write_unit_parameter: variable_array_index = 151, displayed_unit = %, "
               "simulation_level = 40.00\n",
               "  now 40.00 %\n", "value> cancel\n"}))
        << text;
    EXPECT_EQ(text.find("-> command 145"), text.rfind("-> command 145")) << "sent more than once:\n" << text;
    EXPECT_DOUBLE_EQ(session.DeviceValue("simulation_level").ToNumber(), 40.0);
  }
}

// Ctrl-C during a live display stops the display only: the abort method's
// "Reset value?" then waits for its answer, and a second Ctrl-C cancels it.
// The interrupt is modelled as ddhost delivers it: the wait returns early
// and the flag stays set until taken.
TEST(MethodRunInterrupt, AnInterruptedLiveDisplayStillAsksResetValueAndTakesTheAnswer) {
  struct Case {
    const char* title;
    std::string input;               // the user's lines after the interrupt
    bool second_interrupt;           // Ctrl-C again while asked
    bool reset;                      // command 145 sent
  };
  const Case cases[] = {
      {"the reset chosen", "Yes\n", false, true},
      {"the reset declined", "0\n", false, false},
      {"a second interrupt cancels the question", "Yes\n", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    services::SessionOptions request = Options();
    request.device = "sim";
    services::DeviceSession session(Library().CreateDataModel(), nullptr, request);
    std::ostringstream out;
    std::istringstream input(c.input);
    bool interrupt = false;
    int waits = 0;
    tools::TerminalUser::Settings settings;
    settings.input = &input;
    settings.interactive = true;
    settings.wait = [&](int) {
      if (++waits < 2) return true;
      interrupt = true;  // Ctrl-C during the second display
      return false;
    };
    settings.interrupted = [&] {
      // The second Ctrl-C comes once the question is asked.
      if (c.second_interrupt && out.str().find("choice> ") != std::string::npos) interrupt = true;
      const bool was = interrupt;
      interrupt = false;
      return was;
    };
    auto user = std::make_shared<tools::TerminalUser>(session.HostOf(), out, settings);
    session.Attach(user, std::make_shared<tools::ShowingDevice>(session.DevicePtr(), out, "en"));
    const services::MethodOutcome outcome = session.Run("temp_value_max_meth");
    const std::string text = out.str();
    EXPECT_EQ(outcome.state, services::MethodOutcome::State::Stopped) << outcome.reason;
    EXPECT_TRUE(tools_test::ShowsInOrder(text, {"(live display, every 3 s: Ctrl-C stops it)\n", "MAX. TEMPERATURE",
                                                "MAX. TEMPERATURE", "(live display stopped by the user)\n",
                                                "Reset value?\n", "  1  Yes\n", "choice> "}))
        << text;
    EXPECT_EQ(text.find("-> command 145 write_unit_parameter: variable_array_index = 38") != std::string::npos,
              c.reset)
        << text;
  }
}

TEST(MethodRunErrors, AnUnknownMethodIsRefusedBeforeAnythingRuns) {
  services::DeviceSession session(Library().CreateDataModel(), nullptr, Options());
  std::ostringstream out;
  session.Attach(std::make_shared<tools::TerminalUser>(session.HostOf(), out, tools::TerminalUser::Settings{}), std::make_shared<tools::ShowingDevice>(session.DevicePtr(), out, "en"));
  try {
    session.Run("no_such_method");
    FAIL() << "ran";
  } catch (const host::Error& error) {
    EXPECT_EQ(error.Number(), host::kNotFound);
    EXPECT_NE(error.Description().find("no_such_method"), std::string::npos);
  }
  EXPECT_TRUE(out.str().empty());
}

// A simulated transmitter's parameter takes only what its field carries.
TEST(MethodRunErrors, ADeviceSettingTheParameterCannotHoldIsRefused) {
  for (const char* setting : {"displayed_unit_edit=Double:1e300", "temperature_units_edit=Double:2.5"}) {
    services::SessionOptions request = Options();
    request.device = "sim";
    request.device_settings = {setting};
    EXPECT_THROW(services::DeviceSession(Library().CreateDataModel(), nullptr, request), std::out_of_range) << setting;
  }
}

// The methods a user starts first, each with its label; then those the
// host runs at its own points, each with its role.
TEST(MethodRunList, ListsTheMethodsToRunApartFromThoseTheHostRuns) {
  services::DeviceSession session(Library().CreateDataModel(), nullptr, Options());
  std::ostringstream out;
  tools::ListMethods(session.HostOf(), "en", out);
  const std::string text = out.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 24);  // two headings and the 22 methods
  const std::size_t others = text.find("Run by the host");
  ASSERT_NE(others, std::string::npos) << text;
  const std::string to_run = text.substr(0, others);
  for (const char* method : {"switch_simulation", "linearisation_mode_meth", "security_locking_meth", "sim_level",
                             "sim_volume", "sim_current", "last_diag_meth", "temp_value_min_meth",
                             "temp_value_max_meth", "__KTX__ResetCCFMethod"})
    EXPECT_NE(to_run.find(std::string("  ") + method + " "), std::string::npos) << method << " in\n" << to_run;
  EXPECT_EQ(std::count(to_run.begin(), to_run.end(), '\n'), 11) << to_run;
  EXPECT_NE(to_run.find("SIM. LEVEL\n"), std::string::npos);
  EXPECT_NE(to_run.find("Clear Configuration Changed Flag\n"), std::string::npos);
  const std::string by_host = text.substr(others);
  for (const char* line : {"meth_is_online", "(post-read action of temperature_units_edit)\n",
                           "EMPTY CALIBRATION (pre-edit action of empty_value)\n",
                           "SIM ABORT MESSAGE (abort method of sim_level)\n",
                           "ABORT DYNAMIC (abort method of last_diag_meth)\n", "__KTX__pre_download",
                           "(download hook)\n"})
    EXPECT_NE(by_host.find(line), std::string::npos) << line << " in\n" << by_host;
  std::ostringstream german;
  tools::ListMethods(session.HostOf(), "de", german);
  EXPECT_NE(german.str().find("SIM. FUELLSTAND\n"), std::string::npos);
}

// The record of a method run: the context first, the services in the order
// the body calls them, the device's answer inside the send.
TEST(MethodTrace, RecordsEveryServiceCallOfTheRun) {
  tools::TraceRequest request;
  request.session = Options();
  request.method = "switch_simulation";
  request.answers = {"1"};
  const tools::Trace trace = tools::RecordTrace(Library().CreateDataModel(), request);
  ASSERT_FALSE(trace.error) << *trace.error;
  std::vector<std::string> services;
  for (const refhost::CallEntry& call : trace.calls)
    if (call.interface == "MethodContext" || call.operation == "CreateMethodContext")
      services.push_back(call.operation + "(" + call.arguments + ") -> " + call.result);
  const std::vector<std::string> expected = {
      "CreateMethodContext(switch_simulation) -> MethodContext#1",
      "ResponseCodeReaction(0) -> ",
      "AssignInteger(\"variable_array_index\", Integer 150) -> true",
  };
  ASSERT_GE(services.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(services.begin(), services.begin() + 3), expected);
  const auto has = [&](const std::string& start) {
    return std::any_of(services.begin(), services.end(), [&](const std::string& s) { return s.rfind(start, 0) == 0; });
  };
  EXPECT_TRUE(has("Send(144, <0 0 0>) -> 0, status <0 0 0>"));
  EXPECT_TRUE(has("SelectFromList(\"SIMULATION           %{0}|049SIMULATION           %{0}\", [")) ;
  EXPECT_TRUE(has("AssignInteger(\"switch_sim\", Integer 1)"));
  // The transmitter on the wire: configuration changed, simulation on.
  EXPECT_TRUE(has("Send(145, <0 0 0>) -> 0, status <0 80 0>"));
}

// A host error inside the recorded run ends it; the error is the record's
// last word and what the component did before it stays recorded.
TEST(MethodTrace, AHostErrorEndsTheRecord) {
  tools::TraceRequest request;
  request.session = Options();
  request.method = "switch_simulation";
  request.fail_at = 3;  // Factory(), CreateByteArray(), then the context
  const tools::Trace trace = tools::RecordTrace(Library().CreateDataModel(), request);
  ASSERT_TRUE(trace.error);
  EXPECT_EQ(*trace.error, "failure injected at call 3");
  ASSERT_EQ(trace.calls.size(), 2u);
  EXPECT_EQ(trace.calls[0].operation, "CreateByteArray");
  EXPECT_EQ(trace.calls[1].operation, "CreateMethodContext");
  EXPECT_TRUE(trace.calls[1].injected);
  std::ostringstream printed;
  tools::PrintTrace(trace, printed);
  const std::string text = printed.str();
  EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), "error: " + *trace.error + "\n");
}

// "->" is a request that went on the wire: a send the session keeps back is
// shown as not sent, with why, and no arrow; one that went out and got no
// answer keeps its arrow.
TEST(ShowingDevice, ShowsTheArrowOnlyForRequestsThatWentOut) {
  struct Device final : refhost::DeviceSide {
    std::function<Response()> answer;
    Response Send(const Exchange&, refhost::Host&) override { return answer(); }
  };
  const struct {
    const char* title;
    std::function<refhost::DeviceSide::Response()> answer;
    std::string shown;
  } kCases[] = {
      {"answered", [] { return refhost::DeviceSide::Response{}; },
       "-> command 145\n<- response code 0 \"\", device status 0x00\n"},
      {"host lacks a value", []() -> refhost::DeviceSide::Response {
         throw services::MissingValues("command 145", {"current_unit"});
       },
       "command 145 not sent: the host holds no value for current_unit (read it from the device or give it "
       "first)\n"},
      {"another device", []() -> refhost::DeviceSide::Response {
         throw services::WrongDevice(host::kAccessDenied, "test", "command 145 not sent: device-specific");
       },
       "command 145 not sent: device-specific\n"},
      {"no answer", []() -> refhost::DeviceSide::Response {
         throw hart::LinkError(hart::LinkError::Kind::Timeout, "no answer");
       },
       "-> command 145\n"},
  };
  refhost::Host host(Library().CreateDataModel());
  host.Build();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.title);
    auto device = std::make_shared<Device>();
    device->answer = c.answer;
    std::ostringstream out;
    tools::ShowingDevice showing(device, out, "en");
    try {
      showing.Send(refhost::DeviceSide::Exchange{145, nullptr, nullptr, nullptr}, host);
    } catch (const std::exception&) {
    }
    EXPECT_EQ(out.str(), c.shown);
  }
}

}  // namespace
