// Keyword count on large pages: the linear count beside the literal
// delete-and-search-again count, on ordinary page text and on text built to
// make deletions close up again and again (long runs of one letter).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "search/THttpSearchThread.h"
#include "tests/search/LiteralCount.h"

// Every allocation through operator new is counted, so that the memory a
// count takes beside the page shows as its peak.
namespace {
std::atomic<size_t> gLive{0};
std::atomic<size_t> gPeak{0};
}  // namespace

// The replacements pair malloc with free; the compiler cannot see that
// operator new below is one of them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  const size_t live = gLive += malloc_usable_size(p);
  for (size_t peak = gPeak; live > peak && !gPeak.compare_exchange_weak(peak, live);) {
  }
  return p;
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
  if (!p) return;
  gLive -= malloc_usable_size(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

namespace {

using vantrel::THttpSearchThread;

// Bytes allocated at the peak of one count, over the page's size.
template <typename F>
double ExtraMemoryPerPageByte(size_t pageSize, F&& count) {
  const size_t before = gLive;
  gPeak = before;
  count();
  return static_cast<double>(gPeak - before) / static_cast<double>(pageSize);
}

constexpr const char* kLocalKeyword = "\xCB\xD1\xCB\xF7 vantrel";  // 搜索 vantrel

// A result page of the given size in code page 936: markup, Chinese and
// ASCII text, the keyword's pieces once every few kilobytes.
std::string OrdinaryPage(size_t size) {
  const std::string filler =
      "<div class=\"c-abstract\"><span>\xB0\xD9\xB6\xC8\xD2\xBB\xCF\xC2</span> products and services, "
      "<a href=\"http://www.example.com/item?id=42&amp;from=list\">\xB2\xFA\xC6\xB7\xBD\xE9\xC9\xDC</a></div>\n";
  std::string page;
  page.reserve(size + filler.size());
  for (int i = 0; page.size() < size; ++i) {
    page += filler;
    if (i % 40 == 0) page += "<p>\xCB\xD1\xCB\xF7 vantrel</p>\n";
  }
  page.resize(size);
  return page;
}

struct Adversarial {
  const char* name;
  std::string (*text)(size_t);
  const char* keys;
};

// Every pair of the run is deleted, and each deletion happens at the start.
std::string RunOfA(size_t size) { return std::string(size, 'a'); }
// Each deletion of "ab" in the middle closes up into the next occurrence.
std::string NestedAB(size_t size) { return std::string(size / 2, 'a') + std::string(size - size / 2, 'b'); }

const Adversarial kAdversarial[] = {
    {"run of a, key aa", RunOfA, "aa"},
    {"a..ab..b, key ab", NestedAB, "ab"},
    {"run of a, key aaaab", RunOfA, "aaaab"},
};

template <int (*Count)(std::string_view, std::string_view)>
void Ordinary(benchmark::State& state) {
  const std::string page = OrdinaryPage(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Count(page, kLocalKeyword));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
  state.counters["extra_mem_per_page_byte"] =
      ExtraMemoryPerPageByte(page.size(), [&] { benchmark::DoNotOptimize(Count(page, kLocalKeyword)); });
}

template <int (*Count)(std::string_view, std::string_view)>
void Hostile(benchmark::State& state) {
  const Adversarial& a = kAdversarial[state.range(1)];
  const std::string page = a.text(static_cast<size_t>(state.range(0)));
  state.SetLabel(a.name);
  for (auto _ : state) benchmark::DoNotOptimize(Count(page, a.keys));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  state.counters["extra_mem_per_page_byte"] =
      ExtraMemoryPerPageByte(page.size(), [&] { benchmark::DoNotOptimize(Count(page, a.keys)); });
}

int Fast(std::string_view text, std::string_view keys) { return THttpSearchThread::CountKeys(text, keys); }
int Literal(std::string_view text, std::string_view keys) {
  return vantrel::test::LiteralCountKeys(std::string(text), keys);
}

constexpr int64_t kMB = 1 << 20;

}  // namespace

BENCHMARK(Ordinary<Fast>)
    ->Name("CountKeys/fast/ordinary")
    ->RangeMultiplier(4)
    ->Range(64 << 10, 16 * kMB)
    ->Arg(32 * kMB)
    ->Complexity(benchmark::oN);
BENCHMARK(Ordinary<Literal>)->Name("CountKeys/literal/ordinary")->RangeMultiplier(4)->Range(64 << 10, 4 * kMB);
BENCHMARK(Hostile<Fast>)
    ->Name("CountKeys/fast/adversarial")
    ->ArgsProduct({{256 << 10, kMB, 4 * kMB, 32 * kMB}, {0, 1, 2}});
// The literal count is quadratic on these: 1 MB would take minutes, so it
// is measured on smaller pages, where its growth shows.
BENCHMARK(Hostile<Literal>)
    ->Name("CountKeys/literal/adversarial")
    ->Args({16 << 10, 0})
    ->Args({64 << 10, 0})
    ->Args({256 << 10, 0})
    ->Args({16 << 10, 1})
    ->Args({64 << 10, 1})
    ->Args({kMB, 2})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
