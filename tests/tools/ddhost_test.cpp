// ddhost as a user runs it: its commands, where it finds the plug-in, and the
// one-line errors for a bad command, a missing library, a file that is no
// plug-in and an error raised by the plug-in.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "in_order.h"
#include "device_lines.h"
#include "run_program.h"
#include "scratch.h"
#include "tools/elf_sections.h"

namespace {

using tools_test::Ddhost;
using tools_test::RunProgram;
using tools_test::RunResult;

namespace fs = std::filesystem;

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(Ddhost, InfoShowsIdentityMenusAndVersion) {
  const RunResult run = Ddhost("info");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (const char* expected :
       {"Veltrano / ZLM 47 / V1.0 ... 1.2", "Level (Capacitive)", "Oskarnel", "\" 1.4.188.39\"",
        "KTXQMV_H5E080102.dll", " 1  UploadMenuDTM", " 2  menu_Print_Offline", " 3  menu_Print_Online",
        " 4  menuObserveTrend", " 5  menuObserveTrend", " 6  __KTX__status_display",
        "11  menu_Simulation", "12  __KTX__connection_menu", "32 x 32, 24 bits per pixel",
        "48 x 48, 24 bits per pixel", "FileVersion = \"1.04.0188\""})
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
}

TEST(Ddhost, MainJobPrintsIdentityAndModel) {
  const RunResult run = Ddhost("");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("Veltrano / ZLM 47 / V1.0 ... 1.2"), std::string::npos);
  EXPECT_NE(run.out.find("Registered items"), std::string::npos);
}

TEST(Ddhost, ModelJsonIsOneDocumentWithIdentity) {
  const RunResult run = Ddhost("model --json");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out.front(), '{');
  EXPECT_NE(run.out.find("\"identity\""), std::string::npos);
  EXPECT_NE(run.out.find("\"items\""), std::string::npos);
}

// Values given on the command line reach the rules that read them.
TEST(Ddhost, SettingsChangeWhatTheModelShows) {
  struct Case {
    const char* arguments;
    const char* expected;
  };
  const Case kCases[] = {
      {"model --json --set format=3 --item damped_pressure", "\"display_format\": \"7.3f\""},
      {"model --json --set format=9 --item damped_pressure", "\"display_format\": \"6.0f\""},
      {"model --json --set switch_sim=0 --item simulation_level", "\"validity\": false"},
      {"model --json --set switch_sim=1 --item simulation_level", "\"validity\": true"},
      {"model --json --set sim_current_local=4 --item sim_current_local", "\"type\": \"Single\""},
  };
  for (const Case& c : kCases) {
    const RunResult run = Ddhost(c.arguments);
    ASSERT_EQ(run.exit_code, 0) << c.arguments << ": " << run.err;
    EXPECT_NE(run.out.find(c.expected), std::string::npos) << c.arguments << "\n" << run.out;
  }
}

// The menu tree: nested menus indented, variables and methods marked, each
// menu expanded once.
TEST(Ddhost, MenuPrintsTheTreeFromAMenu) {
  const RunResult root = Ddhost("menu");
  ASSERT_EQ(root.exit_code, 0) << root.err;
  for (const char* expected : {"[menu] Online (root_menu)\n", "\n  [menu] MATRIX GROUP SEL. (matrix_parameters)\n",
                               "\n    [menu] CALIBRATION (CALIBRATION)\n", "\n  [menu] DEVICE DATA (device_data)\n",
                               "\n  [menu] HART OUTPUT (hart_specific)\n",
                               "\n  - MEASURED VALUE (measured_parameter) {display value}: (no value)\n"})
    EXPECT_NE(root.out.find(expected), std::string::npos) << expected << "\n" << root.out;
  const RunResult upload = Ddhost("menu UploadMenuDTM");
  ASSERT_EQ(upload.exit_code, 0) << upload.err;
  EXPECT_EQ(Lines(upload.out), 35) << upload.out;  // the menu's own line and 34 entries
  EXPECT_EQ(upload.out.find("[menu]", 1), std::string::npos) << upload.out;
  const RunResult print = Ddhost("menu menu_Print_Online --lang de");
  ASSERT_EQ(print.exit_code, 0) << print.err;
  EXPECT_NE(print.out.find("[menu] menu_Print_Online\n"), std::string::npos) << print.out;
  EXPECT_NE(print.out.find("GRUNDABGLEICH (CALIBRATION)"), std::string::npos) << print.out;
}

TEST(Ddhost, FailuresAreOneLineAndNonZero) {
  const fs::path text = fs::temp_directory_path() / ("ktx-not-a-plugin-" + std::to_string(::getpid()));
  std::ofstream(text) << "no plug-in\n";
  const std::string cases[] = {
      "frobnicate",
      "--library /nonexistent/plugin.so info",
      "--library '" + text.string() + "' info",
      "--library '" + std::string(NOT_A_PLUGIN_FILE) + "' info",
      "model --set novalue",
      "model --set no_such_variable=1",
      "model --set format=abc",
      "menu no_such_menu",
      "show no_such_item",
      "show damped_pressure --kind gadget",
      "run no_such_method </dev/null",
      "run switch_simulation no_such_method </dev/null",
      "run switch_simulation --set no_such_variable=1 </dev/null",
      "run switch_simulation --device-set switch_sim=abc </dev/null",
  };
  for (const std::string& arguments : cases) {
    const RunResult run = Ddhost(arguments);
    EXPECT_NE(run.exit_code, 0) << arguments;
    EXPECT_EQ(Lines(tools_test::WithoutDeviceLines(run.err)), 1) << arguments << ": " << run.err;
    EXPECT_EQ(run.err.rfind("ddhost: ", 0), 0u) << run.err;
  }
  fs::remove(text);
}

// Each command's help ends with the options of ddhost it uses, which may be
// given before or after it.
TEST(Ddhost, HelpOnEveryCommandNamesTheOptionsItTakesFromDdhost) {
  const std::vector<std::string> kLibraryOnly = {"--library"};
  const std::vector<std::string> kDevice = {"--device", "--any-device", "--library"};
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"info", kLibraryOnly},  {"model", kLibraryOnly}, {"show", kLibraryOnly},    {"serve", kLibraryOnly},
      {"register", kLibraryOnly}, {"unregister", kLibraryOnly}, {"menu", kDevice}, {"trace", kDevice},
      {"run", kDevice},        {"upload", kDevice},     {"read", kDevice},         {"write", kDevice},
      {"save", kDevice},       {"diff", kDevice},       {"print", kDevice}};
  const RunResult top = Ddhost("--help");
  EXPECT_EQ(top.exit_code, 0);
  EXPECT_NE(top.out.find("Usage"), std::string::npos) << top.out;
  for (const auto& [command, options] : cases) {
    const RunResult run = Ddhost(std::string(command) + " --help");
    EXPECT_EQ(run.exit_code, 0) << command;
    const std::size_t footer = run.out.find("Options of ddhost it uses (before or after the subcommand):");
    ASSERT_NE(footer, std::string::npos) << command << ": " << run.out;
    const std::string tail = run.out.substr(footer);
    for (const char* option : {"--device ", "--any-device ", "--library "}) {
      const bool wanted = std::find(options.begin(), options.end(), std::string(option, std::strlen(option) - 1)) !=
                          options.end();
      EXPECT_EQ(tail.find(option) != std::string::npos, wanted) << command << " " << option << ": " << tail;
    }
  }
}

// ddhost run: the listed methods, and a run that shows its dialog and what it
// sent; nothing runs when one of the named methods is unknown.
TEST(Ddhost, RunListsMethodsAndShowsWhatARunSent) {
  const RunResult list = Ddhost("run </dev/null");
  EXPECT_EQ(list.exit_code, 0) << list.err;
  EXPECT_EQ(Lines(list.out), 24) << list.out;  // two headings and the 22 methods
  EXPECT_NE(list.out.find("  switch_simulation"), std::string::npos);

  // sim_level asks again until the user ends the entry (here the end of
  // the input): its normal end, with simulation still on.
  const RunResult run = Ddhost("run switch_simulation sim_level --answer 1 --answer 55 </dev/null");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> shown = {"== switch_simulation\n", "choice> 1\n", "switch_sim = ON\n", "== sim_level\n",
                               "value> 55\n", "variable_array_index = 151, displayed_unit = %, simulation_level = 55.00\n",
                               // changed configuration (0x40), simulation active (0x10)
                               "<- response code 0 \"No specific error\", device status 0x50\n",
                               "value> (no answer left)\n", "-- value entry ended by the user\n",
                               "-- note: the transmitter is still simulating"};
  EXPECT_TRUE(tools_test::ShowsInOrder(run.out, shown));
  EXPECT_EQ(tools_test::WithoutDeviceLines(run.err), "");

  const RunResult unused = Ddhost("run meth_is_online --answer 1 </dev/null");
  EXPECT_EQ(unused.exit_code, 0);
  EXPECT_EQ(tools_test::WithoutDeviceLines(unused.err), "ddhost: 1 answer(s) not used\n");

  const RunResult unknown = Ddhost("run switch_simulation no_such_method </dev/null");
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_EQ(unknown.out, "");
}

// read, write and upload against the simulated transmitter: values in their
// display formats, the write command with the other values it carries, a
// refused write shown with its text and a non-zero exit.
TEST(Ddhost, ReadWriteAndUploadTalkToTheDevice) {
  const RunResult read = Ddhost("read tag temperature_value");
  EXPECT_EQ(read.exit_code, 0) << read.err;
  EXPECT_TRUE(tools_test::ShowsInOrder(read.out, {"  tag ", "LT-101", "  temperature_value ", " deg. C\n"}));

  const RunResult write = Ddhost("write 'tag=TANK 7' </dev/null");
  EXPECT_EQ(write.exit_code, 0) << write.err;
  EXPECT_TRUE(tools_test::ShowsInOrder(
      write.out, {"-> command 13 read_tag_descriptor_date", "-> command 18 write_tag_descriptor_date: tag = TANK 7, ",
                  "<- response code 0 \"No specific error\", device status 0x40\n", "  tag ", "TANK 7"}));

  // A value outside the variable's range is refused before anything is sent.
  const RunResult refused = Ddhost("write security_locking=9999 </dev/null");
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(refused.out.find("-> "), std::string::npos) << refused.out;
  EXPECT_EQ(refused.err, "ddhost: 9999 is above security_locking's maximum 9998\n");

  const RunResult upload = Ddhost("upload");
  EXPECT_EQ(upload.exit_code, 0) << upload.err;
  EXPECT_TRUE(tools_test::ShowsInOrder(upload.out, {"26 transactions (0 retries), 993 bytes: 9.1 s at 1200 baud\n",
                                                    "34 variables read from sim (simulated transmitter) in 25 commands (0 kept by the host only; 25 commands are the fewest"}));
  // The menu with a device shows the device's values.
  const RunResult without = Ddhost("menu");
  const RunResult with = Ddhost("--device sim menu");
  EXPECT_EQ(with.exit_code, 0) << with.err;
  EXPECT_NE(without.out.find("(measured_parameter) {display value}: (no value)\n"), std::string::npos);
  // with the unit its unit relation names
  EXPECT_NE(with.out.find("(measured_parameter) {display value}:     42 %\n"), std::string::npos) << with.out;

  for (const char* arguments : {"read no_such_variable", "write no_such_variable=1", "--device bogus upload"}) {
    const RunResult run = Ddhost(arguments);
    EXPECT_NE(run.exit_code, 0) << arguments;
    EXPECT_EQ(Lines(run.err), 1) << arguments << ": " << run.err;
  }
}

// Copies of ddhost and the plug-in laid out in folders of the test's own.
using DdhostCopy = tools_test::ScratchFolder;

TEST_F(DdhostCopy, FindsThePlugInFromItsOwnFolder) {
  // No registry of the user's or the machine's takes part.
  environment_.Set("KTX_REGISTRY_DIR", (root_ / "no-registry"));
  environment_.Set("XDG_DATA_DIRS", (root_ / "no-data"));
  struct Layout {
    const char* title;
    const char* ddhost_folder;
    const char* plugin_folder;
    const char* found;  // the reason info gives
  };
  const Layout layouts[] = {
      {"beside ddhost", "beside", "beside", "found beside the program"},
      {"in plugin/ beside ddhost", "below", "below/plugin", "found in plugin/ beside the program"},
      {"build tree: tools/ and plugin/", "tree/tools", "tree/plugin",
       "found in plugin/ beside the program's folder (a build tree)"},
  };
  for (const Layout& layout : layouts) {
    const fs::path ddhost = CopyInto(DDHOST_FILE, layout.ddhost_folder);
    CopyInto(KTX_PLUGIN_FILE, layout.plugin_folder);
    const RunResult run = RunProgram(ddhost, "info");
    EXPECT_EQ(run.exit_code, 0) << layout.title << ": " << run.err;
    const std::string server_path = "Server path:        " + (root_ / layout.plugin_folder).string() + "\n";
    EXPECT_NE(run.out.find(server_path), std::string::npos) << layout.title << ":\n" << run.out;
    const std::string plugin = (root_ / layout.plugin_folder / fs::path(KTX_PLUGIN_FILE).filename()).string();
    EXPECT_EQ(run.out.rfind("Plug-in:            " + plugin + " (" + layout.found + ")\n", 0), 0u)
        << layout.title << ":\n" << run.out;
  }

  // Nowhere to be found: the error names the files looked for, the one
  // beside ddhost first, and --library.
  const RunResult run = RunProgram(CopyInto(DDHOST_FILE, "alone"), "info");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(Lines(run.err), 1) << run.err;
  const fs::path expected = root_ / "alone" / fs::path(KTX_PLUGIN_FILE).filename();
  EXPECT_NE(run.err.find("no plug-in found; looked for, in order: beside the program (" + expected.string()),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("; name the file with --library FILE\n"), std::string::npos) << run.err;
}

// A registry folder that cannot be made: both commands say why in the
// system's words and exit 1; the help names the folder and its variables.
TEST_F(DdhostCopy, RegistrationFailureSaysWhy) {
  std::ofstream(root_ / "plain-file") << "x";
  const fs::path registry = root_ / "plain-file" / "registry";
  environment_.Set("KTX_REGISTRY_DIR", registry);
  for (const auto& [command, expected] :
       {std::pair{"register", "register failed: cannot write the manifest into "},
        std::pair{"unregister", "unregister failed: cannot remove the manifest from "}}) {
    const RunResult run = Ddhost(command);
    EXPECT_EQ(run.exit_code, 1) << command;
    EXPECT_EQ(run.err, "ddhost: " + std::string(expected) + registry.string() + ": Not a directory (0x80040201)\n");
    const RunResult help = Ddhost(std::string(command) + " --help");
    for (const std::string& text : {"(now " + registry.string() + ")", std::string("$KTX_REGISTRY_DIR"),
                                    std::string("$XDG_DATA_HOME/ktx/registry"), std::string("$XDG_DATA_DIRS")})
      EXPECT_NE(help.out.find(text), std::string::npos) << command << ": " << text << "\n" << help.out;
  }
  environment_.Unset("KTX_REGISTRY_DIR");
}

// Nothing beside ddhost: the user registry's manifest is broken (its library
// is gone), the system registry's names the plug-in.
TEST_F(DdhostCopy, UsesTheRegisteredPlugInPastABrokenManifest) {
  const fs::path plugin = CopyInto(KTX_PLUGIN_FILE, "lib");
  const fs::path ddhost = CopyInto(DDHOST_FILE, "bin");
  environment_.Set("KTX_REGISTRY_DIR", (root_ / "user"));
  environment_.Set("XDG_DATA_DIRS", (root_ / "system"));
  const fs::path gone = CopyInto(KTX_PLUGIN_FILE, "gone");
  ASSERT_EQ(RunProgram(ddhost, "--library '" + gone.string() + "' register").exit_code, 0);
  fs::remove(gone);
  environment_.Set("KTX_REGISTRY_DIR", (root_ / "system" / "ktx" / "registry"));
  ASSERT_EQ(RunProgram(ddhost, "--library '" + plugin.string() + "' register").exit_code, 0);
  environment_.Set("KTX_REGISTRY_DIR", (root_ / "user"));

  const RunResult run = RunProgram(ddhost, "info");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const fs::path manifest = root_ / "system" / "ktx" / "registry" / "KTXQMV_H5E080102.manifest";
  EXPECT_NE(run.out.find("Plug-in:            " + plugin.string() + " (registered in " + manifest.string() + ")"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(Lines(run.err), 1) << run.err;
  EXPECT_NE(run.err.find("ddhost: warning: skipping manifest " + (root_ / "user").string()), std::string::npos)
      << run.err;
}

// A copy of the real plug-in whose device icon resource is damaged: asked
// for that icon, the plug-in's own code raises the run-time library's error.
TEST_F(DdhostCopy, ErrorRaisedByThePlugInIsOneLineAndNonZero) {
  const fs::path copy = CopyInto(KTX_PLUGIN_FILE, "damaged");
  {
    std::ifstream in(copy, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto icon = tools::ReadElfSection(copy.string(), "ktxres_icon_101");
    ASSERT_TRUE(icon.has_value());
    const std::string image(icon->begin(), icon->end());
    const std::size_t at = bytes.find(image);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(image, at + 1), std::string::npos);
    bytes[at + 2] = 2;  // no icon directory any more
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << bytes;
  }
  for (const char* command : {"info", "", "model --json"}) {
    const RunResult run = Ddhost("--library '" + copy.string() + "' " + command);
    EXPECT_NE(run.exit_code, 0) << command;
    EXPECT_EQ(run.err, "ddhost: Invalid picture\n") << command;
  }
}

}  // namespace
