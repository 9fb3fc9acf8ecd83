// ddhost edit and download as a user runs them: a configuration saved from
// one transmitter, edited at a desk, compared, downloaded into a second
// transmitter (served by ddhost serve, another device id) and compared
// with it again; bad edits refused with the file untouched; the download's
// method runs in trace form; a download whose server goes away under it.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hart/frame.h"
#include "hart/hartip_server.h"
#include "in_order.h"
#include "program.h"
#include "device_lines.h"
#include "run_program.h"
#include "scratch.h"
#include "sim/transmitter.h"

namespace {

using std::chrono::seconds;
using tools_test::Ddhost;
using tools_test::Program;
using tools_test::RunResult;
using tools_test::Slurp;

constexpr const char* kServing = "(Ctrl-C stops)\n";

// `ddhost serve` on a free loopback port, with extra arguments; the
// --device option that reaches it.
struct Served {
  explicit Served(std::vector<std::string> arguments) : program(DDHOST_FILE, Arguments(std::move(arguments))) {
    if (!program.WaitForOutput(kServing, seconds(30))) return;
    const std::string& out = program.Out();
    const std::size_t end = out.find(" (Ctrl-C stops)");
    const std::size_t colon = out.rfind(':', end);
    device = "--device hart-ip://127.0.0.1:" + out.substr(colon + 1, end - colon - 1);
  }
  static std::vector<std::string> Arguments(std::vector<std::string> extra) {
    std::vector<std::string> arguments{"serve", "--port", "0"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  }
  Program program;
  std::string device;
};

class DdhostDownload : public tools_test::ScratchFolder {
 protected:
  std::string File(const std::string& name) { return "'" + (root_ / name).string() + "'"; }
  std::string Text(const std::string& name) { return Slurp(root_ / name); }
};

// From the transmitter on the wire (in process) and from one served over
// HART-IP: save, edit offline, diff, download into a second transmitter
// with another device id, and the device then equals the file.
TEST_F(DdhostDownload, SavedEditedAndDownloadedIntoAReplacementReadsBackEqual) {
  Served source({});
  ASSERT_FALSE(source.device.empty()) << source.program.Err();
  for (const std::string& from : {std::string("--device sim"), source.device}) {
    SCOPED_TRACE(from);
    Served replacement({"--device-id", "0B0002"});
    ASSERT_FALSE(replacement.device.empty()) << replacement.program.Err();
    std::filesystem::remove(root_ / "tank.json");
    std::filesystem::remove(root_ / "edited.json");

    const RunResult save = Ddhost(from + " save " + File("tank.json"));
    ASSERT_EQ(save.exit_code, 0) << save.err;
    std::filesystem::copy_file(root_ / "tank.json", root_ / "edited.json");
    const RunResult edit = Ddhost("edit " + File("edited.json") +
                                  " display_value_at_20_mA=80 level_damping=5 'descriptor=tank seven' "
                                  "linearisation_mode='HORIZ. CYL.'");
    ASSERT_EQ(edit.exit_code, 0) << edit.err;
    EXPECT_TRUE(tools_test::ShowsInOrder(edit.out, {"display_value_at_20_mA: 100.00 % -> 80.00 %",
                                                    "level_damping: 2 s -> 5 s", "descriptor: CAPACITIVE LEVEL -> TANK SEVEN",
                                                    "linearisation_mode: LINEAR -> HORIZ. CYL.", "nothing sent"}));
    const RunResult diff = Ddhost("diff " + File("tank.json") + " " + File("edited.json"));
    EXPECT_EQ(diff.exit_code, 1) << diff.err;
    EXPECT_NE(diff.out.find("4 differ"), std::string::npos) << diff.out;

    const RunResult download = Ddhost(replacement.device + " download " + File("edited.json"));
    EXPECT_EQ(download.exit_code, 0) << download.out << download.err;
    EXPECT_TRUE(tools_test::ShowsInOrder(
        download.out, {"replacement: the configuration was read from device id 0A3F17 (tag LT-101); this device's id "
                       "is 0B0002\n",
                       "  written     descriptor", "  written     display_value_at_20_mA     80.00 %",
                       "  unchanged   tag", " s at 1200 baud\n",
                       "4 written into " + replacement.device.substr(std::string("--device ").size()) +
                           " (tag LT-101, device id 0B0002), 12 unchanged, 0 refused, 0 different after read-back"}));
    const RunResult after = Ddhost(replacement.device + " diff " + File("edited.json"));
    EXPECT_EQ(after.exit_code, 0) << after.out << after.err;
    EXPECT_EQ(replacement.program.Stop(SIGTERM, seconds(10)), 0);
  }
  EXPECT_EQ(source.program.Stop(SIGTERM, seconds(10)), 0);
}

// A refused edit is one line naming the file and the fault; the file stays
// as it was, byte for byte. A bad file is refused before any traffic.
TEST_F(DdhostDownload, RefusedEditsLeaveTheFileAndBadFilesSendNothing) {
  ASSERT_EQ(Ddhost("save " + File("tank.json")).exit_code, 0);
  const std::string before = Text("tank.json");
  const struct {
    const char* edit;
    int exit_code;
    const char* error;
  } kCases[] = {
      {"level_damping=41", 1, "above level_damping's maximum"},
      {"full_value=90", 1, "full_value is read-only in the offline menu CALIBRATION_OFFLINE"},
      {"simulation_current=12", 1, "simulation_current is not valid with the stored values"},
      {"level_damping=5 nosuch=1", 2, "no variable named \"nosuch\""},
      {"level_damping", 2, "edit takes NAME=VALUE"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.edit);
    const RunResult run = Ddhost("edit " + File("tank.json") + " " + c.edit);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(Text("tank.json"), before);
  }
  {
    std::ofstream(root_ / "other.json") << "{\"schema\": 1, \"device\": {\"manufacturer\": 94, \"device_type\": 9, ";
  }
  Served device({});
  const RunResult edit = Ddhost("edit " + File("other.json") + " level_damping=5");
  EXPECT_EQ(edit.exit_code, 1);
  EXPECT_NE(edit.err.find("other.json: not a configuration"), std::string::npos) << edit.err;
  const RunResult download = Ddhost(device.device + " download " + File("other.json"));
  EXPECT_EQ(download.exit_code, 1);
  EXPECT_NE(download.err.find("other.json: not a configuration"), std::string::npos) << download.err;
  EXPECT_EQ(device.program.Stop(SIGTERM, seconds(10)), 0);
  EXPECT_NE(device.program.Out().find("stopped after 0 frames answered"), std::string::npos) << device.program.Out();
}

// A write-protected device is refused before anything is written, the
// summary counting what was not written and why, and its dry run still lists
// what differs; --dry-run shows what would be written and writes nothing; a
// writable value the file lacks is named, on the dry run too.
TEST_F(DdhostDownload, WritesNothingIntoAProtectedDeviceOrOnADryRun) {
  ASSERT_EQ(Ddhost("save " + File("tank.json")).exit_code, 0);
  ASSERT_EQ(Ddhost("edit " + File("tank.json") + " level_damping=5").exit_code, 0);
  Served protected_device({"--device-set", "write_protect=1"});
  const RunResult refused = Ddhost(protected_device.device + " download " + File("tank.json"));
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(tools_test::WithoutDeviceLines(refused.err),
            "ddhost: download stopped: nothing written: the device is write protected (write_protect is Yes)\n");
  EXPECT_EQ(refused.out.find("\nwrite "), std::string::npos) << refused.out;  // no write command went out
  EXPECT_TRUE(tools_test::ShowsInOrder(
      refused.out, {"  not written level_damping              not written: the device is write protected",
                    " written into hart-ip://127.0.0.1:",
                    ", 15 unchanged, 0 refused, 0 different after read-back, 1 not written (the device is "
                    "write protected (write_protect is Yes)) (",
                    " 0 writes, "}));
  const RunResult protected_dry = Ddhost(protected_device.device + " download --dry-run " + File("tank.json"));
  EXPECT_EQ(protected_dry.exit_code, 1);
  EXPECT_TRUE(tools_test::ShowsInOrder(protected_dry.out,
                                       {"  would write level_damping              2 s -> 5 s",
                                        "dry run against hart-ip://127.0.0.1:",
                                        ": 1 values would be written in 1 write commands: 34 "
                                        "write_pv_damping_value; 15 unchanged; nothing written (and a download would "
                                        "write nothing: the device is write protected)"}));

  Served device({});
  const RunResult dry = Ddhost(device.device + " download --dry-run " + File("tank.json"));
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_TRUE(tools_test::ShowsInOrder(dry.out, {"  would write level_damping              2 s -> 5 s",
                                                 "dry run against hart-ip://127.0.0.1:",
                                                 ": 1 values would be written in 1 write commands: 34 "
                                                 "write_pv_damping_value; 15 unchanged; nothing written\n"}));
  EXPECT_EQ(dry.out.find("not in the file"), std::string::npos) << dry.out;
  const RunResult read = Ddhost(device.device + " read level_damping");
  EXPECT_NE(read.out.find("   2 s"), std::string::npos) << read.out;

  // The file without the damping: named on the dry run and the download.
  nlohmann::json document = nlohmann::json::parse(Text("tank.json"));
  auto& values = document["values"];
  values.erase(std::find_if(values.begin(), values.end(), [](const nlohmann::json& v) { return v["name"] == "level_damping"; }));
  std::ofstream(root_ / "lacking.json") << document.dump(2);
  for (const std::string option : {" --dry-run", ""}) {
    SCOPED_TRACE(option);
    const RunResult lacking = Ddhost(device.device + " download" + option + " " + File("lacking.json"));
    EXPECT_EQ(lacking.exit_code, 0) << lacking.err;
    EXPECT_NE(lacking.out.find("not in the file: level_damping (the device keeps its own values)\n"), std::string::npos)
        << lacking.out;
  }
}

// The download's method runs in trace form: the hooks in order around the
// writes, and the temperature unit's post-write action ending without a
// command while the download runs.
TEST_F(DdhostDownload, TraceShowsTheHooksInOrderAndNothingRewrittenBetween) {
  ASSERT_EQ(Ddhost("save " + File("tank.json")).exit_code, 0);
  ASSERT_EQ(Ddhost("edit " + File("tank.json") + " temperature_units_edit=KELVIN").exit_code, 0);
  const RunResult run = Ddhost("download --trace " + File("tank.json"));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string trace = run.out.substr(run.out.find("-- host calls of the download's methods"));
  EXPECT_TRUE(tools_test::ShowsInOrder(
      trace, {"ComponentModel.CreateMethodContext(__KTX__pre_download) -> MethodContext#",
              ".AssignInteger(\"DownloadActive\", Integer 1) -> true\n",
              "ComponentModel.CreateMethodContext(rewrite_AllDependingVariables) -> MethodContext#",
              ".IntegerVariableValue(\"DownloadActive\") -> 1\n",
              "ComponentModel.CreateMethodContext(__KTX__post_download) -> MethodContext#",
              ".AssignInteger(\"DownloadActive\", Integer 0) -> true\n"}));
  EXPECT_EQ(trace.find("SendCommand"), std::string::npos) << trace;
  EXPECT_EQ(run.out.find("write 145 write_unit_parameter [variable_array_index=37]"), std::string::npos);
}

// A transmitter served in this process whose server goes away after it has
// answered one write: every frame after the reply to `last` is held
// unanswered until the test stops the server, so the download is cut at
// the same place on every run.
class CutAfterCommand final : public hart::Responder {
 public:
  explicit CutAfterCommand(std::uint8_t last) : last_(last) {}

  std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& request) override {
    std::unique_lock lock(mutex_);
    if (answered_last_) {
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
      return {};
    }
    std::vector<std::uint8_t> reply = device_.Answer(request);
    if (!reply.empty() && hart::Decode(request).command == last_) answered_last_ = true;
    return reply;
  }
  // Waits for the first frame held, then lets the server go on without
  // answering it.
  bool WaitHeldThenRelease(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    const bool held = changed_.wait_for(lock, limit, [this] { return held_; });
    released_ = true;
    changed_.notify_all();
    return held;
  }

 private:
  sim::Transmitter device_;
  std::uint8_t last_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool answered_last_ = false;
  bool held_ = false;
  bool released_ = false;
};

// The server gone under a running download: the download says which
// variables were written before the fault and fails; the file is untouched.
TEST_F(DdhostDownload, AServerGoneUnderADownloadEndsItSayingWhatWasWritten) {
  ASSERT_EQ(Ddhost("save " + File("tank.json")).exit_code, 0);
  ASSERT_EQ(Ddhost("edit " + File("tank.json") +
                   " 'descriptor=SILO 2' display_value_at_20_mA=90 display_value_at_04_mA=10 level_damping=5 "
                   "vessel_spec_sense=2 current_low_limit=ON linearisation_mode=240 alarm_selection_code_1=2")
                .exit_code,
            0);
  const std::string before = Text("tank.json");
  CutAfterCommand device(18);  // write_tag_descriptor_date, the download's first write
  hart::HartIpServer server(device, {.port = 0});
  Program download(DDHOST_FILE, {"--device", "hart-ip://127.0.0.1:" + std::to_string(server.Port()), "download",
                                 (root_ / "tank.json").string()});
  // The frame after the first write is held; the server then goes away.
  ASSERT_TRUE(device.WaitHeldThenRelease(seconds(60))) << download.Err();
  server.Stop();
  EXPECT_EQ(download.Wait(seconds(60)), 1);
  EXPECT_TRUE(tools_test::ShowsInOrder(download.Out(), {"  written     descriptor", "  not written "}));
  EXPECT_NE(download.Err().find("ddhost: download stopped: "), std::string::npos) << download.Err();
  EXPECT_NE(download.Err().find("; written before: descriptor"), std::string::npos) << download.Err();
  EXPECT_EQ(Text("tank.json"), before);
}

}  // namespace
