// The plug-in file as a host sees it: its exported entry points, its classes,
// registration and unloading.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "scratch.h"
#include "tools/elf_sections.h"
#include "tools/plugin_library.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, not as an error, so a test that needs the
// file checks that it exists first.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A registry folder of the test's own, set through the environment the way a
// user overrides it.
class RegistryFolder : public ::testing::Test {
 protected:
  // The process id and the test's name keep concurrent runs out of each other's folders, and
  // whatever an earlier process with the same id left is cleared first. Only the root is created:
  // the "registry" folder below it does not exist until registration makes it.
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("ktx-registry-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    Use(root_ / "registry");
  }
  // The environment goes back first, so that the variable does not name a folder already deleted.
  void TearDown() override {
    environment_.Restore();
    fs::remove_all(root_);
  }
  void Use(const fs::path& folder) { environment_.Set("KTX_REGISTRY_DIR", folder); }
  // Follows the folder chosen in SetUp; a later Use() with another folder does not move it.
  fs::path Manifest() const { return root_ / "registry" / "KTXQMV_H5E080102.manifest"; }

  fs::path root_;
  test_support::EnvironmentGuard environment_;
};

TEST(PluginFile, ExportsExactlyTheFourEntryPoints) {
  const std::vector<std::string> expected = {"DllCanUnloadNow", "DllGetClassObject",
                                             "DllRegisterServer", "DllUnregisterServer"};
  // Whole vectors are compared, so one more exported symbol or another order fails just as a
  // missing entry point does.
  EXPECT_EQ(tools::DefinedDynamicSymbols(KTX_PLUGIN_FILE), expected);
}

TEST(PluginFile, CreatesBothClassesThroughTheClassObjects) {
  tools::PluginLibrary library(KTX_PLUGIN_FILE);
  const auto info = library.CreateKernelInformation();
  EXPECT_EQ(info->DeviceName(), "Veltrano / ZLM 47 / V1.0 ... 1.2");
  // The expected folder is canonical, so a build path that runs through a symbolic link still has
  // to come out resolved.
  EXPECT_EQ(info->ServerPath(), fs::canonical(KTX_PLUGIN_FILE).parent_path().string());
  EXPECT_TRUE(library.CreateDataModel() != nullptr);
}

TEST(PluginFile, ClassObjectRefusesUnknownClassesAndInterfaces) {
  tools::PluginLibrary library(KTX_PLUGIN_FILE);
  host::ObjectPtr object;
  const host::Guid unknown = *host::Guid::Parse("{00000000-1111-2222-3333-444444444444}");
  EXPECT_EQ(library.GetClassObject(unknown, host::kIID_ClassFactory, &object), host::kClassNotAvailable);
  EXPECT_EQ(object, nullptr);
  // A known class, but the class object is asked for the data model's own interface. It hands out
  // only the factory; the model itself comes from CreateInstance below.
  EXPECT_EQ(library.GetClassObject(library.DataModelClass(), host::kIID_IDDDataModel, &object),
            host::kNoInterface);
  EXPECT_EQ(library.GetClassObject(library.DataModelClass(), host::kIID_ClassFactory, nullptr),
            host::kPointer);

  ASSERT_EQ(library.GetClassObject(library.DataModelClass(), host::kIID_ClassFactory, &object), host::kOk);
  auto factory = host::Query<host::ClassFactory>(object, "ClassFactory");
  host::ObjectPtr instance;
  // Each factory makes its own class only: the data model's factory refuses the other class's
  // interface and leaves the pointer null.
  EXPECT_EQ(factory->CreateInstance(host::kIID_IKernelInformation, &instance), host::kNoInterface);
  EXPECT_EQ(instance, nullptr);
  ASSERT_EQ(factory->CreateInstance(host::kIID_IDDDataModel, &instance), host::kOk);
  EXPECT_NE(std::dynamic_pointer_cast<host::IDDDataModel>(instance), nullptr);
}

TEST(PluginFile, CanUnloadOnlyWhenNoObjectIsAlive) {
  tools::PluginLibrary library(KTX_PLUGIN_FILE);
  EXPECT_EQ(library.CanUnloadNow(), host::kOk);
  {
    // The inner block ends the model's life, which is what lets the next check expect kOk again.
    auto model = library.CreateDataModel();
    EXPECT_EQ(library.CanUnloadNow(), host::kFalse);
  }
  EXPECT_EQ(library.CanUnloadNow(), host::kOk);
  host::ObjectPtr factory;
  ASSERT_EQ(library.GetClassObject(library.KernelInformationClass(), host::kIID_ClassFactory, &factory),
            host::kOk);
  // A class object that is merely held blocks unloading too, although nothing has been created
  // through it.
  EXPECT_EQ(library.CanUnloadNow(), host::kFalse);
  factory.reset();
  EXPECT_EQ(library.CanUnloadNow(), host::kOk);
}

// ServerPath names the folder the plug-in file was loaded from. Copies in
// folders of their own are files this process has not loaded yet.
using ServerPath = tools_test::ScratchFolder;

TEST_F(ServerPath, IsTheFolderOfTheLoadedCopy) {
  for (const char* folder : {"first", "second/deeper"}) {
    const fs::path copy = CopyInto(KTX_PLUGIN_FILE, folder);
    tools::PluginLibrary library(copy.string());
    EXPECT_EQ(library.CreateKernelInformation()->ServerPath(), (root_ / folder).string());
  }
}

TEST_F(ServerPath, OfAFileLoadedByARelativeNameSurvivesAChangeOfFolder) {
  const fs::path copy = CopyInto(KTX_PLUGIN_FILE, "relative");
  const fs::path before = fs::current_path();
  // A host that loads by a name relative to its current folder, then moves.
  fs::current_path(copy.parent_path());
  // The leading "./" matters: a name without a slash would be looked up in the loader's search
  // path, not in the current folder.
  void* handle = dlopen(("./" + copy.filename().string()).c_str(), RTLD_NOW | RTLD_LOCAL);
  // Fetched at once, because later loader calls can replace the message.
  const std::string why = handle ? "" : dlerror();
  // Moves away before the path is asked for. A plug-in that resolved "./" only now would answer
  // with root_ instead of root_/relative.
  fs::current_path(root_);
  std::string server_path;
  if (handle != nullptr) {
    tools::PluginLibrary library(copy.string());  // the same file: the loaded one is used
    server_path = library.CreateKernelInformation()->ServerPath();
    dlclose(handle);
  }
  // Restored before the assertions, since a fatal one returns at once and would leave later tests
  // running in the scratch folder.
  fs::current_path(before);
  ASSERT_NE(handle, nullptr) << why;
  EXPECT_EQ(server_path, copy.parent_path().string());
}

TEST(PluginFile, VersionRecordIsReadableFromTheFileItself) {
  // Reads the record without constructing a PluginLibrary, so no plug-in code has to run to learn
  // its version.
  const host::ResourceRecord record = tools::ReadVersionRecord(KTX_PLUGIN_FILE);
  ASSERT_NE(host::FindInRecord(record, "ProductVersion"), nullptr);
  EXPECT_EQ(*host::FindInRecord(record, "ProductVersion"), "1.4.188.39");
  EXPECT_EQ(*host::FindInRecord(record, "ProductName"), "Veltrano / ZLM 47 / V1.0 ... 1.2");
}

TEST_F(RegistryFolder, RegisterAndUnregisterRoundTrip) {
  tools::PluginLibrary library(KTX_PLUGIN_FILE);
  ASSERT_EQ(library.Register(), host::kOk);
  // Fatal on purpose: the lines below dereference what they find in the manifest.
  ASSERT_TRUE(fs::exists(Manifest()));
  const host::ResourceRecord manifest = host::ParseResourceRecord(ReadFile(Manifest()));
  ASSERT_NE(host::FindInRecord(manifest, "Library"), nullptr);
  EXPECT_EQ(*host::FindInRecord(manifest, "Project"), "KTXQMV_H5E080102");
  EXPECT_EQ(*host::FindInRecord(manifest, "Library"), library.Path());
  EXPECT_EQ(*host::FindInRecord(manifest, "ThreadingModel"), "Apartment");
  EXPECT_EQ(*host::FindInRecord(manifest, "Class.DDDataModel"), library.DataModelClass().ToString());
  EXPECT_EQ(*host::FindInRecord(manifest, "Class.KernelInformation"),
            library.KernelInformationClass().ToString());

  // Repeating either step is harmless.
  const std::string first = ReadFile(Manifest());
  EXPECT_EQ(library.Register(), host::kOk);
  // The second registration must leave the manifest identical byte for byte.
  EXPECT_EQ(ReadFile(Manifest()), first);
  EXPECT_EQ(fs::directory_iterator(Manifest().parent_path())->path(), Manifest());
  EXPECT_EQ(library.Unregister(), host::kOk);
  EXPECT_FALSE(fs::exists(Manifest()));
  // With the manifest already gone, unregistering still succeeds.
  EXPECT_EQ(library.Unregister(), host::kOk);
}

TEST_F(RegistryFolder, UnwritableFolderIsReportedAsFailure) {
  tools::PluginLibrary library(KTX_PLUGIN_FILE);
  // A folder below a plain file cannot be created, whoever runs the test.
  std::ofstream(root_ / "plain-file") << "x";
  // The library is already loaded here, so the test also requires the folder to be looked up at
  // each call, not once at load; the folder from SetUp would have been writable.
  Use(root_ / "plain-file" / "registry");
  EXPECT_NE(library.Register(), host::kOk);
  // Differs from a manifest that is simply absent, which counts as success: here the path runs
  // through a plain file.
  EXPECT_NE(library.Unregister(), host::kOk);
}

TEST(PluginFile, RefusesFilesThatAreNoPlugIn) {
  const fs::path text = fs::temp_directory_path() / ("ktx-not-elf-" + std::to_string(::getpid()));
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // file is opened as a plug-in.
  std::ofstream(text) << "just text\n";
  struct Case {
    std::string path;
    const char* message;
  };
  // Each case gets one step further than the last: no file, a file without the plug-in format,
  // then a shared object that has a class table but lacks the entry points.
  const Case cases[] = {
      {"/nonexistent/KTXQMV_H5E080102.so", "no such plug-in file"},
      {text.string(), "not a device data model plug-in"},
      {NOT_A_PLUGIN_FILE, "not a plug-in: no entry point DllRegisterServer"},
  };
  for (const Case& c : cases) {
    try {
      tools::PluginLibrary library(c.path);
      // Reached only when the constructor did not throw. It is not fatal, so the remaining cases
      // and the removal of the text file still run.
      ADD_FAILURE() << c.path << " was accepted";
    } catch (const host::Error& e) {
      EXPECT_NE(e.Description().find(c.message), std::string::npos) << e.Description();
      // The description has to stay on a single line.
      EXPECT_EQ(e.Description().find('\n'), std::string::npos);
    }
  }
  fs::remove(text);
}

}  // namespace
