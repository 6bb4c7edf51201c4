// Loading a profile file of N new profiles followed by a file that
// overrides each of them: the time per profile stays flat as N grows
// (linear loading), from 1,000 to 40,000 profiles (about the size bound).
#include <benchmark/benchmark.h>

#include <string>

#include "search/ProfileFile.h"

namespace {

using namespace vantrel;

std::string ProfilesText(int count, bool overrides) {
  std::string text = "{\"profiles\": [\n";
  for (int i = 0; i < count; ++i) {
    text += i ? ",\n" : "";
    text += "{\"siteCode\": " + std::to_string(10000 + i);
    text += overrides ? ", \"name\": \"m\"}"
                      : ", \"name\": \"n\", \"host\": \"h.example\", \"queryTemplate\": \"/s?q=${Keys}\"}";
  }
  return text + "\n]}";
}

void BM_LoadProfiles(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string added = ProfilesText(count, false);
  const std::string changed = ProfilesText(count, true);
  for (auto _ : state) {
    TProfileSet set;
    std::string error;
    benchmark::DoNotOptimize(set.AddFile(added, "a.json", error));
    benchmark::DoNotOptimize(set.AddFile(changed, "b.json", error));
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_LoadProfiles)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
