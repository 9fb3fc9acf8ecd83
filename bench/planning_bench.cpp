// Upload and write planning on the whole component: which reads carry the
// variables of the upload menu, which write sends one variable (a plain one
// and one of the parameter matrix, planned once per index value), and the
// fewest writes that send every variable of the upload menu. Every plan
// computes the commands afresh, as a front end's plan does.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/data_model.h"
#include "refhost/host.h"
#include "services/upload.h"

namespace {

std::unique_ptr<refhost::Host> BuiltHost() {
  auto host = std::make_unique<refhost::Host>(std::make_shared<frame::DDDataModel>());
  host->Build();
  return host;
}

void BM_MenuVariables(benchmark::State& state) {
  const auto host = BuiltHost();
  for (auto _ : state) benchmark::DoNotOptimize(services::MenuVariables(*host, "UploadMenuDTM"));
}
BENCHMARK(BM_MenuVariables)->Unit(benchmark::kMicrosecond);

void BM_PlanUpload(benchmark::State& state) {
  const auto host = BuiltHost();
  const std::vector<std::string> wanted = services::MenuVariables(*host, "UploadMenuDTM");
  for (auto _ : state) benchmark::DoNotOptimize(services::PlanReads(*host, wanted));
}
BENCHMARK(BM_PlanUpload)->Unit(benchmark::kMicrosecond);

void BM_PlanWrite(benchmark::State& state, const char* variable) {
  const auto host = BuiltHost();
  std::vector<std::string> others;
  for (auto _ : state) {
    benchmark::DoNotOptimize(services::PlanWrite(*host, variable, &others));
    benchmark::DoNotOptimize(others);
  }
}
BENCHMARK_CAPTURE(BM_PlanWrite, tag, "tag")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlanWrite, matrix_value, "full_value")->Unit(benchmark::kMicrosecond);

void BM_PlanWrites(benchmark::State& state) {
  const auto host = BuiltHost();
  const std::vector<std::string> wanted = services::MenuVariables(*host, "UploadMenuDTM");
  std::vector<std::string> unwritable;
  for (auto _ : state) benchmark::DoNotOptimize(services::PlanWrites(*host, wanted, &unwritable));
}
BENCHMARK(BM_PlanWrites)->Unit(benchmark::kMicrosecond);

}  // namespace
