// Saving and opening a project that keeps 200,000 table rows (a day's
// batches): every row an address with its keyword and service, every tenth
// one with collected contacts in Chinese. Goal: under a second each.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "common/CodePageQt.h"
#include "project/ProjectFile.h"

using namespace vantrel;

namespace {

// Builds the project to save: 20,000 batch keywords and `rows` table rows, each with an address
// and an origin; every tenth row (i = 0, 10, 20…) also fills columns 2, 3, 4 and 6. The Chinese
// strings are converted to the local code page once, before the loop.
TProjectFields LargeProject(int rows) {
  TProjectFields f;
  f.SearchKeys = QStringLiteral("关键字");
  f.BatchSites = QStringLiteral("1128,1129");
  const std::string keyword = QStringToLocal(QStringLiteral("批量关键字"));
  for (int k = 0; k < 20000; ++k) f.BatchRun.Keys << QStringLiteral("批量关键字%1").arg(k);
  f.BatchRun.Sites = {1128, 1129};
  f.BatchRun.ResumeKeyword = 19000;
  TProjectTable table;
  const std::string company = QStringToLocal(QStringLiteral("北京某某科技有限公司"));
  const std::string contact = QStringToLocal(QStringLiteral("张先生"));
  for (int i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i);
    TResultRow row;
    // For example, i = 123 gives ".../question/123.html?from=search&page=23", so address lengths
    // vary and the page number cycles from 0 to 49.
    row[kAddressColumn] = "http://www.example.com/question/" + n + ".html?from=search&page=" + std::to_string(i % 50);
    if (i % 10 == 0) {
      row[2] = "info" + n + "@example.com";
      row[3] = "010-8888" + n;
      row[4] = company;
      row[6] = contact;
    }
    table.Rows.push_back(row);
    // The origin keyword changes every ten rows (i / 10); odd rows get 1129 and even rows 1128.
    table.Origins.push_back({keyword + std::to_string(i / 10), i % 2 ? 1129 : 1128});
  }
  f.Table = std::move(table);
  return f;
}

void BM_SaveProject(benchmark::State& state) {
  QTemporaryDir dir;
  const TPasswordVault vault(dir.filePath(QStringLiteral("project.key")));
  const TProjectFields fields = LargeProject(static_cast<int>(state.range(0)));
  const QString path = dir.filePath(QStringLiteral("large.vxp"));
  // The project is built before timing starts, and each iteration overwrites the same file.
  for (auto _ : state) SaveProjectFile(path, fields, vault);
  // Records the file size left by the last save.
  state.counters["bytes"] = static_cast<double>(QFile(path).size());
}
BENCHMARK(BM_SaveProject)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenProject(benchmark::State& state) {
  QTemporaryDir dir;
  const TPasswordVault vault(dir.filePath(QStringLiteral("project.key")));
  const QString path = dir.filePath(QStringLiteral("large.vxp"));
  // The file is written once, untimed. Each iteration then loads it into fresh fields and notes,
  // so nothing carries over between reads.
  SaveProjectFile(path, LargeProject(static_cast<int>(state.range(0))), vault);
  for (auto _ : state) {
    TProjectFields fields;
    TProjectReadNotes notes;
    LoadProjectFile(path, fields, vault, notes);
    benchmark::DoNotOptimize(fields);
  }
}
BENCHMARK(BM_OpenProject)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
