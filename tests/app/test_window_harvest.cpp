// The window's settings for larger harvests, its progress and summary, and
// the second Stop, with the real worker against the loopback stand-ins.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/TFormMain.h"
#include "tests/support/FormChildren.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/StandIns.h"
#include "tests/support/TodayStandIn.h"
#include "widgets/TElidedLabel.h"

using vantrel::test::Find;

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The batch's tick of the service `code`.
QListWidgetItem* BatchService(TFormMain& window, int code) {
  // Returns the item whose Qt::UserRole holds the service code.
  QListWidget& list = *Find<QListWidget>(window, "lstBatchSites");
  for (int i = 0; i < list.count(); ++i)
    if (list.item(i)->data(Qt::UserRole).toInt() == code) return list.item(i);
  // When no item matches, the test is marked failed, but a new blank item appended to the list is
  // returned, so callers never get null.
  ADD_FAILURE() << "no batch tick for " << code;
  return new QListWidgetItem(&list);
}

class WindowHarvestTest : public MainWindowFixture {
 protected:
  // Sets up the worker's connections with 2000 ms to connect and 5000 ms idle, picks service
  // `index`, searches pages 1 to lastPage for "vantrel go", and leaves the reading of the table to
  // the caller after test::RunSearch.
  void Search(const TStandIns& standIns, int index, int lastPage, std::vector<std::string> connectTo = {}) {
    w->SearchTestHooks().http.connectTo = connectTo.empty() ? standIns.ConnectTo() : std::move(connectTo);
    w->SearchTestHooks().http.connectTimeoutMs = 2000;
    w->SearchTestHooks().http.idleTimeoutMs = 5000;
    Find<QComboBox>(*w, "cbbUrl")->setCurrentIndex(index);
    Find<QLineEdit>(*w, "edtKeys")->setText(QStringLiteral("vantrel go"));
    Find<QLineEdit>(*w, "edtPage")->setText(QStringLiteral("1"));
    Find<QLineEdit>(*w, "edtFreq")->setText(QStringLiteral("3"));
    Find<QLineEdit>(*w, "edtWait")->setText(QStringLiteral("1"));
    Find<QLineEdit>(*w, "edtPageCount")->setText(QString::number(lastPage));
    test::RunSearch(*w);
  }

  // The addresses of the table's result rows (the two blank rows a search
  // leaves after them are not counted).
  static std::vector<std::string> AddressesOf(const TFormMain& window) {
    std::vector<std::string> out;
    // Starts at table row 1 and leaves out rows whose address cell is empty; the rows are returned
    // in the table's own order.
    for (int row = 1; row < window.resultTable->RowCount(); ++row)
      if (!window.resultTable->Cell(kAddressColumn, row).empty())
        out.push_back(window.resultTable->Cell(kAddressColumn, row));
    return out;
  }
  std::vector<std::string> Addresses() const { return AddressesOf(*w); }

  // The text of the statProgress label, the summary that the tests compare.
  QString Field() const { return Find<TElidedLabel>(*w, "statProgress")->text(); }
};

}  // namespace

TEST_F(WindowHarvestTest, SettingsStartAtTodaysBehaviourAndOverlappedRunsGiveTheSameTable) {
  EXPECT_EQ(Find<QSpinBox>(*w, "spnConnections")->value(), 1);
  EXPECT_EQ(Find<QSpinBox>(*w, "spnConnections")->minimum(), 1);
  EXPECT_EQ(Find<QSpinBox>(*w, "spnConnections")->maximum(), 16);
  EXPECT_FALSE(Find<QCheckBox>(*w, "chkKeepConnections")->isChecked());

  TStandInOptions options;
  options.hits = {2, 0, 2, 2};
  TStandIns standIns(options);
  // The run with the default single connection gives the reference table, 6 rows, that the run
  // with more connections must match.
  Search(standIns, 3, 2);
  const std::vector<std::string> sequential = Addresses();
  ASSERT_EQ(sequential.size(), 6u);
  EXPECT_EQ(Field(), QStringLiteral("搜索页面 2, 检查链接 10, 找到页面 6, 请求失败 0"));

  // With 8 connections and kept connections the rows must come back in the same order and the
  // summary with the same counts.
  Find<QSpinBox>(*w, "spnConnections")->setValue(8);
  Find<QCheckBox>(*w, "chkKeepConnections")->setChecked(true);
  Search(standIns, 3, 2);
  EXPECT_EQ(Addresses(), sequential);
  EXPECT_EQ(Field(), QStringLiteral("搜索页面 2, 检查链接 10, 找到页面 6, 请求失败 0"));
}

TEST_F(WindowHarvestTest, ASearchThatReachesNoListPageSaysSo) {
  TStandIns standIns;
  // Every connection to a service host is refused.
  const TRefusingPort refusing;
  // Both list pages, 1 to 2, fail, so the summary counts 2 pages searched and 2 failed requests,
  // with nothing checked, and then adds the hint that no result page answered.
  Search(standIns, 2, 2, refusing.Redirect(standIns.ConnectTo()));
  EXPECT_EQ(Field(), QStringLiteral("搜索页面 2, 检查链接 0, 找到页面 0, 请求失败 2 — 没有一个结果页得到回答, "
                                    "请检查网络和代理服务器设置"));
}

// Stop is clicked once when the hung request arrives and again 300 ms later; only the second click
// ends the search.
TEST_F(WindowHarvestTest, FirstStopSaysStoppingSecondStopEndsAtOnceKeepingResults) {
  // The second result link of the first page never answers.
  std::atomic<bool> hung{false};
  std::atomic<bool> release{false};
  TStandInOptions options;
  options.hits = {2, 2, 2};
  options.onRequest = [&](const TestRequest& r) {
    if (r.target != "/question/1001.html") return;
    hung = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  TStandIns standIns(options);
  QString afterFirst;
  bool runningAfterFirst = false;
  std::chrono::steady_clock::time_point second;
  QTimer poll;
  poll.setInterval(5);
  int phase = 0;
  // The poll runs every 5 ms while Search waits; setting phase to 1 keeps the first click from
  // repeating.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (phase == 0 && hung) {
      Find<QPushButton>(*w, "btnStop")->click();
      afterFirst = Field();
      phase = 1;
      // The search must still be running after 300 ms, and it must end less than a second after
      // the second click, well under the 5000 ms idle timeout that Search sets.
      QTimer::singleShot(300, [&] {
        runningAfterFirst = w->SearchRunning();
        second = std::chrono::steady_clock::now();
        Find<QPushButton>(*w, "btnStop")->click();
      });
    }
  });
  poll.start();
  Search(standIns, 2, 5);
  const auto ended = std::chrono::steady_clock::now();
  // The handler is released only after Search has returned, so the search was ended by the second
  // Stop and not by an answer.
  release = true;
  poll.stop();
  EXPECT_EQ(afterFirst, QStringLiteral("正在停止…"));
  EXPECT_TRUE(runningAfterFirst) << "the first Stop lets the page finish";
  EXPECT_LT(ended - second, std::chrono::seconds(1));
  EXPECT_FALSE(w->SearchRunning());
  // Only the first result address of service 1129 is kept, with 2 links checked, 1 page found and
  // 1 failed request.
  EXPECT_EQ(Addresses(), std::vector<std::string>{TStandIns::ResultAddress(1129, 0, 0)});
  EXPECT_EQ(Field(), QStringLiteral("搜索页面 0, 检查链接 2, 找到页面 1, 请求失败 1"));
}

// Runs the batch through once for reference rows, then again with Stop in the middle, saves the
// project, and has a second window load it and resume; the resumed table must equal the reference.
TEST_F(WindowHarvestTest, BatchStoppedSavedOpenedAndContinuedEndsAsAnUninterruptedOne) {
  // Two keywords on two ticked services; the second keyword finds the
  // first one's pages again, which are not listed twice.
  // Armed, the first answers result page waits until Stop has been clicked.
  std::atomic<bool> armed{false};
  std::atomic<bool> stopNow{false};
  std::atomic<bool> clicked{false};
  TStandInOptions options;
  options.hits = {2, 0, 2};
  options.onRequest = [&](const TestRequest& r) {
    // rfind(..., 0) == 0 is a prefix test; exchange(false) lets only the first answer request
    // after arming block, and for at most 10000 x 1 ms.
    if (r.target.rfind("/question/", 0) != 0 || !armed.exchange(false)) return;
    stopNow = true;
    for (int i = 0; i < 10000 && !clicked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  TStandIns standIns(options);
  // Settings that both windows need; edtKeys is emptied, so the keywords come from mmoBatchKeys.
  auto prepare = [&](TFormMain& window) {
    window.SearchTestHooks().http.connectTo = standIns.ConnectTo();
    window.SearchTestHooks().http.connectTimeoutMs = 2000;
    window.SearchTestHooks().http.idleTimeoutMs = 5000;
    Find<QLineEdit>(window, "edtKeys")->clear();
    Find<QLineEdit>(window, "edtFreq")->setText(QStringLiteral("3"));
    Find<QLineEdit>(window, "edtWait")->setText(QStringLiteral("1"));
    Find<QLineEdit>(window, "edtPageCount")->setText(QStringLiteral("2"));
  };
  prepare(*w);
  Find<QComboBox>(*w, "cbbUrl")->setCurrentIndex(0);
  // The blank middle line does not count, so the batch has the two keywords "vantrel go" and "go
  // vantrel".
  Find<QPlainTextEdit>(*w, "mmoBatchKeys")->setPlainText(QStringLiteral("vantrel go\n\ngo vantrel\n"));
  BatchService(*w, 1128)->setCheckState(Qt::Checked);  // forum
  BatchService(*w, 1129)->setCheckState(Qt::Checked);  // answers
  test::RunSearch(*w);
  const std::vector<std::string> uninterrupted = Addresses();
  ASSERT_EQ(uninterrupted.size(), 8u);
  // Resume is off after a batch that ran to its end.
  EXPECT_FALSE(Find<QPushButton>(*w, "btnResume")->isEnabled());
  EXPECT_EQ(w->Harvest().OriginText(uninterrupted.front()), QStringLiteral("关键字: vantrel go  网站: 百度贴吧"));
  // A row's tooltip names its own keyword and service, also after sorting.
  const auto tipOf = [&](const std::string& address) {
    for (int row = 1; row < w->resultTable->RowCount(); ++row)
      if (w->resultTable->Cell(kAddressColumn, row) == address)
        return w->resultTable->data(w->resultTable->index(row - 1, kAddressColumn), Qt::ToolTipRole).toString();
    return QString();
  };
  const QString firstTip = tipOf(uninterrupted.front()), lastTip = tipOf(uninterrupted.back());
  // The two tooltips' second lines must differ, or the checks after sorting could not tell whether
  // each tooltip followed its row.
  ASSERT_NE(firstTip.section(QLatin1Char('\n'), 1), lastTip.section(QLatin1Char('\n'), 1));
  // The order is chosen so that sorting swaps the first and last rows' places: when front < back,
  // descending order puts back first.
  w->resultTable->SortRows(kAddressColumn,
                           uninterrupted.front() < uninterrupted.back() ? Qt::DescendingOrder : Qt::AscendingOrder);
  EXPECT_EQ(tipOf(uninterrupted.front()), firstTip);
  EXPECT_EQ(tipOf(uninterrupted.back()), lastTip);
  EXPECT_TRUE(Field().endsWith(QStringLiteral(", 重复 8"))) << Field().toStdString();

  // The same batch, stopped once the answers service is reached.
  QTimer poll;
  poll.setInterval(2);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // exchange(false) clicks once per signal; clicked then lets the blocked handler return after
    // Stop has been pressed.
    if (stopNow.exchange(false)) {
      Find<QPushButton>(*w, "btnStop")->click();
      clicked = true;
    }
  });
  // The handler is armed only now, so the reference run above was never held.
  armed = true;
  poll.start();
  test::RunSearch(*w);
  poll.stop();
  const std::vector<std::string> partial = Addresses();
  // Fewer rows than the reference and an enabled Resume show that the batch stopped part way and
  // kept a place to go on from.
  ASSERT_LT(partial.size(), uninterrupted.size());
  EXPECT_TRUE(Find<QPushButton>(*w, "btnResume")->isEnabled());
  const QString file = QString::fromStdString(::testing::TempDir()) + QStringLiteral("batch.vxp");
  w->SaveProject(file);

  // Another window opens the project and continues the batch.
  TFormMain other;
  prepare(other);
  other.LoadProject(file);
  EXPECT_TRUE(Find<QPushButton>(other, "btnResume")->isEnabled());
  EXPECT_EQ(BatchService(other, 1128)->checkState(), Qt::Checked);
  EXPECT_EQ(AddressesOf(other), partial);
  Find<QPushButton>(other, "btnResume")->click();
  // Resume starts by a click rather than through RunSearch, so the test waits up to 60 s for the
  // search to end.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !other.SearchRunning(); }, 60000));
  EXPECT_EQ(AddressesOf(other), uninterrupted);
  EXPECT_FALSE(Find<QPushButton>(other, "btnResume")->isEnabled());
  // The first row's origin still names the first keyword and service after loading and resuming.
  EXPECT_EQ(other.Harvest().OriginText(uninterrupted.front()), QStringLiteral("关键字: vantrel go  网站: 百度贴吧"));
}

TEST_F(WindowHarvestTest, ABatchOverTodaysServiceOverHttpsKeepsATypedKeywordWhole) {
  // A keyword that code page 936 cannot write, on the present-day web
  // search over HTTPS (the worker trusts the test CA): the service gets it
  // exactly as typed, and each row's tooltip names it as typed.
  TTodayStandIn standIn("한국");
  w->SearchTestHooks().http.connectTo = standIn.ConnectTo();
  w->SearchTestHooks().http.caFile = standIn.CaFile();
  w->SearchTestHooks().http.connectTimeoutMs = 2000;
  w->SearchTestHooks().http.idleTimeoutMs = 5000;
  Find<QComboBox>(*w, "cbbUrl")->setCurrentIndex(0);
  Find<QLineEdit>(*w, "edtKeys")->clear();
  Find<QLineEdit>(*w, "edtFreq")->setText(QStringLiteral("3"));
  Find<QLineEdit>(*w, "edtWait")->setText(QStringLiteral("0"));
  Find<QLineEdit>(*w, "edtPageCount")->setText(QStringLiteral("2"));
  Find<QPlainTextEdit>(*w, "mmoBatchKeys")->setPlainText(QStringLiteral("한국\nvantrel"));
  BatchService(*w, 2127)->setCheckState(Qt::Checked);
  test::RunSearch(*w);
  // The rows must be exactly Expected(0) followed by Expected(10), in that order.
  std::vector<std::string> expected = TTodayStandIn::Expected(0);
  for (const std::string& a : TTodayStandIn::Expected(10)) expected.push_back(a);
  EXPECT_EQ(Addresses(), expected);
  int typed = 0;
  for (const TestRequest& r : standIn.SearchRequests())
    if (r.target.rfind("/s?wd=%ED%95%9C%EA%B5%AD&", 0) == 0) ++typed;
  EXPECT_EQ(typed, 2);
  // Model row 0 is table row 1, the first result; the tooltip's second line names the keyword and
  // the service.
  const QString tip = w->resultTable->data(w->resultTable->index(0, kAddressColumn), Qt::ToolTipRole).toString();
  EXPECT_EQ(tip.section(QLatin1Char('\n'), 1), QStringLiteral("关键字: 한국  网站: 百度搜索 今日网页"))
      << tip.toStdString();
}
