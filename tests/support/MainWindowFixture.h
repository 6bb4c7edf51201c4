// The main window built and shown headless, for every window test. The tips
// timer is not running (only the program starts it); tests tick it by hand.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <memory>

#include "app/TFormMain.h"
#include "tests/support/FormChildren.h"
#include "widgets/TResultTable.h"

namespace vantrel::test {

// Starts a search as the Start button does and lets the window run until
// the search has ended (or the window has given up waiting for it).
inline void RunSearch(TFormMain& w) {
  w.btnStartClick();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w.SearchRunning(); }, 120000));
}

// Lets the window run until the work on its result table off the window's
// thread (an import, a sort) has ended and its result is in the table.
inline void WaitForTableWork(TFormMain& w, int timeoutMs = 60000) {
  QDeadlineTimer deadline(timeoutMs);
  while (w.resultTable->JobRunning() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_FALSE(w.resultTable->JobRunning()) << "the table's work did not end in time";
}

class MainWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    w = std::make_unique<TFormMain>();
    Prepare(*w);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  }

  // Settings a test needs before the window is shown.
  virtual void Prepare(TFormMain&) {}

  std::unique_ptr<TFormMain> w;
};

}  // namespace vantrel::test
