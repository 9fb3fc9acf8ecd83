// ddhost serve --devices, monitor and history as a plant's engineer uses
// them: transmitters served on loopback, a monitor run twice around a change
// made by another tool, the history printed, two versions compared, and a
// stored version downloaded to restore the device.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "program.h"
#include "run_program.h"
#include "scratch.h"

namespace {

using std::chrono::seconds;
using tools_test::Ddhost;
using tools_test::Program;
using tools_test::RunResult;

class DdhostPlant : public tools_test::ScratchFolder {
 protected:
  std::string In(const std::string& name) const { return "'" + (root_ / name).string() + "'"; }
  void DevicesFile(const std::vector<std::string>& lines) {
    std::ofstream out(root_ / "devices.txt");
    out << "# the tank farm\n\n";
    for (const std::string& line : lines) out << line << "\n";
  }
};

TEST_F(DdhostPlant, AChangeMadeBetweenTwoMonitorRunsIsAVersionThatDiffsAndRestores) {
  Program serve(DDHOST_FILE, {"serve", "--devices", "2", "--port", "0"});
  // Each line is written whole.
  ASSERT_TRUE(serve.WaitForOutput("transmitter 2 (", seconds(60)) && serve.WaitForOutput("transmitter 1 (", seconds(60)))
      << serve.Out() << serve.Err();
  // "serving simulated transmitter N (device id 0A3F1x, tag LT-10x) over HART-IP on 127.0.0.1:PORT (Ctrl-C stops)"
  std::map<std::string, std::string> address;  // device id → address
  std::istringstream lines(serve.Out());
  for (std::string line; std::getline(lines, line);) {
    const std::size_t id = line.find("(device id ");
    const std::size_t at = line.find(" on 127.0.0.1:");
    const std::size_t end = line.find(" (Ctrl-C stops)");
    if (id == std::string::npos || at == std::string::npos || end == std::string::npos) continue;
    address[line.substr(id + 11, 6)] = "hart-ip://127.0.0.1:" + line.substr(at + 14, end - at - 14);
  }
  ASSERT_EQ(address.size(), 2u) << serve.Out();
  ASSERT_TRUE(address.count("0A3F17") && address.count("0A3F18")) << serve.Out();
  DevicesFile({address["0A3F17"], address["0A3F18"]});
  const std::string monitor = "monitor " + In("devices.txt") + " --store " + In("plant.db") + " --every 100ms --duration 2s";

  RunResult first = Ddhost(monitor);
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_NE(first.out.find(address["0A3F18"] + ": tag LT-102, device id 0A3F18"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("2 configuration versions stored"), std::string::npos) << first.out;
  EXPECT_NE(first.err.find("reads only"), std::string::npos) << first.err;

  // Another tool changes the second transmitter's tag while no monitor runs.
  ASSERT_EQ(Ddhost("--device " + address["0A3F18"] + " write tag=LT-555").exit_code, 0);
  RunResult second = Ddhost(monitor);
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_NE(second.out.find(address["0A3F18"] + ": configuration stored (1 values differ)"), std::string::npos)
      << second.out;
  EXPECT_NE(second.out.find("1 configuration versions stored"), std::string::npos) << second.out;

  const std::string store = " --store " + In("plant.db");
  RunResult history = Ddhost("history" + store);
  ASSERT_EQ(history.exit_code, 0) << history.err;
  EXPECT_NE(history.out.find("configuration version 2\n      tag: LT-102 -> LT-555"), std::string::npos) << history.out;
  EXPECT_NE(history.out.find("3 configuration versions of 2 devices"), std::string::npos) << history.out;
  // The device's tag is the new one from then on.
  EXPECT_NE(history.out.find("(tag LT-555, device id 0A3F18): configuration version 2"), std::string::npos)
      << history.out;

  RunResult diff = Ddhost("history" + store + " --device 0A3F18 --diff 1 2");
  EXPECT_EQ(diff.exit_code, 1) << diff.err;
  EXPECT_NE(diff.out.find("(tag): LT-102 | LT-555"), std::string::npos) << diff.out;
  EXPECT_NE(diff.out.find("1 differ between version 1 and version 2"), std::string::npos) << diff.out;
  EXPECT_EQ(Ddhost("history" + store + " --device 0A3F18 --diff 2 2").exit_code, 0);

  // Version 1 saved as a configuration and downloaded restores the tag.
  ASSERT_EQ(Ddhost("history" + store + " --device 0A3F18 --save 1 --output " + In("v1.json")).exit_code, 0);
  RunResult download = Ddhost("--device " + address["0A3F18"] + " download " + In("v1.json"));
  ASSERT_EQ(download.exit_code, 0) << download.out << download.err;
  RunResult read = Ddhost("--device " + address["0A3F18"] + " read tag");
  EXPECT_NE(read.out.find("LT-102"), std::string::npos) << read.out;
  EXPECT_EQ(serve.Stop(SIGINT, seconds(30)), 0) << serve.Err();
}

TEST_F(DdhostPlant, MistakesAreRefusedBeforeAnyDeviceIsAsked) {
  DevicesFile({"hart-ip://127.0.0.1:1", "bogus://x"});
  std::ofstream(root_ / "twice.txt") << "hart-ip://127.0.0.1:1\nhart-ip://127.0.0.1:1\n";
  std::ofstream(root_ / "empty.txt") << "# nothing\n";
  std::ofstream(root_ / "one.txt") << "hart-ip://127.0.0.1:1\n";
  const struct {
    std::string arguments;
    int exit_code;
    std::string said;
  } cases[] = {
      {"monitor " + In("missing.txt"), 2, "cannot be read"},
      {"monitor " + In("devices.txt"), 2, "devices.txt:4: "},
      {"monitor " + In("twice.txt"), 2, "listed twice"},
      {"monitor " + In("empty.txt"), 2, "no device addresses"},
      {"monitor " + In("one.txt") + " --every 0", 2, "--every takes a time above 0"},
      {"monitor " + In("one.txt") + " --every 5x", 2, "--every takes a time such as"},
      {"history --store " + In("plant.db") + " --diff 1 2", 2, "--diff and --save need --device"},
      {"history --store " + In("plant.db") + " --device FFFFFF", 1, "no device FFFFFF"},
      {"history --store " + In("plant.db") + " --device 0A3F17 --save 1", 2, "--save needs --output"},
      {"serve --devices 0", 2, "--devices takes a count from 1 to 1000"},
      {"serve --devices 16 --serial /dev/null", 2, "15 at most"},
  };
  for (const auto& c : cases) {
    const RunResult run = Ddhost(c.arguments);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.arguments << "\n" << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.arguments << "\n" << run.err;
  }
}

}  // namespace
