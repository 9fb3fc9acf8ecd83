// Files rewritten whole: the mode and the owner's group kept, a symbolic link
// written through into the file it names, new files as the umask leaves them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/types.h"
#include "services/files.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

mode_t ModeOf(const fs::path& file) {
  struct stat status {};
  EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
  return status.st_mode & 07777;
}

class FileWriting : public testing::Test {
 protected:
  FileWriting() : folder_(fs::temp_directory_path() / ("ktx-files-" + std::to_string(::getpid()))) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    mask_ = ::umask(022);
  }
  ~FileWriting() override {
    ::umask(mask_);
    fs::remove_all(folder_);
  }
  void Make(const fs::path& file, mode_t mode) {
    std::ofstream(file) << "old";
    ::chmod(file.c_str(), mode);
  }
  std::size_t Entries() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
  }
  fs::path folder_;
  mode_t mask_;
};

TEST_F(FileWriting, ARewrittenFileKeepsItsMode) {
  for (const mode_t mode : {0600, 0640, 0644, 0660, 0400}) {
    SCOPED_TRACE(mode);
    const fs::path file = folder_ / "tank.json";
    fs::remove(file);
    Make(file, mode);
    services::WriteFileAtomically(file, "new", true);
    EXPECT_EQ(Read(file), "new");
    EXPECT_EQ(ModeOf(file), mode);
    EXPECT_EQ(Entries(), 1u);  // no temporary left behind
  }
}

// Only a privileged process may give a file to another owner.
TEST_F(FileWriting, ARewrittenFileKeepsItsOwnerWherePermitted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a process that may give files away";
  const fs::path file = folder_ / "tank.json";
  Make(file, 0640);
  ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0);
  services::WriteFileAtomically(file, "new", true);
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 4321u);
  EXPECT_EQ(status.st_gid, 4322u);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(FileWriting, ANewFileFollowsTheUmask) {
  const struct {
    mode_t umask;
    mode_t mode;
  } cases[] = {{022, 0644}, {077, 0600}, {027, 0640}, {002, 0664}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.umask);
    const fs::path file = folder_ / "new.json";
    fs::remove(file);
    ::umask(c.umask);
    services::WriteFileAtomically(file, "new", false);
    EXPECT_EQ(ModeOf(file), c.mode);
  }
}

// A link stays a link, relative or absolute, through a chain of links, and
// to a file not there yet; the file it names gets the text and keeps its mode.
TEST_F(FileWriting, ASymbolicLinkIsWrittenThroughIntoItsTarget) {
  fs::create_directories(folder_ / "store");
  const fs::path target = folder_ / "store" / "tank.json";
  const struct {
    const char* title;
    fs::path link_to;  // what the link holds
    bool chain;        // a link to a link to the target
    bool target_there;
  } cases[] = {{"relative", "store/tank.json", false, true},
               {"absolute", target, false, true},
               {"chain", "store/tank.json", true, true},
               {"dangling", "store/tank.json", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const fs::path link = folder_ / "tank.json";
    fs::remove(link);
    fs::remove(folder_ / "middle.json");
    fs::remove(target);
    if (c.target_there) Make(target, 0600);
    if (c.chain) {
      fs::create_symlink(c.link_to, folder_ / "middle.json");
      fs::create_symlink("middle.json", link);
    } else {
      fs::create_symlink(c.link_to, link);
    }
    services::WriteFileAtomically(link, "new", true);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(ModeOf(target), c.target_there ? 0600 : 0644);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "store"), fs::directory_iterator()), 1);
  }
}

TEST_F(FileWriting, RefusesWithoutForceAndWhatIsNoPlainFile) {
  const fs::path file = folder_ / "tank.json";
  Make(file, 0600);
  const struct {
    const char* title;
    fs::path path;
    bool force;
    const char* error;
  } cases[] = {{"exists", file, false, "exists (--force replaces it)"},
               {"a folder", folder_, true, "not a plain file"},
               {"no folder", folder_ / "missing" / "x.json", false, "cannot write in its folder"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    try {
      services::WriteFileAtomically(c.path, "new", c.force);
      ADD_FAILURE() << "written";
    } catch (const host::Error& error) {
      EXPECT_NE(error.Description().find(c.error), std::string::npos) << error.Description();
      EXPECT_EQ(error.Description().rfind(c.path.string(), 0), 0u) << error.Description();
    }
  }
  EXPECT_EQ(Read(file), "old");
  EXPECT_EQ(Entries(), 1u);
}

}  // namespace
