// Memory of a long device session: the page's trend polling, as the page
// does it (the trend menu's variables, the fewest reads planned once, read
// from the simulated transmitter on the wire each poll, each value shown),
// 10^4 polls after one. The host services remove the transactions their
// reads appended, so the commands' transaction lists stay as they were and
// the heap and resident set stay flat. Counters:
//   transactions_*  transactions held by every command of the host;
//   heap_*          bytes allocated and not freed (malloc's own count);
//   rss_*           resident set from /proc/self/statm.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/process_memory.h"
#include "frame/data_model.h"
#include "refhost/items.h"
#include "services/session.h"
#include "services/shown.h"
#include "services/upload.h"

namespace {

constexpr std::int64_t kPolls = 10'000;

using bench_memory::HeapInUse;
using bench_memory::ResidentBytes;

std::int64_t TransactionsHeld(refhost::Host& host) {
  std::int64_t count = 0;
  for (const refhost::Host::ItemId& id : host.Items())
    if (id.kind == host::ItemKind::Command)
      if (auto command = std::dynamic_pointer_cast<refhost::CommandItem>(host.Find(id.name, id.kind)))
        count += command->transactions->Count();
  return count;
}

void BM_TrendPolling(benchmark::State& state) {
  for (auto _ : state) {
    services::SessionOptions options;
    options.expected = services::ExpectedIdentity{0x5E, 0x08, 0x01};
    services::DeviceSession session(std::make_shared<frame::DDDataModel>(), nullptr, options);
    refhost::Host& host = session.HostOf();
    const std::vector<std::string> wanted = services::MenuVariables(host, "menuObserveTrend");
    const services::UploadPlan plan = services::PlanReads(host, wanted);
    std::size_t shown = 0;
    const auto poll = [&] {
      services::Upload(host, session.Device(), plan);
      for (const std::string& name : services::MenuVariables(host, "menuObserveTrend"))
        shown += services::ShownValue(host, name, "en").size();
    };
    poll();
    const std::int64_t transactions_before = TransactionsHeld(host);
    const std::int64_t heap_before = HeapInUse();
    const std::int64_t rss_before = ResidentBytes();
    for (std::int64_t i = 0; i < kPolls; ++i) poll();
    const std::int64_t heap_after = HeapInUse();
    const std::int64_t rss_after = ResidentBytes();
    benchmark::DoNotOptimize(shown);
    state.counters["polls"] = static_cast<double>(kPolls);
    state.counters["reads_per_poll"] = static_cast<double>(plan.reads.size());
    state.counters["transactions_before"] = static_cast<double>(transactions_before);
    state.counters["transactions_after"] = static_cast<double>(TransactionsHeld(host));
    state.counters["heap_before_kB"] = static_cast<double>(heap_before) / 1024;
    state.counters["heap_after_kB"] = static_cast<double>(heap_after) / 1024;
    state.counters["rss_before_kB"] = static_cast<double>(rss_before) / 1024;
    state.counters["rss_after_kB"] = static_cast<double>(rss_after) / 1024;
  }
}
BENCHMARK(BM_TrendPolling)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
