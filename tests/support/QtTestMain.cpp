// GoogleTest main for tests that drive real widgets: one QApplication for the
// whole process, created before any test runs.
#include <gtest/gtest.h>

#include <QApplication>

#include "browse/engine/BrowserSetup.h"

int main(int argc, char** argv) {
  vantrel::PrepareBrowserEngine();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("vantrel-search-tests"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
