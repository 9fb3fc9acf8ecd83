// The whole component: the eight initialisation operations one by one, every
// item of one kind, and the whole model (initialise, then compute every
// registered item once) against the reference host and against the null host
// that only hands out objects.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/null_host.h"
#include "frame/data_model.h"
#include "refhost/framework.h"
#include "refhost/host.h"

namespace {

using host::ItemKind;
using ItemId = refhost::Host::ItemId;

// Work that fills host lists (or builds a host) is set up and torn down in
// batches of this many iterations with the timer paused, so that neither the
// set-up nor the teardown is timed and the lists stay short.
constexpr std::int64_t kBatch = 64;

host::DataModelPtr Component() { return std::make_shared<frame::DDDataModel>(); }

// Every registered item, in registration order.
const std::vector<ItemId>& AllItems() {
  static const std::vector<ItemId> items = [] {
    refhost::Host host(Component());
    host.Build();
    return host.Items();
  }();
  return items;
}

std::vector<ItemId> ItemsOf(std::initializer_list<ItemKind> kinds) {
  std::vector<ItemId> items;
  for (const ItemId& item : AllItems())
    for (ItemKind kind : kinds)
      if (item.kind == kind) items.push_back(item);
  return items;
}

std::unique_ptr<refhost::Host> BuiltHost(const host::DataModelPtr& component) {
  auto host = std::make_unique<refhost::Host>(component);
  host->Build();
  return host;
}

// ---- the eight initialisation operations ----

using InitOperation = void (host::IDDDataModel::*)(const host::ComponentModelPtr&,
                                                   const host::ItemRefListPtr&,
                                                   const host::ItemRefListPtr&);

// What an initialisation operation is handed: a new, empty model and the two
// lists.
struct EmptyModel {
  std::shared_ptr<refhost::ComponentModel> model = std::make_shared<refhost::ComponentModel>();
  host::ItemRefListPtr commands = model->Factory().CreateItemRefList();
  host::ItemRefListPtr relations = model->Factory().CreateItemRefList();
};

void BM_Init(benchmark::State& state, InitOperation operation) {
  const host::DataModelPtr component = Component();
  std::vector<EmptyModel> models;
  std::size_t next = 0;
  for (auto _ : state) {
    if (next == models.size()) {
      state.PauseTiming();
      models.clear();
      models.resize(kBatch);
      next = 0;
      state.ResumeTiming();
    }
    EmptyModel& target = models[next++];
    ((*component).*operation)(target.model, target.commands, target.relations);
  }
  const EmptyModel& last = models[next - 1];
  state.counters["items"] = last.model->Items()->Count();
  state.counters["command_list"] = last.commands->Count();
  state.counters["relation_list"] = last.relations->Count();
}
BENCHMARK_CAPTURE(BM_Init, variables, &host::IDDDataModel::InitVariables);
BENCHMARK_CAPTURE(BM_Init, commands, &host::IDDDataModel::InitCommands);
BENCHMARK_CAPTURE(BM_Init, collections, &host::IDDDataModel::InitCollections);
BENCHMARK_CAPTURE(BM_Init, menus, &host::IDDDataModel::InitMenus);
BENCHMARK_CAPTURE(BM_Init, edit_displays, &host::IDDDataModel::InitEditDisplays);
BENCHMARK_CAPTURE(BM_Init, methods, &host::IDDDataModel::InitMethods);
BENCHMARK_CAPTURE(BM_Init, relations, &host::IDDDataModel::InitRelations);
BENCHMARK_CAPTURE(BM_Init, arrays, &host::IDDDataModel::InitArrays);

// ---- every item of one kind, on a built model ----

// Computes every item of the kinds once per iteration, in registration order.
// The host's kernel computes what a computation looks up, as a host would.
// Computing a command adds a transaction to it, and a reference that leads
// nowhere adds a diagnostic: the host is rebuilt every batch.
void BM_ComputeAll(benchmark::State& state, std::initializer_list<ItemKind> kinds) {
  const host::DataModelPtr component = Component();
  const std::vector<ItemId> items = ItemsOf(kinds);
  std::unique_ptr<refhost::Host> host;
  std::int64_t done = 0;
  for (auto _ : state) {
    if (done++ % kBatch == 0) {
      state.PauseTiming();
      host.reset();
      host = BuiltHost(component);
      state.ResumeTiming();
    }
    for (const ItemId& item : items) benchmark::DoNotOptimize(host->Compute(item.name, item.kind));
  }
  state.counters["items"] = static_cast<double>(items.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(items.size()));
}
BENCHMARK_CAPTURE(BM_ComputeAll, variables, {ItemKind::Variable})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ComputeAll, commands, {ItemKind::Command})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ComputeAll, menus, {ItemKind::Menu})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ComputeAll, methods, {ItemKind::Method})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ComputeAll, arrays, {ItemKind::Array})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ComputeAll, collections, {ItemKind::Collection})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ComputeAll, relations, {ItemKind::UnitRelation, ItemKind::RefreshRelation})
    ->Unit(benchmark::kMicrosecond);

// ---- the whole model ----

// A new reference host, the eight initialisation operations, then every
// registered item computed once. The hosts are torn down in batches, untimed.
void BM_WholeModel(benchmark::State& state) {
  const host::DataModelPtr component = Component();
  std::vector<std::unique_ptr<refhost::Host>> hosts;
  hosts.reserve(kBatch);
  for (auto _ : state) {
    if (hosts.size() == kBatch) {
      state.PauseTiming();
      hosts.clear();
      state.ResumeTiming();
    }
    auto& host = hosts.emplace_back(std::make_unique<refhost::Host>(component));
    host->Build();
    for (const ItemId& item : host->Items()) benchmark::DoNotOptimize(host->Compute(item.name, item.kind));
  }
  state.counters["items"] = static_cast<double>(AllItems().size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(AllItems().size()));
}
BENCHMARK(BM_WholeModel)->Unit(benchmark::kMicrosecond);

// The same work against the null host: the component's own share.
void BM_WholeModelNullHost(benchmark::State& state) {
  const host::DataModelPtr component = Component();
  const std::vector<ItemId>& items = AllItems();
  for (auto _ : state) {
    bench::NullHost host(component);
    host.Build();
    for (const ItemId& item : items) host.Compute(item.name, item.kind);
  }
  state.counters["items"] = static_cast<double>(items.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(items.size()));
}
BENCHMARK(BM_WholeModelNullHost)->Unit(benchmark::kMicrosecond);

// Counts the component's compute operations, to show how many computations
// one pass over the model costs on a host whose look-ups compute.
class CountingComponent final : public host::IDDDataModel {
 public:
  explicit CountingComponent(host::DataModelPtr inner) : inner_(std::move(inner)) {}

  std::int64_t computations = 0;

  std::shared_ptr<host::KeyedCollection<host::Variant>> GetCompilerAttrs() override { return inner_->GetCompilerAttrs(); }
  void InitVariables(const host::ComponentModelPtr& m, const host::ItemRefListPtr& c, const host::ItemRefListPtr& r) override { inner_->InitVariables(m, c, r); }
  void InitCommands(const host::ComponentModelPtr& m, const host::ItemRefListPtr& c, const host::ItemRefListPtr& r) override { inner_->InitCommands(m, c, r); }
  void InitCollections(const host::ComponentModelPtr& m, const host::ItemRefListPtr& c, const host::ItemRefListPtr& r) override { inner_->InitCollections(m, c, r); }
  void InitMenus(const host::ComponentModelPtr& m, const host::ItemRefListPtr& c, const host::ItemRefListPtr& r) override { inner_->InitMenus(m, c, r); }
  void InitEditDisplays(const host::ComponentModelPtr& m, const host::ItemRefListPtr& c, const host::ItemRefListPtr& r) override { inner_->InitEditDisplays(m, c, r); }
  void InitMethods(const host::ComponentModelPtr& m, const host::ItemRefListPtr& c, const host::ItemRefListPtr& r) override { inner_->InitMethods(m, c, r); }
  void InitRelations(const host::ComponentModelPtr& m, const host::ItemRefListPtr& c, const host::ItemRefListPtr& r) override { inner_->InitRelations(m, c, r); }
  void InitArrays(const host::ComponentModelPtr& m, const host::ItemRefListPtr& c, const host::ItemRefListPtr& r) override { inner_->InitArrays(m, c, r); }
  host::ArrayItemPtr ComputeArrayAttrs(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::ArrayItemPtr& o) override { ++computations; return inner_->ComputeArrayAttrs(k, m, n, o); }
  host::CommandItemPtr ComputeCmdAttrs(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::CommandItemPtr& o) override { ++computations; return inner_->ComputeCmdAttrs(k, m, n, o); }
  host::CollectionItemPtr ComputeCollectionAttrs(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::CollectionItemPtr& o) override { ++computations; return inner_->ComputeCollectionAttrs(k, m, n, o); }
  host::ObjectPtr ComputeEditDisplayAttrs(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::ObjectPtr& o) override { ++computations; return inner_->ComputeEditDisplayAttrs(k, m, n, o); }
  host::MenuItemPtr ComputeMenuAttrs(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::MenuItemPtr& o) override { ++computations; return inner_->ComputeMenuAttrs(k, m, n, o); }
  host::MethodItemPtr ComputeMethodAttrs(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::MethodItemPtr& o) override { ++computations; return inner_->ComputeMethodAttrs(k, m, n, o); }
  host::RefreshRelationPtr ComputeRefreshSpecifier(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::RefreshRelationPtr& o) override { ++computations; return inner_->ComputeRefreshSpecifier(k, m, n, o); }
  host::UnitRelationPtr ComputeUnitSpecifier(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::UnitRelationPtr& o) override { ++computations; return inner_->ComputeUnitSpecifier(k, m, n, o); }
  host::VariableItemPtr ComputeVarAttrs(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::VariableItemPtr& o) override { ++computations; return inner_->ComputeVarAttrs(k, m, n, o); }
  host::ObjectPtr ComputeWriteAsOneSpecifier(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::ObjectPtr& o) override { ++computations; return inner_->ComputeWriteAsOneSpecifier(k, m, n, o); }
  void ExecuteMethodBody(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::ObjectPtr& o, std::int16_t& a) override { inner_->ExecuteMethodBody(k, m, n, o, a); }
  bool ComputeMethodValidity(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::MethodItemPtr& o) override { return inner_->ComputeMethodValidity(k, m, n, o); }
  host::VariableItemPtr ComputeVarType(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::VariableItemPtr& o) override { ++computations; return inner_->ComputeVarType(k, m, n, o); }
  bool ComputeVarValidity(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::VariableItemPtr& o) override { return inner_->ComputeVarValidity(k, m, n, o); }

 private:
  host::DataModelPtr inner_;
};

// Both hosts in one loop, timed apart, for the component's share of the
// whole-model cost: share = nullhost_us / refhost_us. On the reference host a
// pass runs more computations than there are items (a look-up computes what
// it finds); `computations` counts them, and `share_all_computations` charges
// the null host's cost per computation for each of them.
void BM_ComponentShare(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const host::DataModelPtr component = Component();
  const std::vector<ItemId>& items = AllItems();
  Clock::duration reference{}, null_init{}, null_compute{};
  for (auto _ : state) {
    {
      const Clock::time_point start = Clock::now();
      refhost::Host host(component);
      host.Build();
      for (const ItemId& item : items) benchmark::DoNotOptimize(host.Compute(item.name, item.kind));
      reference += Clock::now() - start;  // the teardown is left out
    }
    const Clock::time_point start = Clock::now();
    bench::NullHost host(component);
    host.Build();
    const Clock::time_point built = Clock::now();
    for (const ItemId& item : items) host.Compute(item.name, item.kind);
    null_compute += Clock::now() - built;
    null_init += built - start;
  }
  auto counting = std::make_shared<CountingComponent>(component);
  refhost::Host counted(counting);
  counted.Build();
  for (const ItemId& item : items) counted.Compute(item.name, item.kind);

  auto us = [&](Clock::duration total) {
    return std::chrono::duration<double, std::micro>(total).count() / static_cast<double>(state.iterations());
  };
  const double refhost_us = us(reference);
  const double nullhost_us = us(null_init) + us(null_compute);
  const double per_item = static_cast<double>(counting->computations) / static_cast<double>(items.size());
  state.counters["refhost_us"] = refhost_us;
  state.counters["nullhost_us"] = nullhost_us;
  state.counters["share"] = nullhost_us / refhost_us;
  state.counters["computations"] = static_cast<double>(counting->computations);
  state.counters["share_all_computations"] = (us(null_init) + us(null_compute) * per_item) / refhost_us;
}
BENCHMARK(BM_ComponentShare)->Unit(benchmark::kMicrosecond);

}  // namespace
