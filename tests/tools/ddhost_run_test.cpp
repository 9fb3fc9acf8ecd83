// ddhost run as a technician runs it against `ddhost serve`: the exit code
// comes from how the method ended, not from the last response code it
// showed; what the transmitter holds afterwards is read back by a second
// ddhost. Also the usage errors of naming items that do not exist.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "in_order.h"
#include "program.h"
#include "device_lines.h"
#include "run_program.h"

namespace {

using std::chrono::seconds;
using tools_test::Ddhost;
using tools_test::Program;
using tools_test::RunResult;

constexpr const char* kServing = "(Ctrl-C stops)\n";

std::string PortServed(const Program& serve) {
  const std::string& out = serve.Out();
  const std::size_t end = out.find(" (Ctrl-C stops)");
  const std::size_t colon = out.rfind(':', end);
  return end == std::string::npos || colon == std::string::npos ? "" : out.substr(colon + 1, end - colon - 1);
}

std::string LastLine(const std::string& text) {
  if (text.empty()) return {};
  const std::size_t end = text.back() == '\n' ? text.size() - 1 : text.size();
  const std::size_t start = text.rfind('\n', end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

// security_locking_meth asks again after an entry it refuses itself (codes 3
// and 4 of command 145, nothing sent), ends when a write is accepted or no
// value is entered, and ends on the device's refusal of any other kind.
TEST(DdhostRunServed, SecurityLockingEndsAsTheMethodEnds) {
  struct Case {
    const char* answers;
    bool write_protected;
    int exit_code;
    std::vector<std::string> shown;  // in this order
    std::string last_line;           // of standard error when it fails, else of standard output
    int sent;                        // writes of command 145
    const char* held;                // security_locking afterwards
  };
  const std::string accepted = "<- response code 0 \"No specific error\", device status 0x40";
  // A run that ends well names the device last.
  const std::string ran = "ran 1 of 1 method(s) on hart-ip://127.0.0.1:";
  const Case cases[] = {
      {"--answer 2457", false, 0, {"value> 2457", "security_locking = 2457", accepted}, ran, 1, "2457"},
      {"--answer 12000 --answer 2457", false, 0,
       {"value> 12000", "! Value was too high", "value> 2457", "security_locking = 2457", accepted}, ran, 1, "2457"},
      {"--answer -3 --answer 2457", false, 0,
       {"value> -3", "! Value was too low", "value> 2457", "security_locking = 2457", accepted}, ran, 1, "2457"},
      {"--answer -3 --answer ''", false, 0, {"value> -3", "! Value was too low", "value> \n"}, ran, 0, "0"},
      {"--answer 5", true, 1, {"value> 5", "! In write protect mode"},
       "ddhost: method security_locking_meth ended after a refusal: command 145 write_unit_parameter answered "
       "response code 7 \"In write protect mode\"",
       1, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    std::vector<std::string> arguments = {"serve", "--port", "0"};
    if (c.write_protected) arguments.insert(arguments.end(), {"--device-set", "write_protect=1"});
    Program serve(DDHOST_FILE, arguments);
    ASSERT_TRUE(serve.WaitForOutput(kServing, seconds(30))) << serve.Out() << serve.Err();
    const std::string device = "--device hart-ip://127.0.0.1:" + PortServed(serve) + " ";

    const RunResult run = Ddhost(device + "run security_locking_meth " + c.answers + " </dev/null");
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
    EXPECT_TRUE(tools_test::ShowsInOrder(run.out, c.shown));
    EXPECT_EQ(LastLine(c.exit_code ? run.err : run.out).rfind(c.last_line, 0), 0u) << run.out << run.err;
    std::size_t sent = 0;
    for (std::size_t at = run.out.find("-> command 145"); at != std::string::npos;
         at = run.out.find("-> command 145", at + 1))
      ++sent;
    EXPECT_EQ(sent, static_cast<std::size_t>(c.sent)) << run.out;

    const RunResult read = Ddhost(device + "read security_locking </dev/null");
    EXPECT_EQ(read.exit_code, 0) << read.err;
    const std::size_t row = read.out.find("security_locking ");
    ASSERT_NE(row, std::string::npos) << read.out;
    const std::string line = read.out.substr(row, read.out.find('\n', row) - row);
    EXPECT_EQ(line.substr(line.find_last_of(' ') + 1), c.held) << read.out;
    EXPECT_EQ(serve.Stop(SIGTERM, seconds(10)), 0);
  }
}

// A simulation method ends when the user cancels its value entry: its
// normal end, exit 0, and the transmitter is said to be still simulating.
TEST(DdhostRun, ASimulationEndsWhenCancelledAndSaysSimulationIsStillOn) {
  const RunResult run = Ddhost("run switch_simulation sim_level --answer ON --answer 55 --answer cancel </dev/null");
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_TRUE(tools_test::ShowsInOrder(
      run.out, {"== sim_level", "value> 55", "simulation_level = 55.00", "value> cancel",
                "-- value entry ended by the user",
                "-- note: the transmitter is still simulating: its outputs follow the simulated values until "
                "switch_simulation switches simulation OFF"}));
  EXPECT_EQ(tools_test::WithoutDeviceLines(run.err), "");
}

// Names of items that do not exist are usage errors (exit 2), found before
// anything is computed; an empty answer may be given with '='.
TEST(DdhostRunUsage, UnknownItemsAreUsageErrorsAndAnEmptyAnswerMayBeGivenWithEquals) {
  struct Case {
    const char* arguments;
    int exit_code;
    const char* err;
  };
  const Case cases[] = {
      {"show no_such_item", 2, "ddhost: no item named \"no_such_item\"\n"},
      {"trace no_such_item", 2, "ddhost: no item named \"no_such_item\"\n"},
      {"menu no_such_menu", 2, "ddhost: no menu named \"no_such_menu\"\n"},
      {"menu damped_pressure", 2, "ddhost: no menu named \"damped_pressure\"\n"},
      {"model --json --item no_such_item", 2, "ddhost: no item named \"no_such_item\"\n"},
      {"run no_such_method", 2, "ddhost: no method named \"no_such_method\" (ddhost run without a name lists them)\n"},
      {"run sim_level --set empty_value=20000", 2, "is above empty_value's maximum"},
      {"run security_locking_meth --answer=", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const RunResult run = Ddhost(std::string(c.arguments) + " </dev/null");
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
    if (*c.err)
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    else
      EXPECT_EQ(tools_test::WithoutDeviceLines(run.err), "");
  }
}

}  // namespace
