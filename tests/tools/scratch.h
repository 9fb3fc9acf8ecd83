// A folder of the test's own under the temporary folder, removed afterwards,
// and copies of built files placed in it; environment variables the test
// sets through environment_ are set back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "../environment_guard.h"

namespace tools_test {

class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("ktx-scratch-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    root_ = std::filesystem::canonical(root_);
  }
  void TearDown() override {
    environment_.Restore();
    std::filesystem::remove_all(root_);
  }

  // Copies `file` into the folder `folder` (made if missing) under the scratch
  // folder and returns the copy's path.
  std::filesystem::path CopyInto(const std::filesystem::path& file, const std::string& folder) {
    const std::filesystem::path target = root_ / folder;
    std::filesystem::create_directories(target);
    const std::filesystem::path copy = target / file.filename();
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
  }

  std::filesystem::path root_;
  test_support::EnvironmentGuard environment_;
};

}  // namespace tools_test
