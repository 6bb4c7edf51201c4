// The harvest at a real user's scale, side by side in one run: a stand-in
// service whose list pages carry 24 links over 6 hosts, answering every
// request after 0, 20 or 100 ms; 10 and 50 list pages, 1 ms between list
// pages. Rows: one request at a time over the default connections (the
// order the program has always used), and 8 and 16 connections with
// connections kept and at most 4 on a host.
//
// Counters: wire_min_ms, the least time the wire allows at that width (the
// list pages one after another, each an answer time and the interval, and
// the last page's links an answer time after it; and the first list
// request alone, then every other request of the run through the
// connections, an answer time each); x_wire, the time over
// that; seq_bound_ms, the least time of one list page after another with
// its links at that width; connections, those the stand-in accepted, beside
// hosts_x_cap; cpu_us_per_request, the CPU time of the harvest loop's own
// thread (libcurl included, the stand-in's threads not) per request.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "search/HarvestRun.h"
#include "search/THttpSearchThread.h"
#include "tests/support/ManyHosts.h"
#include "tests/support/SearchRun.h"

namespace {

using namespace vantrel;
using namespace vantrel::test;

constexpr int kLinks = 24;
constexpr int kHosts = 6;
constexpr int kIntervalMs = 1;
constexpr int kPerHost = 4;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs the search's loop on the worker's thread in place of the worker's own
// call, measuring that thread's CPU time.
TSearchTestHooks Measured(const TManyHosts& service, const std::shared_ptr<TNoticeChannel>& channel,
                          std::atomic<double>& cpu) {
  TSearchTestHooks hooks = service.Hooks();
  THttpClientOptions options = hooks.http;
  options.cancel = std::shared_ptr<const std::atomic<bool>>(channel, &channel->Abandoned);
  hooks.harvest = [&cpu, channel, options](THttpSearchThread& worker) mutable {
    if (worker.Request.Settings.KeepConnections) options.dnsCacheTimeoutSec = -1;
    const double before = ThreadCpuSeconds();
    THarvestRun run(worker.Request, *channel, options);
    run.Run();
    cpu = ThreadCpuSeconds() - before;
  };
  return hooks;
}

// What a process pays once, at its first search, is paid before the first
// row, so that each row measures its own run: libcurl's and the TLS
// library's set-up and the code page tables (10 to 35 ms here), and the
// threads and memory of the stand-in's first connections (another 10 to
// 30 ms), which would otherwise fall on whichever row comes first.
void WarmUpOnce() {
  static const bool done = [] {
    TManyHosts service(kLinks, kHosts);
    auto channel = std::make_shared<TNoticeChannel>();
    THttpSearchThread::Start(channel, service.Search(2, 0, THarvestSettings{16, kPerHost, true}), service.Hooks());
    return !CollectSearch(channel).results.empty();
  }();
  (void)done;
}

void BM_ManyHosts(benchmark::State& state) {
  WarmUpOnce();
  const int delayMs = static_cast<int>(state.range(0));
  const int pages = static_cast<int>(state.range(1));
  const int width = static_cast<int>(state.range(2));
  THarvestSettings settings;
  settings.Connections = width;
  settings.PerHostCap = kPerHost;
  settings.KeepConnections = state.range(3) != 0;
  size_t results = 0;
  int connections = 0;
  double cpu = 0;
  size_t requests = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto service = std::make_unique<TManyHosts>(kLinks, kHosts, delayMs);
    auto channel = std::make_shared<TNoticeChannel>();
    std::atomic<double> loopCpu{0};
    const TSearchTestHooks hooks = Measured(*service, channel, loopCpu);
    state.ResumeTiming();
    THttpSearchThread::Start(channel, kManyHostsSiteCode, 1, 1, kIntervalMs, pages, "vantrel", settings, {}, hooks,
                             service->Profile());
    results = CollectSearch(channel, {}, std::chrono::seconds(600)).results.size();
    state.PauseTiming();
    cpu += loopCpu;
    requests += service->Server().requests().size();
    connections = service->Server().connectionCount();
    service.reset();
    state.ResumeTiming();
  }
  const double perRequestMs = delayMs;
  const int64_t all = int64_t{pages} * (kLinks + 1);
  const double chain = pages * (perRequestMs + kIntervalMs) + perRequestMs;
  // Nothing but the first list request can run before its answer.
  const double slots = perRequestMs + static_cast<double>((all - 1 + width - 1) / width) * perRequestMs;
  const double wire = std::max(chain, slots);
  const double seqBound = pages * (kIntervalMs + perRequestMs + ((kLinks + width - 1) / width) * perRequestMs);
  state.counters["results"] = static_cast<double>(results);
  state.counters["wire_min_ms"] = wire;
  state.counters["seq_bound_ms"] = seqBound;
  if (wire > 0)
    state.counters["x_wire"] = benchmark::Counter(
        wire / 1000.0, static_cast<benchmark::Counter::Flags>(benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert));
  state.counters["connections"] = connections;
  state.counters["hosts_x_cap"] = (kHosts + 1) * std::min(kPerHost, width);
  state.counters["cpu_us_per_request"] = requests ? cpu * 1e6 / static_cast<double>(requests) : 0;
}

void Args(benchmark::internal::Benchmark* b) {
  for (int delay : {0, 20, 100})
    for (int pages : {10, 50}) {
      b->Args({delay, pages, 1, 0});
      for (int width : {8, 16}) b->Args({delay, pages, width, 1});
    }
  b->Args({0, 50, 1, 1});
}

}  // namespace

BENCHMARK(BM_ManyHosts)
    ->Apply(Args)
    ->ArgNames({"ms", "pages", "conns", "keep"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK_MAIN();
