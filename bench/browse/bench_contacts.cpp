// The contact finder on 1 MB of page text (goal: under 10 ms): Chinese
// text full of dates, prices and order numbers, with contact blocks.
#include <benchmark/benchmark.h>

#include <string>

#include "browse/contacts/ContactFinder.h"
#include "browse/contacts/ContactPage.h"

namespace {

// `size` bytes of page text: product and news lines with dates, prices,
// order numbers and version strings, and a contact block every
// `blockEvery` lines.
std::string PageText(size_t size, int blockEvery) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    const std::string n = std::to_string(i);
    text += "2023年纺织行业出口数据发布，发布时间：2023-09-12 阅读：" + n +
            " 次。据统计，1-8月全国纺织品出口额为1381.2亿美元，同比下降10.3%，订单号：2023091500" + n +
            "，价格：￥" + n + ".00，版本 v1.3." + n + "\n";
    if (i % blockEvery == 0)
      text += "联系人：张伟\t电话：0755-8345" + std::to_string(1000 + i % 9000) +
              "\t手机：138" + std::to_string(10000000 + i) + "\t邮箱：sales" + n +
              "@example.com\tQQ：12345" + n + "\n地址：广东省深圳市福田区华强北路" + n +
              "号\t邮编：518031\n深圳市华强电子有限公司\n";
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

}  // namespace

BENCHMARK_MAIN();
