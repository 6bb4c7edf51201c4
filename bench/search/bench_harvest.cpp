// A whole harvest of a stand-in service, 50 result-list pages of 10 links
// with an interval of 1 ms, beside the bare fetch of the very requests that
// harvest sends (with and without the same 1 ms pauses before list pages).
// The difference is what the loop itself adds: scanning, decoding,
// counting and notices.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "search/HttpClient.h"
#include "search/THttpSearchThread.h"
#include "tests/support/StandIns.h"

namespace {

using vantrel::FetchText;
using vantrel::THttpClient;
using vantrel::THttpSearchThread;
using vantrel::TNoticeChannel;
using vantrel::TSearchNotice;
using vantrel::TSearchTestHooks;
using vantrel::test::TestRequest;
using vantrel::test::TStandInOptions;
using vantrel::test::TStandIns;

constexpr int32_t kPages = 50;

// A fresh server for every run, so that no run pays for the connection
// threads that earlier runs left behind.
std::unique_ptr<TStandIns> NewStandIns() {
  TStandInOptions options;
  options.hits = {3, 0, 1, 5, 0, 2, 4, 0, 3, 1};
  options.keyword = "vantrel";
  return std::make_unique<TStandIns>(options);
}

TSearchTestHooks Hooks(const TStandIns& standIns) {
  TSearchTestHooks hooks;
  hooks.http.connectTo = standIns.ConnectTo();
  return hooks;
}

// Runs one search to its end; returns the number of results.
int Harvest(const TStandIns& standIns, int32_t code) {
  auto channel = std::make_shared<TNoticeChannel>();
  std::mutex mutex;
  std::condition_variable woken;
  bool pending = false;
  channel->SetWake([&] {
    std::lock_guard<std::mutex> lock(mutex);
    pending = true;
    woken.notify_one();
  });
  THttpSearchThread::Start(channel, code, 1, 3, 1, kPages, "vantrel", Hooks(standIns));
  int results = 0;
  for (bool finished = false; !finished;) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      woken.wait(lock, [&] { return pending; });
      pending = false;
    }
    for (const TSearchNotice& n : channel->TakeAll()) {
      if (n.kind == TSearchNotice::Kind::Result) ++results;
      if (n.kind == TSearchNotice::Kind::Finished) finished = true;
    }
  }
  channel->SetWake({});
  return results;
}

struct Request {
  std::string address;
  bool list;
};

// The requests of one harvest of `code`, in order, as the server saw them.
std::vector<Request> RequestsOf(int32_t code, const std::string& listPrefix) {
  const std::unique_ptr<TStandIns> standIns = NewStandIns();
  Harvest(*standIns, code);
  std::vector<Request> out;
  for (const TestRequest& r : standIns->Requests())
    out.push_back({"http://" + r.host + r.target, r.target.rfind(listPrefix, 0) == 0});
  return out;
}

const char* ListPrefix(int32_t code) { return code == 1127 ? "/s?" : "/f/search/res?"; }

void BM_Harvest(benchmark::State& state) {
  const auto code = static_cast<int32_t>(state.range(0));
  int results = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TStandIns> standIns = NewStandIns();
    state.ResumeTiming();
    results = Harvest(*standIns, code);
    state.PauseTiming();
    standIns.reset();
    state.ResumeTiming();
  }
  state.counters["results"] = results;
}

void BM_BareFetch(benchmark::State& state) {
  const auto code = static_cast<int32_t>(state.range(0));
  const bool pauses = state.range(1) != 0;
  const std::vector<Request> requests = RequestsOf(code, ListPrefix(code));
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TStandIns> standIns = NewStandIns();
    state.ResumeTiming();
    THttpClient listClient(Hooks(*standIns).http);
    THttpClient pageClient(Hooks(*standIns).http);
    for (const Request& r : requests) {
      if (r.list && pauses) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      benchmark::DoNotOptimize(FetchText(r.list ? listClient : pageClient, r.address));
    }
    state.PauseTiming();
    standIns.reset();
    state.ResumeTiming();
  }
  state.counters["requests"] = static_cast<double>(requests.size());
}

}  // namespace

// 1127: web search, UTF-8 list pages, two requests per link; 1128: forum
// search, code page 936 list pages, one request per link.
BENCHMARK(BM_Harvest)->Arg(1127)->Arg(1128)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareFetch)->ArgsProduct({{1127, 1128}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
