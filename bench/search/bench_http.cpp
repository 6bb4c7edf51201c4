// Sequential keep-alive GETs to a loopback server: THttpClient beside one
// bare libcurl handle with default options, fetching the same addresses in
// the same run. And body to text on a 1 MB page.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>
#include <vector>

#include "search/HttpClient.h"
#include "tests/support/TestHttpServer.h"

namespace {

using vantrel::test::TestConnection;
using vantrel::test::TestHttpServer;
using vantrel::test::TestRequest;

// A result-list sized page, the same for every address.
const std::string& Page() {
  static const std::string page = [] {
    std::string p;
    while (p.size() < 16 * 1024)
      p += "<tr><td><a href=\"http://www.example.test/item?id=42\">\xB0\xD9\xB6\xC8</a></td></tr>\n";
    return p;
  }();
  return page;
}

TestHttpServer& Server() {
  static TestHttpServer server(
      [](TestConnection& c, const TestRequest&) { c.Send(TestHttpServer::Response(200, Page())); });
  return server;
}

std::vector<std::string> Addresses() {
  std::vector<std::string> out;
  for (int i = 0; i < 16; ++i) out.push_back(Server().base() + "/s?wd=key&pn=" + std::to_string(i * 10));
  return out;
}

void BM_Fetch_THttpClient(benchmark::State& state) {
  const std::vector<std::string> addresses = Addresses();
  vantrel::THttpClient client;
  size_t i = 0, bytes = 0;
  for (auto _ : state) {
    vantrel::ResetRequest(client);
    if (!client.HTTPMethod("GET", addresses[i++ % addresses.size()])) state.SkipWithError("fetch failed");
    bytes += client.Document().size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

void BM_Fetch_BareCurl(benchmark::State& state) {
  const std::vector<std::string> addresses = Addresses();
  CURL* curl = curl_easy_init();
  std::string body;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  size_t i = 0, bytes = 0;
  for (auto _ : state) {
    body.clear();
    curl_easy_setopt(curl, CURLOPT_URL, addresses[i++ % addresses.size()].c_str());
    if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("fetch failed");
    bytes += body.size();
  }
  curl_easy_cleanup(curl);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_FetchText(benchmark::State& state) {
  const std::vector<std::string> addresses = Addresses();
  vantrel::THttpClient client;
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(vantrel::FetchText(client, addresses[i++ % addresses.size()]));
}

// Compare the two with --benchmark_enable_random_interleaving=true, so that
// their repetitions alternate and both see the same machine load.
BENCHMARK(BM_Fetch_BareCurl)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_Fetch_THttpClient)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_FetchText);

std::string PageBody1MB() {
  std::string body;
  for (int line = 0; body.size() < 1024 * 1024; ++line) {
    body +=
        "<div class=\"result\"><a href=\"/link?url=" + std::to_string(line) + "\">\xB0\xD9\xB6\xC8 result</a></div>";
    body += (line % 3 == 0) ? "\n" : (line % 3 == 1 ? "\r\n" : "\r");
  }
  body.resize(1024 * 1024);
  return body;
}

void BM_BodyToText_1MB(benchmark::State& state) {
  const std::string body = PageBody1MB();
  for (auto _ : state) benchmark::DoNotOptimize(vantrel::BodyToText(std::string_view(body)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_BodyToText_1MB);

// The same within the body's own memory, as a fetched document is turned
// into text (the body's copy is not timed).
void BM_BodyToText_1MB_InPlace(benchmark::State& state) {
  const std::string body = PageBody1MB();
  for (auto _ : state) {
    state.PauseTiming();
    std::string document;
    document.reserve(body.size() + body.size() / 16 + 2);
    document = body;
    state.ResumeTiming();
    benchmark::DoNotOptimize(vantrel::BodyToText(std::move(document), 0));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_BodyToText_1MB_InPlace);

}  // namespace

BENCHMARK_MAIN();
