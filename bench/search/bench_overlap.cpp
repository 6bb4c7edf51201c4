// Overlapped link fetches and kept connections, side by side in one run.
//
// BM_Overlapped: the forum search, 10 list pages of 10 links, against a
// stand-in that answers every request after 20 ms: one link at a time
// (N = 1), N = 4, 8 and 16, and BM_WireMinimum, the least time the wire
// allows for the same pages when each list page waits for the links of the
// one before: list pages one after another with the same 1 ms pauses, every
// link of a page at once without any limit. Above one connection the
// harvest asks for the next list page while the links of the one before are
// still being fetched, and so can beat that figure; bench_many_hosts
// compares it with the least time of its own order.
//
// BM_KeptConnections: the web search, 50 list pages, on loopback without
// delay: today's connection pattern, connections kept, and BM_OneKeptHandle,
// one bare libcurl handle (its own connection cache) doing the very same
// requests in order with the same pauses.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <thread>

#include "search/HarvestSteps.h"
#include "search/HttpClient.h"
#include "search/SiteProfile.h"
#include "search/THttpSearchThread.h"
#include "tests/support/SearchRun.h"
#include "tests/support/StandIns.h"

namespace {

using namespace vantrel;
using namespace vantrel::test;

constexpr int32_t kSlowPages = 10;
constexpr int32_t kFastPages = 50;

std::unique_ptr<TStandIns> NewStandIns(int delayMs) {
  TStandInOptions options;
  options.hits = {3, 0, 1, 5, 0, 2, 4, 0, 3, 1};
  options.keyword = "vantrel";
  auto standIns = std::make_unique<TStandIns>(options);
  standIns->Server().SetDelayMs(delayMs);
  return standIns;
}

size_t RunHarvest(const TStandIns& standIns, int32_t code, int32_t pages, THarvestSettings settings) {
  auto channel = std::make_shared<TNoticeChannel>();
  THttpSearchThread::Start(channel, code, 1, 3, 1, pages, "vantrel", settings, {}, StandInHooks(standIns));
  return CollectSearch(channel).results.size();
}

void BM_Overlapped(benchmark::State& state) {
  THarvestSettings settings;
  settings.Connections = static_cast<int32_t>(state.range(0));
  // One host: the per-host cap would hold every N above 4 to 4.
  settings.PerHostCap = settings.Connections;
  size_t results = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TStandIns> standIns = NewStandIns(20);
    state.ResumeTiming();
    results = RunHarvest(*standIns, 1128, kSlowPages, settings);
    state.PauseTiming();
    standIns.reset();
    state.ResumeTiming();
  }
  state.counters["results"] = static_cast<double>(results);
}

// Runs every prepared client's request at once to its end.
void RunAll(std::vector<std::unique_ptr<THttpClient>>& clients, const std::vector<std::string>& addresses) {
  CURLM* multi = curl_multi_init();
  std::vector<CURL*> handles;
  for (size_t i = 0; i < addresses.size(); ++i) {
    ResetRequest(*clients[i]);
    if (CURL* h = static_cast<CURL*>(clients[i]->BeginRequest("GET", addresses[i]))) {
      curl_multi_add_handle(multi, h);
      handles.push_back(h);
    }
  }
  for (int running = 1; running;) {
    curl_multi_perform(multi, &running);
    if (running) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  for (CURL* h : handles) curl_multi_remove_handle(multi, h);
  curl_multi_cleanup(multi);
}

void BM_WireMinimum(benchmark::State& state) {
  const TSiteProfile& profile = *FindProfile(1128);
  const std::string runTemplate = BuildRunTemplate(profile, "vantrel");
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TStandIns> standIns = NewStandIns(20);
    const THttpClientOptions options = StandInHooks(*standIns).http;
    state.ResumeTiming();
    THttpClient listClient(options);
    std::vector<std::unique_ptr<THttpClient>> clients;
    for (int32_t page = 1; page <= kSlowPages; ++page) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const std::string list = FetchText(listClient, PageAddress(runTemplate, PageValueOf(profile.PageValue, page)));
      const std::vector<std::string> links = LinksToFetch(profile, ResultArea(list, profile.AreaMarker));
      while (clients.size() < links.size()) clients.push_back(std::make_unique<THttpClient>(options));
      RunAll(clients, links);
    }
    state.PauseTiming();
    clients.clear();
    standIns.reset();
    state.ResumeTiming();
  }
}

void BM_KeptConnections(benchmark::State& state) {
  THarvestSettings settings;
  settings.KeepConnections = state.range(0) != 0;
  size_t results = 0;
  int connections = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TStandIns> standIns = NewStandIns(0);
    state.ResumeTiming();
    results = RunHarvest(*standIns, 1127, kFastPages, settings);
    state.PauseTiming();
    connections = standIns->Server().connectionCount();
    standIns.reset();
    state.ResumeTiming();
  }
  state.counters["results"] = static_cast<double>(results);
  state.counters["connections"] = connections;
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

void BM_OneKeptHandle(benchmark::State& state) {
  // The requests of one harvest, in order.
  std::vector<std::pair<std::string, bool>> requests;
  {
    std::unique_ptr<TStandIns> standIns = NewStandIns(0);
    RunHarvest(*standIns, 1127, kFastPages, {});
    for (const TestRequest& r : standIns->Requests())
      requests.emplace_back("http://" + r.host + r.target, r.target.rfind("/s?", 0) == 0);
  }
  int connections = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TStandIns> standIns = NewStandIns(0);
    curl_slist* connectTo = nullptr;
    for (const std::string& entry : standIns->ConnectTo()) connectTo = curl_slist_append(connectTo, entry.c_str());
    state.ResumeTiming();
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
    for (const auto& [address, list] : requests) {
      if (list) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
      curl_easy_perform(curl);
    }
    curl_easy_cleanup(curl);
    state.PauseTiming();
    curl_slist_free_all(connectTo);
    connections = standIns->Server().connectionCount();
    standIns.reset();
    state.ResumeTiming();
  }
  state.counters["requests"] = static_cast<double>(requests.size());
  state.counters["connections"] = connections;
}

}  // namespace

BENCHMARK(BM_Overlapped)->Arg(1)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_WireMinimum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_KeptConnections)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneKeptHandle)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
