// The main window driven headless: start-up state, Start's input checks and
// number conversion, the worker's notices applied to the table, Stop, and
// closing during a search. The harvest is replaced by test doubles that post
// notices the way the real loop does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "app/TFormMain.h"
#include "widgets/TElidedLabel.h"
#include "tests/support/ButtonStates.h"
#include "tests/support/MainWindowFixture.h"
#include "common/CodePageQt.h"
#include "tests/support/FormChildren.h"

using vantrel::test::Find;

using namespace vantrel;

namespace {

using vantrel::test::Buttons;
using vantrel::test::ButtonsOf;
using vantrel::test::kIdle;
using vantrel::test::kSearching;
using vantrel::test::kStartUp;

// What a harvest double saw of its worker.
struct Seen {
  int32_t siteCode = 0, startPage = 0, keysCount = 0, interval = 0, pageCount = 0;
  std::string keys;
};

// Each test drives the window `w` from MainWindowFixture and swaps the harvest hook for a double,
// so Start runs a worker without touching any real service.
class MainWindowTest : public vantrel::test::MainWindowFixture {
 protected:
  // Selects list entry `index`, types `keys` and records what the worker gets.
  void Ready(int index, const QString& keys) {
    // Index -1 leaves no entry chosen, which is the case the first input check refuses; the other
    // indexes follow the combo's item order, built-in entries first.
    Find<QComboBox>(*w, "cbbUrl")->setCurrentIndex(index);
    Find<QLineEdit>(*w, "edtKeys")->setText(keys);
  }

  // The double copies the request the worker was started with into `seen` and counts runs; `runs`
  // is atomic so the count can be read from the test body whichever thread ran the double.
  void RecordWorker() {
    w->SearchTestHooks().harvest = [this](THttpSearchThread& t) {
      const TSearchRequest& s = t.Request;
      // The initializer follows Seen's field order: siteCode, startPage, keysCount, interval,
      // pageCount, keys.
      seen = {s.SiteCode, s.StartPage, s.KeysCount, s.SearchInterval, s.SearchPageCount, s.SearchKeys};
      ++runs;
    };
  }

  // Overwritten on every run, so after several searches it holds only the last worker's request;
  // before any run every field is zero or empty.
  Seen seen;
  std::atomic<int> runs{0};
};

TEST_F(MainWindowTest, StartUpState) {
  // The [*] placeholder is part of the title text; it only shows as a mark when isWindowModified
  // is true, which the next line rules out.
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Vantrel信息搜索[*]"));
  EXPECT_FALSE(w->isWindowModified());
  EXPECT_EQ(w->size(), QSize(707, 517));
  EXPECT_EQ(Find<QTabWidget>(*w, "pgc1")->tabText(0), QStringLiteral("信息搜索"));
  EXPECT_EQ(Find<QTabWidget>(*w, "pgc1")->tabText(1), QStringLiteral("参数设置"));
  EXPECT_EQ(Find<QLabel>(*w, "lblVersion")->text(), QStringLiteral("Ver 2.0.305"));

  const QStringList headers = {"Flag", "  状态", "邮件地址", "联系电话", "公司名称", "相关URL", "联系人", "传真",
                               "地址", "手机",   "QQ",       "MSN",      "行业",     "职务",    "邮编"};
  // Row 0 of the table repeats the headers in the local code page, which is why Cell(c, 0) equals
  // QStringToLocal of each header text.
  ASSERT_EQ(w->resultTable->columnCount(), 15);
  for (int c = 0; c < 15; ++c) {
    EXPECT_EQ(w->resultTable->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), headers[c]);
    // Cell takes the column first and the row second, the reverse of the model's index(row,
    // column).
    EXPECT_EQ(w->resultTable->Cell(c, 0), QStringToLocal(headers[c]));
  }
  // Five rows are the header row plus four empty rows at start-up.
  EXPECT_EQ(w->resultTable->RowCount(), 5);
  // Column 0 has width 0 and is therefore hidden; the widths array starts at column 1, hence
  // widths[c - 1].
  EXPECT_EQ(Find<TResultGrid>(*w, "sgResult")->columnWidth(0), 0);
  const int widths[] = {18, 103, 95, 123, 276, 64, 77, 105, 79, 73, 70, 74, 64, 64};
  for (int c = 1; c < 15; ++c) EXPECT_EQ(Find<TResultGrid>(*w, "sgResult")->columnWidth(c), widths[c - 1]) << c;
  // Column 5 is where results write their URL, and the user cannot edit it.
  EXPECT_FALSE(w->resultTable->flags(w->resultTable->index(0, 5)).testFlag(Qt::ItemIsEditable));

  EXPECT_EQ(ButtonsOf(*w), kStartUp);
  EXPECT_EQ(Find<QPushButton>(*w, "btnStart")->text(), QStringLiteral("开始搜索(&S)"));
  // The T is a real mnemonic: Alt+T stops instead of typing into a box.
  EXPECT_EQ(Find<QPushButton>(*w, "btnStop")->text(), QStringLiteral("停止(&T)"));
  EXPECT_EQ(Find<QPushButton>(*w, "btnResult")->text(), QStringLiteral("保存结果(&R)"));
  EXPECT_EQ(Find<QPushButton>(*w, "btnImport")->text(), QStringLiteral("导入(&I)"));

  // The five built-in entries, then the present-day profiles.
  EXPECT_EQ(Find<QComboBox>(*w, "cbbUrl")->count(), 9);
  EXPECT_EQ(Find<QComboBox>(*w, "cbbUrl")->itemText(5), QStringLiteral("https://www.baidu.com (百度搜索 今日网页)"));
  // Nothing is selected at start, so pressing Start without choosing an entry hits the site check
  // tested below.
  EXPECT_EQ(Find<QComboBox>(*w, "cbbUrl")->currentIndex(), -1);
  EXPECT_FALSE(Find<QComboBox>(*w, "cbbUrl")->isEditable());
  EXPECT_EQ(Find<QComboBox>(*w, "cbbUrl")->itemText(0), QStringLiteral("http://www.baidu.com (百度搜索)"));
  EXPECT_EQ(Find<QLineEdit>(*w, "edtKeys")->text(), QString());
  EXPECT_EQ(Find<QLineEdit>(*w, "edtPage")->text(), QStringLiteral("1"));
  EXPECT_EQ(Find<QLineEdit>(*w, "edtFreq")->text(), QStringLiteral("3"));
  EXPECT_EQ(Find<QLineEdit>(*w, "edtWait")->text(), QStringLiteral("500"));
  EXPECT_EQ(Find<QLineEdit>(*w, "edtPageCount")->text(), QStringLiteral("50"));
  // Typing stops at three characters.
  Find<QLineEdit>(*w, "edtPageCount")->clear();
  // The box limits input to three characters, so the five typed keys leave "123".
  QTest::keyClicks(Find<QLineEdit>(*w, "edtPageCount"), "12345");
  EXPECT_EQ(Find<QLineEdit>(*w, "edtPageCount")->text(), QStringLiteral("123"));
  EXPECT_EQ(Find<QLineEdit>(*w, "edtPass")->echoMode(), QLineEdit::Password);

  EXPECT_EQ(Find<QLabel>(*w, "statPanel0")->width(), 250);
  // The page counter shows its whole text: the panel is at least 50 px and
  // stretches to the end of the status bar.
  EXPECT_GE(Find<TElidedLabel>(*w, "statPanel1")->width(), 50);
  // 2147483647 is the largest int32, the longest page number the panel can be asked to show;
  // processEvents lets the layout settle before the width is measured.
  w->SetStatusPanelText(1, QStringLiteral("当前搜索页面: 2147483647"));
  QApplication::processEvents();
  // Text whose advance fits in the contents rect is shown unelided.
  EXPECT_LE(Find<TElidedLabel>(*w, "statPanel1")->fontMetrics().horizontalAdvance(w->StatusPanelText(1)),
            Find<TElidedLabel>(*w, "statPanel1")->contentsRect().width());
  w->SetStatusPanelText(1, QString());
  EXPECT_TRUE(w->StatusPanelText(0).isEmpty());
  EXPECT_TRUE(w->StatusPanelText(1).isEmpty());
  EXPECT_EQ(Find<QTimer>(*w, "tmr1")->interval(), 15000);
  EXPECT_FALSE(w->SearchStopped());
  EXPECT_FALSE(w->SearchRunning());
}

TEST_F(MainWindowTest, InputChecksShowTheirMessageAndFocusTheBox) {
  QApplication::setActiveWindow(w.get());
  RecordWorker();
  struct Case {
    int entry;
    QString keys;
    QString message;
    QWidget* focus;
  } cases[] = {
      {-1, QStringLiteral("seo"), QStringLiteral("请选择或输入搜索网址后再试!"), Find<QComboBox>(*w, "cbbUrl")},
      {0, QString(), QStringLiteral("请输入所要搜索的关键字后再试!"), Find<QLineEdit>(*w, "edtKeys")},
  };
  for (const Case& c : cases) {
    // Focus goes to another box first so the check proves that Start moved it.
    Find<QLineEdit>(*w, "edtPage")->setFocus();
    // A filled cell both shows that a failed check leaves the table alone and makes the table
    // non-empty, which enables export.
    w->resultTable->SetCell(5, 1, "kept");
    Ready(c.entry, c.keys);
    // The queued answer lets the message box return at once instead of waiting for a user.
    w->dialogs.AnswerNextMessage(QMessageBox::Ok);
    test::RunSearch(*w);
    ASSERT_FALSE(w->dialogs.messages.empty());
    EXPECT_EQ(w->dialogs.messages.back().text, c.message);
    EXPECT_EQ(w->focusWidget(), c.focus);
    // Five rows means the table was not reset; compare the reset to three rows when a number check
    // fails.
    EXPECT_EQ(w->resultTable->RowCount(), 5);
    EXPECT_EQ(w->resultTable->Cell(5, 1), "kept");
    // The table holds a row to export, so export is possible.
    EXPECT_EQ(ButtonsOf(*w), (Buttons{true, false, true, true}));
  }
  // Zero runs proves neither refused case reached the worker.
  EXPECT_EQ(runs.load(), 0);
}

// Only an empty keyword is refused; blanks pass the check and reach the worker unchanged.
TEST_F(MainWindowTest, KeywordOfBlanksIsAccepted) {
  RecordWorker();
  Ready(0, QStringLiteral("  "));
  test::RunSearch(*w);
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(seen.keys, "  ");
}

// Each text fails integer conversion: letters, a fraction, a leading blank, a lone minus, and a
// value beyond int32.
TEST_F(MainWindowTest, NumberThatIsNoIntegerStopsBeforeTheWorker) {
  RecordWorker();
  struct Case {
    QLineEdit* box;
    QString text;
  } cases[] = {{Find<QLineEdit>(*w, "edtPage"), "abc"}, {Find<QLineEdit>(*w, "edtFreq"), "1.5"}, {Find<QLineEdit>(*w, "edtWait"), " 5"}, {Find<QLineEdit>(*w, "edtPageCount"), "-"},
               {Find<QLineEdit>(*w, "edtWait"), "99999999999"}};
  for (const Case& c : cases) {
    // Row 2 is filled to show that number errors, unlike the empty-field checks, come after the
    // table reset: the table drops to three rows and the cell is emptied.
    for (int r = 1; r <= 4; ++r) w->resultTable->SetCell(2, r, "old");
    const QString before = c.box->text();
    // The box is restored after each case so later cases fail only on their own box.
    c.box->setText(c.text);
    Ready(1, QStringLiteral("seo"));
    w->dialogs.AnswerNextMessage(QMessageBox::Ok);
    test::RunSearch(*w);
    ASSERT_FALSE(w->dialogs.messages.empty());
    // The message quotes the text exactly as typed, including the leading blank of " 5".
    EXPECT_EQ(w->dialogs.messages.back().text, QStringLiteral("'%1' is not a valid integer value").arg(c.text));
    EXPECT_EQ(w->dialogs.messages.back().caption, QStringLiteral("Vantrel信息搜索"));
    EXPECT_EQ(w->dialogs.messages.back().icon, QMessageBox::Critical);
    EXPECT_EQ(ButtonsOf(*w), kIdle);
    EXPECT_FALSE(w->SearchRunning());
    EXPECT_EQ(w->resultTable->RowCount(), 3);
    EXPECT_EQ(w->resultTable->Cell(2, 1), "");
    c.box->setText(before);
  }
  EXPECT_EQ(runs.load(), 0);
}

TEST_F(MainWindowTest, WorkerGetsTheSettingsInOrderAndDefaultsForEmptyBoxes) {
  RecordWorker();
  Ready(2, QStringLiteral("搜索 引擎"));
  Find<QLineEdit>(*w, "edtPage")->setText("2");
  // A count of 0 is passed through as keysCount 0, and "+7" converts to 7, so a leading plus is
  // accepted where a leading blank is not.
  Find<QLineEdit>(*w, "edtFreq")->setText("0");
  Find<QLineEdit>(*w, "edtWait")->setText("+7");
  Find<QLineEdit>(*w, "edtPageCount")->setText("9");
  test::RunSearch(*w);
  EXPECT_EQ(seen.startPage, 2);
  EXPECT_EQ(seen.keysCount, 0);
  EXPECT_EQ(seen.interval, 7);
  EXPECT_EQ(seen.pageCount, 9);
  // Keys reach the worker in the local code page, not as a Qt string.
  EXPECT_EQ(seen.keys, QStringToLocal(QStringLiteral("搜索 引擎")));

  // Empty boxes fall back to 1, 3, 1 and 50; the empty-wait default of 1 differs from the 500 the
  // box shows at start-up.
  for (QLineEdit* box : {Find<QLineEdit>(*w, "edtPage"), Find<QLineEdit>(*w, "edtFreq"), Find<QLineEdit>(*w, "edtWait"), Find<QLineEdit>(*w, "edtPageCount")}) box->clear();
  test::RunSearch(*w);
  EXPECT_EQ(seen.startPage, 1);
  EXPECT_EQ(seen.keysCount, 3);
  EXPECT_EQ(seen.interval, 1);
  EXPECT_EQ(seen.pageCount, 50);
  EXPECT_EQ(runs.load(), 2);

  // Numbers no search can run with stop before the worker, as in the
  // command: a negative start page would ask the service for pn=-30.
  const struct {
    QLineEdit* box;
    QString text;
    QString message;
  } refused[] = {{Find<QLineEdit>(*w, "edtPage"), "-2", QStringLiteral("起始页必须是 1 或更大的整数")},
                 {Find<QLineEdit>(*w, "edtWait"), "-1", QStringLiteral("搜索间隔必须在 0 到 3600000 毫秒之间")},
                 {Find<QLineEdit>(*w, "edtPageCount"), "0", QStringLiteral("搜索页数必须是 1 或更大的整数")}};
  for (const auto& c : refused) {
    c.box->setText(c.text);
    w->dialogs.AnswerNextMessage(QMessageBox::Ok);
    // Start is pressed directly rather than through RunSearch because a refused start never starts
    // a worker; runs stays at 2.
    w->btnStartClick();
    ASSERT_FALSE(w->dialogs.messages.empty());
    EXPECT_EQ(w->dialogs.messages.back().text, c.message);
    EXPECT_FALSE(w->SearchRunning());
    c.box->clear();
  }
  EXPECT_EQ(runs.load(), 2);
}

TEST_F(MainWindowTest, EntriesSelectTheirSiteCodes) {
  RecordWorker();
  // The built-in entries by their selectors, the present-day ones (whose
  // texts would select a built-in code by selector) by their index.
  const int32_t codes[] = {1127, 1128, 1129, 1131, 1132, 2127, 2128};
  for (int i = 0; i < 7; ++i) {
    Ready(i, QStringLiteral("seo"));
    test::RunSearch(*w);
    EXPECT_EQ(seen.siteCode, codes[i]) << i;
  }
}

TEST_F(MainWindowTest, ResultsFillTheResetTableInOrder) {
  // Ten filled rows before the start: Start resets to two empty rows.
  w->resultTable->SetRowCount(11);
  for (int r = 1; r <= 10; ++r)
    for (int c = 0; c < 15; ++c) w->resultTable->SetCell(c, r, std::string(1, static_cast<char>('a' + c)) + std::to_string(r));
  w->SetStatusPanelText(0, "before");
  // The double posts three results with their row numbers and two page notices; the results land
  // in column 5, rows 1 to 3, in posting order.
  w->SearchTestHooks().harvest = [](THttpSearchThread& t) {
    t.PostResult("http://a.test/1", 1);
    t.PostStatus(1, QStringToLocal(QStringLiteral("当前搜索页面: 2")));
    t.PostResult("http://a.test/2", 2);
    t.PostResult("http://a.test/3", 3);
    t.PostStatus(1, QStringToLocal(QStringLiteral("当前搜索页面: 3")));
  };
  Ready(0, QStringLiteral("seo"));
  test::RunSearch(*w);

  EXPECT_EQ(ButtonsOf(*w), kIdle);
  EXPECT_TRUE(w->SearchStopped());
  // After Start resets to the header and two empty rows, each result adds one row, so three
  // results give six rows, with rows 4 and 5 left empty.
  ASSERT_EQ(w->resultTable->RowCount(), 6);
  for (int r = 1; r <= 5; ++r)
    for (int c = 0; c < 15; ++c) {
      const std::string want = (c == 5 && r <= 3) ? "http://a.test/" + std::to_string(r) : "";
      EXPECT_EQ(w->resultTable->Cell(c, r), want) << c << "," << r;
    }
  // Panel 0 counts the results the window applied; panel 1 shows the last page notice posted.
  EXPECT_EQ(w->StatusPanelText(0), QStringLiteral("当前搜索结果: 3"));
  EXPECT_EQ(w->StatusPanelText(1), QStringLiteral("当前搜索页面: 3"));
}

TEST_F(MainWindowTest, SearchWithoutResultsKeepsPanelZero) {
  w->SetStatusPanelText(0, QStringLiteral("当前搜索结果: 9"));
  w->SearchTestHooks().harvest = [](THttpSearchThread& t) { t.PostStatus(1, "x"); };
  Ready(3, QStringLiteral("seo"));
  test::RunSearch(*w);
  // Panel 0 only changes when a result arrives, so a search that posts a status alone keeps the
  // old text.
  EXPECT_EQ(w->StatusPanelText(0), QStringLiteral("当前搜索结果: 9"));
  EXPECT_EQ(w->resultTable->RowCount(), 3);
}

TEST_F(MainWindowTest, FailingHarvestEndsLikeAFinishedSearch) {
  // A result posted before the exception stays in the table, and the window still returns to idle
  // as it does after a normal finish.
  w->SearchTestHooks().harvest = [](THttpSearchThread& t) {
    t.PostResult("http://a.test/", 1);
    throw std::runtime_error("broken page");
  };
  Ready(0, QStringLiteral("seo"));
  test::RunSearch(*w);
  EXPECT_EQ(ButtonsOf(*w), kIdle);
  EXPECT_EQ(w->resultTable->Cell(5, 1), "http://a.test/");
}

// A harvest double that posts a result per "page" until the stop flag is
// seen at a page boundary, like the real loop.
void PagesUntilStopped(THttpSearchThread& t) {
  // n counts the posted results; result n + 1 is given row number n + 1.
  int n = 0;
  while (!t.SearchStopped()) {
    // The flag is checked once per loop pass, after the wait and the post, so one more result can
    // follow a stop request.
    t.WaitInterruptible(5);
    t.PostResult("http://p.test/" + std::to_string(n + 1), n + 1);
    ++n;
  }
}

TEST_F(MainWindowTest, StopEndsTheSearchAndNoSecondWorkerStarts) {
  std::atomic<int> workers{0};
  w->SearchTestHooks().harvest = [&](THttpSearchThread& t) {
    ++workers;
    PagesUntilStopped(t);
  };
  Ready(0, QStringLiteral("seo"));
  Buttons during{};
  bool runningDuring = false;
  // The timer fires inside RunSearch's event loop while the double is looping, so buttons and
  // state are sampled mid-search.
  QTimer::singleShot(100, w.get(), [&] {
    during = ButtonsOf(*w);
    runningDuring = w->SearchRunning();
    w->btnStartClick();  // refused: a worker exists
    QTest::mouseClick(Find<QPushButton>(*w, "btnStop"), Qt::LeftButton);
  });
  test::RunSearch(*w);
  EXPECT_EQ(during, kSearching);
  EXPECT_TRUE(runningDuring);
  EXPECT_EQ(ButtonsOf(*w), kIdle);
  EXPECT_EQ(workers.load(), 1);
  // The header row and the two trailing empty rows are not results, hence the minus 3.
  const int results = w->resultTable->RowCount() - 3;
  EXPECT_GT(results, 0);
  // The last result row holds the last URL and the row after it is empty, so results arrived in
  // order and none was applied after the last one.
  EXPECT_EQ(w->resultTable->Cell(5, results), "http://p.test/" + std::to_string(results));
  EXPECT_EQ(w->resultTable->Cell(5, results + 1), "");

  // A fresh search afterwards runs its own, single worker.
  QTimer::singleShot(50, w.get(), [&] { w->btnStopClick(); });
  test::RunSearch(*w);
  EXPECT_EQ(workers.load(), 2);
  EXPECT_EQ(ButtonsOf(*w), kIdle);
}

TEST_F(MainWindowTest, CloseDuringASearchEndsTheProgramOnceTheSearchHasEnded) {
  w->SearchTestHooks().harvest = PagesUntilStopped;
  Ready(0, QStringLiteral("seo"));
  bool visibleAfterClose = false;
  bool usable = false;
  QTimer::singleShot(50, w.get(), [&] {
    // Discard answers the save question that closing raises.
    w->dialogs.AnswerNextMessage(QMessageBox::Discard);  // the service chosen is not saved
    w->btnCloseClick();
    // Closing during a search keeps the window visible and Stop enabled until the search has
    // ended.
    visibleAfterClose = w->isVisible();
    usable = Find<QPushButton>(*w, "btnStop")->isEnabled();
    // The later Stop ends the search, after which the pending close hides the window.
    QTimer::singleShot(100, w.get(), [&] { w->btnStopClick(); });
  });
  test::RunSearch(*w);
  EXPECT_TRUE(visibleAfterClose);
  EXPECT_TRUE(usable);
  EXPECT_FALSE(w->isVisible());
}

TEST_F(MainWindowTest, ReloadReadsTheUserProfileFileOrSaysWhyItWasRefused) {
  // The profile file lives under XDG_CONFIG_HOME; Cleanup removes it when the test body leaves,
  // including through a failed ASSERT.
  const QString folder = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/vantrel-search");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString path = folder + QStringLiteral("/profiles.json");
  // ASSERT inside this void lambda returns from the lambda only, not from the test.
  auto write = [&](const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  };
  struct Cleanup {
    QString path;
    ~Cleanup() { QFile::remove(path); }
  } cleanup{path};

  RecordWorker();
  // Index 6 stays selected through a successful reload because the new profile is appended at
  // index 9.
  Find<QComboBox>(*w, "cbbUrl")->setCurrentIndex(6);
  write(R"({"profiles": [{"siteCode": 5001, "name": "Mine", "scheme": "https", "host": "mine.example",
                          "queryTemplate": "/q?k=${Keys}"}]})");
  w->dialogs.AnswerNextMessage(QMessageBox::Ok);
  Find<QPushButton>(*w, "btnReloadSites")->click();
  ASSERT_EQ(Find<QComboBox>(*w, "cbbUrl")->count(), 10);
  EXPECT_EQ(Find<QComboBox>(*w, "cbbUrl")->currentIndex(), 6);
  EXPECT_EQ(Find<QComboBox>(*w, "cbbUrl")->itemText(9), QStringLiteral("https://mine.example (Mine)"));
  ASSERT_EQ(w->dialogs.messages.size(), 1u);
  // The message lists the profile's code and text followed by the file path in brackets.
  EXPECT_TRUE(w->dialogs.messages[0].text.contains(QStringLiteral("5001  https://mine.example (Mine)  [") + path));
  Ready(9, QStringLiteral("seo"));
  test::RunSearch(*w);
  EXPECT_EQ(seen.siteCode, 5001);
  // The batch offers it too, before the built-in services.
  ASSERT_GE(Find<QListWidget>(*w, "lstBatchSites")->count(), 10);
  // In the batch list the user profile sits at item 4, ahead of the first built-in code 1127 at
  // item 5.
  EXPECT_EQ(Find<QListWidget>(*w, "lstBatchSites")->item(4)->data(Qt::UserRole).toInt(), 5001);
  EXPECT_EQ(Find<QListWidget>(*w, "lstBatchSites")->item(5)->data(Qt::UserRole).toInt(), 1127);

  // A broken file is refused whole; the other profiles stay.
  write(R"({"profiles": [{"siteCode": 5001, "name": "Mine",
                          "host": "", "queryTemplate": "/q?k=${Keys}"}]})");
  w->dialogs.AnswerNextMessage(QMessageBox::Ok);
  Find<QPushButton>(*w, "btnReloadSites")->click();
  EXPECT_EQ(Find<QComboBox>(*w, "cbbUrl")->count(), 9);
  EXPECT_EQ(Find<QComboBox>(*w, "cbbUrl")->currentIndex(), -1);
  ASSERT_EQ(w->dialogs.messages.size(), 2u);
  EXPECT_TRUE(w->dialogs.messages[1].text.contains(path + QStringLiteral(":2: profile 1, field \"host\": must not be empty")))
      << w->dialogs.messages[1].text.toStdString();
}

TEST_F(MainWindowTest, StatusImageOnlyInTheHeaderOfColumnOne) {
  const QPixmap image = TResultHeader::StatusImage();
  EXPECT_EQ(image.size(), QSize(16, 16));
  // The header cell of column 1 shows the image: some pixel of the header
  // section is the image's green.
  const QImage header = Find<TResultGrid>(*w, "sgResult")->horizontalHeader()->grab().toImage();
  const int x = Find<TResultGrid>(*w, "sgResult")->horizontalHeader()->sectionViewportPosition(1);
  bool green = false;
  // A 16 by 16 area at the left edge of the column 1 section, from y 1 to 16, is searched for a
  // clearly green pixel.
  for (int dx = 0; dx < 16 && !green; ++dx)
    for (int dy = 1; dy < 17 && !green; ++dy) {
      const QColor c = header.pixelColor(x + dx, dy);
      green = c.green() > 100 && c.red() < 80 && c.blue() < 80;
    }
  EXPECT_TRUE(green);
  // The image is drawn by the header only; row 0 of the model carries no decoration.
  EXPECT_FALSE(w->resultTable->data(w->resultTable->index(0, 1), Qt::DecorationRole).isValid());
}

}  // namespace

namespace {

// A "label|patterns" pair becomes "label (patterns)": semicolons become spaces, a bracket in the
// label that repeats the patterns is dropped, and several pairs are joined with ";;".
TEST(Dialogs, FiltersWrittenWithABarBecomeToolkitFilters) {
  EXPECT_EQ(TDialogs::ToolkitFilter(QStringLiteral("Vantrel搜索项目(*.vxp)|*.vxp")),
            QStringLiteral("Vantrel搜索项目 (*.vxp)"));
  EXPECT_EQ(TDialogs::ToolkitFilter(QStringLiteral("搜索结果列表文件(*.lst;*.txt)|*.lst;*.txt")),
            QStringLiteral("搜索结果列表文件 (*.lst *.txt)"));
  // A bracket that does not list the patterns stays.
  EXPECT_EQ(TDialogs::ToolkitFilter(QStringLiteral("Liste (alt)|*.lst")), QStringLiteral("Liste (alt) (*.lst)"));
  EXPECT_EQ(TDialogs::ToolkitFilter(QStringLiteral("A|*.a|B|*.b")), QStringLiteral("A (*.a);;B (*.b)"));
}

}  // namespace
