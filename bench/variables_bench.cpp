// Registering the device's variables, and computing every one of them once
// through the component against the reference host.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/data_model.h"
#include "frame/tables.h"
#include "refhost/framework.h"
#include "refhost/host.h"

namespace {

void BM_RegisterVariables(benchmark::State& state) {
  auto component = std::make_shared<frame::DDDataModel>();
  for (auto _ : state) {
    auto model = std::make_shared<refhost::ComponentModel>();
    auto commands = model->Factory().CreateItemRefList();
    auto relations = model->Factory().CreateItemRefList();
    component->InitVariables(model, commands, relations);
    benchmark::DoNotOptimize(model->Items()->Count());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frame::VariableTable().size()));
}
BENCHMARK(BM_RegisterVariables);

// Every variable once, in registration order, on a built model. The host's
// kernel computes the items a variable looks up (code tables, "format",
// arrays) as part of the look-up, as a host would.
void BM_ComputeAllVariables(benchmark::State& state) {
  refhost::Host host(std::make_shared<frame::DDDataModel>());
  host.Build();
  std::vector<std::string> names;
  for (const frame::VariableRow& row : frame::VariableTable()) names.emplace_back(row.name);
  for (auto _ : state) {
    for (const std::string& name : names) benchmark::DoNotOptimize(host.Compute(name, host::ItemKind::Variable));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}
BENCHMARK(BM_ComputeAllVariables)->Unit(benchmark::kMicrosecond);

}  // namespace
