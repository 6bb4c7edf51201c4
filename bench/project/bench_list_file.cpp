// Export and import of result list files of 200,000 and 1,000,000 lines,
// and sorting such tables by the address column (ASCII) and the company
// column (Chinese), both through the main window's commands (dialogs
// answered through the seam, the window shown offscreen so the view follows
// the table) and as the bare work. Imports, sorts and exports run off the
// window's thread: the longest the window goes without handling its events
// is measured while they run. BM_TableMemory tells what a million rows take.
// Loading every project file of the tests, and Open refusing a 50 MB one.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QHeaderView>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <string>

#include "app/TFormMain.h"
#include "common/FileAccess.h"
#include "project/ProjectFile.h"
#include "project/ResultListFile.h"
#include "common/CodePageQt.h"
#include "widgets/TResultTable.h"
#include "widgets/TableSort.h"
#include "tests/support/FormChildren.h"

using vantrel::test::Find;

using namespace vantrel;

namespace {

// A list file of `lines` lines: mail, phone, company (code page 936),
// address, contact, the remaining columns partly filled.
std::string ListFileText(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    const std::string n = std::to_string(i);
    text += "info" + n + "@example.com$010-8888" + n + "$\xb9\xab\xcb\xbe" + n + "$http://www.example.com/page/" + n +
            ".html$\xc1\xaa\xcf\xb5\xc8\xcb$$\xb5\xd8\xd6\xb7$139" + n + "$$$$$100000\r\n";
  }
  return text;
}

// A list file of `lines` lines as the browse window leaves them: all thirteen
// columns filled, company, contact, address, trade and title in Chinese.
std::string RealisticListFileText(int lines) {
  const std::string company = QStringToLocal(QStringLiteral("北京星辰科技发展有限公司"));
  const std::string contact = QStringToLocal(QStringLiteral("王经理"));
  const std::string address = QStringToLocal(QStringLiteral("北京市海淀区中关村大街二十七号中关村大厦十二层"));
  const std::string trade = QStringToLocal(QStringLiteral("电子商务"));
  const std::string title = QStringToLocal(QStringLiteral("销售总监"));
  std::string text;
  for (int i = 0; i < lines; ++i) {
    const std::string n = std::to_string(i);
    text += "sales" + n + "@xingchen-tech.com.cn$010-6255" + n + "$" + company + n + "$http://www.xingchen-tech.com.cn/about/contact" +
            n + ".html$" + contact + "$010-6255" + n + "-8$" + address + "$1391234" + n + "$8" + n + "$wang" + n +
            "@hotmail.com$" + trade + "$" + title + "$100080\r\n";
  }
  return text;
}

// Bytes the allocator hands out at the moment.
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Time until a zero-time timer queued now has fired.
double FirstEventAfterMicroseconds() {
  QElapsedTimer t;
  t.start();
  bool fired = false;
  QTimer::singleShot(0, [&] { fired = true; });
  while (!fired) QCoreApplication::processEvents();
  return static_cast<double>(t.nsecsElapsed()) / 1000.0;
}

// Handles the window's events until the table's work off the window's
// thread has ended; returns the longest time in microseconds that a queued
// event waited meanwhile.
double WaitForTableWork(TFormMain& w) {
  double longest = 0;
  while (w.resultTable->JobRunning()) longest = std::max(longest, FirstEventAfterMicroseconds());
  return longest;
}

struct TShownWindow {
  TFormMain window;
  TShownWindow() {
    window.show();
  }
};

// The first import of a realistic 100,000-line file in this process (run it
// alone, or first, to see a fresh process), and what the table then takes
// per row beside the file's bytes per line.
void BM_FirstImportCommand(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("list.txt"));
  const size_t fileBytes = [&] {
    const std::string text = RealisticListFileText(lines);
    WriteWholeFile(path, QByteArray::fromStdString(text));
    return text.size();
  }();
  malloc_trim(0);
  TShownWindow shown;
  TFormMain& w = shown.window;
  QCoreApplication::processEvents();
  size_t before = 0;
  size_t after = 0;
  for (auto _ : state) {
    before = HeapInUse();
    w.dialogs.AnswerNextFile(path);
    w.dialogs.AnswerNextMessage(QMessageBox::Ok);
    w.btnImportClick();
    WaitForTableWork(w);
    after = HeapInUse();
    if (w.resultTable->RowCount() != lines + 1) state.SkipWithError("rows missing");
  }
  state.counters["file_bytes_per_line"] = static_cast<double>(fileBytes) / lines;
  state.counters["table_bytes_per_row"] = static_cast<double>(after - before) / lines;
  state.counters["table_over_file"] = static_cast<double>(after - before) / static_cast<double>(fileBytes);
}
BENCHMARK(BM_FirstImportCommand)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ImportCommand(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("list.txt"));
  const std::string text = RealisticListFileText(lines);
  WriteWholeFile(path, QByteArray::fromStdString(text));
  TShownWindow shown;
  TFormMain& w = shown.window;
  double after = 0;
  double longest = 0;
  for (auto _ : state) {
    w.resultTable->SetRowCount(5);
    w.dialogs.AnswerNextFile(path);
    w.dialogs.AnswerNextMessage(QMessageBox::Ok);
    w.btnImportClick();
    after = FirstEventAfterMicroseconds();
    longest = std::max(longest, WaitForTableWork(w));
    if (w.resultTable->RowCount() != lines + 1) state.SkipWithError("rows missing");
  }
  state.counters["first_event_after_us"] = after;
  state.counters["longest_event_wait_us"] = longest;
  state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
  state.SetItemsProcessed(state.iterations() * lines);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ImportCommand)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Export through the window's command, as a "$" list or as CSV: the time
// until the file is in place, and the longest wait of an event meanwhile
// (the file is written off the window's thread).
void BM_ExportCommand(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const bool csv = state.range(1) != 0;
  QTemporaryDir dir;
  const QString path = dir.filePath(csv ? QStringLiteral("list.csv") : QStringLiteral("list.txt"));
  TShownWindow shown;
  TFormMain& w = shown.window;
  const std::string text = RealisticListFileText(lines);
  w.resultTable->Modify([&](TResultRows& rows) { ImportResultList(text, rows); });
  double after = 0;
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(path);
    state.ResumeTiming();
    w.dialogs.AnswerNextFile(path);
    w.dialogs.AnswerNextMessage(QMessageBox::Ok);
    w.btnResultClick();
    after = FirstEventAfterMicroseconds();
    longest = std::max(longest, WaitForTableWork(w));
  }
  if (!csv && ReadWholeFile(path, 1LL << 31).size() != static_cast<qsizetype>(text.size()))
    state.SkipWithError("file differs");
  state.counters["first_event_after_us"] = after;
  state.counters["longest_event_wait_us"] = longest;
  state.SetItemsProcessed(state.iterations() * lines);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ExportCommand)
    ->Args({200000, 0})
    ->Args({1000000, 0})
    ->Args({200000, 1})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// A table of `lines` realistic rows, their order shuffled.
TResultRows ShuffledRows(int lines) {
  TResultRows rows;
  ImportResultList(RealisticListFileText(lines), rows);
  std::vector<std::uint32_t> order(rows.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::uint64_t seed = 12345;
  for (std::size_t i = order.size(); i > 1; --i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    std::swap(order[i - 1], order[(seed >> 33) % i]);
  }
  rows.Permute(order);
  return rows;
}

// A click on a column's header in the window: the time until the rows are
// in order, the longest wait of an event meanwhile, and the heap the sort
// leaves taken (its keys and indexes go back; the undo keeps 4 bytes a row).
void BM_SortCommand(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const int column = static_cast<int>(state.range(1));
  TShownWindow shown;
  TFormMain& w = shown.window;
  const TResultRows shuffled = ShuffledRows(lines);
  double longest = 0;
  double heapLeft = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.resultTable->Modify([&](TResultRows& rows) { rows = shuffled; });
    QCoreApplication::processEvents();
    malloc_trim(0);
    const size_t before = HeapInUse();
    state.ResumeTiming();
    emit Find<TResultGrid>(w, "sgResult")->horizontalHeader()->sectionClicked(column);
    longest = std::max(longest, WaitForTableWork(w));
    malloc_trim(0);
    heapLeft = static_cast<double>(HeapInUse()) - static_cast<double>(before);
    if (!w.resultTable->CanUndo()) {
      state.SkipWithError("not sorted");
      break;
    }
  }
  state.counters["longest_event_wait_us"] = longest;
  state.counters["heap_left_bytes_per_row"] = heapLeft / lines;
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_SortCommand)
    ->Args({200000, kAddressColumn})
    ->Args({1000000, kAddressColumn})
    ->Args({200000, 4})
    ->Args({1000000, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The sort's order alone: address column (ASCII) and company (Chinese).
void BM_SortOrder(benchmark::State& state) {
  const TResultRows rows = ShuffledRows(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(SortedRowOrder(rows, static_cast<int>(state.range(1)), Qt::AscendingOrder));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}
BENCHMARK(BM_SortOrder)
    ->Args({200000, kAddressColumn})
    ->Args({1000000, kAddressColumn})
    ->Args({200000, 4})
    ->Args({1000000, 4})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// What a million rows take in the table, and what removing most of them
// leaves taken: while the undo holds the removed rows, and once a change
// that is no step of the user's (a search starting) has let them go.
void BM_TableMemory(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const std::string text = RealisticListFileText(lines);
  double perRow = 0, afterRemoval = 0, afterHistory = 0;
  for (auto _ : state) {
    malloc_trim(0);
    const size_t empty = HeapInUse();
    {
      TResultTable table;
      table.Modify([&](TResultRows& rows) { ImportResultList(text, rows); });
      malloc_trim(0);
      perRow = static_cast<double>(HeapInUse() - empty) / lines;
      table.RemoveRows(2, lines - lines / 10);
      malloc_trim(0);
      afterRemoval = static_cast<double>(HeapInUse() - empty) / lines;
      table.SetCell(2, 1, "x");
      malloc_trim(0);
      afterHistory = static_cast<double>(HeapInUse() - empty) / lines;
    }
  }
  state.counters["line_bytes"] = static_cast<double>(text.size()) / lines;
  state.counters["table_bytes_per_row"] = perRow;
  state.counters["after_removing_90pc_per_row"] = afterRemoval;
  state.counters["after_history_dropped_per_row"] = afterHistory;
}
BENCHMARK(BM_TableMemory)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The file format alone, without file access or widgets.
void BM_ImportText(benchmark::State& state) {
  const std::string text = ListFileText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TResultRows rows;
    benchmark::DoNotOptimize(ImportResultList(text, rows));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ImportText)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ExportText(benchmark::State& state) {
  TResultRows rows;
  ImportResultList(ListFileText(static_cast<int>(state.range(0))), rows);
  std::size_t count = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ResultListText(rows, count));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}
BENCHMARK(BM_ExportText)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Every project file of the tests' table, read into the fields (those that
// are refused included).
void BM_LoadProjectFiles(benchmark::State& state) {
  QTemporaryDir dir;
  const TPasswordVault vault(dir.filePath(QStringLiteral("project.key")));
  const QDir fixtures(QStringLiteral(PROJECT_FIXTURES));
  const QStringList files = fixtures.entryList({QStringLiteral("*.vxp")}, QDir::Files, QDir::Name);
  for (auto _ : state) {
    for (const QString& file : files) {
      TProjectFields fields;
      TProjectReadNotes notes;
      try {
        LoadProjectFile(fixtures.filePath(file), fields, vault, notes);
      } catch (const TFileError&) {
      }
      benchmark::DoNotOptimize(fields);
    }
  }
  state.SetItemsProcessed(state.iterations() * files.size());
}
BENCHMARK(BM_LoadProjectFiles)->Unit(benchmark::kMicrosecond);

// Open in the main window on a 50 MB project file of small unknown elements:
// refused with its error message, the time from the click to the message.
void BM_OpenCommandRefusesLargeProject(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("large.vxp"));
  QByteArray data = "<?xml version=\"1.0\"?>\n<Project>";
  data.reserve(50 * 1000 * 1000 + 64);
  while (data.size() < 50 * 1000 * 1000) data += "<x a=\"1\"/>";
  data += "</Project>";
  WriteWholeFile(path, data);
  TShownWindow shown;
  TFormMain& w = shown.window;
  for (auto _ : state) {
    w.dialogs.messages.clear();
    w.dialogs.AnswerNextFile(path);
    w.dialogs.AnswerNextMessage(QMessageBox::Ok);
    w.btnOpenClick();
    if (w.dialogs.messages.size() != 1) state.SkipWithError("no error message");
  }
  state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_OpenCommandRefusesLargeProject)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
