// The contact finder on 1 MB of page text (goal: under 10 ms): Chinese
// text full of dates, prices and order numbers, with contact blocks; and
// reading and finding on saved pages of 64 KB, 1 MB and 16 MB, ordinary and
// hostile, for time and peak memory per byte (goal: time per byte at 16 MB
// within 1.2 times that at 64 KB, memory a few times the page).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "browse/contacts/ContactFinder.h"
#include "browse/contacts/ContactPage.h"

// Counting allocation functions: the blocks in use and their peak, for the
// memory that reading and finding need (the parser allocates with malloc).
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {
std::atomic<size_t> gInUse{0};
std::atomic<size_t> gPeak{0};

void* Counted(void* block) {
  if (block) {
    const size_t now = gInUse.fetch_add(malloc_usable_size(block)) + malloc_usable_size(block);
    size_t peak = gPeak.load();
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
  }
  return block;
}
void Uncount(void* block) {
  if (block) gInUse.fetch_sub(malloc_usable_size(block));
}
}  // namespace

extern "C" {
void* malloc(size_t size) { return Counted(__libc_malloc(size)); }
void* calloc(size_t count, size_t size) { return Counted(__libc_calloc(count, size)); }
void* realloc(void* block, size_t size) {
  Uncount(block);
  return Counted(__libc_realloc(block, size));
}
void free(void* block) {
  Uncount(block);
  __libc_free(block);
}
void* memalign(size_t alignment, size_t size) { return Counted(__libc_memalign(alignment, size)); }
void* aligned_alloc(size_t alignment, size_t size) { return Counted(__libc_memalign(alignment, size)); }
int posix_memalign(void** block, size_t alignment, size_t size) {
  *block = Counted(__libc_memalign(alignment, size));
  return *block ? 0 : 12;  // ENOMEM
}
}

namespace {

// `size` bytes of page text: product and news lines with dates, prices,
// order numbers and version strings, and a contact block every
// `blockEvery` lines.
std::string PageText(size_t size, int blockEvery) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    const std::string n = std::to_string(i);
    text += "2023年纺织行业出口数据发布，发布时间：2023-09-12 阅读：" + n +
            " 次。据统计，1-8月全国纺织品出口额为1381.2亿美元，同比下降10.3%，订单号：2023091500" + n + "，价格：￥" +
            n + ".00，版本 v1.3." + n + "\n";
    if (i % blockEvery == 0)
      text += "联系人：张伟\t电话：0755-8345" + std::to_string(1000 + i % 9000) + "\t手机：138" +
              std::to_string(10000000 + i) + "\t邮箱：sales" + n + "@example.com\tQQ：12345" + n +
              "\n地址：广东省深圳市福田区华强北路" + n + "号\t邮编：518031\n深圳市华强电子有限公司\n";
  }
  return text;
}

void Find(benchmark::State& state, int blockEvery) {
  vantrel::TPageContent page;
  page.title = "联系我们 - 深圳市华强电子有限公司";
  page.text = PageText(1 << 20, blockEvery);
  size_t found = 0;
  for (auto _ : state) {
    found = vantrel::FindContacts(page).size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["findings"] = static_cast<double>(found);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.text.size()));
}

// A long page with a contact block every 400 lines (about 64 KB): the goal
// is under 10 ms.
void BM_FindContacts1MB(benchmark::State& state) { Find(state, 400); }
BENCHMARK(BM_FindContacts1MB)->Unit(benchmark::kMillisecond);

// The same with a contact block every 20 lines (about 3.5 KB): some 1000
// different findings, a directory page at its worst.
void BM_FindContacts1MBDense(benchmark::State& state) { Find(state, 20); }
BENCHMARK(BM_FindContacts1MBDense)->Unit(benchmark::kMillisecond);

// A saved page of the same size through the command-line tool's path:
// HTML to text, then the finder.
void BM_FindContactsInHtml1MB(benchmark::State& state) {
  std::string html = "<html><head><title>联系我们</title></head><body><table>";
  const std::string text = PageText(900 << 10, 400);
  size_t start = 0;
  for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
    html += "<tr><td>" + text.substr(start, nl - start) + "</td></tr>\n";
    start = nl + 1;
  }
  html += "</table></body></html>";
  for (auto _ : state) benchmark::DoNotOptimize(vantrel::FindContacts(vantrel::PageFromHtml(html)).size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(html.size()));
}
BENCHMARK(BM_FindContactsInHtml1MB)->Unit(benchmark::kMillisecond);

// --- Time and memory per byte on ordinary and hostile pages ------------------

// A saved page of `size` bytes made of `unit` repeated, the HTML of each
// pattern (some are bare text: a page without tags).
std::string Repeat(std::string_view unit, size_t size) {
  std::string out;
  out.reserve(size + unit.size());
  while (out.size() < size) out += unit;
  return out;
}

struct TPattern {
  const char* name;
  std::string (*make)(size_t size);
};

std::string Ordinary(size_t size) {
  std::string html = "<html><head><title>联系我们</title></head><body><table>";
  const std::string text = PageText(size, 400);
  size_t start = 0;
  for (size_t nl = text.find('\n'); nl != std::string::npos && html.size() < size; nl = text.find('\n', start)) {
    html += "<tr><td>" + text.substr(start, nl - start) + "</td></tr>\n";
    start = nl + 1;
  }
  return html + "</table></body></html>";
}

const TPattern kPatterns[] = {
    {"ordinary", Ordinary},
    {"mobiles", [](size_t n) { return Repeat("13800138000 ", n); }},
    {"distinct_mobiles",
     [](size_t n) {
       std::string out;
       for (int i = 0; out.size() < n; ++i) out += "138" + std::to_string(10000000 + i % 90000000) + " ";
       return out;
     }},
    {"landlines_ext", [](size_t n) { return Repeat("电话：0571-87654321转617/618/619 ", n); }},
    {"at_signs", [](size_t n) { return Repeat("@", n); }},
    {"mail_addresses", [](size_t n) { return Repeat("a@b.cn ", n); }},
    {"labels", [](size_t n) { return Repeat("电话：地址：联系人：QQ：邮编：微信：", n); }},
    {"digits_unbroken", [](size_t n) { return Repeat("1380013800", n); }},
    {"letters_unbroken", [](size_t n) { return Repeat("abcdefghij", n); }},
    {"company_words", [](size_t n) { return Repeat("深圳市华强电子有限公司", n); }},
    {"nested_divs", [](size_t n) { return Repeat("<div>", n); }},
    {"nested_formatting", [](size_t n) { return Repeat("<b><i>", n); }},
    {"anchors", [](size_t n) { return Repeat("<a href=mailto:a@b.cn>x</a>", n); }},
    {"table_cells", [](size_t n) { return Repeat("<td>电话<td>13800138000", n); }},
    {"open_comment", [](size_t n) { return "<!--" + Repeat("<p>", n); }},
    {"open_script", [](size_t n) { return "<script>" + Repeat("</p>", n); }},
    // An apostrophe as an attribute's name (as saved forum lists have it),
    // then a value in apostrophes: the paragraph's text is shown.
    {"stray_quotes", [](size_t n) { return Repeat("<p '=\"\" title='x'>手机 13812345678</p>", n); }},
    // An attribute that is never closed: the rest of the page is its value.
    {"open_attribute", [](size_t n) { return "<p title=\"" + Repeat("13800138000 ", n); }},
    // "<" that starts no tag, in text.
    {"lt_signs", [](size_t n) { return Repeat("1<2 电话<3 ", n); }},
    // Lists of links to company names, none of which is the page's.
    {"link_lists",
     [](size_t n) {
       return Repeat("<ul><li><a href=/a>深圳市华强电子有限公司</a><li><a href=/b>北京大学</a></ul>", n);
     }},
};

constexpr size_t kSizes[] = {64 << 10, 1 << 20, 16 << 20};

// What the command-line tool does with a saved page.
size_t ReadAndFind(const std::string& html) {
  std::string converted;
  return vantrel::FindContacts(vantrel::PageFromHtml(vantrel::HtmlAsUtf8(html, converted))).size();
}

// The peak memory that reading and finding add, in bytes: every block the
// C and C++ allocators hand out is counted (see the allocation functions
// below), the peak above what was in use before the work.
double PeakBytes(const std::string& html) {
  const size_t before = gInUse.load();
  gPeak.store(before);
  benchmark::DoNotOptimize(ReadAndFind(html));
  return static_cast<double>(gPeak.load() - before);
}

// s_per_byte: the processor time per byte of the page, of every thread
// (the parser works on several for a long page), flat across sizes when
// the work is linear; the Time column is the time that passes.
// peak_per_byte: the memory that the work adds at its peak, per byte of the
// page.
void BM_ReadAndFind(benchmark::State& state) {
  const TPattern& pattern = kPatterns[state.range(0)];
  const std::string html = pattern.make(kSizes[state.range(1)]);
  state.SetLabel(pattern.name);
  for (auto _ : state) benchmark::DoNotOptimize(ReadAndFind(html));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(html.size()));
  state.counters["s_per_byte"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(html.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["peak_per_byte"] = PeakBytes(html) / static_cast<double>(html.size());
}
// Each size is measured five times, the runs of all patterns and sizes in
// random order (see main): on a shared machine the time a byte takes swings
// by half from one minute to the next, which measuring the sizes one after
// another would read as a difference between them. The "min" line is the
// figure to compare across sizes (other work only ever adds time), the
// median the typical one.
BENCHMARK(BM_ReadAndFind)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(kPatterns) - 1, 1), {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->MinTime(0.2)
    ->Repetitions(5)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

}  // namespace

// The benchmark's own defaults (random order of the runs) before the
// command line's flags, which may override them.
int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + (argc > 0 ? 1 : 0), interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
