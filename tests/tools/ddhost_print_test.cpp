// ddhost print through the binary: a stored configuration and the device
// printed to HTML and PDF, the format chosen by the extension, usage errors
// before any device traffic, and a report never written over another.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "run_program.h"
#include "scratch.h"

namespace {

using tools_test::Ddhost;
using tools_test::RunResult;
using tools_test::Slurp;

class DdhostPrint : public tools_test::ScratchFolder {
 protected:
  std::string In(const std::string& name) const { return (root_ / name).string(); }
  // A configuration saved from the simulated transmitter.
  std::string Saved() {
    const std::string file = In("tank7.json");
    const RunResult save = Ddhost("save " + file);
    EXPECT_EQ(save.exit_code, 0) << save.err;
    return file;
  }
};

TEST_F(DdhostPrint, AStoredConfigurationPrintsToHtmlAndPdf) {
  const std::string config = Saved();
  const RunResult html = Ddhost("print --config " + config + " --output " + In("tank7.html"));
  EXPECT_EQ(html.exit_code, 0) << html.err;
  EXPECT_EQ(html.out, "printed menu_Print_Offline (6 menus, 43 values) to " + In("tank7.html") + "\n");
  const std::string page = Slurp(root_ / "tank7.html");
  EXPECT_NE(page.find("<h3>CALIBRATION</h3>"), std::string::npos);
  EXPECT_NE(page.find("EMPTY CALIBRATION"), std::string::npos);
  EXPECT_NE(page.find("data:image/png;base64,"), std::string::npos);
  EXPECT_NE(page.find(config + ", saved "), std::string::npos);

  const RunResult german = Ddhost("print --config " + config + " --lang de -o " + In("tank7.pdf"));
  EXPECT_EQ(german.exit_code, 0) << german.err;
  EXPECT_EQ(Slurp(root_ / "tank7.pdf").rfind("%PDF-", 0), 0u);
}

TEST_F(DdhostPrint, TheDevicePrintsItsOnlinePrintMenu) {
  const RunResult run = Ddhost("--device sim print -o " + In("device.html"));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "printed menu_Print_Online (6 menus, 44 values) to " + In("device.html") + "\n");
  const std::string page = Slurp(root_ / "device.html");
  EXPECT_NE(page.find("<h2>MATRIX GROUP SEL.</h2>"), std::string::npos);
  EXPECT_NE(page.find("device, command 144"), std::string::npos);
}

// Exit 2 before any traffic: an unknown extension, a file and a device at
// once, no output named. The device named does not exist, so any attempt
// to reach it would fail otherwise.
TEST_F(DdhostPrint, UsageErrorsExitTwoBeforeAnyTraffic) {
  const std::string nowhere = "--device hart-ip://127.0.0.1:1 ";
  struct Case {
    std::string arguments;
    std::string error;
  };
  const Case cases[] = {
      {nowhere + "print -o " + In("report.txt"), "ddhost: print writes REPORT.html or REPORT.pdf, not \"" + In("report.txt") + "\""},
      {nowhere + "print -o " + In("report"), "ddhost: print writes REPORT.html or REPORT.pdf"},
      {nowhere + "print --config " + In("tank7.json") + " -o " + In("r.pdf"), "ddhost: print takes --config or --device, not both"},
      {nowhere + "print", "ddhost: --output is required"},
  };
  for (const Case& c : cases) {
    const RunResult run = Ddhost(c.arguments);
    EXPECT_EQ(run.exit_code, 2) << c.arguments << ": " << run.err;
    EXPECT_EQ(run.err.rfind(c.error, 0), 0u) << c.arguments << ": " << run.err;
  }
  EXPECT_TRUE(std::filesystem::is_empty(root_));  // nothing written
}

TEST_F(DdhostPrint, AReportIsNotWrittenOverAnotherWithoutForce) {
  const std::string config = Saved();
  const std::string report = In("tank7.html");
  { std::ofstream(report) << "kept"; }
  const RunResult kept = Ddhost("print --config " + config + " -o " + report);
  EXPECT_EQ(kept.exit_code, 1);
  EXPECT_EQ(kept.err, "ddhost: " + report + ": exists (--force replaces it)\n");
  EXPECT_EQ(Slurp(report), "kept");
  const RunResult forced = Ddhost("print --config " + config + " -o " + report + " --force");
  EXPECT_EQ(forced.exit_code, 0) << forced.err;
  EXPECT_EQ(Slurp(report).rfind("<!DOCTYPE html>", 0), 0u);
}

TEST_F(DdhostPrint, ABadConfigurationIsRefusedNamingTheFile) {
  const std::string config = In("broken.json");
  { std::ofstream(config) << "{\"schema\": 1, \"device\": "; }
  const RunResult run = Ddhost("print --config " + config + " -o " + In("broken.html"));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err.rfind("ddhost: " + config + ": not a configuration", 0), 0u) << run.err;
  EXPECT_FALSE(std::filesystem::exists(root_ / "broken.html"));
}

}  // namespace
