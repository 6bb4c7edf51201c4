// Draws a window of the program headless and saves it as a PNG picture:
// the main window as it looks after a search, with a few collected contacts
// (the README's screenshot), or another view of it.
//
//   vantrel_screenshot OUT.png [main|settings|browse|about|dark]
//
// For the 200 % picture, run "main" with QT_SCALE_FACTOR=2.
// Runs headless (QT_QPA_PLATFORM=offscreen). The addresses and contacts are
// made up (reserved example domains and numbers); no network is used.
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStyleFactory>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <memory>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

#include "app/DesktopSetup.h"
#include "app/TFormMain.h"
#include "app/TMainWindowDesktop.h"
#include "browse/engine/BrowserSetup.h"
#include "browse/IBrowseSource.h"
#include "browse/engine/TfrmBrowse.h"
#include "common/CodePageQt.h"
#include "tips/gui/TTipsStrip.h"

namespace {

// A control of the main window by its object name (the window keeps its
// controls to itself).
template <typename T>
T* Control(QObject& window, const char* name) {
  // findChild looks through every descendant for an object of type T whose objectName equals
  // `name` exactly; each caller dereferences the result at once, so every name used below must
  // stay the object name of a control of that type.
  return window.findChild<T*>(QString::fromLatin1(name));
}

// One made-up result row; main writes its five texts into the address, email, phone, company and
// contact cells of one row of the result table.
struct TSampleRow {
  const char* address;
  const char* company;
  const char* contact;
  const char* phone;
  const char* email;
};

// Twelve rows, and three of them carry contact details; twelve is also the count that the status
// panel shows after the loop and the "3/12" of the browse view.
const TSampleRow kRows[] = {
    {"http://bbs.example.com/thread-20417-1-1.html", "示例装饰工程有限公司", "王先生", "010-55550123",
     "service@example.com"},
    {"http://www.example.net/forum/viewthread.php?tid=8832", "", "", "", ""},
    {"http://tieba.example.org/p/3310098752", "", "", "", ""},
    {"http://club.example.com/home/space-uid-5521.html", "样板家居设计工作室", "李女士", "021-55550456", ""},
    {"http://www.example.com/news/2026/1103/zhuangxiu.html", "", "", "", ""},
    {"http://bbs.example.net/forum.php?mod=viewthread&tid=107", "", "", "", ""},
    {"http://zhidao.example.com/question/91234.html", "", "", "", ""},
    {"http://www.example.org/company/contact.asp", "范例建材商行", "赵经理", "0755-55550789",
     "sales@example.org"},
    {"http://bbs.example.com/thread-20533-1-1.html", "", "", "", ""},
    {"http://www.example.net/ask/20261127/456.html", "", "", "", ""},
    {"http://home.example.org/blog/archives/3391", "", "", "", ""},
    {"http://bbs.example.org/dispbbs.asp?boardid=6&id=1208", "", "", "", ""},
};

// What the browse window reads: a made-up page and the window's texts.
class TSampleSource : public vantrel::IBrowseSource {
 public:
  int RowCount() const override { return 13; }
  // Every address and the home page are about:blank, so the browse view never goes to the network;
  // the page it shows is put in with setHtml.
  QString Address(int) const override { return QStringLiteral("about:blank"); }
  QString HomePage() const override { return QStringLiteral("about:blank"); }
  QString PreparedText(vantrel::TPreparedText) const override { return {}; }
  QString Cell(int, int) const override { return {}; }
  void WriteCell(int, int, const QString&) override {}
};

// The page shown in the browse view: a posting form filled with the user, title and content that
// main also types into the main window's settings tab.
const char kSamplePage[] = R"(<html><head><meta charset="utf-8"><title>示例论坛 - 发表新帖</title></head>
<body style="font-family: sans-serif; margin: 16px">
<h3>发表新帖</h3>
<p>用户名 <input value="Lumako"> 密码 <input type="password" value="secret"></p>
<p>标题 <input size="40" value="装修设计, 欢迎咨询"></p>
<p>内容<br><textarea rows="8" cols="50">示例装饰工程有限公司承接家庭装修。</textarea></p>
<p>联系方式: 王先生 010-55550123 service@example.com</p>
<button>发表帖子</button></body></html>)";

// Colours for the "dark" view, which main sets together with the Fusion style so that the controls
// are drawn with this palette's roles.
QPalette DarkPalette() {
  QPalette p;
  const QColor window(45, 45, 48), base(30, 30, 30), text(220, 220, 220);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Highlight, QColor(38, 79, 120));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor(110, 170, 255));
  p.setColor(QPalette::LinkVisited, QColor(120, 200, 120));
  p.setColor(QPalette::ToolTipBase, window);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, QColor(140, 140, 140));
  return p;
}

// The format is given as PNG, so the file is written as PNG whatever the extension of `path`;
// `path` is read in the local 8-bit encoding.
bool Save(const QPixmap& picture, const char* path) {
  if (picture.save(QString::fromLocal8Bit(path), "PNG")) return true;
  std::fprintf(stderr, "cannot write %s\n", path);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Takes the output path and an optional view name; any other number of arguments prints the
  // usage and returns 2, the same code as an unknown view.
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s OUT.png [main|settings|browse|about|dark]\n", argv[0]);
    return 2;
  }
  const QString view = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("main");
  vantrel::PrepareBrowserEngine();
  QApplication app(argc, argv);
  // Set before the window is made, because per-user paths such as those of TUserSettings are built
  // from the application name.
  QApplication::setApplicationName(QStringLiteral("vantrel-search"));
  vantrel::InstallChineseTranslations(app);
  // Only the dark view changes the style and the palette; every other view draws with the default
  // ones.
  if (view == QLatin1String("dark")) {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(DarkPalette());
  }

  vantrel::TFormMain window;
  Control<QComboBox>(window, "cbbUrl")->setCurrentIndex(1);
  Control<QLineEdit>(window, "edtKeys")->setText(QStringLiteral("装修 论坛"));
  // The settings view grabs the same main window with the second tab showing; every other view
  // shows the first tab.
  Control<QTabWidget>(window, "pgc1")->setCurrentIndex(view == QLatin1String("settings") ? 1 : 0);

  using vantrel::QStringToLocal;
  // Each AppendRow comes before the increment, so the cells go to rows 1 through 12; after the
  // loop `row` is 12, the figure the status panel shows.
  int row = 0;
  for (const TSampleRow& sample : kRows) {
    window.resultTable->AppendRow();
    ++row;
    window.resultTable->SetCell(vantrel::kAddressColumn, row, sample.address);
    // Company and contact are Chinese, so they are converted from UTF-8 to the local code page;
    // the address, phone and email are ASCII and are stored as they are.
    window.resultTable->SetCell(4, row, QStringToLocal(QString::fromUtf8(sample.company)));
    window.resultTable->SetCell(6, row, QStringToLocal(QString::fromUtf8(sample.contact)));
    window.resultTable->SetCell(3, row, sample.phone);
    window.resultTable->SetCell(2, row, sample.email);
  }
  Control<QLabel>(window, "statPanel0")->setText(QStringLiteral("当前搜索结果: ") + QString::number(row));
  // Enabled the way it is once there are results to export.
  Control<QPushButton>(window, "btnResult")->setEnabled(true);
  // A tip shown the way the strip shows one (elided to its width), without
  // a download.
  window.tips->TipsLoaded = true;
  window.tips->TipsList = {QStringLiteral("提示: 双击网址打开浏览窗口, 用“填充”按钮把准备好的文字填入网页。")};
  window.tips->Tick();
  // The settings tab is filled in for every view, so the settings and browse pictures show a
  // project with its prepared texts.
  Control<QLineEdit>(window, "edtVendor")->setText(QStringLiteral("示例装饰工程有限公司"));
  Control<QLineEdit>(window, "edtUser")->setText(QStringLiteral("Lumako"));
  Control<QLineEdit>(window, "edtPass")->setText(QStringLiteral("secret"));
  Control<QLineEdit>(window, "edtTitle")->setText(QStringLiteral("装修设计, 欢迎咨询"));
  Control<QPlainTextEdit>(window, "mmoContent")->setPlainText(QStringLiteral("示例装饰工程有限公司承接家庭装修、办公室装修。\n电话: 010-55550123"));
  Control<QLineEdit>(window, "edtWeb")->setText(QStringLiteral("http://www.example.com/"));
  Control<QLineEdit>(window, "edtMail")->setText(QStringLiteral("service@example.com"));
  Control<QPlainTextEdit>(window, "mmoDesc1")->setPlainText(QStringLiteral("专业设计团队"));
  Control<QPlainTextEdit>(window, "mmoDesc2")->setPlainText(QStringLiteral("十年施工经验"));

  window.show();
  // Lets the pending layout and show events run before the grab, so the window is pictured at its
  // final size.
  QApplication::processEvents();
  if (view == QLatin1String("main") || view == QLatin1String("settings") || view == QLatin1String("dark"))
    return Save(window.grab(), argv[1]) ? 0 : 1;

  if (view == QLatin1String("about")) {
    // The unique_ptr deletes the box on either return; the box is shown and the events are run
    // first so that it has its size when grabbed.
    std::unique_ptr<QMessageBox> box(window.desktop->NewAboutBox());
    box->show();
    QApplication::processEvents();
    return Save(box->grab(), argv[1]) ? 0 : 1;
  }

  if (view == QLatin1String("browse")) {
    TSampleSource source;
    // Both the profile and the browse window have the main window as their parent; the browse
    // window is still deleted by hand before main returns.
    auto* profile = new QWebEngineProfile(&window);
    auto* browse = new vantrel::TfrmBrowse(&source, &window, profile);
    browse->RowCursor = 3;
    browse->lblCount->setText(QStringLiteral("3/12"));
    QEventLoop loaded;
    // The quit on loadFinished and the 15 s timeout are both wired before setHtml, so a load that
    // finishes at once is not missed and a load that never reports back cannot stop the run.
    QObject::connect(browse->WebBrowser1, &QWebEngineView::loadFinished, &loaded, &QEventLoop::quit);
    QTimer::singleShot(15000, &loaded, &QEventLoop::quit);
    browse->WebBrowser1->setHtml(QString::fromUtf8(kSamplePage));
    browse->show();
    loaded.exec();
    // Time for the page to be drawn.
    QEventLoop settle;
    // After loading, 1.5 s more so that the page has been painted before the grab.
    QTimer::singleShot(1500, &settle, &QEventLoop::quit);
    settle.exec();
    const bool ok = Save(browse->grab(), argv[1]);
    delete browse;
    return ok ? 0 : 1;
  }
  // Any other view name returns 2.
  std::fprintf(stderr, "unknown view\n");
  return 2;
}
