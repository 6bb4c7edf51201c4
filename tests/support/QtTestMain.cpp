// GoogleTest main for tests that drive real widgets: one QApplication for the
// whole process, created before any test runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QSettings>

#include "browse/engine/BrowserSetup.h"

int main(int argc, char** argv) {
  vantrel::PrepareBrowserEngine();
  QApplication app(argc, argv);
  // A settings file of each test program's own, emptied at its start: test
  // programs run side by side, and a window that one of them closed (its
  // column widths, its size) must not shape the windows of another.
  const QString name = QStringLiteral("vantrel-search-tests-") + QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
  QApplication::setApplicationName(name);
  QSettings(name, name).clear();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
