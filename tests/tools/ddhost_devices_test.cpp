// Every subcommand against every kind of device a user can name: the
// transmitter in process on the wire (sim) and at the level of variables
// (sim-variables), a served transmitter over HART-IP and over a serial line
// (a null-modem pair of pseudo-terminals), and a stored configuration where
// a command takes one. Each ends with exit 0, 1 or 2, and 1 and 2 with a
// reason on the last line of standard error. Then what every command says
// about the device it talks to, and the exit codes scripts rely on.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "in_order.h"
#include "null_modem.h"
#include "program.h"
#include "run_program.h"
#include "scratch.h"

namespace {

using std::chrono::seconds;
using tools_test::Ddhost;
using tools_test::NullModem;
using tools_test::Program;
using tools_test::RunResult;

constexpr const char* kServing = "(Ctrl-C stops)\n";
constexpr const char* kSimNamed = "ddhost: device sim: the simulated transmitter in this process, not a field device\n";

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string LastLine(const std::string& text) {
  const std::vector<std::string> lines = LinesOf(text);
  return lines.empty() ? std::string() : lines.back();
}

// Exit 0, 1 or 2; for 1 and 2 the last line of standard error says why, in
// one line of ddhost's own (not a line naming the device, not a warning).
void ExpectsAnHonestEnd(const RunResult& run) {
  ASSERT_TRUE(run.exit_code == 0 || run.exit_code == 1 || run.exit_code == 2)
      << "exit " << run.exit_code << "\n" << run.err;
  if (run.exit_code == 0) return;
  // diff answers 1 for "different", as diff does: its last line says so.
  if (run.exit_code == 1 && run.out.find(" differ between ") != std::string::npos) return;
  const std::string reason = LastLine(run.err);
  EXPECT_EQ(reason.rfind("ddhost: ", 0), 0u) << run.err;
  EXPECT_EQ(reason.rfind("ddhost: device ", 0), std::string::npos) << run.err;
  EXPECT_EQ(reason.rfind("ddhost: warning: ", 0), std::string::npos) << run.err;
  EXPECT_GT(reason.size(), std::string("ddhost: ").size()) << run.err;
}

// The port `ddhost serve --port 0` says it took.
std::string PortServed(const Program& serve) {
  const std::string& out = serve.Out();
  const std::size_t end = out.find(" (Ctrl-C stops)");
  const std::size_t colon = out.rfind(':', end);
  return end == std::string::npos || colon == std::string::npos ? "" : out.substr(colon + 1, end - colon - 1);
}

class DdhostDevices : public tools_test::ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    stored_ = (root_ / "stored.json").string();
    const RunResult save = Ddhost("save '" + stored_ + "'");
    ASSERT_EQ(save.exit_code, 0) << save.err;
  }
  std::string In(const std::string& name) const { return "'" + (root_ / name).string() + "'"; }

  // `ddhost ui` with these arguments starts serving, and Ctrl-C ends it with 0.
  void ServesThePage(const std::string& arguments) {
    std::vector<std::string> words;
    std::istringstream in(arguments);
    words.push_back("ui");
    for (std::string word; in >> word;) words.push_back(word);
    for (const std::string extra : {"--listen", "127.0.0.1:0", "--folder"}) words.push_back(extra);
    words.push_back(root_.string());
    Program ui(DDHOST_FILE, words);
    ASSERT_TRUE(ui.WaitForOutput(kServing, seconds(60))) << arguments << "\n" << ui.Out() << ui.Err();
    EXPECT_EQ(ui.Stop(SIGINT, seconds(30)), 0) << arguments << "\n" << ui.Err();
  }

  // Every subcommand that talks to a device, against `device`.
  void RunsEverySubcommandAgainst(const std::string& device) {
    const std::string d = "--device " + device + " ";
    const std::vector<std::string> commands = {
        "upload",
        "read tag full_value",
        "write 'message=TABLE TEST'",
        "save " + In("saved.json") + " --force",
        "diff '" + stored_ + "'",
        "menu",
        "menu UploadMenuDTM",
        "run",
        "run switch_simulation --answer 1",
        "trace --method sim_current --set switch_sim=1 --answer 4.5",
        "print -o " + In("device.html") + " --force",
        "download '" + stored_ + "' --dry-run",
        "download '" + stored_ + "'",
    };
    for (const std::string& command : commands) {
      SCOPED_TRACE(d + command);
      ExpectsAnHonestEnd(Ddhost(d + command + " </dev/null"));
    }
    ServesThePage(d);
  }

  std::string stored_;
};

TEST_F(DdhostDevices, EverySubcommandEndsHonestlyWithTheTransmitterInProcess) {
  RunsEverySubcommandAgainst("sim");
  RunsEverySubcommandAgainst("sim-variables");
}

TEST_F(DdhostDevices, EverySubcommandEndsHonestlyWithATransmitterServedOverHartIp) {
  Program serve(DDHOST_FILE, {"serve", "--port", "0"});
  ASSERT_TRUE(serve.WaitForOutput(kServing, seconds(30))) << serve.Out() << serve.Err();
  RunsEverySubcommandAgainst("hart-ip://127.0.0.1:" + PortServed(serve));
  EXPECT_EQ(serve.Stop(SIGINT, seconds(10)), 0);
}

TEST_F(DdhostDevices, EverySubcommandEndsHonestlyWithATransmitterOnASerialLine) {
  NullModem modem;
  Program serve(DDHOST_FILE, {"serve", "--serial", modem.Path(0)});
  ASSERT_TRUE(serve.WaitForOutput(kServing, seconds(30))) << serve.Out() << serve.Err();
  RunsEverySubcommandAgainst("serial:" + modem.Path(1));
  EXPECT_EQ(serve.Stop(SIGINT, seconds(10)), 0);
}

// The subcommands without a device, and those given a stored configuration.
TEST_F(DdhostDevices, EverySubcommandEndsHonestlyWithoutADevice) {
  const std::string other = (root_ / "other.json").string();
  std::filesystem::copy_file(stored_, other);
  const std::string registry = "KTX_REGISTRY_DIR='" + (root_ / "registry").string() + "' ";
  const std::vector<std::string> commands = {
      "info",
      "model",
      "model --json --item tag",
      "show tag",
      "trace read_pv --times 2",
      "trace --init",
      "menu --config '" + stored_ + "'",
      "menu OfflineMenuDTM --config '" + stored_ + "'",
      "edit '" + other + "' 'message=EDITED OFFLINE'",
      "diff '" + stored_ + "' '" + other + "'",
      "print --config '" + stored_ + "' -o " + In("stored.html"),
      "run",
      "--version",
  };
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    ExpectsAnHonestEnd(Ddhost(command + " </dev/null"));
  }
  for (const std::string command : {"register", "unregister"}) {
    SCOPED_TRACE(command);
    ExpectsAnHonestEnd(tools_test::RunProgram("/usr/bin/env", registry + "'" DDHOST_FILE "' " + command));
  }
  ServesThePage("--config " + stored_);
}

// ---- the device is always named ----

// Standard error says first which device it is, and once it answered its
// tag (when held) and device id; the simulated ones say they are no field
// device.
TEST_F(DdhostDevices, TheDeviceIsNamedFirstOnStandardError) {
  const struct {
    const char* arguments;
    const char* first;
    const char* identified;
  } kCases[] = {
      {"upload", kSimNamed, "ddhost: device sim: tag LT-101, device id 0A3F17\n"},
      {"read tag", kSimNamed, "ddhost: device sim: device id 0A3F17\n"},
      {"write 'message=NAMED'", kSimNamed, "ddhost: device sim: device id 0A3F17\n"},
      {"run switch_simulation --answer 1", kSimNamed, "ddhost: device sim: tag LT-101, device id 0A3F17\n"},
      {"--device sim-variables upload",
       "ddhost: device sim-variables: the simulated transmitter in this process (at the level of variables), not a "
       "field device\n",
       "ddhost: device sim-variables: tag LT-101, device id 0A3F17\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.arguments);
    const RunResult run = Ddhost(std::string(c.arguments) + " </dev/null");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err.rfind(c.first, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.identified), std::string::npos) << run.err;
  }
  // A device on a link: its URL first, before anything went out.
  const RunResult refused = Ddhost("--device hart-ip://127.0.0.1:1 upload");
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err.rfind("ddhost: device hart-ip://127.0.0.1:1\n", 0), 0u) << refused.err;
}

// The last line of write, download, run and upload names the device again:
// a download without --device says it went into the simulated transmitter.
TEST_F(DdhostDevices, TheLastLineNamesTheDeviceAgain) {
  const struct {
    std::string arguments;
    std::string last;  // how the last line begins
  } kCases[] = {
      {"write 'message=LAST LINE'", "1 written into sim (simulated transmitter)"},
      {"download '" + stored_ + "'", "0 written into sim (simulated transmitter), "},
      {"download '" + stored_ + "' --dry-run", "dry run against sim (simulated transmitter): "},
      {"run switch_simulation --answer 1", "ran 1 of 1 method(s) on sim (simulated transmitter)"},
      {"upload", "34 variables read from sim (simulated transmitter) in 25 commands"},
      {"--device sim-variables upload", "34 values copied from sim-variables (simulated transmitter)"},
      {"--device sim-variables write 'message=LAST LINE'", "1 written into sim-variables (simulated transmitter)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.arguments);
    const RunResult run = Ddhost(c.arguments + " </dev/null");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(LastLine(run.out).rfind(c.last, 0), 0u) << run.out;
  }
}

// ---- exit codes scripts rely on ----

TEST_F(DdhostDevices, DiffSaysEqualDifferentOrTrouble) {
  const std::string same = (root_ / "same.json").string();
  const std::string other = (root_ / "other.json").string();
  std::filesystem::copy_file(stored_, same);
  std::filesystem::copy_file(stored_, other);
  ASSERT_EQ(Ddhost("edit '" + other + "' 'message=DIFFERENT'").exit_code, 0);
  std::ofstream(root_ / "broken.json") << "{ not json";
  const struct {
    std::string arguments;
    int exit_code;
  } kCases[] = {
      {"diff '" + stored_ + "' '" + same + "'", 0},
      {"diff '" + stored_ + "' '" + other + "'", 1},
      {"diff '" + stored_ + "' --device sim", 0},
      {"diff '" + other + "' --device sim", 1},
      {"diff '" + stored_ + "' " + In("missing.json"), 2},
      {"diff " + In("missing.json") + " --device sim", 2},
      {"diff '" + stored_ + "' " + In("broken.json"), 2},
      {"diff '" + stored_ + "' --device hart-ip://127.0.0.1:1", 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.arguments);
    const RunResult run = Ddhost(c.arguments);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    ExpectsAnHonestEnd(run);
  }
}

// A --device no session can open is a usage error, found before anything
// is opened: nothing on standard output, one line why.
TEST_F(DdhostDevices, AMalformedDeviceIsAUsageError) {
  for (const std::string device :
       {"hart-ip://127.0.0.1:99999", "bogus://x", "hart-ip://", "serial:", "hart-ips://[::1", "simulator"}) {
    for (const std::string& command : {std::string("upload"), std::string("read tag"), "diff '" + stored_ + "'"}) {
      SCOPED_TRACE(device + " " + command);
      const RunResult run = Ddhost("--device '" + device + "' " + command);
      EXPECT_EQ(run.exit_code, 2) << run.err;
      EXPECT_EQ(LinesOf(run.err).size(), 1u) << run.err;
      EXPECT_EQ(run.err.rfind("ddhost: --device: ", 0), 0u) << run.err;
      EXPECT_EQ(run.out, "");
    }
  }
}

// An option of a subcommand put before it says where it belongs, in the
// order the words were typed.
TEST_F(DdhostDevices, ASubcommandsOptionBeforeItSaysWhereItBelongs) {
  const struct {
    std::string arguments;
    std::string error;
  } kCases[] = {
      {"--lang de print --config '" + stored_ + "' -o x.html",
       "ddhost: --lang is an option of print: put it after the subcommand (ddhost print --lang de ...)\n"},
      {"--lang=fr menu", "ddhost: --lang is an option of menu: put it after the subcommand (ddhost menu --lang=fr ...)\n"},
      {"--device sim --force save x.json",
       "ddhost: --force is an option of save: put it after the subcommand (ddhost save --force ...)\n"},
      {"--answer 1 --device sim run switch_simulation",
       "ddhost: --answer is an option of run: put it after the subcommand (ddhost run --answer 1 ...)\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.arguments);
    const RunResult run = Ddhost(c.arguments);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(run.out, "");
  }
  // ddhost's own options stay welcome before the subcommand.
  EXPECT_EQ(Ddhost("--device sim read tag").exit_code, 0);
}

}  // namespace
