// Objects the plug-in's code made, used and released after the PluginLibrary
// object that loaded the plug-in is gone. Their destructors and type
// information are the plug-in's code, so the plug-in must still be loaded;
// under the sanitizers a plug-in unloaded too early shows as a crash here.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "tools/plugin_library.h"

namespace {

// True while the plug-in file is loaded in this process.
bool Loaded() {
  const std::string path = std::filesystem::canonical(KTX_PLUGIN_FILE).string();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

// What `make` made with a freshly loaded library, handed back once the
// library object is gone. By then no class object of the plug-in is alive, so
// the plug-in itself would allow unloading.
template <class Make>
auto MadeByALibraryNowGone(Make make) {
  decltype(make(std::declval<tools::PluginLibrary&>())) kept;
  {
    tools::PluginLibrary library(KTX_PLUGIN_FILE);
    kept = make(library);
    EXPECT_EQ(library.CanUnloadNow(), host::kOk);
  }
  EXPECT_TRUE(Loaded());
  return kept;
}

TEST(PluginLifetime, ErrorRaisedByThePlugInIsHandledAfterTheLibraryObjectIsGone) {
  try {
    tools::PluginLibrary library(KTX_PLUGIN_FILE);
    const host::DataModelPtr model = library.CreateDataModel();
    model->InitVariables(nullptr, nullptr, nullptr);  // no component model: the plug-in raises
    ADD_FAILURE() << "InitVariables accepted Nothing";
  } catch (const host::Error& error) {
    // The model and the library object were destroyed on the way here.
    EXPECT_TRUE(Loaded());
    EXPECT_EQ(error.Number(), host::kObjectNotSet);
    EXPECT_FALSE(error.Description().empty());
  }  // the error's destructor is the plug-in's code
}

TEST(PluginLifetime, KeptIconIsReleasedAfterTheLibraryObjectIsGone) {
  host::PicturePtr icon = MadeByALibraryNowGone(
      [](tools::PluginLibrary& library) { return library.CreateKernelInformation()->DeviceIcon(); });
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width, 48);
  EXPECT_EQ(icon->pixels.size(), 48u * 48u * 3u);
  icon.reset();  // the picture was made, and is deleted, by the plug-in's code
}

TEST(PluginLifetime, KeptCompilerAttributesAreUsedAndReleasedAfterTheLibraryObjectIsGone) {
  auto attributes = MadeByALibraryNowGone(
      [](tools::PluginLibrary& library) { return library.CreateDataModel()->GetCompilerAttrs(); });
  ASSERT_NE(attributes, nullptr);
  attributes->Add("key", host::Variant(std::int16_t{1}));
  EXPECT_EQ(attributes->Count(), 1);
  attributes.reset();
}

TEST(PluginLifetime, ARefusedFileIsNotKeptLoaded) {
  EXPECT_THROW(tools::PluginLibrary library(NOT_A_PLUGIN_FILE), host::Error);
  void* handle = dlopen(NOT_A_PLUGIN_FILE, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(handle, nullptr);
  if (handle != nullptr) dlclose(handle);
}

}  // namespace
