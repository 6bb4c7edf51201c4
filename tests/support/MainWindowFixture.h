// The main window built and shown headless, for every window test. The tips
// timer is not running (only the program starts it); tests tick it by hand.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "app/TFormMain.h"

namespace vantrel::test {

// Starts a search as the Start button does and lets the window run until
// the search has ended (or the window has given up waiting for it).
inline void RunSearch(TFormMain& w) {
  w.btnStartClick();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w.SearchRunning(); }, 120000));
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
