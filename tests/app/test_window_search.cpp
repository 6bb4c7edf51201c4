// A whole search from the main window: pick each of the five services, type
// a keyword and press Start; the real worker walks the loopback stand-ins
// and the table, the status bar and the buttons show the outcome.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/TFormMain.h"
#include "tests/support/ButtonStates.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/StandIns.h"
#include "tests/support/FormChildren.h"

using vantrel::test::Find;

using namespace vantrel;
using vantrel::test::TestRequest;
using vantrel::test::TStandInOptions;
using vantrel::test::TStandIns;

namespace {

using vantrel::test::Buttons;
using vantrel::test::ButtonsOf;
using vantrel::test::kIdle;
using vantrel::test::kSearching;

class WindowSearchTest : public vantrel::test::MainWindowFixture {
 protected:
  void UseStandIns(const TStandIns& standIns) {
    w->SearchTestHooks().http.connectTo = standIns.ConnectTo();
    w->SearchTestHooks().http.connectTimeoutMs = 2000;
    w->SearchTestHooks().http.idleTimeoutMs = 5000;
  }

  // The user's settings for a short search: one millisecond between list
  // pages, threshold 3, pages 1 to `lastPage`.
  void Settings(int index, int lastPage) {
    Find<QComboBox>(*w, "cbbUrl")->setCurrentIndex(index);
    Find<QLineEdit>(*w, "edtKeys")->clear();
    QTest::keyClicks(Find<QLineEdit>(*w, "edtKeys"), "vantrel go");
    Find<QLineEdit>(*w, "edtPage")->setText("1");
    Find<QLineEdit>(*w, "edtFreq")->setText("3");
    Find<QLineEdit>(*w, "edtWait")->setText("1");
    Find<QLineEdit>(*w, "edtPageCount")->setText(QString::number(lastPage));
  }
};

}  // namespace

TEST_F(WindowSearchTest, EachServiceFillsTheTable) {
  // On every list page the first result page holds "vantrel go" twice
  // (count 4) and the second not at all: one result per page.
  struct Case {
    int32_t code;        // of list entry `index`
    int64_t pageValue1;  // page values of pages 1 and 2
    int64_t pageValue2;
  };
  const Case cases[] = {{1127, 0, 10}, {1128, 0, 10}, {1129, 0, 10}, {1131, 0, 1}, {1132, 1, 2}};
  TStandIns standIns;
  UseStandIns(standIns);
  for (int index = 0; index < 5; ++index) {
    const Case& c = cases[index];
    SCOPED_TRACE(c.code);
    Settings(index, 2);
    test::RunSearch(*w);

    ASSERT_EQ(w->resultTable->RowCount(), 2 + 3);
    EXPECT_EQ(w->resultTable->Cell(5, 1), TStandIns::ResultAddress(c.code, c.pageValue1, 0));
    EXPECT_EQ(w->resultTable->Cell(5, 2), TStandIns::ResultAddress(c.code, c.pageValue2, 0));
    EXPECT_EQ(w->resultTable->Cell(5, 3), "");
    EXPECT_EQ(w->resultTable->Cell(5, 4), "");
    EXPECT_EQ(w->StatusPanelText(0), QStringLiteral("当前搜索结果: 2"));
    EXPECT_EQ(w->StatusPanelText(1), QStringLiteral("当前搜索页面: 3"));
    EXPECT_EQ(ButtonsOf(*w), kIdle);
    EXPECT_FALSE(w->SearchRunning());
  }
}

TEST_F(WindowSearchTest, StopFinishesThePageInProgress) {
  // Stop is pressed while the first result page of list page 1 is being
  // fetched: the other results of that page still arrive, no further list
  // page is asked for, and the buttons stay in the searching state until
  // the worker has ended.
  Buttons whileSearching{};
  std::atomic<bool> pressed{false};
  std::atomic<bool> clicked{false};
  TStandInOptions options;
  options.hits = {2, 2, 2};
  options.onRequest = [&](const TestRequest& r) {
    if (r.target.rfind("/question/", 0) != 0 || pressed) return;
    pressed = true;
    QMetaObject::invokeMethod(
        w.get(),
        [&] {
          whileSearching = ButtonsOf(*w);
          Find<QPushButton>(*w, "btnStop")->click();
          clicked.store(true);
        },
        Qt::QueuedConnection);
    // The result page is answered only once the click has been handled, so
    // the page is certainly still in progress when Stop arrives.
    for (int i = 0; i < 10000 && !clicked.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  TStandIns standIns(options);
  UseStandIns(standIns);
  Settings(2, 50);
  test::RunSearch(*w);

  EXPECT_EQ(whileSearching, kSearching);
  EXPECT_EQ(ButtonsOf(*w), kIdle);
  EXPECT_EQ(w->resultTable->RowCount(), 3 + 3);
  EXPECT_EQ(w->StatusPanelText(0), QStringLiteral("当前搜索结果: 3"));
  EXPECT_EQ(w->StatusPanelText(1), QStringLiteral("当前搜索页面: 2"));
  EXPECT_EQ(standIns.Requests().size(), 4u);  // one list page and its three results
}

TEST_F(WindowSearchTest, CloseDuringAFetchThatNeverEndsEndsTheProgramWithinTwoSeconds) {
  // The first result page is never answered and no time-out would end it
  // soon; the window is closed while it is being fetched.
  std::atomic<bool> release{false};
  QElapsedTimer sinceClose;
  TStandInOptions options;
  options.onRequest = [&](const TestRequest& r) {
    if (r.target.rfind("/question/", 0) != 0) return;
    QMetaObject::invokeMethod(
        w.get(),
        [&] {
          sinceClose.start();
          w->dialogs.AnswerNextMessage(QMessageBox::Discard);  // not saving the typed keyword
          w->close();
        },
        Qt::QueuedConnection);
    for (int i = 0; i < 2000 && !release.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  TStandIns standIns(options);
  UseStandIns(standIns);
  w->SearchTestHooks().http.idleTimeoutMs = 60000;
  Settings(2, 50);
  test::RunSearch(*w);
  const qint64 took = sinceClose.elapsed();
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(w->SearchRunning()) << "the worker itself ended";
  EXPECT_LT(took, 2000);
  release.store(true);
}
