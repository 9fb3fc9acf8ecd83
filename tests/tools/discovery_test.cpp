// Where the plug-in is found: beside the program before any registry, the
// user registry before the system ones, system registries in $XDG_DATA_DIRS
// order, the installed plug-in folder last; broken manifests skipped with one
// warning line each.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "scratch.h"
#include "tools/discovery.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kProject = "KTXQMV_H5E080102";
constexpr const char* kFile = "KTXQMV_H5E080102.so";

// A program folder inside a build-tree-like layout, a user registry, two
// system registries and an installed plug-in folder, all empty at first.
class Discovery : public tools_test::ScratchFolder {
 protected:
  fs::path Place(const std::string& folder) {
    fs::create_directories(root_ / folder);
    std::ofstream(root_ / folder / kFile) << "plug-in\n";
    return root_ / folder / kFile;
  }
  fs::path Manifest(const std::string& registry, const std::string& text) {
    fs::create_directories(root_ / registry);
    const fs::path manifest = root_ / registry / (std::string(kProject) + ".manifest");
    std::ofstream(manifest) << text;
    return manifest;
  }
  fs::path Register(const std::string& registry, const fs::path& library) {
    return Manifest(registry, std::string("Project=") + kProject + "\nLibrary=" + library.string() +
                                  "\nThreadingModel=Apartment\n");
  }
  tools::PluginPlaces Places() {
    return {root_ / "tree" / "tools", {root_ / "user", root_ / "system1", root_ / "system2"}, root_ / "installed"};
  }
  tools::PluginChoice Find() {
    warnings_.str("");
    return tools::FindPlugin(Places(), kFile, kProject, warnings_);
  }
  int WarningLines() const {
    const std::string text = warnings_.str();
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }

  std::ostringstream warnings_;
};

TEST_F(Discovery, BesideTheProgramWinsOverRegistryAndInstalledFolder) {
  Register("user", Place("elsewhere"));
  Place("installed");
  // Each place in turn wins over the ones before it.
  const std::pair<const char*, const char*> places[] = {
      {"tree/plugin", "found in plugin/ beside the program's folder (a build tree)"},
      {"tree/tools/plugin", "found in plugin/ beside the program"},
      {"tree/tools", "found beside the program"},
  };
  for (const auto& [beside, reason] : places) {
    const fs::path plugin = Place(beside);
    const tools::PluginChoice choice = Find();
    EXPECT_EQ(choice.path, plugin) << beside;
    EXPECT_EQ(choice.reason, reason) << beside;
  }
  EXPECT_EQ(WarningLines(), 0);
}

TEST_F(Discovery, RegistriesInOrderThenInstalledFolder) {
  const fs::path installed = Place("installed");
  EXPECT_EQ(Find().path, installed);
  EXPECT_EQ(Find().reason, "found in the installed plug-in folder");

  const fs::path second = Register("system2", Place("lib2"));
  EXPECT_EQ(Find().path, root_ / "lib2" / kFile);
  EXPECT_EQ(Find().reason, "registered in " + second.string());

  Register("system1", Place("lib1"));
  EXPECT_EQ(Find().path, root_ / "lib1" / kFile) << "first system registry in order";

  const fs::path user = Register("user", Place("mine"));
  EXPECT_EQ(Find().path, root_ / "mine" / kFile) << "user registry before the system ones";
  EXPECT_EQ(Find().reason, "registered in " + user.string());
  EXPECT_EQ(WarningLines(), 0);
}

TEST_F(Discovery, BrokenManifestsAreSkippedWithOneWarningLine) {
  const fs::path good = Place("lib2");
  Register("system2", good);
  struct Case {
    const char* title;
    std::function<fs::path()> make;  // makes the broken user manifest
    const char* why;
  };
  const std::string project = std::string("Project=") + kProject + "\n";
  const Case cases[] = {
      {"names a missing library", [this] { return Register("user", root_ / "gone" / kFile); },
       "does not exist"},
      {"no Library line", [&] { return Manifest("user", project + "ThreadingModel=Apartment\n"); },
       "no absolute Library= path"},
      {"relative Library path", [&] { return Manifest("user", project + "Library=lib2/x.so\n"); },
       "no absolute Library= path"},
      {"another project", [&] { return Manifest("user", "Project=Other\nLibrary=" + good.string()); },
       "no Project=KTXQMV_H5E080102 line"},
      {"binary garbage", [this] { return Manifest("user", std::string("\0\xff\x01=", 4)); },
       "no Project="},
      {"a folder, not a file",
       [this] {
         const fs::path manifest = root_ / "user" / (std::string(kProject) + ".manifest");
         fs::create_directories(manifest);
         return manifest;
       },
       "not a file"},
  };
  for (const Case& c : cases) {
    fs::remove_all(root_ / "user");
    const fs::path manifest = c.make();
    const tools::PluginChoice choice = Find();
    EXPECT_EQ(choice.path, good) << c.title;
    EXPECT_EQ(WarningLines(), 1) << c.title << ": " << warnings_.str();
    EXPECT_NE(warnings_.str().find("skipping manifest " + manifest.string() + ": "), std::string::npos)
        << c.title << ": " << warnings_.str();
    EXPECT_NE(warnings_.str().find(c.why), std::string::npos) << c.title << ": " << warnings_.str();
  }
}

TEST_F(Discovery, UnreadableManifestIsSkipped) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  const fs::path good = Place("lib2");
  Register("system2", good);
  const fs::path manifest = Register("user", Place("mine"));
  fs::permissions(manifest, fs::perms::none);
  EXPECT_EQ(Find().path, good);
  EXPECT_NE(warnings_.str().find("cannot be read"), std::string::npos) << warnings_.str();
}

TEST_F(Discovery, NothingFoundNamesEveryFileLookedForInOrder) {
  Register("user", root_ / "gone" / kFile);
  const tools::PluginChoice choice = Find();
  EXPECT_FALSE(choice.found);
  EXPECT_EQ(choice.path, root_ / "tree" / "tools" / kFile);
  const std::string manifest = std::string(kProject) + ".manifest";
  const fs::path r = root_;
  EXPECT_EQ(choice.reason, "looked for, in order: beside the program (" + (r / "tree/tools" / kFile).string() + ", " +
                               (r / "tree/tools/plugin" / kFile).string() + ", " + (r / "tree/plugin" / kFile).string() +
                               "), in the registries (" + (r / "user" / manifest).string() + ", " +
                               (r / "system1" / manifest).string() + ", " + (r / "system2" / manifest).string() +
                               "), in the installed plug-in folder (" + (r / "installed" / kFile).string() + ")");
  EXPECT_EQ(WarningLines(), 1);
  Place("installed");
  EXPECT_TRUE(Find().found);
}

TEST(RegistryFolders, UserRegistryThenEachAbsoluteDataFolder) {
  test_support::EnvironmentGuard environment;
  environment.Set("KTX_REGISTRY_DIR", "/home/u/reg");
  struct Case {
    const char* data_dirs;  // nullptr: unset
    std::vector<fs::path> expected;
  };
  const Case cases[] = {
      {nullptr, {"/home/u/reg", "/usr/local/share/ktx/registry", "/usr/share/ktx/registry"}},
      {"", {"/home/u/reg", "/usr/local/share/ktx/registry", "/usr/share/ktx/registry"}},
      {"/opt/a:relative/b::/opt/c/", {"/home/u/reg", "/opt/a/ktx/registry", "/opt/c/ktx/registry"}},
  };
  for (const Case& c : cases) {
    if (c.data_dirs) environment.Set("XDG_DATA_DIRS", c.data_dirs);
    else environment.Unset("XDG_DATA_DIRS");
    std::vector<fs::path> folders = tools::RegistryFolders();
    for (fs::path& folder : folders) folder = folder.lexically_normal();
    EXPECT_EQ(folders, c.expected) << (c.data_dirs ? c.data_dirs : "(unset)");
  }
}

}  // namespace
