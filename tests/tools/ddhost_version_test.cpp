// ddhost --version: ddhost's own version and the identity of the plug-in it
// would load, without a device and with no plug-in to be found.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "run_program.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;
using tools_test::Ddhost;
using tools_test::RunProgram;

TEST(DdhostVersion, PrintsItsVersionAndThePlugInsIdentityOneLineEach) {
  // A device that cannot be reached: --version talks to none.
  const auto run = Ddhost("--device hart-ip://127.0.0.1:1 --version");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string plugin = fs::canonical(KTX_PLUGIN_FILE).string();
  const std::string expected_start = std::string("ddhost ") + KTX_VERSION + "\n" +                //
                                     "plug-in file: " + plugin + " (found in plugin/ beside the program's folder (a build tree))\n" +  //
                                     "project name: KTXQMV_H5E080102\n" +                           //
                                     "version record: Language = \"0x0409\", ";
  EXPECT_EQ(run.out.substr(0, expected_start.size()), expected_start) << run.out;
  EXPECT_NE(run.out.find(", FileVersion = \"1.04.0188\", "), std::string::npos) << run.out;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 4) << run.out;
}

using DdhostVersionAlone = tools_test::ScratchFolder;

// Nothing beside ddhost, nothing registered, nothing installed.
TEST_F(DdhostVersionAlone, SaysNoPlugInWasFound) {
  environment_.Set("KTX_REGISTRY_DIR", (root_ / "no-registry"));
  environment_.Set("XDG_DATA_DIRS", (root_ / "no-data"));
  const fs::path ddhost = CopyInto(DDHOST_FILE, "alone");
  const auto run = RunProgram(ddhost, "--version");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, std::string("ddhost ") + KTX_VERSION + "\n");
  // Every place in order, and how to name a file instead.
  const std::string file = fs::path(KTX_PLUGIN_FILE).filename().string();
  const fs::path alone = root_ / "alone";
  const std::string manifest = "KTXQMV_H5E080102.manifest";
  EXPECT_EQ(run.err, "ddhost: no plug-in found; looked for, in order: beside the program (" + (alone / file).string() +
                         ", " + (alone / "plugin" / file).string() + ", " + (root_ / "plugin" / file).string() +
                         "), in the registries (" + (root_ / "no-registry" / manifest).string() + ", " +
                         (root_ / "no-data/ktx/registry" / manifest).string() + "), in the installed plug-in folder (" +
                         (root_ / "lib/ktx/plugins" / file).string() + "); name the file with --library FILE\n");
  // The same for any other command.
  const auto info = RunProgram(ddhost, "info");
  EXPECT_EQ(info.exit_code, 1);
  EXPECT_EQ(info.err, run.err);

  const auto named = RunProgram(ddhost, "--library '" + (root_ / "missing.so").string() + "' --version");
  EXPECT_EQ(named.exit_code, 1);
  EXPECT_EQ(named.err, "ddhost: no plug-in found: " + (root_ / "missing.so").string() + " (named by --library)\n");
}

}  // namespace
