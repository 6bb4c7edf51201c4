// What the window shows of long work: the progress bar in the status bar
// (list pages; keywords in a batch), the summary cut to fit with the whole
// text as its tooltip, the counters emptied by New and Open, and a desktop
// notification at the end while the user works in another window. Run on
// a private session bus, where a service of this test stands in for the
// desktop's notification server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <QVariantMap>
#include <atomic>
#include <vector>

#include "app/TFormMain.h"
#include "tests/support/MainWindowFixture.h"
#include "widgets/TElidedLabel.h"
#include "tests/support/FormChildren.h"

using vantrel::test::Find;

namespace vantrel {
namespace {

// The notification server: records every Notify call.
class TFakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  struct TCall {
    QString app, icon, summary, body;
    QVariantMap hints;
  };
  std::vector<TCall> calls;

 public slots:
  uint Notify(const QString& app, uint, const QString& icon, const QString& summary, const QString& body,
              const QStringList&, const QVariantMap& hints, int) {
    calls.push_back({app, icon, summary, body, hints});
    return static_cast<uint>(calls.size());
  }
};

class WindowProgressTest : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    QCoreApplication::setApplicationName(QStringLiteral("vantrel-progress-tests"));
    MainWindowFixture::SetUp();
    // A connection of its own, so that calls really cross the bus.
    server = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notifications")));
    ASSERT_TRUE(server->isConnected()) << "no session bus (the test runs under dbus-run-session)";
    ASSERT_TRUE(server->registerService(QStringLiteral("org.freedesktop.Notifications")));
    ASSERT_TRUE(server->registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                       QDBusConnection::ExportAllSlots));
    Find<QComboBox>(*w, "cbbUrl")->setCurrentIndex(0);
    Find<QLineEdit>(*w, "edtKeys")->setText(QStringLiteral("seo"));
  }
  void TearDown() override {
    server->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    server->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    server.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
  }
  QProgressBar* Bar() { return w->findChild<QProgressBar*>(QStringLiteral("barProgress")); }
  // Lets the bus deliver what is under way.
  static void Settle() { QTest::qWait(200); }

  TFakeNotifications fake;
  std::unique_ptr<QDBusConnection> server;
};

// A page status as the harvest posts it after a list page, with the counts
// so far and, in a batch, the keyword and service it is at.
void PostPage(TFormMain& w, TSearchCounts counts, size_t keyword = 0, size_t site = 0) {
  TSearchNotice notice{TSearchNotice::Kind::Status, 1, "page"};
  notice.counts = counts;
  notice.resumeKeyword = keyword;
  notice.resumeSite = site;
  w.Session().PostForTest(std::move(notice));
}

// Three list pages of four, then the end.
std::function<void(THttpSearchThread&)> ThreePages(TFormMain& w) {
  return [&w](THttpSearchThread& t) {
    for (int page = 1; page <= 3; ++page) {
      PostPage(w, {.pagesPlanned = 4, .pagesDone = page});
      t.WaitInterruptible(20);
    }
  };
}

TEST_F(WindowProgressTest, TheBarCountsListPagesWhileTheSearchRunsAndGoesAtItsEnd) {
  ASSERT_TRUE(Bar());
  EXPECT_FALSE(Bar()->isVisible());
  std::vector<std::pair<int, int>> seen;  // value, maximum
  QObject::connect(Bar(), &QProgressBar::valueChanged, [&](int value) {
    if (Bar()->isVisible()) seen.emplace_back(value, Bar()->maximum());
  });
  w->SearchTestHooks().harvest = ThreePages(*w);
  test::RunSearch(*w);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}}));
  EXPECT_FALSE(Bar()->isVisible());
  // The bar lives in the status bar and does not make it taller.
  EXPECT_EQ(Bar()->parentWidget(), Find<QStatusBar>(*w, "stat1"));
  EXPECT_LE(Bar()->maximumHeight(), Find<TElidedLabel>(*w, "statPanel1")->sizeHint().height());
}

TEST_F(WindowProgressTest, BatchBarCountsKeywordsOnServices) {
  Find<QPlainTextEdit>(*w, "mmoBatchKeys")->setPlainText(QStringLiteral("a\nb"));
  Find<QListWidget>(*w, "lstBatchSites")->item(0)->setCheckState(Qt::Checked);
  Find<QListWidget>(*w, "lstBatchSites")->item(1)->setCheckState(Qt::Checked);
  std::vector<QString> formats;
  QObject::connect(Bar(), &QProgressBar::valueChanged, [&](int value) {
    if (Bar()->isVisible())
      formats.push_back(QStringLiteral("%1/%2 ").arg(value).arg(Bar()->maximum()) +
                      Bar()->format());
  });
  // Each pair of keyword and service reports one page.
  w->SearchTestHooks().harvest = [this](THttpSearchThread&) {
    for (size_t k = 0; k < 2; ++k)
      for (size_t s = 0; s < 2; ++s) PostPage(*w, {}, k, s);
  };
  test::RunSearch(*w);
  ASSERT_FALSE(formats.empty());
  EXPECT_EQ(formats.front(), QStringLiteral("0/4 关键字 1/2"));
  EXPECT_EQ(formats.back(), QStringLiteral("3/4 关键字 2/2"));
}

TEST_F(WindowProgressTest, LongSummaryIsCutToFitAndWholeInItsTooltip) {
  auto* summary = w->findChild<TElidedLabel*>(QStringLiteral("statProgress"));
  ASSERT_TRUE(summary);
  const int statusWidth = Find<QStatusBar>(*w, "stat1")->width();
  const QString whole = THarvestPanel::SummaryText({999999, 999999, 999999999, 999999, 999999, 999999});
  summary->setText(whole);
  QApplication::processEvents();
  EXPECT_EQ(summary->text(), whole);
  EXPECT_EQ(summary->toolTip(), whole);
  EXPECT_EQ(Find<QStatusBar>(*w, "stat1")->width(), statusWidth);
  EXPECT_LE(summary->geometry().right(), Find<QStatusBar>(*w, "stat1")->width());
}

TEST_F(WindowProgressTest, NewAndOpenEmptyTheCounters) {
  w->SearchTestHooks().harvest = [this](THttpSearchThread& t) {
    t.PostResult("http://a.test/", 1);
    t.PostStatus(1, "page 1");
    PostPage(*w, {.pagesPlanned = 2, .pagesDone = 1});
  };
  test::RunSearch(*w);
  ASSERT_FALSE(w->StatusPanelText(0).isEmpty());
  ASSERT_FALSE(Find<TElidedLabel>(*w, "statProgress")->text().isEmpty());
  w->dialogs.AnswerNextMessage(QMessageBox::Yes);
  Find<QPushButton>(*w, "btnNew")->click();
  EXPECT_TRUE(w->StatusPanelText(0).isEmpty());
  EXPECT_TRUE(w->StatusPanelText(1).isEmpty());
  EXPECT_TRUE(Find<TElidedLabel>(*w, "statProgress")->text().isEmpty());
  EXPECT_FALSE(Bar()->isVisible());
}

TEST_F(WindowProgressTest, TheEndIsNotifiedOnlyWhileAnotherWindowIsActive) {
  w->SearchTestHooks().harvest = ThreePages(*w);
  // The user works in the window: no notification.
  QApplication::setActiveWindow(w.get());
  ASSERT_TRUE(w->isActiveWindow());
  test::RunSearch(*w);
  Settle();
  EXPECT_TRUE(fake.calls.empty());

  // The user works elsewhere.
  QWidget elsewhere;
  elsewhere.show();
  QApplication::setActiveWindow(&elsewhere);
  ASSERT_FALSE(w->isActiveWindow());
  test::RunSearch(*w);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.calls.empty(); }, 5000));
  EXPECT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(fake.calls[0].app, QStringLiteral("Vantrel信息搜索"));
  EXPECT_EQ(fake.calls[0].summary, QStringLiteral("搜索完成"));
  EXPECT_TRUE(fake.calls[0].body.startsWith(QStringLiteral("搜索页面 "))) << fake.calls[0].body.toStdString();
  EXPECT_EQ(fake.calls[0].hints.value(QStringLiteral("desktop-entry")).toString(),
            QStringLiteral("com.vantrel.VantrelSearch"));

  // A search the user stopped is nothing to announce.
  w->SearchTestHooks().harvest = [](THttpSearchThread& t) {
    while (!t.SearchStopped()) t.WaitInterruptible(5);
  };
  QTimer::singleShot(50, w.get(), [&] { w->btnStopClick(); });
  test::RunSearch(*w);
  Settle();
  EXPECT_EQ(fake.calls.size(), 1u);
}

}  // namespace
}  // namespace vantrel

#include "test_window_progress.moc"

