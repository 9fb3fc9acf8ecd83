// ddhost at the device boundary, through the binary: another device on
// HART-IP is refused after command 0 on every path (and reached with
// --any-device for its universal variables), refused reads and aborted
// methods fail the exit, usage errors exit 2 before any traffic, and output
// that cannot be written is an error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "hart/frame.h"
#include "hart/hartip_server.h"
#include "in_order.h"
#include "device_lines.h"
#include "run_program.h"
#include "sim/transmitter.h"
#include "../plugin_under_test.h"

namespace {

using test_support::FlowMeter;

using tools_test::Ddhost;
using tools_test::RunResult;

// A transmitter served over HART-IP on a free loopback port, the commands it
// was sent noted; the commands in `refused` are answered with code 64.
class Served final : public hart::Responder {
 public:
  explicit Served(sim::Identity identity, std::set<std::uint8_t> refused = {})
      : transmitter_(identity), refused_(std::move(refused)), server_(*this, {.listen_address = "127.0.0.1", .port = 0}) {}

  std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& request) override {
    const hart::Frame frame = hart::Decode(request);
    std::lock_guard lock(mutex_);
    commands_.push_back(frame.command);
    if (refused_.count(frame.command))
      return hart::Encode(hart::Frame{hart::FrameType::SlaveToMaster, frame.address, frame.command, {64, 0}}, 0);
    return transmitter_.Answer(request);
  }
  std::vector<std::uint8_t> Commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  std::string Device() const { return "--device hart-ip://127.0.0.1:" + std::to_string(server_.Port()); }
  sim::Transmitter& Transmitter() { return transmitter_; }

 private:
  std::mutex mutex_;
  sim::Transmitter transmitter_;
  std::set<std::uint8_t> refused_;
  std::vector<std::uint8_t> commands_;
  hart::HartIpServer server_;
};


TEST(DdhostBoundary, AnotherDeviceIsRefusedOnEveryPathAfterCommandZero) {
  const char* const kIdentityLine =
      "ddhost: the device is not the one the plug-in describes: expected manufacturer 94 (0x5E), device type 8 "
      "(0x08), device revision 1 (0x01); the device answered manufacturer 249 (0xF9), device type 253 (0xFD), "
      "device revision 2 (0x02)";
  for (const char* command : {"upload", "read tag", "write tag=X", "run switch_simulation --answer 1 </dev/null",
                              "menu", "trace --method meth_is_online"}) {
    SCOPED_TRACE(command);
    Served device(FlowMeter());
    const RunResult run = Ddhost(device.Device() + " " + command);
    EXPECT_EQ(run.exit_code, 1);
    // The device named first, then why it is refused.
    EXPECT_EQ(run.err.rfind("ddhost: device hart-ip://127.0.0.1:", 0), 0u) << run.err;
    const std::string reason = tools_test::WithoutDeviceLines(run.err);
    EXPECT_EQ(reason.rfind(kIdentityLine, 0), 0u) << run.err;
    EXPECT_EQ(std::count(reason.begin(), reason.end(), '\n'), 1) << run.err;
    EXPECT_EQ(device.Commands(), std::vector<std::uint8_t>{0});
  }
}

TEST(DdhostBoundary, AnyDeviceReadsUniversalVariablesOnly) {
  Served device(FlowMeter());
  const RunResult tag = Ddhost(device.Device() + " --any-device read tag");
  EXPECT_EQ(tag.exit_code, 0) << tag.err;
  EXPECT_NE(tag.out.find("LT-101"), std::string::npos) << tag.out;
  EXPECT_NE(tag.err.find("ddhost: warning: the device is not the one the plug-in describes"), std::string::npos);
  const RunResult empty = Ddhost(device.Device() + " --any-device read empty_value");
  EXPECT_EQ(empty.exit_code, 1);
  EXPECT_NE(empty.err.find("empty_value not read: no universal or common-practice command reads it"), std::string::npos)
      << empty.err;
  for (const std::uint8_t command : device.Commands()) EXPECT_LT(command, 128) << int(command);
}

// Refused reads: the upload names each with its response code and counts
// only what was read; a run starting with that upload shows them too.
TEST(DdhostBoundary, RefusedReadsFailTheUploadAndAreShown) {
  Served device(sim::Identity{}, {144});
  const RunResult upload = Ddhost(device.Device() + " upload");
  EXPECT_EQ(upload.exit_code, 1);
  EXPECT_TRUE(tools_test::ShowsInOrder(
      upload.out, {"refused: 144 read_unit_parameter [variable_array_index=1] answered response code 64 \"Command not "
                   "implemented (not defined by the device)\"\n",
                   " in 4 commands; 21 commands refused"}));
  EXPECT_NE(upload.err.find("ddhost: upload incomplete: 21 of 25 commands refused"), std::string::npos) << upload.err;

  const RunResult run = Ddhost(device.Device() + " run meth_is_online </dev/null");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("refused: 144 read_unit_parameter"), std::string::npos);
}

// Exit 2 for what the user asked wrongly, before any device traffic.
TEST(DdhostBoundary, UsageErrorsExitTwoBeforeAnyTraffic) {
  struct Case {
    const char* arguments;
    const char* error;
  };
  const Case cases[] = {
      {"--no-such-option", "ddhost: The following argument was not expected: --no-such-option"},
      {"write tag", "ddhost: write takes NAME=VALUE, not \"tag\""},
      {"write nosuch=1", "ddhost: no variable named \"nosuch\""},
      {"write security_locking=abc", "ddhost: security_locking: "},
      {"read nosuch", "ddhost: no variable named \"nosuch\""},
      {"run nosuch", "ddhost: no method named \"nosuch\""},
      {"run switch_simulation --set nosuch=1", "ddhost: no variable named \"nosuch\""},
      {"model --set nosuch=1", "ddhost: no variable named \"nosuch\""},
      {"trace damped_pressure --fail-at 0", "ddhost: --fail-at takes a call number of 1 or more"},
      {"trace damped_pressure --fail-at -3", "ddhost: --fail-at takes a call number of 1 or more"},
      {"trace --method nosuch", "ddhost: no method named \"nosuch\""},
  };
  for (const Case& c : cases) {
    Served device(sim::Identity{});
    const RunResult run = Ddhost(device.Device() + " " + c.arguments);
    EXPECT_EQ(run.exit_code, 2) << c.arguments << ": " << run.err;
    EXPECT_EQ(run.err.rfind(c.error, 0), 0u) << c.arguments << ": " << run.err;
    EXPECT_TRUE(device.Commands().empty()) << c.arguments;
  }
}

// What the user asked and did not get: exit 1 with the reason as the last line.
TEST(DdhostBoundary, FailuresExitOneWithTheReason) {
  struct Case {
    const char* arguments;
    const char* last_line;
  };
  const Case cases[] = {
      {"run switch_simulation </dev/null", "ddhost: method switch_simulation aborted: cancelled by the user\n"},
      {"run security_locking_meth --device-set write_protect=1 --answer 5 </dev/null",
       "ddhost: method security_locking_meth ended after a refusal: command 145 write_unit_parameter answered "
       "response code 7 "
       "\"In write protect mode\"\n"},
      {"--library /tmp info", "ddhost: /tmp: is a folder, not a plug-in file"},
  };
  for (const Case& c : cases) {
    const RunResult run = Ddhost(c.arguments);
    EXPECT_EQ(run.exit_code, 1) << c.arguments << ": " << run.err;
    EXPECT_NE(run.err.find(c.last_line), std::string::npos) << c.arguments << ": " << run.err;
  }
}

// Options that name the device may also come after the command.
TEST(DdhostBoundary, TheDeviceMayBeNamedAfterTheCommand) {
  Served device(FlowMeter());
  const RunResult run = Ddhost("read tag " + device.Device() + " --any-device");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("LT-101"), std::string::npos) << run.out;
}

// save, then diff against the file and against the device: the same values.
TEST(DdhostBoundary, SaveThenDiffAgainstTheFileAndTheDevice) {
  const std::string file = testing::TempDir() + "ddhost-save-" + std::to_string(::getpid()) + ".json";
  std::remove(file.c_str());
  const RunResult save = Ddhost("save " + file);
  EXPECT_EQ(save.exit_code, 0) << save.err;
  EXPECT_EQ(save.out, "saved 34 values of sim (tag LT-101) to " + file + "\n");
  EXPECT_EQ(Ddhost("save " + file).exit_code, 1);  // kept without --force
  const RunResult same = Ddhost("diff " + file + " " + file);
  EXPECT_EQ(same.exit_code, 0) << same.err;
  const RunResult device = Ddhost("--device sim diff " + file);
  EXPECT_EQ(device.exit_code, 0) << device.err << device.out;
  EXPECT_EQ(Ddhost("diff " + file).exit_code, 2);  // one file needs --device
  std::remove(file.c_str());
}

TEST(DdhostBoundary, OutputThatCannotBeWrittenIsAnError) {
  for (const char* redirect : {">/dev/full", ">&-"}) {
    const tools_test::RunResult run =
        tools_test::RunProgram("/bin/sh", std::string("-c \"'") + DDHOST_FILE + "' model " + redirect + "\"");
    EXPECT_EQ(run.exit_code, 1) << redirect;
    EXPECT_EQ(run.err.rfind("ddhost: cannot write the output: ", 0), 0u) << redirect << ": " << run.err;
  }
}

}  // namespace
