// One method run against the simulated transmitter, the user answering from a
// script: the body, its service calls, and every command it sends computed
// and exchanged.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "frame/data_model.h"
#include "refhost/host.h"
#include "refhost/method_services.h"
#include "refhost/scripted_sides.h"
#include "refhost/simulated_transmitter.h"

namespace {

// A host is built and a runner attached for every batch of this many runs,
// untimed: each run adds a transaction to every command it sends, and the
// scripted user keeps what it was shown.
constexpr std::int64_t kBatch = 64;

// The simulated transmitter, counting the commands it answers.
class CountingTransmitter final : public refhost::DeviceSide {
 public:
  Response Send(const Exchange& exchange, refhost::Host& host) override {
    ++sent;
    return transmitter.Send(exchange, host);
  }

  refhost::SimulatedTransmitter transmitter;
  std::int64_t sent = 0;
};

struct Bench {
  refhost::Host host{std::make_shared<frame::DDDataModel>()};
  std::shared_ptr<refhost::ScriptedUser> user = std::make_shared<refhost::ScriptedUser>();
  std::shared_ptr<CountingTransmitter> device = std::make_shared<CountingTransmitter>();
  std::shared_ptr<refhost::MethodRunner> runner;

  explicit Bench(const std::optional<std::int32_t>& answer) {
    host.Build();
    runner = refhost::MethodRunner::Attach(host, user, device);
    if (answer)
      for (std::int64_t i = 0; i < kBatch; ++i) user->Answer(*answer);
  }
};

// `answer`, when given, answers every asking prompt of the run.
void BM_MethodRun(benchmark::State& state, std::string method, std::optional<std::int32_t> answer) {
  std::unique_ptr<Bench> bench;
  std::int64_t done = 0;
  std::size_t prompts = 0;
  std::int64_t sent = 0;
  try {
    for (auto _ : state) {
      if (done++ % kBatch == 0) {
        state.PauseTiming();
        bench.reset();
        bench = std::make_unique<Bench>(answer);
        state.ResumeTiming();
      }
      benchmark::DoNotOptimize(bench->runner->Run(method));
    }
    prompts = bench->user->Prompts().size();
    sent = bench->device->sent;
  } catch (const host::Error& error) {
    state.SkipWithError((method + ": " + error.Source() + ": " + error.Description()).c_str());
    return;
  }
  // What one run showed the user, from the last batch.
  const std::int64_t runs_in_batch = (done - 1) % kBatch + 1;
  state.counters["prompts_per_run"] = static_cast<double>(prompts) / static_cast<double>(runs_in_batch);
  state.counters["sends_per_run"] = static_cast<double>(sent) / static_cast<double>(runs_in_batch);
}
BENCHMARK_CAPTURE(BM_MethodRun, switch_simulation, std::string("switch_simulation"), 1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MethodRun, pre_edit_empty_calibration, std::string("pre_edit_empty_calibration"),
                  std::nullopt)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
