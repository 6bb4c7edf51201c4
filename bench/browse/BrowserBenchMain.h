// The main function of a benchmark program that drives the embedded
// browser: the engine is prepared, the application object made, and one
// `TFixture` (reachable through `fixture` while the benchmarks run) serves
// every benchmark of the program.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

#include "browse/BrowserSetup.h"

template <typename TFixture>
int RunBrowserBenchmarks(int argc, char** argv, TFixture*& fixture) {
  vantrel::PrepareBrowserEngine();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("vantrel-search-bench"));
  benchmark::Initialize(&argc, argv);
  {
    TFixture made;
    fixture = &made;
    benchmark::RunSpecifiedBenchmarks();
    fixture = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}
