// The tips strip and the home-page links on the real main window, with the
// tips served by a loopback tips service and the timer ticked by the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QSet>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <atomic>
#include <memory>

#include "app/TFormMain.h"
#include "tests/support/MainWindowFixture.h"
#include "tips/TipsFile.h"
#include "tips/gui/TTipsStrip.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/FormChildren.h"
#include "widgets/TElidedLabel.h"

using vantrel::test::Find;

using namespace vantrel;
using vantrel::test::TestConnection;
using vantrel::test::TestHttpServer;
using vantrel::test::TestRequest;

namespace {

// Returns "<missing>" for a file that cannot be opened, so a test can tell an absent file from an
// empty one.
std::string ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  const QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Creates the parent folders first, then truncates, so an older, longer file leaves no tail.
void WriteAll(const QString& path, const std::string& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// A tips service that answers every request with one status and body.
struct TipsService {
  // status, body and delayMs are captured by value. The delay is spent in the handler before
  // answering, and `answered` counts only answers already sent; it is declared before `server`, so
  // it exists for the server's whole life.
  explicit TipsService(int status, std::string body, int delayMs = 0)
      : server([this, status, body, delayMs](TestConnection& c, const TestRequest&) {
          if (delayMs > 0) c.Sleep(delayMs);
          c.Send(TestHttpServer::Response(status, body));
          ++answered;
        }) {}
  std::atomic<int> answered{0};
  TestHttpServer server;
};

class TipsWindowTest : public vantrel::test::MainWindowFixture {
 protected:
  void SetUp() override {
    // The temporary folder is checked before the fixture's own set-up runs.
    ASSERT_TRUE(folder.isValid());
    MainWindowFixture::SetUp();
  }

  void Prepare(TFormMain& form) override {
    // Tips go to the test folder, and openUrl only records each URL in `opened`, so clicks are
    // checked without starting a browser.
    form.tips->TipsFolder = folder.path();
    form.tips->openUrl = [this](const QUrl& url) { opened << url.toString(); };
  }

  // Points the window at `service`, ticks once and waits for the download.
  void FirstTick(const TipsService& service) {
    w->tips->TipsServiceAddress = QString::fromStdString(service.server.base());
    w->tmr1Timer();
    // One tick starts the download and sets TipsLoaded at once; the wait then allows up to 20 s
    // for the download to end.
    EXPECT_TRUE(w->tips->TipsLoaded);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->tips->TipsDownloadPending(); }, 20000));
  }

  QTemporaryDir folder;
  QStringList opened;
};

TEST_F(TipsWindowTest, DownloadsOncePerRunIntoTheDataFolder) {
  // With TipsFolder cleared, the file goes to the app's local data location, which must lie under
  // XDG_DATA_HOME. Three more ticks make no second request, so the download happens once per run.
  w->tips->TipsFolder.clear();
  const QString path =
      QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath("tipsupd.dat");
  ASSERT_TRUE(path.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
  EXPECT_EQ(w->tips->TipsFilePath(), path);
  TipsService service(200, "tip@#$http://a.test/\r\n");
  EXPECT_FALSE(w->tips->TipsLoaded);
  FirstTick(service);
  EXPECT_EQ(ReadAll(path), "tip@#$http://a.test/\r\n");
  EXPECT_EQ(Find<QLabel>(*w, "lblTips")->text(), "tip >>");  // shown as soon as the download ended
  for (int i = 0; i < 3; ++i) w->tmr1Timer();
  QTest::qWait(50);
  const auto requests = service.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/tips.asp");
  EXPECT_EQ(requests[0].headers.at("user-agent"), "URLCheck");
  EXPECT_TRUE(w->dialogs.messages.empty());
}

TEST_F(TipsWindowTest, AnyBodyReplacesTheFile) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    QStringList tips;
    QString label;
  };
  // Whatever the status, the body replaces the old file, and a 404 body is still shown as tips.
  // The 500 body starts with a zero byte, which ends the text, so no tips remain.
  const Case cases[] = {
      {"empty body", 200, "", {}, ""},
      {"error status", 404, "gone@#$http://x.test", {"gone@#$http://x.test"}, "gone >>"},
      {"server error, odd bytes", 500, std::string("\0\r\n", 3), {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp is run again for each case to get a fresh window.
    SetUp();
    WriteAll(w->tips->TipsFilePath(), "old@#$http://old.test\r\n");
    TipsService service(c.status, c.body);
    FirstTick(service);
    EXPECT_EQ(ReadAll(w->tips->TipsFilePath()), c.body);
    EXPECT_EQ(w->tips->TipsList, c.tips);
    EXPECT_EQ(Find<QLabel>(*w, "lblTips")->text(), c.label);
    EXPECT_TRUE(w->dialogs.messages.empty());
  }
}

TEST_F(TipsWindowTest, LongOrManyTipsNeverSizeTheWindow) {
  // One tip far wider than any screen, then more lines than are taken.
  const std::string longTip = std::string(200000, 'w') + "@#$http://x.test";
  std::string body = longTip + "\r\n";
  // Adds kMaxTipsLines + 500 short lines after the long one. Only kMaxTipsLines are kept, and the
  // first tip is cut to kMaxTipChars characters.
  for (int i = 0; i < kMaxTipsLines + 500; ++i) body += "t" + std::to_string(i) + "\r\n";
  TipsService service(200, body);
  const QSize before = w->size();
  FirstTick(service);
  ASSERT_EQ(w->tips->TipsList.size(), kMaxTipsLines);
  EXPECT_EQ(w->tips->TipsList[0], QString(kMaxTipChars, QLatin1Char('w')));
  // Leaving only the long tip makes the next tick show it.
  w->tips->TipsList = QStringList{w->tips->TipsList[0]};
  w->tmr1Timer();
  QApplication::processEvents();
  // The label elides with U+2026 to fit its width, so the window keeps its size and its minimum
  // width stays under 800 pixels; the tool tip holds the cut tip without " >>".
  EXPECT_EQ(w->size(), before);
  EXPECT_LT(w->minimumSizeHint().width(), 800);
  const TElidedLabel* tips = Find<TElidedLabel>(*w, "lblTips");
  EXPECT_EQ(tips->text(), QString(kMaxTipChars, QLatin1Char('w')) + " >>");
  EXPECT_TRUE(tips->ShownText().endsWith(QChar(0x2026))) << tips->ShownText().size();
  EXPECT_LE(tips->fontMetrics().horizontalAdvance(tips->ShownText()), tips->width());
  EXPECT_EQ(Find<QLabel>(*w, "lblTips")->toolTip(), QString(kMaxTipChars, QLatin1Char('w')));
}

TEST_F(TipsWindowTest, UnreachableOrStalledServiceLeavesAnEmptyFile) {
  // An unreachable service still truncates the old file to empty, with no tip and no message. The
  // second half repeats this with a server that never answers and a 300 ms idle time-out.
  std::string closedAddress;
  {
    TestHttpServer closed([](TestConnection&, const TestRequest&) {});
    closedAddress = closed.base();
  }
  WriteAll(w->tips->TipsFilePath(), "old@#$http://old.test\r\n");
  w->tips->TipsServiceAddress = QString::fromStdString(closedAddress);
  w->tmr1Timer();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->tips->TipsDownloadPending(); }, 20000));
  EXPECT_EQ(ReadAll(w->tips->TipsFilePath()), "");
  EXPECT_TRUE(w->tips->TipsList.isEmpty());
  EXPECT_TRUE(Find<QLabel>(*w, "lblTips")->text().isEmpty());
  EXPECT_TRUE(w->dialogs.messages.empty());

  SetUp();
  TestHttpServer stalled([](TestConnection& c, const TestRequest&) { c.Sleep(10000); });
  w->tips->tipsHttpOptions.idleTimeoutMs = 300;
  w->tips->TipsServiceAddress = QString::fromStdString(stalled.base());
  w->tmr1Timer();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->tips->TipsDownloadPending(); }, 20000));
  EXPECT_EQ(ReadAll(w->tips->TipsFilePath()), "");
}

TEST_F(TipsWindowTest, WhatTheStripShowsAndWhichClicksOpen) {
  struct Case {
    const char* name;
    std::string line;  // code page 936, the file's only line
    QString label, hint, link;
    bool opens;
  };
  // Each label is the text plus " >>" and the hint is the text alone; markup stays literal. A
  // click opens the link only for http or https in any letter case.
  const Case cases[] = {
      {"text and link", "\xBF\xB4\xD5\xE2\xC0\xEF@#$http://a.test/x", "看这里 >>", "看这里", "http://a.test/x", true},
      {"ends with separator", "ends@#$", "ends >>", "ends", "", false},
      {"begins with separator", "@#$https://b.test/", " >>", "", "https://b.test/", true},
      {"two separators", "a@#$HTTP://c.test/@#$d", "a >>", "a", "HTTP://c.test/@#$d", true},
      {"no separator", "plain line", "plain line >>", "plain line", "", false},
      {"local file", "local@#$file:///etc/passwd", "local >>", "local", "file:///etc/passwd", false},
      {"program path", "run@#$C:\\tips\\run.exe", "run >>", "run", "C:\\tips\\run.exe", false},
      {"markup is text", "<b>bold</b>@#$http://d.test", "<b>bold</b> >>", "<b>bold</b>", "http://d.test", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    QTest::mouseClick(Find<QLabel>(*w, "lblTips"), Qt::LeftButton);  // before any tip
    TipsService service(200, c.line + "\r\n");
    FirstTick(service);
    for (int tick = 0; tick < 3; ++tick) {  // a single line shows at every tick
      if (tick > 0) w->tmr1Timer();
      EXPECT_EQ(Find<QLabel>(*w, "lblTips")->text(), c.label);
      EXPECT_EQ(Find<QLabel>(*w, "lblTips")->toolTip(), c.hint);
      EXPECT_EQ(w->tips->TipsLink, c.link);
    }
    QTest::mouseClick(Find<QLabel>(*w, "lblTips"), Qt::LeftButton);
    // The expected entry goes through QUrl::toString, so it matches however QUrl normalises the
    // link.
    EXPECT_EQ(opened, c.opens ? QStringList{QUrl(c.link).toString()} : QStringList{});
    opened.clear();
  }
}

TEST_F(TipsWindowTest, TicksPickAmongAllLines) {
  TipsService service(200, "a@#$http://a\r\nb@#$http://b\nc@#$http://c\rd@#$http://d");
  FirstTick(service);
  ASSERT_EQ(w->tips->TipsList, QStringList({"a@#$http://a", "b@#$http://b", "c@#$http://c", "d@#$http://d"}));
  QSet<QString> shown;
  for (int tick = 0; tick < 40; ++tick) {
    w->tmr1Timer();
    const QString label = Find<QLabel>(*w, "lblTips")->text();
    ASSERT_EQ(label.size(), 4);
    EXPECT_EQ(w->tips->TipsLink, "http://" + label.left(1));
    shown.insert(label);
  }
  EXPECT_GT(shown.size(), 1);
  EXPECT_TRUE(shown.contains(Find<QLabel>(*w, "lblTips")->text()));
}

TEST_F(TipsWindowTest, HintIsShownAsPlainText) {
  TipsService service(200, "<b>x</b> & y@#$http://a\r\n");
  FirstTick(service);
  // A tool-tip event at the label's corner must show the hint escaped, so the markup and the
  // ampersand appear as written.
  QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), Find<QLabel>(*w, "lblTips")->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(Find<QLabel>(*w, "lblTips"), &help);
  ASSERT_TRUE(QToolTip::isVisible());
  EXPECT_TRUE(QToolTip::text().contains("&lt;b&gt;x&lt;/b&gt; &amp; y"));
  QToolTip::hideText();
}

TEST_F(TipsWindowTest, UnwritableFileShowsTheErrorOnceAndNoTip) {
  // TipsFolder is a plain file, so the write fails. A single critical message names the native
  // path, and later ticks neither download again nor repeat the message.
  QFile blocker(folder.filePath("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  w->tips->TipsFolder = folder.filePath("blocker");
  // The message is answered in advance so showing it does not block the test.
  w->dialogs.AnswerNextMessage(QMessageBox::Ok);
  TipsService service(200, "tip@#$http://a\r\n");
  FirstTick(service);
  ASSERT_EQ(w->dialogs.messages.size(), 1u);
  const TShownMessage& shown = w->dialogs.messages[0];
  EXPECT_EQ(shown.text, "Cannot create file " + QDir::toNativeSeparators(w->tips->TipsFilePath()));
  EXPECT_EQ(shown.caption, QStringLiteral("Vantrel信息搜索"));
  EXPECT_EQ(shown.icon, QMessageBox::Critical);
  for (int i = 0; i < 3; ++i) w->tmr1Timer();
  QTest::qWait(50);
  EXPECT_TRUE(Find<QLabel>(*w, "lblTips")->text().isEmpty());
  EXPECT_TRUE(w->tips->TipsList.isEmpty());
  EXPECT_EQ(w->dialogs.messages.size(), 1u);
  EXPECT_EQ(service.server.requests().size(), 1u);
}

TEST_F(TipsWindowTest, WindowKeepsWorkingWhileTheServiceIsSlow) {
  // The answer is delayed by 2 s so a 50 ms timer can fire while the download is pending, which
  // shows the event loop keeps running.
  TipsService service(200, "late@#$http://a\r\n", 2000);
  int beatsWhileDownloading = 0;
  QTimer beat;
  QObject::connect(&beat, &QTimer::timeout, [&] {
    if (w->tips->TipsDownloadPending()) ++beatsWhileDownloading;
  });
  beat.start(50);
  FirstTick(service);
  EXPECT_GT(beatsWhileDownloading, 0);
  EXPECT_EQ(service.answered.load(), 1);
  EXPECT_EQ(Find<QLabel>(*w, "lblTips")->text(), "late >>");
}

TEST_F(TipsWindowTest, ClosingDuringTheDownloadDropsTheResult) {
  TipsService service(200, "tip@#$http://a\r\n", 300);
  w->tips->TipsServiceAddress = QString::fromStdString(service.server.base());
  w->tmr1Timer();
  // The window is destroyed about 300 ms before the answer. After the answer and 200 ms more, no
  // tips file may exist, so the late result was dropped.
  w.reset();
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.answered.load() == 1; }, 20000));
  QTest::qWait(200);  // time for a wrongly delivered result to arrive
  EXPECT_FALSE(QFile::exists(folder.filePath("tipsupd.dat")));
}

TEST_F(TipsWindowTest, StripAndHomePageLinks) {
  EXPECT_EQ(Find<QLabel>(*w, "lbl4")->text(), "http://www.vantrel.com");
  EXPECT_EQ(Find<TElidedLabel>(*w, "lbl7")->text(), "www.vantrel.com");
  EXPECT_TRUE(Find<QLabel>(*w, "lblTips")->text().isEmpty());
  EXPECT_TRUE(Find<QLabel>(*w, "lblTips")->font().underline());
  EXPECT_EQ(Find<QLabel>(*w, "lblTips")->font().pixelSize(), 13);
  // Links in the theme's link colour.
  for (QLabel* label : {Find<QLabel>(*w, "lbl4"), Find<QLabel>(*w, "lbl7")}) EXPECT_EQ(label->foregroundRole(), QPalette::Link);
  for (QLabel* picture : {Find<QLabel>(*w, "img1"), Find<QLabel>(*w, "img2")}) {
    const QPixmap pixmap = picture->pixmap();
    // Each picture is 88 by 29 device-independent pixels with a transparent top-left pixel.
    ASSERT_EQ(pixmap.deviceIndependentSize(), QSizeF(88, 29));
    EXPECT_EQ(pixmap.toImage().pixelColor(0, 0).alpha(), 0);  // transparent background
  }
  w->tips->HomePageAddress = "https://home.test/";
  // Every label shows a pointing hand. Left clicks open HomePageAddress on all but the empty tips
  // strip; right clicks open nothing.
  for (QLabel* label : {Find<QLabel>(*w, "lblTips"), Find<QLabel>(*w, "img1"), Find<QLabel>(*w, "img2"), Find<QLabel>(*w, "lbl4"), Find<QLabel>(*w, "lbl7")}) {
    SCOPED_TRACE(label->objectName().toStdString());
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(label, Qt::LeftButton);
    QTest::mouseClick(label, Qt::RightButton);  // only the left button clicks
    EXPECT_EQ(opened, label == Find<QLabel>(*w, "lblTips") ? QStringList{} : QStringList{"https://home.test/"});
    opened.clear();
  }
  // From the keyboard: the links take the focus, Enter and Space click.
  for (QLabel* label : {Find<QLabel>(*w, "img1"), Find<QLabel>(*w, "lbl4")}) {
    EXPECT_EQ(label->focusPolicy(), Qt::TabFocus);
    QTest::keyClick(label, Qt::Key_Return);
    QTest::keyClick(label, Qt::Key_Space);
    // Return and Space each click once, so two entries are recorded.
    EXPECT_EQ(opened, (QStringList{"https://home.test/", "https://home.test/"}));
    opened.clear();
  }
  // A file: home-page address opens nothing, just as a tip link with that scheme does not.
  w->tips->HomePageAddress = "file:///etc/passwd";
  QTest::mouseClick(Find<QLabel>(*w, "lbl4"), Qt::LeftButton);
  EXPECT_TRUE(opened.isEmpty());
}

}  // namespace
