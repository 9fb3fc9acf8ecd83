// Name dispatch: the constant index against a scan in table order, over a
// table the size of the device's variable table.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "frame/dispatch.h"
#include "frame/tables.h"

namespace {

struct Row {
  std::string_view name;
};

const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (int i = 0; i < 102; ++i) n.push_back("device_variable_name_" + std::to_string(i));
    return n;
  }();
  return names;
}

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> r;
    for (const std::string& name : Names()) r.push_back({name});
    return r;
  }();
  return rows;
}

void BM_IndexLookup(benchmark::State& state) {
  const frame::NameIndex<Row> index(Rows());
  const std::string& last = Names().back();
  for (auto _ : state) benchmark::DoNotOptimize(index.Find(last));
}
BENCHMARK(BM_IndexLookup);

void BM_ScanInTableOrder(benchmark::State& state) {
  const std::string& last = Names().back();
  for (auto _ : state) {
    const Row* found = nullptr;
    for (const Row& row : Rows())
      if (row.name == last) {
        found = &row;
        break;
      }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_ScanInTableOrder);

}  // namespace
