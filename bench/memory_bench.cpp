// Memory over many computations. The component keeps nothing between calls,
// so what a host holds after a computation is what the host keeps by design:
// on the reference host, the diagnostic list (a text for every reference
// that leads nowhere) and each command's transaction list (a computation
// appends a new transaction). Every other list the component fills is handed
// over anew on each computation and replaces the one before, or is keyed and
// replaces its entries. These benchmarks run once and report counters:
//   heap_*      bytes allocated and not freed (malloc's own count);
//   rss_*       resident set from /proc/self/statm;
//   *_per_pass  growth per computation of every registered item;
//   entries     entries of every other list the host holds through its items;
//   after_teardown  heap left once the host is gone, against before it was
//                   built.
// malloc counts the chunks its per-thread cache holds as in use, so the heap
// figures wobble by a few kB; with GLIBC_TUNABLES=glibc.malloc.tcache_count=0
// they are exact.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/null_host.h"
#include "bench/process_memory.h"
#include "frame/data_model.h"
#include "refhost/framework.h"
#include "refhost/host.h"
#include "refhost/items.h"

namespace {

using host::ItemKind;
using ItemId = refhost::Host::ItemId;

constexpr std::int64_t kComputations = 100'000;

using bench_memory::HeapInUse;
using bench_memory::ResidentBytes;

template <class T>
std::int64_t CountOf(const std::optional<std::shared_ptr<T>>& list) {
  return list && *list ? (*list)->Count() : 0;
}

// The lengths of the lists the reference host holds.
struct Lists {
  std::int64_t diagnostics = 0;
  std::int64_t transactions = 0;
  std::int64_t entries = 0;
};

Lists ListsOf(const refhost::Host& host) {
  Lists lists;
  lists.diagnostics = host.Registry().DiagnosticTexts().Count();
  for (const auto& entry : host.Registry().Registered().Entries()) {
    const host::ObjectPtr item = entry.item;
    if (auto command = std::dynamic_pointer_cast<refhost::CommandItem>(item)) {
      lists.transactions += command->transactions->Count();
      lists.entries += CountOf(command->response_codes);
    } else if (auto variable = std::dynamic_pointer_cast<refhost::VariableItem>(item)) {
      if (auto type = std::dynamic_pointer_cast<refhost::VariableType>(variable->type)) {
        lists.entries += static_cast<std::int64_t>(type->enum_entries.size() + type->bit_enum_entries.size());
        if (type->index_values && *type->index_values) lists.entries += (*type->index_values)->Count();
      }
    } else if (auto menu = std::dynamic_pointer_cast<refhost::MenuItem>(item)) {
      lists.entries += CountOf(menu->entries);
    } else if (auto array = std::dynamic_pointer_cast<refhost::ArrayItem>(item)) {
      lists.entries += CountOf(array->elements);
    } else if (auto collection = std::dynamic_pointer_cast<refhost::CollectionItem>(item)) {
      lists.entries += CountOf(collection->members);
    } else if (auto unit = std::dynamic_pointer_cast<refhost::UnitRelation>(item)) {
      lists.entries += CountOf(unit->dependent_items);
    } else if (auto refresh = std::dynamic_pointer_cast<refhost::RefreshRelation>(item)) {
      lists.entries += CountOf(refresh->refresh_items) + CountOf(refresh->trigger_items);
    }
  }
  return lists;
}

std::vector<ItemId> ItemsOf(const refhost::Host& host, const std::vector<ItemKind>& kinds) {
  std::vector<ItemId> items;
  for (const ItemId& item : host.Items())
    for (ItemKind kind : kinds)
      if (item.kind == kind) items.push_back(item);
  return items;
}

// 10^5 computations, cycling through the items of the kinds in registration
// order, after one warm-up pass.
void BM_MemoryOverComputations(benchmark::State& state, std::vector<ItemKind> kinds) {
  const host::DataModelPtr component = std::make_shared<frame::DDDataModel>();
  {
    // The component's constant name indices are built on first use.
    refhost::Host warm_up(component);
    warm_up.Build();
    for (const ItemId& item : warm_up.Items()) warm_up.Compute(item.name, item.kind);
  }
  for (auto _ : state) {
    Lists before, after;
    std::int64_t heap_before = 0, heap_after = 0, rss_before = 0, rss_after = 0;
    std::size_t items_count = 0;
    const std::int64_t heap_empty = HeapInUse();
    {
      refhost::Host host(component);
      host.Build();
      const std::vector<ItemId> items = ItemsOf(host, kinds);
      items_count = items.size();
      for (const ItemId& item : items) host.Compute(item.name, item.kind);

      before = ListsOf(host);
      heap_before = HeapInUse();
      rss_before = ResidentBytes();
      for (std::int64_t i = 0; i < kComputations; ++i) {
        const ItemId& item = items[static_cast<std::size_t>(i) % items.size()];
        host.Compute(item.name, item.kind);
      }
      heap_after = HeapInUse();
      rss_after = ResidentBytes();
      after = ListsOf(host);
    }
    const std::int64_t after_teardown = HeapInUse() - heap_empty;

    const double passes = static_cast<double>(kComputations) / static_cast<double>(items_count);
    state.counters["items"] = static_cast<double>(items_count);
    state.counters["heap_before_kB"] = static_cast<double>(heap_before) / 1024;
    state.counters["heap_after_kB"] = static_cast<double>(heap_after) / 1024;
    state.counters["rss_before_kB"] = static_cast<double>(rss_before) / 1024;
    state.counters["rss_after_kB"] = static_cast<double>(rss_after) / 1024;
    state.counters["heap_per_pass"] = static_cast<double>(heap_after - heap_before) / passes;
    state.counters["diagnostics_per_pass"] = static_cast<double>(after.diagnostics - before.diagnostics) / passes;
    state.counters["transactions_per_pass"] = static_cast<double>(after.transactions - before.transactions) / passes;
    state.counters["diagnostics"] = static_cast<double>(after.diagnostics);
    state.counters["transactions"] = static_cast<double>(after.transactions);
    state.counters["entries_before"] = static_cast<double>(before.entries);
    state.counters["entries_after"] = static_cast<double>(after.entries);
    state.counters["after_teardown"] = static_cast<double>(after_teardown);
  }
}
BENCHMARK_CAPTURE(BM_MemoryOverComputations, whole_model,
                  std::vector<ItemKind>{ItemKind::Variable, ItemKind::Command, ItemKind::Menu,
                                        ItemKind::Method, ItemKind::UnitRelation,
                                        ItemKind::RefreshRelation, ItemKind::Array, ItemKind::Collection})
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MemoryOverComputations, variables, std::vector<ItemKind>{ItemKind::Variable})
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MemoryOverComputations, commands, std::vector<ItemKind>{ItemKind::Command})
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MemoryOverComputations, menus, std::vector<ItemKind>{ItemKind::Menu})
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MemoryOverComputations, methods, std::vector<ItemKind>{ItemKind::Method})
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MemoryOverComputations, relations,
                  std::vector<ItemKind>{ItemKind::UnitRelation, ItemKind::RefreshRelation})
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MemoryOverComputations, arrays_collections,
                  std::vector<ItemKind>{ItemKind::Array, ItemKind::Collection})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

// The same 10^5 computations against the null host, which keeps nothing:
// whatever the heap gains here, the component kept.
void BM_MemoryOverComputationsNullHost(benchmark::State& state) {
  const host::DataModelPtr component = std::make_shared<frame::DDDataModel>();
  std::vector<ItemId> items;
  {
    refhost::Host registry(component);
    registry.Build();
    items = registry.Items();
  }
  for (auto _ : state) {
    bench::NullHost host(component);
    host.Build();
    for (const ItemId& item : items) host.Compute(item.name, item.kind);
    const std::int64_t heap_before = HeapInUse();
    const std::int64_t rss_before = ResidentBytes();
    for (std::int64_t i = 0; i < kComputations; ++i) {
      const ItemId& item = items[static_cast<std::size_t>(i) % items.size()];
      host.Compute(item.name, item.kind);
    }
    const std::int64_t heap_after = HeapInUse();
    const std::int64_t rss_after = ResidentBytes();
    state.counters["heap_growth"] = static_cast<double>(heap_after - heap_before);
    state.counters["rss_before_kB"] = static_cast<double>(rss_before) / 1024;
    state.counters["rss_after_kB"] = static_cast<double>(rss_after) / 1024;
  }
}
BENCHMARK(BM_MemoryOverComputationsNullHost)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
