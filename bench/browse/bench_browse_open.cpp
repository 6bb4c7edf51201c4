// Time from a double-click on an address cell to the first page's load
// finished in the browse window (pages served on loopback), and the memory
// of the browser engine's processes while the window is open.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <unistd.h>

#include <map>
#include <string>

#include "app/TFormMain.h"
#include "browse/TBrowseOpener.h"
#include "tips/gui/TTipsStrip.h"
#include "browse/engine/TfrmBrowse.h"
#include "common/CodePageQt.h"
#include "bench/browse/BrowserBenchMain.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/FormChildren.h"

using vantrel::test::Find;

namespace {

using vantrel::TFormMain;
using vantrel::TfrmBrowse;
using vantrel::test::TestConnection;
using vantrel::test::TestHttpServer;
using vantrel::test::TestRequest;

void ServePage(TestConnection& conn, const TestRequest& req) {
  if (req.target.rfind("/page", 0) != 0) {
    conn.Send(TestHttpServer::Response(404, ""));
    return;
  }
  std::string body = "<html><head><title>Result</title></head><body>";
  for (int i = 0; i < 50; ++i) body += "<p>Contact line " + std::to_string(i) + " 联系人 mail@example.com</p>";
  body += "<input id='i'><textarea></textarea></body></html>";
  conn.Send(TestHttpServer::Response(200, body, {"Content-Type: text/html; charset=utf-8"}));
}

// Value of a "Name:   123 kB" line of /proc/<pid>/<file>, in kB.
long ProcKb(const QString& pid, const char* file, const char* name) {
  QFile f(QStringLiteral("/proc/%1/%2").arg(pid, QLatin1String(file)));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(name)) return line.mid(static_cast<int>(qstrlen(name))).trimmed().split(' ').first().toLong();
  return 0;
}

struct TProcessMemory {
  double rssMb = 0;  // resident pages, shared ones counted in every process
  double pssMb = 0;  // shared pages split between the processes that share them
};

// Memory of every descendant process of this one: the engine's zygote,
// renderer and utility processes.
TProcessMemory BrowserProcessesMemory() {
  std::map<QString, QString> parentOf;
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool numeric = false;
    pid.toInt(&numeric);
    if (numeric) parentOf[pid] = QString::number(ProcKb(pid, "status", "PPid:"));
  }
  const QString self = QString::number(::getpid());
  TProcessMemory total;
  for (const auto& [pid, parent] : parentOf) {
    QString up = parent;
    for (int depth = 0; depth < 8 && !up.isEmpty() && up != self && up != QStringLiteral("0"); ++depth)
      up = parentOf.count(up) ? parentOf[up] : QString();
    if (up != self) continue;
    total.rssMb += static_cast<double>(ProcKb(pid, "status", "VmRSS:")) / 1024.0;
    total.pssMb += static_cast<double>(ProcKb(pid, "smaps_rollup", "Pss:")) / 1024.0;
  }
  return total;
}

void ReportMemory(benchmark::State& state, const TProcessMemory& browser) {
  state.counters["browser_procs_RSS_MB"] = browser.rssMb;
  state.counters["browser_procs_PSS_MB"] = browser.pssMb;
  state.counters["main_RSS_MB"] =
      static_cast<double>(ProcKb(QString::number(::getpid()), "status", "VmRSS:")) / 1024.0;
}

struct TBench {
  TestHttpServer server{ServePage};
  TFormMain form;
  TBench() {
    form.browse->BrowseProfileFolder.clear();  // nothing on disk
    form.tips->TipsServiceAddress = QString::fromStdString(server.base());
    form.resultTable->SetRowCount(3);
    form.resultTable->SetCell(5, 1, vantrel::QStringToLocal(QString::fromStdString(server.base() + "/page")));
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) qWarning("main window not exposed");
  }

  // Double-clicks the address cell of row 1; returns the milliseconds until
  // the browse window's first load finished. `whileOpen` runs before the
  // window closes.
  double OpenOnce(const std::function<void()>& whileOpen = {}) {
    double ms = -1;
    QElapsedTimer clock;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* w = qobject_cast<TfrmBrowse*>(QApplication::activeModalWidget());
      if (!w) return;
      poll.stop();
      QEventLoop loop;
      QObject::connect(w->WebBrowser1, &QWebEngineView::loadFinished, &loop, [&] {
        ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        loop.quit();
      });
      QTimer::singleShot(30000, &loop, &QEventLoop::quit);
      loop.exec();
      if (whileOpen) whileOpen();
      w->close();
    });
    const QModelIndex index = form.resultTable->index(0, 5);
    QWidget* viewport = Find<vantrel::TResultGrid>(form, "sgResult")->viewport();
    const QPoint at = Find<vantrel::TResultGrid>(form, "sgResult")->visualRect(index).center();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    poll.start();
    clock.start();
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    poll.stop();
    return ms;
  }
};

TBench* bench = nullptr;

// Double-click to the first page loaded, with the memory of the browser
// processes while the window is open.
void OpenAndMeasure(benchmark::State& state) {
  TProcessMemory browser;
  for (auto _ : state) {
    const double ms = bench->OpenOnce([&] { browser = BrowserProcessesMemory(); });
    if (ms < 0) state.SkipWithError("page did not load");
    state.SetIterationTime(ms / 1000.0);
  }
  ReportMemory(state, browser);
}

// The first opening in a process starts the browser engine and its
// processes; later ones find them running.
void BM_FirstOpenInProcess(benchmark::State& state) { OpenAndMeasure(state); }
void BM_OpenToFirstLoad(benchmark::State& state) { OpenAndMeasure(state); }

BENCHMARK(BM_FirstOpenInProcess)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenToFirstLoad)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunBrowserBenchmarks(argc, argv, bench); }
