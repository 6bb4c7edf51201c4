// The scan of a real web-search result page by the literal rules (built-in
// profile) beside the present-day profile's tolerant scan inside the title
// items with its RE2 keep and skip patterns. Each page is read, joined with
// CR LF and converted to code page 936 once, as the harvest does before it
// scans.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "search/CodePage.h"
#include "search/HarvestSteps.h"
#include "search/HttpClient.h"
#include "search/ProfileFile.h"

namespace {

using namespace vantrel;

// The saved real pages beside the checkout (or where the environment says).
std::string PageText(int page) {
  const char* env = std::getenv("VANTREL_SHARED_FIXTURES");
  const std::string dir = env ? env : std::string(VANTREL_SOURCE_DIR) + "/../shared/fixtures";
  std::ifstream in(dir + "/real/baidu_" + std::to_string(page) + ".html", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return Utf8ToLocal(BodyToText(bytes.str()));
}

const TProfileSet& Profiles() {
  static const TProfileSet set = [] {
    TProfileSet s;
    std::string error;
    s.AddFile(PresentDayProfilesText(), kPresentDayProfilesName, error);
    return s;
  }();
  return set;
}

void Scan(benchmark::State& state, int32_t siteCode) {
  const std::string text = PageText(static_cast<int>(state.range(0)));
  const TSiteProfile* profile = Profiles().Find(siteCode);
  if (text.empty() || !profile) {
    state.SkipWithError("the real result pages or the profile are missing");
    return;
  }
  size_t links = 0;
  for (auto _ : state) {
    const std::vector<std::string> found = LinksToFetch(*profile, ResultArea(text, profile->AreaMarker));
    links = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["links"] = static_cast<double>(links);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_ScanLiteral(benchmark::State& state) { Scan(state, 1127); }
void BM_ScanPresentDay(benchmark::State& state) { Scan(state, 2127); }

BENCHMARK(BM_ScanLiteral)->DenseRange(1, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanPresentDay)->DenseRange(1, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
