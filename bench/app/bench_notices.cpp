// A search whose harvest posts 10,000 results: the time from Start to the
// table holding all of them, with the window shown (offscreen) so the view
// follows every appended row. Afterwards the window must still answer events
// at once: the second benchmark measures one event round trip.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>

#include "app/TFormMain.h"
#include "tests/support/FormChildren.h"

using vantrel::test::Find;

using namespace vantrel;

static void BM_Apply10000Results(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  TFormMain window;
  window.show();
  Find<QComboBox>(window, "cbbUrl")->setCurrentIndex(0);
  Find<QLineEdit>(window, "edtKeys")->setText(QStringLiteral("seo"));
  window.SearchTestHooks().harvest = [count](THttpSearchThread& t) {
    for (int n = 1; n <= count; ++n) t.PostResult("http://www.example.test/page/" + std::to_string(n), n);
  };
  for (auto _ : state) {
    window.btnStartClick();
    while (window.SearchRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (window.resultTable->RowCount() != count + 3) state.SkipWithError("results missing");
  }
  // Responsiveness right after: a queued zero-time timer fires within the
  // next event-loop pass.
  QElapsedTimer t;
  t.start();
  bool fired = false;
  QTimer::singleShot(0, [&] { fired = true; });
  while (!fired) QCoreApplication::processEvents();
  state.counters["first_event_after_us"] = static_cast<double>(t.nsecsElapsed()) / 1000.0;
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Apply10000Results)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
