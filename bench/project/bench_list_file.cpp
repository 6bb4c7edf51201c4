// Export and import of a 100,000-line result list file, both through the
// main window's commands (dialogs answered through the seam, the window shown
// offscreen so the view follows the table) and as the bare file format.
// After each command the window must answer a queued event at once.
// Loading every project file of the tests, and Open refusing a 50 MB one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <string>

#include "app/TFormMain.h"
#include "common/FileAccess.h"
#include "project/ProjectFile.h"
#include "project/ResultListFile.h"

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

// Time until a zero-time timer queued now has fired.
double FirstEventAfterMicroseconds() {
  QElapsedTimer t;
  t.start();
  bool fired = false;
  QTimer::singleShot(0, [&] { fired = true; });
  while (!fired) QCoreApplication::processEvents();
  return static_cast<double>(t.nsecsElapsed()) / 1000.0;
}

struct TShownWindow {
  TFormMain window;
  TShownWindow() {
    window.show();
  }
};

void BM_ImportCommand(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("list.txt"));
  const std::string text = ListFileText(lines);
  WriteWholeFile(path, QByteArray::fromStdString(text));
  TShownWindow shown;
  TFormMain& w = shown.window;
  double after = 0;
  for (auto _ : state) {
    w.resultTable->SetRowCount(5);
    w.dialogs.AnswerNextFile(path);
    w.dialogs.AnswerNextMessage(QMessageBox::Ok);
    w.btnImportClick();
    after = FirstEventAfterMicroseconds();
    if (w.resultTable->RowCount() != lines + 1) state.SkipWithError("rows missing");
  }
  state.counters["first_event_after_us"] = after;
  state.SetItemsProcessed(state.iterations() * lines);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ImportCommand)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportCommand(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("list.txt"));
  TShownWindow shown;
  TFormMain& w = shown.window;
  const std::string text = ListFileText(lines);
  w.resultTable->Modify([&](TResultRows& rows) { ImportResultList(text, rows); });
  double after = 0;
  for (auto _ : state) {
    w.dialogs.AnswerNextFile(path);
    w.dialogs.AnswerNextMessage(QMessageBox::Ok);
    w.btnResultClick();
    after = FirstEventAfterMicroseconds();
  }
  if (ReadWholeFile(path).size() != static_cast<qsizetype>(text.size())) state.SkipWithError("file differs");
  state.counters["first_event_after_us"] = after;
  state.SetItemsProcessed(state.iterations() * lines);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ExportCommand)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The file format alone, without file access or widgets.
void BM_ImportText(benchmark::State& state) {
  const std::string text = ListFileText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TResultRows rows;
    benchmark::DoNotOptimize(ImportResultList(text, rows));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ImportText)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ExportText(benchmark::State& state) {
  TResultRows rows;
  ImportResultList(ListFileText(static_cast<int>(state.range(0))), rows);
  std::size_t count = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ResultListText(rows, count));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}
BENCHMARK(BM_ExportText)->Arg(100000)->Unit(benchmark::kMillisecond);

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
