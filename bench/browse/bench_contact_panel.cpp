// Time from a page's load finished to the contact panel showing its
// findings (goal: under 100 ms), on contact pages served on loopback: the
// page's text read through the browser, the finder, the list.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <string>
#include <vector>

#include "browse/engine/TContactPanel.h"
#include "bench/browse/BrowserBenchMain.h"
#include "tests/support/TestHttpServer.h"

namespace {

using vantrel::test::TestConnection;
using vantrel::test::TestHttpServer;
using vantrel::test::TestRequest;

// /fixture/NAME: a contact page of the finder's test fixtures; /long: about
// 1 MB of text with a contact block every 64 KB.
void ServePage(TestConnection& conn, const TestRequest& req) {
  std::string body;
  if (req.target.rfind("/fixture/", 0) == 0) {
    QFile file(QStringLiteral(VANTREL_CONTACT_FIXTURES "/") + QString::fromStdString(req.target.substr(9)));
    if (file.open(QIODevice::ReadOnly)) body = file.readAll().toStdString();
  } else if (req.target == "/long") {
    body = "<html><head><meta charset='utf-8'><title>深圳市华强电子有限公司</title></head><body>";
    for (int i = 0; body.size() < (1u << 20); ++i) {
      body += "<p>2023年纺织行业出口数据发布，发布时间：2023-09-12 阅读：" + std::to_string(i) +
              " 次。订单号：2023091500" + std::to_string(i) + "，价格：￥" + std::to_string(i) + ".00</p>\n";
      if (i % 400 == 0)
        body += "<p>联系人：张伟 电话：0755-83451234 手机：13812345678 邮箱：sales@example.com</p>\n";
    }
    body += "</body></html>";
  }
  if (body.empty()) {
    conn.Send(TestHttpServer::Response(404, ""));
    return;
  }
  conn.Send(TestHttpServer::Response(200, body, {"Content-Type: text/html"}));
}

struct TBench {
  TestHttpServer server{ServePage};
  QWebEngineProfile profile;  // off the record
  QWidget window;
  QWebEngineView* view = new QWebEngineView(&window);
  vantrel::TContactPanel* panel = new vantrel::TContactPanel(view, &window);
  TBench() {
    view->setPage(new QWebEnginePage(&profile, view));
    // The panel follows the page it was given; a new page means a new panel.
    delete panel;
    panel = new vantrel::TContactPanel(view, &window);
    window.resize(900, 600);
    window.show();
  }

  // Loads `path`; the milliseconds from its load finished to the panel
  // listing its findings, or -1.
  double LoadOnce(const std::string& path) {
    double ms = -1;
    QElapsedTimer clock;
    QEventLoop loop;
    auto loaded = QObject::connect(view, &QWebEngineView::loadFinished, &loop, [&] { clock.start(); });
    auto listed = QObject::connect(panel, &vantrel::TContactPanel::findingsListed, &loop, [&] {
      if (!clock.isValid() || !panel->isVisible()) return;
      ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    view->setUrl(QUrl(QString::fromStdString(server.base() + path)));
    loop.exec();
    QObject::disconnect(loaded);
    QObject::disconnect(listed);
    return ms;
  }

  // The milliseconds the engine takes to hand over the HTML of the page on
  // display (the part of the time above that is not the panel's).
  double EngineHtmlOnce() {
    QEventLoop loop;
    QElapsedTimer clock;
    double ms = -1;
    clock.start();
    view->page()->toHtml([&](const QString&) {
      ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    return ms;
  }
};

TBench* bench = nullptr;

// engine_html_ms: the engine's own time to hand over the page's HTML, asked
// again after each measured load (so not part of it); the rest of the time
// is the panel's: converting, reading, finding and listing.
void Measure(benchmark::State& state, const std::vector<std::string>& paths) {
  size_t next = 0;
  double engine = 0;
  for (auto _ : state) {
    const double ms = bench->LoadOnce(paths[next++ % paths.size()]);
    if (ms < 0) state.SkipWithError("no findings listed");
    state.SetIterationTime(ms / 1000.0);
    state.PauseTiming();
    engine += bench->EngineHtmlOnce();
    state.ResumeTiming();
  }
  state.counters["engine_html_ms"] = engine / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}

void BM_LoadedToPanelShown(benchmark::State& state) {
  Measure(state, {"/fixture/01-plain-footer.html", "/fixture/02-table-layout.html",
                  "/fixture/03-split-elements.html", "/fixture/04-fullwidth.html", "/fixture/05-mailto.html",
                  "/fixture/07-gbk-footer.html"});
}
BENCHMARK(BM_LoadedToPanelShown)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_LoadedToPanelShown1MBPage(benchmark::State& state) { Measure(state, {"/long"}); }
BENCHMARK(BM_LoadedToPanelShown1MBPage)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunBrowserBenchmarks(argc, argv, bench); }
