// The browse window with the real embedded browser against pages served on
// loopback: opening from the table, Next and the counter, pop-ups, fill and
// collect through the clipboard.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "app/DesktopSetup.h"
#include "app/TFormMain.h"
#include "browse/TBrowseOpener.h"
#include "browse/engine/TBrowseEngine.h"
#include "search/HttpClient.h"
#include "search/ProfileFile.h"
#include "tests/support/TodayStandIn.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QNetworkProxy>
#include <cstdlib>
#include <fstream>
#include "browse/contacts/FindContactsTool.h"
#include "browse/engine/TContactPanel.h"
#include "browse/engine/TfrmBrowse.h"
#include "common/CodePageQt.h"
#include "tests/support/AccessibleTree.h"
#include "tests/support/EventWait.h"
#include "tests/support/FormChildren.h"
#include "tests/support/TestHttpServer.h"
#include "tips/gui/TTipsStrip.h"
#include "widgets/TElidedLabel.h"

using vantrel::test::Find;

namespace vantrel {
namespace {

using test::TestConnection;
using test::TestHttpServer;
using test::TestRequest;

constexpr int kWaitMs = 10000;

bool WaitFor(const std::function<bool()>& done, int timeoutMs = kWaitMs) { return test::WaitFor(done, timeoutMs); }

// A contact page of the finder's fixtures (NAME.html), or one of these:
// "popup" opens the mailto fixture in a new window; "long" has its number
// far down the page, after a link.
std::string ContactPage(const std::string& name) {
  if (name == "popup")
    return "<html><head><title>Popup</title></head><body>"
           "<script>window.open('/contacts/05-mailto.html');</script></body></html>";
  if (name == "dense") {
    // About 1 MB of numbers: the finder works on it for a while.
    std::string page = "<html><head><meta charset='utf-8'><title>Dense</title></head><body>";
    for (int i = 0; page.size() < (1u << 20); ++i)
      page += "<p>手机：138" + std::to_string(10000000 + i) + " 电话：0571-8" + std::to_string(1000000 + i) + "</p>\n";
    return page + "</body></html>";
  }
  if (name == "long")
    return "<html><head><meta charset='utf-8'><title>Long</title></head><body>"
           "<p><a href='mailto:top@example.com'>top</a></p><div style='height: 5000px'></div>"
           "<p>电话：010-62345678</p><div style='height: 5000px'></div></body></html>";
  QFile file(qEnvironmentVariable("VANTREL_SOURCE_DIR") + QStringLiteral("/tests/browse/fixtures/contacts/") +
             QString::fromStdString(name));
  if (!file.open(QIODevice::ReadOnly)) return "<html><body>no such fixture</body></html>";
  return file.readAll().toStdString();
}

// Pages: /page/N has the title "Page N", texts to select, a text input, a
// password input and a text area; /home is the home page; /opener opens
// /page/42 in a new window and /chain opens /opener; /setcookie and
// /showcookie show that logins persist.
void ServePage(TestConnection& conn, const TestRequest& req) {
  std::string body;
  std::vector<std::string> headers{"Content-Type: text/html; charset=utf-8"};
  if (req.target.rfind("/page/", 0) == 0) {
    const std::string n = req.target.substr(6);
    body = "<html><head><title>Page " + n +
           "</title></head><body>"
           "<p id='p'>text of page " +
           n + "</p><p id='mail'>mail" + n +
           "@example.com</p>"
           "<p id='zh'>联系人张三</p><p id='nocopy'>not for copying</p>"
           "<input id='i'><input id='pw' type='password'><textarea id='t'></textarea>"
           "<script>var pastes = 0; document.addEventListener('paste', function () { pastes++; });"
           "var copies = 0; document.addEventListener('copy', function (e) { copies++;"
           "  if (getSelection().toString().indexOf('not for') >= 0) e.preventDefault(); });</script>"
           "</body></html>";
  } else if (req.target.rfind("/contacts/", 0) == 0) {
    body = ContactPage(req.target.substr(10));
    headers = {"Content-Type: text/html"};  // the charset from the page
  } else if (req.target == "/home") {
    body = "<html><head><title>Home</title></head><body>home</body></html>";
  } else if (req.target == "/chain") {
    body =
        "<html><head><title>Chain</title></head><body>"
        "<script>window.open('/opener');</script></body></html>";
  } else if (req.target == "/opener") {
    body =
        "<html><head><title>Opener</title></head><body>"
        "<script>window.open('/page/42');</script></body></html>";
  } else if (req.target.rfind("/setcookie?", 0) == 0) {
    headers.push_back("Set-Cookie: login=" + req.target.substr(11) + "; Max-Age=3600; Path=/");
    body = "<html><head><title>Logged in</title></head><body></body></html>";
  } else if (req.target == "/showcookie") {
    auto it = req.headers.find("cookie");
    body = "<html><head><title>Cookie " + (it == req.headers.end() ? std::string("none") : it->second) +
           "</title></head><body></body></html>";
  } else {
    conn.Send(TestHttpServer::Response(404, "", {}));
    return;
  }
  conn.Send(TestHttpServer::Response(200, body, headers));
}

QString JsString(QWebEnginePage* page, const QString& script) {
  std::optional<QString> result;
  page->runJavaScript(script, 0, [&](const QVariant& v) { result = v.toString(); });
  if (!WaitFor([&] { return result.has_value(); }, kWaitMs)) return QStringLiteral("<no answer>");
  return *result;
}

bool WaitForJs(QWebEnginePage* page, const QString& script, const QString& expected) {
  return WaitFor([&] { return JsString(page, script) == expected; }, kWaitMs);
}

bool WaitForTitle(TfrmBrowse& w, const QString& title) {
  return WaitFor([&] { return w.windowTitle() == title; }, kWaitMs);
}

QString Cell(TFormMain& form, int col, int row) { return LocalToQString(form.resultTable->Cell(col, row)); }

// The browser engine of these tests trusts the test CA of the HTTPS
// stand-ins the way a user adds a CA: a certificate database of its own
// (NSS, made with certutil) in a home folder of the test program's own,
// made before the engine starts. Certificates stay checked.
class TTestCaTrust : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string home = ::testing::TempDir() + "browse-home-" + std::to_string(::getpid());
    const std::string db = home + "/.pki/nssdb";
    const std::string caFile = test::TTodayStandIn().CaFile();
    const std::string commands = "mkdir -p '" + db + "' && certutil -N -d 'sql:" + db +
                                 "' --empty-password && certutil -A -d 'sql:" + db +
                                 "' -n vantrel-test-ca -t C,, -i '" + caFile + "'";
    trusted = std::system(commands.c_str()) == 0;
    if (trusted) ::setenv("HOME", home.c_str(), 1);
  }
  static inline bool trusted = false;
};
[[maybe_unused]] const auto* const kTestCaTrust = ::testing::AddGlobalTestEnvironment(new TTestCaTrust);

class BrowseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // As the program does at its start, before the browser engine starts.
    InstallChineseTranslations(*qApp);
    server_ = new TestHttpServer(ServePage);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override { form_ = MakeForm(); }

  // The browser keeps nothing on disk unless `persistent`, which keeps the
  // program's own per-user profile (in the tests' private data folder).
  static std::unique_ptr<TFormMain> MakeForm(bool persistent = false) {
    auto form = std::make_unique<TFormMain>();
    form->tips->HomePageAddress = Url("/home");
    form->tips->TipsServiceAddress = Url("");
    if (!persistent) form->browse->BrowseProfileFolder.clear();
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }

  static QString Url(const std::string& path) { return QString::fromStdString(server_->base() + path); }

  // Data rows 1 .. rows-1 hold the given addresses (empty text for none).
  void SetAddresses(const std::vector<QString>& addresses) {
    form_->resultTable->SetRowCount(static_cast<int>(addresses.size()) + 1);
    for (size_t i = 0; i < addresses.size(); ++i)
      form_->resultTable->SetCell(5, static_cast<int>(i) + 1, QStringToLocal(addresses[i]));
  }

  // Double-clicks the cell as a user would; while the modal browse window
  // is up, `body` drives it, and the window is closed afterwards. Returns
  // whether a browse window opened.
  static bool DoubleClick(TFormMain& form, int col, int row, const std::function<void(TfrmBrowse&)>& body = {}) {
    bool opened = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* w = qobject_cast<TfrmBrowse*>(QApplication::activeModalWidget());
      if (!w) return;
      poll.stop();
      opened = true;
      if (body) body(*w);
      w->close();
    });
    poll.start();
    const QModelIndex index = form.resultTable->index(row - 1, col);
    Find<TResultGrid>(form, "sgResult")->scrollTo(index);
    // A double-click as the window system delivers it: press, release,
    // double-click, release.
    QWidget* viewport = Find<TResultGrid>(form, "sgResult")->viewport();
    const QPoint at = Find<TResultGrid>(form, "sgResult")->visualRect(index).center();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    poll.stop();
    return opened;
  }
  bool DoubleClick(int col, int row, const std::function<void(TfrmBrowse&)>& body = {}) {
    return DoubleClick(*form_, col, row, body);
  }

  static void Activate(TfrmBrowse& w) {
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
  }
  static void Focus(TfrmBrowse& w, const char* id) {
    JsString(w.WebBrowser1->page(), QStringLiteral("document.getElementById('%1').focus()").arg(QLatin1String(id)));
  }
  // Page 1 loaded, the window active, the element focused, and "before" on
  // the clipboard.
  static void ReadyToFill(TfrmBrowse& w, const char* id) {
    EXPECT_TRUE(WaitForTitle(w, "Page 1"));
    Activate(w);
    Focus(w, id);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  }
  // Selects the element's text in the page (or nothing for an empty id).
  static void Select(TfrmBrowse& w, const char* id) {
    QWebEnginePage* page = w.WebBrowser1->page();
    if (*id)
      JsString(
          page,
          QStringLiteral("getSelection().selectAllChildren(document.getElementById('%1'))").arg(QLatin1String(id)));
    else JsString(page, QStringLiteral("getSelection().removeAllRanges()"));
    EXPECT_TRUE(WaitFor([&] { return page->hasSelection() == (*id != 0); }, kWaitMs));
  }

  static inline TestHttpServer* server_ = nullptr;
  std::unique_ptr<TFormMain> form_;
};

// Keeps the window's whole script out of the failure message.
#define EXPECT_OPENS(call)    \
  do {                        \
    const bool opened = call; \
    ASSERT_TRUE(opened);      \
  } while (false)

int PageRequests(const TestHttpServer& server) {
  int n = 0;
  for (const TestRequest& r : server.requests()) n += r.target.rfind("/page/", 0) == 0 ? 1 : 0;
  return n;
}

TEST_F(BrowseTest, WindowOpensOnTheAddressColumnWithItsLayout) {
  SetAddresses({Url("/page/1"), Url("/page/2")});
  EXPECT_OPENS(DoubleClick(5, 2, [](TfrmBrowse& w) {
    EXPECT_TRUE(w.isModal());
    EXPECT_EQ(w.size(), QSize(722, 559));
    EXPECT_EQ(w.pnl2->width(), 59);
    EXPECT_EQ(w.pnl3->width(), 60);
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
      EXPECT_TRUE(b->isFlat()) << b->objectName().toStdString();
      // Reached by Tab and F6, never focused by a click.
      EXPECT_EQ(b->focusPolicy(), Qt::TabFocus) << b->objectName().toStdString();
    }
    EXPECT_EQ(w.findChildren<QPushButton*>().size(), 25);
    EXPECT_EQ(w.lblCount->text(), "2/2");
    EXPECT_EQ(w.RowCursor, 3);
    // The caption follows the page title; the progress bar ends full.
    EXPECT_TRUE(WaitForTitle(w, "Page 2"));
    EXPECT_TRUE(WaitFor([&] { return w.pb1->value() == 100; }, kWaitMs));
    EXPECT_EQ(w.pb1->maximum(), 100);
    EXPECT_EQ(QApplication::activeModalWidget(), &w);
  }));
  // Closed means destroyed.
  EXPECT_TRUE(form_->findChildren<TfrmBrowse*>().isEmpty());
}

TEST_F(BrowseTest, EveryControlHasANameThatSaysItsColumn) {
  SetAddresses({Url("/page/1")});
  EXPECT_OPENS(DoubleClick(5, 1, [](TfrmBrowse& w) {
    EXPECT_TRUE(WaitForTitle(w, "Page 1"));
    EXPECT_EQ(test::UnnamedControls(&w), QStringList());
    // 邮箱 fills in one column and collects in the other: the names differ.
    QStringList names;
    for (QPushButton* b : w.findChildren<QPushButton*>())
      names << QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name);
    EXPECT_TRUE(names.contains(QStringLiteral("填充邮箱")));
    EXPECT_TRUE(names.contains(QStringLiteral("采集邮箱")));
    EXPECT_EQ(names.removeDuplicates(), 0) << names.join(QLatin1Char(',')).toStdString();
  }));
}

TEST_F(BrowseTest, PagesAreAskedForInChinese) {
  SetAddresses({Url("/page/1")});
  EXPECT_OPENS(DoubleClick(5, 1, [](TfrmBrowse& w) { EXPECT_TRUE(WaitForTitle(w, "Page 1")); }));
  bool asked = false;
  for (const TestRequest& r : server_->requests()) {
    if (r.target != "/page/1") continue;
    const auto language = r.headers.find("accept-language");
    ASSERT_NE(language, r.headers.end());
    EXPECT_EQ(language->second.rfind("zh-CN", 0), 0u) << language->second;
    // The browser the harvest's requests of today's services claim to be.
    EXPECT_EQ(r.headers.at("user-agent"), kBrowserUserAgent);
    asked = true;
  }
  EXPECT_TRUE(asked);
}

TEST_F(BrowseTest, DoubleClickOutsideTheAddressColumnOpensNothing) {
  SetAddresses({Url("/page/1"), Url("/page/2"), Url("/page/3")});
  const int requests = PageRequests(*server_);
  for (int col : {1, 2, 4, 6, 10, 14}) {
    EXPECT_FALSE(DoubleClick(col, 2)) << "column " << col;
  }
  EXPECT_TRUE(form_->findChildren<TfrmBrowse*>().isEmpty());
  EXPECT_EQ(PageRequests(*server_), requests);
}

TEST_F(BrowseTest, NextWalksTheRowsFromTheOpenedRowToTheLast) {
  std::vector<QString> addresses;
  for (int i = 1; i <= 11; ++i) addresses.push_back(Url("/page/" + std::to_string(i)));
  SetAddresses(addresses);  // 12 rows with the header
  EXPECT_OPENS(DoubleClick(5, 3, [](TfrmBrowse& w) {
    for (int row = 3; row <= 11; ++row) {
      EXPECT_EQ(w.lblCount->text(), QStringLiteral("%1/11").arg(row));
      EXPECT_TRUE(WaitForTitle(w, QStringLiteral("Page %1").arg(row)));
      QTest::mouseClick(w.btnNext, Qt::LeftButton);
    }
    // Past the last row Next does nothing.
    EXPECT_EQ(w.lblCount->text(), "11/11");
    EXPECT_EQ(w.RowCursor, 12);
    EXPECT_EQ(w.windowTitle(), "Page 11");
  }));
}

TEST_F(BrowseTest, LastRowThenAppendedRowsAreReached) {
  SetAddresses({Url("/page/1"), Url("/page/2"), Url("/page/3"), Url("/page/4")});
  EXPECT_OPENS(DoubleClick(5, 4, [this](TfrmBrowse& w) {
    EXPECT_EQ(w.lblCount->text(), "4/4");
    EXPECT_TRUE(WaitForTitle(w, "Page 4"));
    w.btnNextClick();
    EXPECT_EQ(w.lblCount->text(), "4/4");
    EXPECT_EQ(w.RowCursor, 5);
    // A running search appends two results, the second with no address yet:
    // it loads the home page.
    for (const QString& address : {Url("/page/5"), QString()}) {
      form_->resultTable->AppendRow();
      form_->resultTable->SetCell(5, form_->resultTable->RowCount() - 1, QStringToLocal(address));
    }
    w.btnNextClick();
    EXPECT_EQ(w.lblCount->text(), "5/6");
    EXPECT_TRUE(WaitForTitle(w, "Page 5"));
    w.btnNextClick();
    EXPECT_EQ(w.lblCount->text(), "6/6");
    EXPECT_TRUE(WaitForTitle(w, "Home"));
  }));
}

TEST_F(BrowseTest, OnlyWebAddressesAreLoaded) {
  const QString bare = Url("/page/5").mid(7);  // "127.0.0.1:port/page/5"
  SetAddresses({Url("/page/1"), "javascript:document.title='owned'", "file:///etc/hostname", "/etc/hostname", bare,
                "data:text/html,<title>data</title>", "JavaScript:document.title='owned'"});
  const auto refused = [](TfrmBrowse& w, int row) {
    EXPECT_TRUE(WaitFor([&] { return w.windowTitle().startsWith(QStringLiteral("不打开此地址")); }))
        << row << ": " << w.windowTitle().toStdString();
    EXPECT_EQ(w.lblCount->text(), QStringLiteral("%1/7").arg(row));
  };
  EXPECT_OPENS(DoubleClick(5, 1, [&](TfrmBrowse& w) {
    ASSERT_TRUE(WaitForTitle(w, "Page 1"));
    for (int row = 2; row <= 7; ++row) {
      QTest::mouseClick(w.btnNext, Qt::LeftButton);
      if (row == 5) EXPECT_TRUE(WaitForTitle(w, "Page 5"));
      else refused(w, row);
    }
  }));
  // A double-click on such a row opens the window with nothing loaded.
  EXPECT_OPENS(DoubleClick(5, 3, [&](TfrmBrowse& w) { refused(w, 3); }));
}

// The only pop-up that `window` owns, once it has appeared.
TfrmBrowse* PopupOf(TfrmBrowse& window) {
  auto own = [&] { return window.findChildren<TfrmBrowse*>(Qt::FindDirectChildrenOnly); };
  return WaitFor([&] { return own().size() == 1; }) ? own().first() : nullptr;
}

TEST_F(BrowseTest, PopupsHaveNoRowAndGoWithTheModalWindow) {
  // The page of row 2 opens a pop-up, whose page opens another one.
  SetAddresses({Url("/page/1"), Url("/chain"), Url("/page/3")});
  form_->resultTable->SetCell(2, 2, "old");
  form_->resultTable->SetCell(2, 3, "old");
  QPointer<TfrmBrowse> first, second;
  EXPECT_OPENS(DoubleClick(5, 2, [&](TfrmBrowse& w) {
    first = PopupOf(w);
    ASSERT_TRUE(first);
    EXPECT_TRUE(WaitForTitle(*first, "Opener"));
    second = PopupOf(*first);
    ASSERT_TRUE(second);
    EXPECT_TRUE(WaitForTitle(*second, "Page 42"));
    for (TfrmBrowse* popup : {first.data(), second.data()}) {
      EXPECT_FALSE(popup->btnNext->isEnabled());
      EXPECT_EQ(popup->lblCount->text(), "0");
      EXPECT_EQ(popup->RowCursor, 0);
      EXPECT_TRUE(popup->isVisible());
      EXPECT_FALSE(popup->isModal());
    }
    // A pop-up's collect writes into the row whose page opened it, even
    // after Next has moved the modal window on.
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    EXPECT_TRUE(WaitForTitle(w, "Page 3"));
    Select(*second, "mail");
    QTest::mouseClick(second->btn11, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return Cell(*form_, 2, 2) == "mail42@example.com"; }));
    // Closing a pop-up only hides it.
    QTest::mouseClick(first->btnClose, Qt::LeftButton);
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(first.isNull());
  }));
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(second.isNull());
  EXPECT_EQ(Cell(*form_, 2, 3), "old");
}

TEST_F(BrowseTest, FillPastesIntoTheFocusedElement) {
  SetAddresses({Url("/page/1")});
  Find<QLineEdit>(*form_, "edtUser")->setText(QStringLiteral("用户abc"));
  Find<QPlainTextEdit>(*form_, "mmoContent")->setPlainText(QStringLiteral("第一行\n第二行\n third"));
  Find<QLineEdit>(*form_, "edtQQ")->setText(QStringLiteral("12345"));
  Find<QPlainTextEdit>(*form_, "mmoDesc2")->setPlainText(QStringLiteral("描述 two"));
  struct Case {
    QPushButton* TfrmBrowse::*button;
    const char* element;
    QString expected;
  };
  const Case cases[] = {
      {&TfrmBrowse::btn1, "i", QStringLiteral("用户abc")},
      {&TfrmBrowse::btn3, "t", QStringLiteral("第一行\n第二行\n third")},
      {&TfrmBrowse::btn8, "i", QStringLiteral("12345")},
      {&TfrmBrowse::btn5, "t", QStringLiteral("描述 two")},
  };
  EXPECT_OPENS(DoubleClick(5, 1, [&](TfrmBrowse& w) {
    ASSERT_TRUE(WaitForTitle(w, "Page 1"));
    Activate(w);
    QWebEnginePage* page = w.WebBrowser1->page();
    for (const Case& c : cases) {
      JsString(page, QStringLiteral("document.getElementById('%1').value = ''").arg(QLatin1String(c.element)));
      Focus(w, c.element);
      QTest::mouseClick(w.*(c.button), Qt::LeftButton);
      EXPECT_TRUE(WaitForJs(page, QStringLiteral("document.getElementById('%1').value").arg(QLatin1String(c.element)),
                            c.expected))
          << c.expected.toStdString();
      // The clipboard keeps the filled text.
      EXPECT_EQ(QGuiApplication::clipboard()->text(), c.expected);
    }
  }));
}

TEST_F(BrowseTest, ButtonsWorkFromTheKeyboardAndFillKeepsThePageFocus) {
  SetAddresses({Url("/page/1")});
  Find<QLineEdit>(*form_, "edtUser")->setText(QStringLiteral("kbd用户"));
  EXPECT_OPENS(DoubleClick(5, 1, [&](TfrmBrowse& w) {
    ReadyToFill(w, "i");
    QWebEnginePage* page = w.WebBrowser1->page();
    // F6 leaves the page for the first fill button; Tab walks on.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), w.btn1);
    QTest::keyClick(w.btn1, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.btn9);
    QTest::keyClick(w.btn9, Qt::Key_Backtab);
    // Space presses the button: the text lands in the field that had the
    // focus in the page, and the page has the focus again.
    QTest::keyClick(w.btn1, Qt::Key_Space);
    EXPECT_TRUE(WaitForJs(page, "document.getElementById('i').value", QStringLiteral("kbd用户")));
    EXPECT_TRUE(w.WebBrowser1->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == w.WebBrowser1);
    // F6 from the page's side again reaches the buttons.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), w.btn1);
  }));
}

TEST_F(BrowseTest, EmptySourceChangesNothing) {
  SetAddresses({Url("/page/1")});
  Find<QLineEdit>(*form_, "edtTitle")->clear();
  Find<QLineEdit>(*form_, "edtMail")->setText(QStringLiteral("me@example.com"));
  EXPECT_OPENS(DoubleClick(5, 1, [&](TfrmBrowse& w) {
    ReadyToFill(w, "i");
    QWebEnginePage* page = w.WebBrowser1->page();
    QTest::mouseClick(w.btn2, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    // A later fill arrives alone: the empty one pasted nothing.
    QTest::mouseClick(w.btn7, Qt::LeftButton);
    EXPECT_TRUE(WaitForJs(page, "document.getElementById('i').value", "me@example.com"));
    EXPECT_EQ(JsString(page, "String(pastes)"), "1");
  }));
}

TEST_F(BrowseTest, PasswordLeavesTheClipboardOnceItIsPasted) {
  SetAddresses({Url("/page/1")});
  Find<QLineEdit>(*form_, "edtPass")->setText(QStringLiteral("s3cret密码"));
  form_->resultTable->SetCell(3, 1, "old");
  EXPECT_OPENS(DoubleClick(5, 1, [&](TfrmBrowse& w) {
    ReadyToFill(w, "pw");
    QWebEnginePage* page = w.WebBrowser1->page();
    QTest::mouseClick(w.btn9, Qt::LeftButton);
    // A collect right away never picks up the password.
    QTest::mouseClick(w.btn12, Qt::LeftButton);
    EXPECT_TRUE(WaitForJs(page, "document.getElementById('pw').value", QStringLiteral("s3cret密码")));
    EXPECT_TRUE(WaitFor([] { return QGuiApplication::clipboard()->text().isEmpty(); }, kWaitMs));
    EXPECT_NE(Cell(*form_, 3, 1), QStringLiteral("s3cret密码"));
  }));
  EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

TEST_F(BrowseTest, CollectWritesTheSelectionIntoTheRowOnDisplay) {
  SetAddresses({Url("/page/1"), Url("/page/2"), Url("/page/3"), Url("/page/4"), Url("/page/5")});
  for (int row = 1; row <= 5; ++row)
    for (int col : {2, 3, 4, 6}) form_->resultTable->SetCell(col, row, "old");
  EXPECT_OPENS(DoubleClick(5, 3, [&](TfrmBrowse& w) {
    ASSERT_TRUE(WaitForTitle(w, "Page 3"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    // With a selection: the selected text, through the code page.
    Select(w, "mail");
    QTest::mouseClick(w.btn11, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return Cell(*form_, 2, 3) == "mail3@example.com"; }, kWaitMs));
    EXPECT_EQ(clipboard->text(), "mail3@example.com");
    Select(w, "zh");
    QTest::mouseClick(w.btn15, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return Cell(*form_, 6, 3) == QStringLiteral("联系人张三"); }, kWaitMs));
    // Without a selection: the clipboard's earlier text.
    Select(w, "");
    clipboard->setText(QStringLiteral("earlier"));
    QTest::mouseClick(w.btn12, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return Cell(*form_, 3, 3) == "earlier"; }, kWaitMs));
    // Non-text content on the clipboard empties the cell.
    auto* image = new QMimeData;
    image->setImageData(QImage(4, 4, QImage::Format_RGB32));
    clipboard->setMimeData(image);
    QTest::mouseClick(w.btn13, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return Cell(*form_, 4, 3).isEmpty(); }, kWaitMs));
    // Overlapping collects: the page refuses the first copy, the second
    // follows at once; each completes with its own copy, in its own column.
    clipboard->setText(QStringLiteral("earlier"));
    Select(w, "nocopy");
    const int copies = JsString(w.WebBrowser1->page(), "String(copies)").toInt();
    QTest::mouseClick(w.btn16, Qt::LeftButton);
    // The page has refused that copy; the collect still waits for it.
    EXPECT_TRUE(WaitForJs(w.WebBrowser1->page(), "String(copies)", QString::number(copies + 1)));
    Select(w, "mail");
    QTest::mouseClick(w.btn17, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return Cell(*form_, 8, 3) == "mail3@example.com"; }, kWaitMs));
    EXPECT_EQ(Cell(*form_, 7, 3), "earlier");
    Select(w, "");
    // 网站 replaces the address of the row on display.
    clipboard->setText(QStringLiteral("http://collected.example/"));
    QTest::mouseClick(w.btn14, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return Cell(*form_, 5, 3) == "http://collected.example/"; }, kWaitMs));
    // After one Next, collecting goes into the next row.
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    ASSERT_TRUE(WaitForTitle(w, "Page 4"));
    Select(w, "mail");
    QTest::mouseClick(w.btn11, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return Cell(*form_, 2, 4) == "mail4@example.com"; }, kWaitMs));
  }));
  // Every other row keeps its texts and its address.
  for (int row : {1, 2, 5}) {
    for (int col : {2, 3, 4, 6}) EXPECT_EQ(Cell(*form_, col, row), "old") << col << "," << row;
    EXPECT_EQ(Cell(*form_, 5, row), Url("/page/" + std::to_string(row)));
  }
  EXPECT_EQ(Cell(*form_, 3, 4), "old");
  // Collected data is unsaved work until exported.
  EXPECT_TRUE(form_->resultTable->HasUnexportedRows());
}

TEST_F(BrowseTest, CookiesStayInTheProfileForTheNextRun) {
  // A value of this run only, so that a cookie of an earlier run cannot pass.
  const std::string value = std::to_string(QDateTime::currentMSecsSinceEpoch());
  form_ = MakeForm(true);
  SetAddresses({Url("/setcookie?" + value)});
  EXPECT_OPENS(DoubleClick(5, 1, [](TfrmBrowse& w) { EXPECT_TRUE(WaitForTitle(w, "Logged in")); }));
  const QString cookieFile = form_->browse->BrowseProfileFolder + QStringLiteral("/Cookies");
  form_.reset();
  // The browser writes the cookie out in the background once the profile is
  // gone; a next run reads what is on disk, so wait until it is there.
  const auto onDisk = [&] {
    QFile file(cookieFile);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(QByteArray::fromStdString(value));
  };
  ASSERT_TRUE(WaitFor(onDisk, 30000)) << "the cookie never reached " << cookieFile.toStdString();
  // A new main window with a new profile over the same folder.
  form_ = MakeForm(true);
  SetAddresses({Url("/showcookie")});
  EXPECT_OPENS(DoubleClick(
      5, 1, [&](TfrmBrowse& w) { EXPECT_TRUE(WaitForTitle(w, QString::fromStdString("Cookie login=" + value))); }));
}

// --- Contact suggestions -------------------------------------------------------

using TFound = std::set<std::pair<int, std::string>>;

// The panel's findings once the page's have been listed.
TFound PanelFindings(TfrmBrowse& w) {
  TFound found;
  for (const TContactFinding& f : w.pnlContacts->Findings()) found.insert({f.column, f.value});
  return found;
}

bool WaitForFindings(TfrmBrowse& w) {
  return WaitFor([&] { return !w.pnlContacts->Findings().empty() && w.pnlContacts->isVisible(); });
}

// Index of the finding of `column` with `value` in the panel.
size_t FindingIndex(TfrmBrowse& w, int column, const std::string& value) {
  const auto& findings = w.pnlContacts->Findings();
  for (size_t i = 0; i < findings.size(); ++i)
    if (findings[i].column == column && findings[i].value == value) return i;
  ADD_FAILURE() << "no finding " << column << " " << value;
  return 0;
}

// Clicks the "采集" button beside a finding.
void ClickCollect(TfrmBrowse& w, int column, const std::string& value) {
  QTreeWidgetItem* item = w.pnlContacts->ItemOf(FindingIndex(w, column, value));
  ASSERT_NE(item, nullptr);
  auto* button = qobject_cast<QToolButton*>(w.pnlContacts->lstContacts->itemWidget(item, 1));
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
}

TFound ExpectedFindings(const std::string& name) {
  QFile file(qEnvironmentVariable("VANTREL_SOURCE_DIR") + QStringLiteral("/tests/browse/fixtures/contacts/") +
             QString::fromStdString(name) + QStringLiteral(".expected"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  TFound out;
  std::istringstream in(file.readAll().toStdString());
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string column = line.substr(0, tab);
    out.insert({column == "wechat" ? contact_column::kWeChat : std::stoi(column), line.substr(tab + 1)});
  }
  return out;
}

// What `vantrel --find-contacts` finds in the fixture NAME.html.
TFound CommandFindings(const std::string& name) {
  const std::string path =
      qEnvironmentVariable("VANTREL_SOURCE_DIR").toStdString() + "/tests/browse/fixtures/contacts/" + name + ".html";
  std::ostringstream out, err;
  EXPECT_EQ(RunFindContactsTool(path, out, err), 0) << err.str();
  TFound found;
  std::istringstream in(out.str());
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    const std::string column = line.substr(0, tab);
    found.insert({column == "wechat" ? contact_column::kWeChat : std::stoi(column), line.substr(tab + 1)});
  }
  return found;
}

TEST_F(BrowseTest, ContactPanelFindsWhatTheCommandFindsOnTheSamePage) {
  // Real-shaped pages of each kind (one in GBK, one with stray apostrophes,
  // hidden keyword blocks, scripts that write numbers): the panel, reading
  // the page the browser shows, lists what the command finds in the file.
  const std::vector<std::string> pages = {"r01-company-contact", "r02-company-cards", "r03-hospital", "r04-university",
                                          "r05-news-footer",     "r06-forum-list",    "r07-shop",     "r08-association",
                                          "r09-government"};
  std::vector<QString> addresses;
  for (const std::string& p : pages) addresses.push_back(Url("/contacts/" + p + ".html"));
  SetAddresses(addresses);
  EXPECT_OPENS(DoubleClick(5, 1, [&](TfrmBrowse& w) {
    for (size_t i = 0; i < pages.size(); ++i) {
      ASSERT_TRUE(WaitForFindings(w)) << pages[i];
      EXPECT_EQ(PanelFindings(w), CommandFindings(pages[i])) << pages[i];
      if (i + 1 == pages.size()) break;
      w.btnNextClick();
      EXPECT_TRUE(WaitFor([&] { return w.pnlContacts->Findings().empty(); }));
    }
  }));
}

TEST_F(BrowseTest, ContactPanelWorksAwayFromTheWindowAndStopsForTheNextPage) {
  SetAddresses({Url("/contacts/dense"), Url("/home"), Url("/contacts/01-plain-footer.html")});
  EXPECT_OPENS(DoubleClick(5, 1, [&](TfrmBrowse& w) {
    // While the finder works on a long page of numbers, the window's events
    // go on: a timer of the window's thread keeps firing.
    int ticksWhileBusy = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticksWhileBusy += w.pnlContacts->Busy() ? 1 : 0; });
    ticker.start(5);
    ASSERT_TRUE(WaitFor([&] { return w.pnlContacts->Busy(); }, 30000));
    ASSERT_TRUE(WaitFor([&] { return !w.pnlContacts->Findings().empty(); }, 60000));
    EXPECT_GE(ticksWhileBusy, 3);
    EXPECT_EQ(w.pnlContacts->Findings().size(), 2 * kMaxFindingsPerColumn);
    // The next page stops the work on the one before: its findings never
    // reach the list of the page after it.
    w.WebBrowser1->setUrl(QUrl(Url("/contacts/dense")));
    ASSERT_TRUE(WaitFor([&] { return w.pnlContacts->Busy(); }, 30000));
    w.btnNextClick();
    ASSERT_TRUE(WaitForTitle(w, "Home"));
    EXPECT_TRUE(WaitFor([&] { return !w.pnlContacts->Busy(); }));
    WaitFor([] { return false; }, 300);
    EXPECT_TRUE(w.pnlContacts->Findings().empty());
    EXPECT_FALSE(w.pnlContacts->isVisible());
    w.btnNextClick();
    ASSERT_TRUE(WaitForFindings(w));
    EXPECT_EQ(PanelFindings(w), ExpectedFindings("01-plain-footer"));
  }));
}

TEST_F(BrowseTest, ContactPanelListsTheFindingsOfThePageOnDisplay) {
  // Plain, table layout, text split over elements, full-width characters,
  // mailto: and QQ links, a GBK page: the panel reads them from the browser
  // and finds what a person collecting by hand would take.
  const std::vector<std::string> pages = {"01-plain-footer", "02-table-layout", "03-split-elements",
                                          "04-fullwidth",    "05-mailto",       "07-gbk-footer"};
  std::vector<QString> addresses;
  for (const std::string& p : pages) addresses.push_back(Url("/contacts/" + p + ".html"));
  addresses.push_back(Url("/home"));
  SetAddresses(addresses);
  EXPECT_OPENS(DoubleClick(5, 1, [&](TfrmBrowse& w) {
    // Nothing found yet: the panel is closed and the layout is as before.
    EXPECT_FALSE(w.pnlContacts->isVisible());
    for (const std::string& p : pages) {
      ASSERT_TRUE(WaitForFindings(w)) << p;
      EXPECT_EQ(PanelFindings(w), ExpectedFindings(p)) << p;
      EXPECT_TRUE(w.pnlContacts->lstContacts->topLevelItemCount() > 0);
      w.btnNextClick();
      // The next page's load clears the list first.
      EXPECT_TRUE(
          WaitFor([&] { return w.pnlContacts->Findings().empty() || PanelFindings(w) != ExpectedFindings(p); }));
    }
    // A page without findings closes the panel again.
    EXPECT_TRUE(WaitForTitle(w, "Home"));
    EXPECT_TRUE(WaitFor([&] { return !w.pnlContacts->isVisible(); }));
    // Its button closes it for pages with findings too.
    w.pnlContacts->btnContacts->setChecked(false);
    w.WebBrowser1->setUrl(QUrl(Url("/contacts/01-plain-footer.html")));
    EXPECT_TRUE(WaitFor([&] { return !w.pnlContacts->Findings().empty(); }));
    EXPECT_FALSE(w.pnlContacts->isVisible());
    QTest::mouseClick(w.pnlContacts->btnContacts, Qt::LeftButton);
    EXPECT_TRUE(w.pnlContacts->isVisible());
  }));
}

TEST_F(BrowseTest, ContactPanelWritesTheRowOnDisplayAndCollectAllOnlyEmptyCells) {
  SetAddresses({Url("/contacts/01-plain-footer.html"), Url("/contacts/02-table-layout.html"), Url("/home")});
  form_->resultTable->SetCell(3, 2, "old phone");
  form_->resultTable->SetCell(6, 2, " ");  // blanks count as empty
  EXPECT_OPENS(DoubleClick(5, 2, [&](TfrmBrowse& w) {
    ASSERT_TRUE(WaitForFindings(w));
    // One click writes one cell: the finding's column in the row on display.
    ClickCollect(w, 7, "0571-86012346");
    EXPECT_EQ(Cell(*form_, 7, 2), "0571-86012346");
    EXPECT_EQ(Cell(*form_, 2, 2), "");
    ClickCollect(w, 3, "0571-86012345");
    EXPECT_EQ(Cell(*form_, 3, 2), "0571-86012345");
    form_->resultTable->SetCell(3, 2, "old phone");
    // 全部采集: the first finding of every column, into empty cells only.
    QTest::mouseClick(w.pnlContacts->btnCollectAll, Qt::LeftButton);
    EXPECT_EQ(Cell(*form_, 2, 2), "lvyuan_tea@163.com");
    EXPECT_EQ(Cell(*form_, 3, 2), "old phone");
    EXPECT_EQ(Cell(*form_, 4, 2), QStringLiteral("杭州绿源茶业有限公司"));
    EXPECT_EQ(Cell(*form_, 6, 2), QStringLiteral("王芳"));
    EXPECT_EQ(Cell(*form_, 8, 2), QStringLiteral("浙江省杭州市西湖区龙井路28号"));
    EXPECT_EQ(Cell(*form_, 9, 2), "15988001234");
    EXPECT_EQ(Cell(*form_, 14, 2), "310013");
    // Nothing goes through the clipboard, and Next moves the row.
    w.btnNextClick();
    ASSERT_TRUE(WaitFor([&] { return w.windowTitle() == "Home"; }));
  }));
  // The other rows are untouched; the address stays.
  for (int col : {2, 3, 4, 6, 7, 8, 9, 14}) {
    EXPECT_EQ(Cell(*form_, col, 1), "") << col;
    EXPECT_EQ(Cell(*form_, col, 3), "") << col;
  }
  EXPECT_EQ(Cell(*form_, 5, 2), Url("/contacts/02-table-layout.html"));
  // 全部采集 is one step of the table's undo; the window's own SetCell
  // before it was no step and ended the history there.
  QAction* undo = Find<TResultGrid>(*form_, "sgResult")->undoAction();
  ASSERT_TRUE(undo->isEnabled());
  EXPECT_TRUE(undo->text().contains(QStringLiteral("全部采集")));
  undo->trigger();
  for (int col : {2, 4, 8, 9, 14}) EXPECT_EQ(Cell(*form_, col, 2), "") << col;
  EXPECT_EQ(Cell(*form_, 6, 2), " ");
  EXPECT_EQ(Cell(*form_, 3, 2), "old phone");
  EXPECT_EQ(Cell(*form_, 7, 2), "0571-86012346");
  EXPECT_FALSE(undo->isEnabled());
  Find<TResultGrid>(*form_, "sgResult")->redoAction()->trigger();
  EXPECT_EQ(Cell(*form_, 2, 2), "lvyuan_tea@163.com");
  EXPECT_EQ(Cell(*form_, 6, 2), QStringLiteral("王芳"));
}

TEST_F(BrowseTest, ContactPanelWritesAWeChatIdIntoTheColumnPicked) {
  SetAddresses({Url("/contacts/r01-company-contact.html")});
  EXPECT_OPENS(DoubleClick(5, 1, [&](TfrmBrowse& w) {
    ASSERT_TRUE(WaitForFindings(w));
    // 全部采集 leaves the WeChat ID out: it has no column.
    QTest::mouseClick(w.pnlContacts->btnCollectAll, Qt::LeftButton);
    QTreeWidgetItem* item = w.pnlContacts->ItemOf(FindingIndex(w, contact_column::kWeChat, "hxjm-sales"));
    ASSERT_NE(item, nullptr);
    auto* button = qobject_cast<QToolButton*>(w.pnlContacts->lstContacts->itemWidget(item, 1));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->menu(), nullptr);
    EXPECT_FALSE(button->accessibleName().isEmpty());
    // Its button's menu offers the columns; the one picked gets the ID.
    QAction* msn = nullptr;
    for (QAction* action : button->menu()->actions())
      if (action->data().toInt() == 11) msn = action;
    ASSERT_NE(msn, nullptr);
    EXPECT_EQ(msn->text(), QStringLiteral("MSN"));
    msn->trigger();
  }));
  EXPECT_EQ(Cell(*form_, 11, 1), "hxjm-sales");
  EXPECT_EQ(Cell(*form_, 2, 1), "sales@hxjm.com.cn");
  for (int col : {12, 13}) EXPECT_EQ(Cell(*form_, col, 1), "") << col;
}

TEST_F(BrowseTest, ContactPanelOfAPopupWritesTheRowOfItsOpener) {
  SetAddresses({Url("/home"), Url("/contacts/popup")});
  EXPECT_OPENS(DoubleClick(5, 2, [&](TfrmBrowse& w) {
    TfrmBrowse* popup = PopupOf(w);
    ASSERT_TRUE(popup);
    ASSERT_TRUE(WaitForFindings(*popup));
    EXPECT_EQ(PanelFindings(*popup), ExpectedFindings("05-mailto"));
    ClickCollect(*popup, 2, "export@nbsunrise.com");
    QTest::mouseClick(popup->pnlContacts->btnCollectAll, Qt::LeftButton);
  }));
  EXPECT_EQ(Cell(*form_, 2, 2), "export@nbsunrise.com");
  EXPECT_EQ(Cell(*form_, 9, 2), "13586429753");
  EXPECT_EQ(Cell(*form_, 2, 1), "");
}

TEST_F(BrowseTest, SelectingAFindingShowsItOnThePage) {
  SetAddresses({Url("/contacts/long")});
  EXPECT_OPENS(DoubleClick(5, 1, [&](TfrmBrowse& w) {
    ASSERT_TRUE(WaitForFindings(w));
    QWebEnginePage* page = w.WebBrowser1->page();
    EXPECT_EQ(JsString(page, "String(window.scrollY)"), "0");
    // A number far down the page: scrolled to and highlighted by the find.
    w.pnlContacts->lstContacts->setCurrentItem(w.pnlContacts->ItemOf(FindingIndex(w, 3, "010-62345678")));
    EXPECT_TRUE(WaitFor([&] { return JsString(page, "String(window.scrollY > 4000)") == "true"; }));
    // A mail address from a link: the link is scrolled to and selected.
    w.pnlContacts->lstContacts->setCurrentItem(w.pnlContacts->ItemOf(FindingIndex(w, 2, "top@example.com")));
    EXPECT_TRUE(WaitForJs(page, "String(getSelection())", "top"));
    EXPECT_TRUE(WaitForJs(page, "String(window.scrollY < 100)", "true"));
  }));
}

using test::TTodayStandIn;

// The verification window's stand-in service and whether it has finished.
std::atomic<TTodayStandIn*> gVerifying{nullptr};
std::atomic<bool> gVerified{false};

TEST_F(BrowseTest, AVerificationOpensOnTheBrowsersProfileAndItsCookieLetsTheBatchGoOn) {
  // A service of the user's own over HTTPS on loopback whose second list
  // page sends the search to its verification page (HTTPS too, opened in
  // the browse window) until the cookie is there.
  ASSERT_TRUE(TTestCaTrust::trusted) << "no certificate database for the browser (certutil, libnss3-tools)";
  TTodayStandIn standIn("vantrel");
  const std::string port = std::to_string(standIn.SearchPort());
  standIn.BlockList(10, TTodayStandIn::Block::Redirect, "verified=1", "https://127.0.0.1:" + port + "/verify?from=s");
  MakePrivateFolder(UserConfigFolder());
  {
    std::ofstream(UserProfileFilePath(), std::ios::trunc) << R"({"profiles": [
      {"siteCode": 3002, "name": "本地", "scheme": "https", "host": "127.0.0.1", "queryTemplate": "/s?wd=${Keys}&pn=${Page}",
       "keysInAddress": "utf8", "percentEncodeKeys": true, "listIsUtf8": true, "areaMarker": "id=\"content_left\"",
       "tolerantScan": true, "itemStart": "<h3", "itemEnd": "</a>", "keepPattern": "^https?://",
       "viaRedirect": true, "redirectKinds": ["locationHeader", "scriptLocation", "metaRefresh"],
       "keysInCount": "utf8", "blockLocation": "/verify"}]})";
  }
  ::chmod(UserProfileFilePath().c_str(), 0600);
  struct Cleanup {
    ~Cleanup() { std::remove(UserProfileFilePath().c_str()); }
  } cleanup;
  form_->dialogs.AnswerNextMessage(QMessageBox::Ok);
  Find<QPushButton>(*form_, "btnReloadSites")->click();
  Find<QComboBox>(*form_, "cbbUrl")
      ->setCurrentIndex(Find<QComboBox>(*form_, "cbbUrl")->findText(QStringLiteral("https://127.0.0.1 (本地)")));
  ASSERT_GE(Find<QComboBox>(*form_, "cbbUrl")->currentIndex(), 0);
  // The harvest trusts the same test CA.
  form_->SearchTestHooks().http.connectTo = {"127.0.0.1:443:127.0.0.1:" + port, "www.baidu.com:443:127.0.0.1:" + port,
                                             "www.example.com:80:127.0.0.1:" + std::to_string(standIn.TargetPort())};
  form_->SearchTestHooks().http.caFile = standIn.CaFile();
  Find<QLineEdit>(*form_, "edtKeys")->clear();
  Find<QLineEdit>(*form_, "edtFreq")->setText(QStringLiteral("3"));
  Find<QLineEdit>(*form_, "edtWait")->setText(QStringLiteral("0"));
  Find<QLineEdit>(*form_, "edtPageCount")->setText(QStringLiteral("2"));
  Find<QPlainTextEdit>(*form_, "mmoBatchKeys")->setPlainText(QStringLiteral("vantrel"));
  QListWidget& sites = *Find<QListWidget>(*form_, "lstBatchSites");
  for (int i = 0; i < sites.count(); ++i)
    if (sites.item(i)->data(Qt::UserRole).toInt() == 3002) sites.item(i)->setCheckState(Qt::Checked);

  // The window offers the verification page; the user clears it there
  // (the page sets its cookie) and closes the window.
  gVerifying = &standIn;
  gVerified = false;
  TBrowseEngine::verifyShown = [](QDialog& dialog) {
    auto* poll = new QTimer(&dialog);
    QObject::connect(poll, &QTimer::timeout, &dialog, [&dialog] {
      for (const TestRequest& r : gVerifying.load()->SearchRequests())
        if (r.target.rfind("/verify", 0) == 0) {
          // The cookie reaches the store just after the page's answer.
          QTimer::singleShot(500, &dialog, [&dialog] {
            gVerified = true;
            dialog.accept();
          });
          return;
        }
    });
    poll->setSingleShot(false);
    poll->start(50);
  };
  form_->dialogs.AnswerNextMessage(QMessageBox::Yes);
  form_->btnStartClick();
  EXPECT_TRUE(QTest::qWaitFor([] { return gVerified.load(); }, 30000));
  QTest::qWait(100);
  TBrowseEngine::verifyShown = nullptr;
  const auto& said = form_->dialogs.messages;
  ASSERT_FALSE(said.empty());
  EXPECT_TRUE(said.back().text.contains(QStringLiteral("服务要求验证"))) << said.back().text.toStdString();
  EXPECT_EQ(Find<TElidedLabel>(*form_, "statProgress")->text(),
            QStringLiteral("服务要求验证: https://127.0.0.1/s?wd=vantrel&pn=10"));
  auto addresses = [&] {
    std::vector<std::string> out;
    for (int row = 1; row < form_->resultTable->RowCount(); ++row)
      if (!form_->resultTable->Cell(5, row).empty()) out.push_back(form_->resultTable->Cell(5, row));
    return out;
  };
  EXPECT_EQ(addresses(), TTodayStandIn::Expected(0));

  // 继续 goes on at the blocked page with the browser's cookie.
  ASSERT_TRUE(Find<QPushButton>(*form_, "btnResume")->isEnabled());
  Find<QPushButton>(*form_, "btnResume")->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form_->SearchRunning(); }, 60000));
  std::vector<std::string> all = TTodayStandIn::Expected(0);
  for (const std::string& a : TTodayStandIn::Expected(10)) all.push_back(a);
  EXPECT_EQ(addresses(), all);
  TestRequest last;
  for (const TestRequest& r : standIn.SearchRequests())
    if (r.target.rfind("/s?", 0) == 0) last = r;
  EXPECT_EQ(last.target, "/s?wd=vantrel&pn=10");
  EXPECT_EQ(last.headers.count("cookie") ? last.headers.at("cookie") : "", "verified=1") << last.raw;
}

TEST_F(BrowseTest, TheBrowseWindowGoesThroughTheProxyTheSearchUses) {
  // A site that only the proxy can reach.
  TTodayStandIn standIn("vantrel", false);
  test::TTestProxy proxy(standIn.SearchPort(), standIn.TargetPort());
  Find<QLineEdit>(*form_, "edtProxy")->setText(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()));
  SetAddresses({QStringLiteral("http://www.example.com/p0a")});
  EXPECT_OPENS(DoubleClick(
      5, 1, [&](TfrmBrowse&) { EXPECT_TRUE(WaitFor([&] { return !standIn.TargetRequests().empty(); }, kWaitMs)); }));
  const std::vector<std::string> hosts = proxy.Hosts();
  EXPECT_NE(std::find(hosts.begin(), hosts.end(), "www.example.com"), hosts.end());
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
}

// A proxy changed between two windows holds from the second window's first
// request: a verification cleared there comes from the search's address.
TEST_F(BrowseTest, AChangedProxyHoldsFromTheNextWindowsFirstRequest) {
  TTodayStandIn standIn("vantrel", false);
  test::TTestProxy first(standIn.SearchPort(), standIn.TargetPort());
  test::TTestProxy second(standIn.SearchPort(), standIn.TargetPort());
  SetAddresses({QStringLiteral("http://www.example.com/p0a"), QStringLiteral("http://www.example.com/p0c")});
  const auto count = [](const test::TTestProxy& proxy) {
    const std::vector<std::string> hosts = proxy.Hosts();
    return std::count(hosts.begin(), hosts.end(), "www.example.com");
  };
  const auto openThrough = [&](const test::TTestProxy& proxy, int row, const char* page) {
    Find<QLineEdit>(*form_, "edtProxy")->setText(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()));
    EXPECT_OPENS(DoubleClick(5, row, [&](TfrmBrowse& w) {
      EXPECT_TRUE(WaitForJs(w.WebBrowser1->page(),
                            QStringLiteral("String(document.body && document.body.innerText.indexOf('vantrel') >= 0)"),
                            QStringLiteral("true")))
          << page;
    }));
  };
  openThrough(first, 1, "first");
  EXPECT_GT(count(first), 0);
  const auto before = count(first);
  openThrough(second, 2, "second");
  EXPECT_GT(count(second), 0);
  EXPECT_EQ(count(first), before);
  Find<QLineEdit>(*form_, "edtProxy")->clear();
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
}

TEST_F(BrowseTest, TheBrowseWindowGoesThroughAnHttpsProxyTheSearchUses) {
  // A site that only the proxy can reach, and a proxy reached over TLS
  // (its certificate from the test CA, which the window trusts as the
  // search does).
  TTodayStandIn standIn("vantrel", false);
  test::TTestProxy proxy(standIn.SearchPort(), standIn.TargetPort(), {}, true);
  form_->SearchTestHooks().http.caFile = standIn.CaFile();
  Find<QLineEdit>(*form_, "edtProxy")->setText(QStringLiteral("https://127.0.0.1:%1").arg(proxy.port()));
  SetAddresses({QStringLiteral("http://www.example.com/p0a")});
  EXPECT_OPENS(DoubleClick(5, 1, [&](TfrmBrowse& w) {
    QWebEnginePage* page = w.WebBrowser1->page();
    EXPECT_TRUE(WaitForJs(page,
                          QStringLiteral("String(document.body && document.body.innerText.indexOf('vantrel') >= 0)"),
                          QStringLiteral("true")));
  }));
  const std::vector<std::string> hosts = proxy.Hosts();
  EXPECT_NE(std::find(hosts.begin(), hosts.end(), "www.example.com"), hosts.end());
  const std::vector<TestRequest> got = standIn.TargetRequests();
  EXPECT_NE(std::find_if(got.begin(), got.end(), [](const TestRequest& r) { return r.target.ends_with("/p0a"); }),
            got.end());

  // A proxy whose certificate the window does not trust: nothing goes
  // through it, the browser shows its page about a proxy error, and once
  // the window is closed the user is told which proxy failed and why.
  form_->SearchTestHooks().http.caFile = test::MakeTestPki({"127.0.0.1"}).caFile;
  const size_t asked = proxy.Hosts().size();
  const size_t said = form_->dialogs.messages.size();
  form_->dialogs.AnswerNextMessage(QMessageBox::Ok);
  EXPECT_OPENS(DoubleClick(5, 1, [&](TfrmBrowse& w) {
    QWebEnginePage* page = w.WebBrowser1->page();
    EXPECT_TRUE(WaitForJs(page, QStringLiteral("String(!!document.body && document.body.innerText.length > 0)"),
                          QStringLiteral("true")));
  }));
  EXPECT_EQ(proxy.Hosts().size(), asked);
  ASSERT_EQ(form_->dialogs.messages.size(), said + 1);
  const QString told = form_->dialogs.messages.back().text;
  EXPECT_TRUE(told.contains(QStringLiteral("127.0.0.1:%1").arg(proxy.port()))) << told.toStdString();

  Find<QLineEdit>(*form_, "edtProxy")->clear();
  form_->SearchTestHooks().http.caFile.clear();
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
}

}  // namespace
}  // namespace vantrel
