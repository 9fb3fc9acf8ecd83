// What ddhost stores and sends is what the user meant: each stored value says
// where it came from (print, diff, menu --config); files are rewritten in
// place of the old ones with their mode, through symbolic links, new ones as
// the umask leaves them; values for the device are checked before anything
// is sent.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "in_order.h"
#include "run_program.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;
using tools_test::Ddhost;
using tools_test::RunResult;
using tools_test::Slurp;

mode_t ModeOf(const fs::path& file) {
  struct stat status {};
  EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
  return status.st_mode & 07777;
}

class DdhostStored : public tools_test::ScratchFolder {
 protected:
  std::string File(const std::string& name) { return "'" + (root_ / name).string() + "'"; }
};

// Saved from the transmitter, one value edited offline: every place that
// shows the stored values says which was read from the device and which typed.
TEST_F(DdhostStored, EachStoredValueSaysWhereItCameFrom) {
  ASSERT_EQ(Ddhost("save " + File("tank.json")).exit_code, 0);
  fs::copy_file(root_ / "tank.json", root_ / "edited.json");
  ASSERT_EQ(Ddhost("edit " + File("edited.json") + " level_damping=5").exit_code, 0);

  const RunResult menu = Ddhost("menu OfflineMenuDTM --config " + File("edited.json"));
  EXPECT_EQ(menu.exit_code, 0) << menu.err;
  EXPECT_TRUE(tools_test::ShowsInOrder(
      menu.out, {"[menu] Offline (OfflineMenuDTM)", "- OUTPUT DAMPING (level_damping):    5 s (edited offline 20",
                 "- SET TAG NUMBER (tag) {read-only}: LT-101 (read from sim (device id 0A3F17) 20"}));
  EXPECT_NE(menu.out.find("(security_locking): (not stored)"), std::string::npos) << menu.out;

  const RunResult diff = Ddhost("diff " + File("tank.json") + " " + File("edited.json"));
  EXPECT_EQ(diff.exit_code, 1) << diff.err;
  EXPECT_TRUE(tools_test::ShowsInOrder(
      diff.out, {"  OUTPUT DAMPING (level_damping):    2 s |    5 s\n",
                 "      " + (root_ / "tank.json").string() + ": read from sim (device id 0A3F17) 20",
                 "; " + (root_ / "edited.json").string() + ": edited offline 20"}));

  const RunResult print = Ddhost("print --config " + File("edited.json") + " -o " + File("edited.html"));
  ASSERT_EQ(print.exit_code, 0) << print.err;
  const std::string page = Slurp(root_ / "edited.html");
  for (const std::string origin : {"edited offline", "read from sim (0A3F17)"})
    EXPECT_NE(page.find("<td class=\"source\">" + origin), std::string::npos) << origin;
}

// Each writer of files, on a file of mode 0600, through a symbolic link and
// into a new file under a strict umask.
TEST_F(DdhostStored, RewrittenFilesKeepTheirModeAndLinksAndNewOnesFollowTheUmask) {
  ASSERT_EQ(Ddhost("save " + File("tank.json")).exit_code, 0);
  fs::create_directories(root_ / "store");
  const struct {
    const char* title;
    std::string command;  // FILE stands for the file written
    const char* file;
  } cases[] = {
      {"edit", "edit FILE level_damping=DAMPING", "tank.json"},
      {"save --force", "save --force FILE", "tank.json"},
      {"print --force", "print --config " + File("tank.json") + " --force -o FILE", "tank.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const fs::path target = root_ / "store" / c.file;
    const fs::path link = root_ / ("link-" + std::string(c.file));
    fs::remove(target);
    fs::remove(link);
    fs::copy_file(root_ / "tank.json", target);
    ::chmod(target.c_str(), 0600);
    fs::create_symlink(fs::path("store") / c.file, link);
    int damping = 5;
    const auto run = [&](const fs::path& file) {
      std::string command = c.command;
      command.replace(command.find("FILE"), 4, "'" + file.string() + "'");
      if (const std::size_t at = command.find("DAMPING"); at != std::string::npos)
        command.replace(at, 7, std::to_string(damping++));
      return Ddhost(command);
    };
    for (const fs::path& file : {target, link}) {
      if (std::string(c.title) != "edit") std::ofstream(target) << "old";  // truncated in place: the mode stays
      const std::string before = Slurp(target);
      const RunResult result = run(file);
      EXPECT_EQ(result.exit_code, 0) << result.err;
      EXPECT_NE(Slurp(target), before) << file;
      EXPECT_EQ(ModeOf(target), 0600u) << file;
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    }
    const mode_t mask = ::umask(077);
    fs::remove(target);
    const RunResult fresh = run(target);
    ::umask(mask);
    if (std::string(c.title) != "edit") {  // edit rewrites a file that is there
      EXPECT_EQ(fresh.exit_code, 0) << fresh.err;
      EXPECT_EQ(ModeOf(target), 0600u);
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(root_ / "store"))  // no temporary left
      EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
  }
}

// Values for the device are checked as an offline edit checks them, before
// anything is sent; a choice is taken by its text.
TEST_F(DdhostStored, WriteChecksValuesBeforeAnythingIsSent) {
  const struct {
    const char* setting;
    int exit_code;
    const char* shown;  // the error line, or what the output shows
  } cases[] = {
      {"level_damping=999", 2, "ddhost: 999 is above level_damping's maximum 40 s\n"},
      {"level_damping=fast", 2, "ddhost: level_damping: \"fast\" is no number\n"},
      {"linearisation_mode=7", 2, "ddhost: 7 is not one of linearisation_mode's choices\n"},
      {"'message=TANK \u00e9'", 2,
       "ddhost: '\u00e9' cannot be stored in message: HART packed ASCII holds capital letters"},
      {"descriptor=ABCDEFGHIJKLMNOPQ", 2,
       "ddhost: descriptor: \"ABCDEFGHIJKLMNOPQ\" is longer than the 16 characters it holds\n"},
      {"'linearisation_mode=HORIZ. CYL.'", 0, "HORIZ. CYL."},
      {"'descriptor=tank seven'", 0, "TANK SEVEN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    const RunResult run = Ddhost(std::string("--device sim write ") + c.setting);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    if (c.exit_code == 0) {
      EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out;
      continue;
    }
    EXPECT_EQ(run.err.rfind(c.shown, 0), 0u) << run.err;
    EXPECT_EQ(run.out.find("-> "), std::string::npos) << run.out;
  }
}

}  // namespace
