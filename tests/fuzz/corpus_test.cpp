// The committed fuzz corpora, replayed: every input the fuzzers kept (and
// every input that once found a fault) must run through its target's body
// without breaking an expectation; the sanitizers of the strict build watch
// for the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_bodies.h"

namespace {

struct Target {
  const char* corpus;
  int (*body)(const std::uint8_t*, std::size_t);
};

class CorpusReplay : public testing::TestWithParam<Target> {};

std::vector<std::filesystem::path> Inputs(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST_P(CorpusReplay, EveryInputRunsClean) {
  const std::filesystem::path folder = std::filesystem::path(KTX_FUZZ_CORPUS) / GetParam().corpus;
  const auto files = Inputs(folder);
  ASSERT_FALSE(files.empty()) << "no corpus in " << folder;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    try {
      GetParam().body(bytes.data(), bytes.size());
    } catch (const std::exception& error) {
      ADD_FAILURE() << file.filename() << ": " << error.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay,
                         testing::Values(Target{"component", fuzz::FuzzComponent},
                                         Target{"hart", fuzz::FuzzHart},
                                         Target{"configuration", fuzz::FuzzConfiguration},
                                         Target{"hartip_server", fuzz::FuzzHartIpServer},
                                         Target{"web_api", fuzz::FuzzWebApi}),
                         [](const testing::TestParamInfo<Target>& info) {
                           return std::string(info.param.corpus);
                         });

}  // namespace
