// A whole search (forum service, two result-list pages of eight links) whose
// every result page is an endless chunked body, fetched with the production
// body cap. Reports the process's peak resident memory, which the cap keeps
// bounded however long the server would go on sending.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "search/THttpSearchThread.h"
#include "tests/support/TestHttpServer.h"

using namespace vantrel;
using vantrel::test::TestConnection;
using vantrel::test::TestHttpServer;
using vantrel::test::TestRequest;

namespace {

// Resident memory now, from the kernel's page counts.
double CurrentRssMiB() {
  long pages = 0;
  long resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_SearchAgainstEndlessBodies(benchmark::State& state) {
  TestHttpServer server([](TestConnection& c, const TestRequest& r) {
    if (r.target.rfind("/f/search/res", 0) == 0) {
      std::string page = "<div class=\"s_post_list\">....";
      for (int i = 0; i < 8; ++i) page += "<a href=\"/p/" + std::to_string(i) + "?cid=1\">x</a>";
      c.Send(TestHttpServer::Response(200, page));
      return;
    }
    c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'v') + "\r\n";
    while (c.Send(chunk)) {
    }
  });
  const double before = PeakRssMiB();
  const double idle = CurrentRssMiB();
  for (auto _ : state) {
    auto channel = std::make_shared<TNoticeChannel>();
    TSearchTestHooks hooks;
    hooks.http.connectTo = {"tieba.baidu.com:80:127.0.0.1:" + std::to_string(server.port())};
    THttpSearchThread::Start(channel, 1128, 1, 3, 1, 2, "vantrel", hooks);
    bool finished = false;
    while (!finished) {
      for (const TSearchNotice& n : channel->TakeAll()) finished |= n.kind == TSearchNotice::Kind::Finished;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // The worker ends right after its end notice; give it that moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  state.counters["rss_idle_MiB"] = idle;
  state.counters["rss_after_MiB"] = CurrentRssMiB();
  state.counters["peak_rss_MiB"] = PeakRssMiB();
  state.counters["rss_before_MiB"] = before;
  state.counters["body_cap_MiB"] = static_cast<double>(THttpClientOptions{}.maxBodyBytes) / (1024.0 * 1024.0);
  server.Stop();
}
BENCHMARK(BM_SearchAgainstEndlessBodies)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
