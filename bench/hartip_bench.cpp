// HART-IP over loopback, version 1 against version 2 (TLS with a pre-shared
// key): the round trip of command 0 on one session, opening a session, and
// the transactions a second of 8 sessions at once against the same server,
// the simulated transmitter answering.
#include <benchmark/benchmark.h>
#include <openssl/ssl.h>

#include <chrono>
#include <memory>
#include <vector>

#include "hart/frame.h"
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

}  // namespace
