// HART-IP over loopback, version 1 against version 2 (TLS with a pre-shared
// key): the round trip of command 0 on one session, opening a session, and
// the transactions a second of 8 sessions at once against the same server,
// the simulated transmitter answering; and the latency of a publish, from
// the transmitter's burst to the subscribed client's listener.
#include <benchmark/benchmark.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <memory>
#include <optional>
#include <vector>

#include "hart/frame.h"
#include "hart/hartip.h"
#include "hart/hartip_link.h"
#include "hart/hartip_server.h"
#include "hart/psk_tls.h"
#include "sim/transmitter.h"

namespace {

constexpr std::chrono::milliseconds kTimeout{5000};
constexpr int kSessions = 8;

const hart::tls::Psk& Key() {
  static const hart::tls::Psk key("bench", std::vector<std::uint8_t>(32, 0x5a));
  return key;
}

// A server of both versions, the simulated transmitter behind it.
struct Served {
  sim::Transmitter transmitter;
  hart::HartIpServer server{transmitter, {.port = 0, .tls = hart::tls::Context::Server(hart::tls::Keys({Key()}))}};
};

// `version`: 1; 2 with TLS 1.3; 12 for version 2 kept to TLS 1.2.
hart::HartIpOptions Options(const Served& served, int version) {
  hart::HartIpOptions options{.port = served.server.Port()};
  if (version != 1) options.psk = Key();
  if (version == 12) options.newest_tls_version = TLS1_2_VERSION;
  return options;
}

const std::vector<std::uint8_t>& Command0() {
  static const std::vector<std::uint8_t> request =
      hart::Encode({hart::FrameType::MasterToSlave, hart::Address::Short(0), 0, {}}, 0);
  return request;
}

// Each run of a benchmark has a server of its own, so that sessions closing
// at the end of one run do not count against the next.
void BM_HartIpCommand0RoundTrip(benchmark::State& state) {
  Served served;
  hart::HartIpTransport link(Options(served, static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(link.Exchange(Command0(), kTimeout));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HartIpCommand0RoundTrip)->ArgName("version")->Arg(1)->Arg(2)->Arg(12)->UseRealTime();

// Opening a session (connect, session initiate, and the TLS handshake in
// version 2) and closing it again.
void BM_HartIpSessionOpenAndClose(benchmark::State& state) {
  Served served;
  for (auto _ : state) hart::HartIpTransport link(Options(served, static_cast<int>(state.range(0))));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HartIpSessionOpenAndClose)->ArgName("version")->Arg(1)->Arg(2)->Arg(12)->UseRealTime();

// Thread 0 opens the server and the 8 sessions before the threads start
// their loops (which wait for one another), and closes them after.
void BM_HartIp8Sessions(benchmark::State& state) {
  static std::unique_ptr<Served> served;
  static std::vector<std::unique_ptr<hart::HartIpTransport>> sessions;
  if (state.thread_index() == 0) {
    served = std::make_unique<Served>();
    for (int i = 0; i < kSessions; ++i)
      sessions.push_back(std::make_unique<hart::HartIpTransport>(Options(*served, static_cast<int>(state.range(0)))));
  }
  hart::HartIpTransport* link = nullptr;
  for (auto _ : state) {
    if (link == nullptr) link = sessions[static_cast<std::size_t>(state.thread_index())].get();
    benchmark::DoNotOptimize(link->Exchange(Command0(), kTimeout));
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    sessions.clear();
    served.reset();
  }
}
BENCHMARK(BM_HartIp8Sessions)->ArgName("version")->Arg(1)->Arg(2)->Arg(12)->Threads(kSessions)->UseRealTime();

// The transmitter in burst mode, noting when each burst frame was made.
class StampedBursts final : public hart::Responder {
 public:
  StampedBursts() {
    device_.Answer(hart::Encode({hart::FrameType::MasterToSlave, device_.LongAddress(), 109, {1}}, 0));
  }
  std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& request) override { return device_.Answer(request); }
  bool Bursting() const override { return device_.Bursting(); }
  std::vector<std::uint8_t> Burst() override {
    std::vector<std::uint8_t> frame = device_.Burst();
    std::lock_guard lock(mutex_);
    made_.push_back(std::chrono::steady_clock::now());
    return frame;
  }
  std::optional<std::array<std::uint8_t, 5>> UniqueIdentity() const override { return device_.UniqueIdentity(); }
  // When the burst with this index (from 0) was made.
  std::chrono::steady_clock::time_point Made(std::size_t index) {
    std::lock_guard lock(mutex_);
    return made_.at(index);
  }
  hart::Address LongAddress() const { return device_.LongAddress(); }

 private:
  sim::Transmitter device_;
  std::mutex mutex_;
  std::vector<std::chrono::steady_clock::time_point> made_;
};

// One session subscribed to the transmitter, the server bursting every
// 5 ms; each iteration waits for the next publish. The counters give the
// median and the 99th percentile of the time from burst to listener, in
// microseconds. With one subscriber the publish's sequence number is the
// burst's index.
void BM_HartIpPublishLatency(benchmark::State& state) {
  StampedBursts device;
  hart::HartIpServer server{device, {.port = 0,
                                     .tls = hart::tls::Context::Server(hart::tls::Keys({Key()})),
                                     .burst_period = std::chrono::milliseconds(5)}};
  hart::HartIpOptions options{.port = server.Port()};
  if (state.range(0) != 1) options.psk = Key();
  hart::HartIpTransport link(options);
  std::vector<double> micros;  // read by Listen here, or by the link's keep-alives
  std::mutex guard;
  const auto count = [&] {
    std::lock_guard lock(guard);
    return micros.size();
  };
  link.OnPublish([&](const hart::ip::Message& publish) {
    const auto made = device.Made(publish.header.sequence);
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(guard);
    micros.push_back(std::chrono::duration<double, std::micro>(now - made).count());
  });
  const auto id = device.LongAddress().unique;
  link.Exchange(hart::Encode(hart::ip::WriteSubscriptionRequest(device.LongAddress(), {id, 1}), 0), kTimeout);
  for (auto _ : state) {
    const std::size_t before = count();
    while (count() == before) link.Listen(std::chrono::milliseconds(1));
  }
  link.OnPublish({});
  state.SetItemsProcessed(static_cast<std::int64_t>(micros.size()));
  if (!micros.empty()) {
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }
}
BENCHMARK(BM_HartIpPublishLatency)->ArgName("version")->Arg(1)->Arg(2)->UseRealTime();

}  // namespace
