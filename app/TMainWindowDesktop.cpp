#include "app/TMainWindowDesktop.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>
#include <QWindow>
#include <memory>

#include "app/CommandLine.h"
#include "widgets/ScreenFit.h"
#include "app/TFormMain.h"
#include "common/AppInfo.h"
#include "common/UserSettings.h"
#include "project/gui/TProjectCommands.h"
#include "tips/gui/TTipsStrip.h"

namespace vantrel {

namespace {

const QString kRecentKey = QStringLiteral("recentProjects");
const QString kGeometryKey = QStringLiteral("mainWindow/geometry");
const QString kColumnsKey = QStringLiteral("mainWindow/columns");
const QString kTabKey = QStringLiteral("mainWindow/tab");

enum class TFileKind { Project, List, Other };

TFileKind KindOf(const QString& fileName) {
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  if (suffix == QLatin1String("vxp")) return TFileKind::Project;
  if (suffix == QLatin1String("txt") || suffix == QLatin1String("lst") || suffix == QLatin1String("csv"))
    return TFileKind::List;
  return TFileKind::Other;
}

// The one local file a drag carries, or empty.
QString DraggedFile(const QMimeData* data) {
  if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().front().isLocalFile()) return {};
  const QString file = data->urls().front().toLocalFile();
  return KindOf(file) == TFileKind::Other ? QString() : file;
}

}  // namespace

TMainWindowDesktop::TMainWindowDesktop(TFormMain* form) : QObject(form), form_(form) {
  setObjectName(QStringLiteral("desktop"));
  // The window's content scrolls instead of pushing the window past a small
  // screen; at ordinary sizes nothing scrolls and nothing changes.
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("centralScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(form_->takeCentralWidget());
  form_->setCentralWidget(scroll);

  // "停止(T)" with its T as a real mnemonic: Alt+T stops instead of typing
  // a "t" into the box that has the focus.
  form_->btnStop->setText(QStringLiteral("停止(&T)"));
  connect(form_->edtKeys, &QLineEdit::returnPressed, form_->btnStart, &QPushButton::click);
  form_->sgResult->openUrl = [this](const QUrl& url) {
    if (form_->tips->openUrl) form_->tips->openUrl(url);
  };
  form_->project->projectFileUsed = &TMainWindowDesktop::AddRecentProject;
  form_->sgResult->busy = [this] { return form_->SearchRunning(); };

  AddRecentButton();
  AddShortcuts();
  SetTabOrder();
  form_->setAcceptDrops(true);
  form_->installEventFilter(this);
  RestoreState();
  FitToScreen(form_);
}

// --- keyboard -----------------------------------------------------------------

void TMainWindowDesktop::AddShortcuts() {
  struct TKey {
    QKeySequence key;
    const char* name;
    std::function<void()> run;
  };
  // A button's shortcut does what a click does, and nothing while the button
  // is disabled.
  const TKey keys[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_N), "scNew", [this] { form_->btnNew->click(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_O), "scOpen", [this] { form_->btnOpen->click(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_S), "scSave", [this] { form_->btnSave->click(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_Q), "scClose", [this] { form_->btnClose->click(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_E), "scExport", [this] { form_->btnResult->click(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_I), "scImport", [this] { form_->btnImport->click(); }},
      {QKeySequence(Qt::Key_Escape), "scStop", [this] { form_->btnStop->click(); }},
      {QKeySequence(Qt::Key_F1), "scAbout", [this] { ShowAbout(); }},
  };
  for (const TKey& k : keys) {
    auto* shortcut = new QShortcut(k.key, form_);
    shortcut->setObjectName(QString::fromLatin1(k.name));
    connect(shortcut, &QShortcut::activated, this, k.run);
  }
  form_->btnNew->setToolTip(QStringLiteral("新建项目 (Ctrl+N)"));
  form_->btnOpen->setToolTip(QStringLiteral("打开项目 (Ctrl+O)"));
  form_->btnSave->setToolTip(QStringLiteral("保存项目 (Ctrl+S)"));
  form_->btnClose->setToolTip(QStringLiteral("关闭程序 (Ctrl+Q)"));
  form_->btnResult->setToolTip(QStringLiteral("导出搜索结果 (Ctrl+E)"));
  form_->btnImport->setToolTip(QStringLiteral("导入搜索结果 (Ctrl+I)"));
  form_->btnStop->setToolTip(QStringLiteral("停止搜索 (Esc)"));
}

void TMainWindowDesktop::SetTabOrder() {
  // Search tab: where to search, what, from which page, how often; the
  // commands; the table. Then the toolbar.
  const QList<QWidget*> order = {form_->cbbUrl,    form_->edtKeys,   form_->edtPage,  form_->edtFreq,
                                 form_->btnStart,  form_->btnStop,   form_->btnResult, form_->btnImport,
                                 form_->sgResult,  form_->btnNew,    form_->btnOpen,  recentButton_,
                                 form_->btnSave,   form_->btnClose};
  for (int i = 0; i + 1 < order.size(); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
  // Settings tab: the two numbers, then the texts down the left column and
  // the right column, as they read.
  const QList<QWidget*> settings = {form_->edtWait,  form_->edtPageCount, form_->edtVendor, form_->edtUser,
                                    form_->edtPass,  form_->edtTitle,     form_->edtWeb,    form_->edtMail,
                                    form_->edtQQ,    form_->mmoContent,   form_->mmoDesc1,  form_->mmoDesc2};
  for (int i = 0; i + 1 < settings.size(); ++i) QWidget::setTabOrder(settings[i], settings[i + 1]);
}

// --- About box ----------------------------------------------------------------

QString TMainWindowDesktop::AboutText() {
  return QStringLiteral(
             "<h3>%1</h3><p>版本 %2</p>"
             "<p>搜索可发布推广信息的网页, 并采集联系方式。</p>"
             "<p>主页: <a href=\"%3\">%3</a></p>"
             "<p>Copyright © 2026 Vantrel.</p>"
             "<p>本程序使用的开源软件及其许可证:</p><ul>"
             "<li>Qt %4 (Widgets, XML, WebEngine): GNU LGPL 3.0</li>"
             "<li>Chromium (Qt WebEngine 所含): BSD 3-Clause 等</li>"
             "<li>libcurl: curl 许可证 (MIT/X 类)</li>"
             "<li>OpenSSL (libcurl 所用): Apache 2.0</li>"
             "<li>libsodium: ISC 许可证</li>"
             "<li>RE2: BSD 3-Clause</li>"
             "<li>nlohmann-json (JSON for Modern C++): MIT</li></ul>")
      .arg(kAppTitle, VersionNumber(), kHomePageAddress, QString::fromLatin1(qVersion()));
}

QMessageBox* TMainWindowDesktop::NewAboutBox() {
  auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("关于 ") + kAppTitle, AboutText(), QMessageBox::Ok,
                              form_);
  box->setObjectName(QStringLiteral("aboutBox"));
  box->setTextFormat(Qt::RichText);
  box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64, QIcon::Normal));
  return box;
}

void TMainWindowDesktop::ShowAbout() {
  std::unique_ptr<QMessageBox> box(NewAboutBox());
  box->exec();
}

// --- recent projects ------------------------------------------------------------

QStringList TMainWindowDesktop::RecentProjects() { return TUserSettings().value(kRecentKey).toStringList(); }

void TMainWindowDesktop::AddRecentProject(const QString& fileName) {
  const QString path = QFileInfo(fileName).absoluteFilePath();
  QStringList list = RecentProjects();
  list.removeAll(path);
  list.prepend(path);
  while (list.size() > kRecentCount) list.removeLast();
  TUserSettings().setValue(kRecentKey, list);
}

void TMainWindowDesktop::RemoveRecentProject(const QString& fileName) {
  QStringList list = RecentProjects();
  list.removeAll(fileName);
  TUserSettings().setValue(kRecentKey, list);
}

void TMainWindowDesktop::AddRecentButton() {
  recentButton_ = new QToolButton;
  recentButton_->setObjectName(QStringLiteral("btnRecent"));
  // A narrow arrow beside 打开项目, so that the toolbar keeps its width.
  recentButton_->setText(QStringLiteral("最近的项目"));
  recentButton_->setAccessibleName(QStringLiteral("最近的项目"));
  recentButton_->setToolTip(QStringLiteral("打开最近使用过的项目"));
  recentButton_->setArrowType(Qt::DownArrow);
  recentButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  recentButton_->setPopupMode(QToolButton::InstantPopup);
  recentButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  recentButton_->setFocusPolicy(Qt::StrongFocus);
  recentMenu_ = new QMenu(recentButton_);
  recentMenu_->setObjectName(QStringLiteral("mnuRecent"));
  connect(recentMenu_, &QMenu::aboutToShow, this, &TMainWindowDesktop::RebuildRecentMenu);
  recentButton_->setMenu(recentMenu_);
  auto* row = qobject_cast<QHBoxLayout*>(form_->btnOpen->parentWidget()->layout());
  row->insertWidget(row->indexOf(form_->btnOpen) + 1, recentButton_);
}

QMenu* TMainWindowDesktop::RecentMenu() {
  RebuildRecentMenu();
  return recentMenu_;
}

void TMainWindowDesktop::RebuildRecentMenu() {
  recentMenu_->clear();
  const QStringList list = RecentProjects();
  int n = 0;
  for (const QString& path : list) {
    ++n;
    // "&1 name.vxp" for the first nine: a digit picks the entry.
    const QString number = n < 10 ? QStringLiteral("&%1  ").arg(n) : QStringLiteral("%1  ").arg(n);
    QString name = QFileInfo(path).fileName();
    QAction* action = recentMenu_->addAction(number + name.replace(QLatin1Char('&'), QStringLiteral("&&")));
    action->setToolTip(path);
    action->setData(path);
    connect(action, &QAction::triggered, this, [this, path] {
      if (!QFileInfo::exists(path)) RemoveRecentProject(path);
      form_->project->OpenFile(path);
    });
  }
  if (list.isEmpty()) recentMenu_->addAction(QStringLiteral("(无)"))->setEnabled(false);
  recentMenu_->addSeparator();
  QAction* clear = recentMenu_->addAction(QStringLiteral("清除列表"), this, [] { TUserSettings().remove(kRecentKey); });
  clear->setEnabled(!list.isEmpty());
}

// --- dropped files ---------------------------------------------------------------

bool TMainWindowDesktop::OpenDroppedFile(const QString& fileName) {
  switch (KindOf(fileName)) {
    case TFileKind::Project:
      form_->project->OpenFile(fileName);
      return true;
    case TFileKind::List:
      // An import is refused, as its button is, while a search runs.
      if (!form_->btnImport->isEnabled()) return false;
      form_->project->ImportListFile(fileName);
      return true;
    case TFileKind::Other:
      break;
  }
  return false;
}

bool TMainWindowDesktop::eventFilter(QObject* watched, QEvent* event) {
  if (watched == form_) {
    switch (event->type()) {
      case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        if (!DraggedFile(drag->mimeData()).isEmpty()) drag->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString file = DraggedFile(drop->mimeData());
        if (!file.isEmpty()) {
          drop->acceptProposedAction();
          // After the drag has ended, so that a message box does not stall
          // the file manager's drag.
          QMetaObject::invokeMethod(this, [this, file] { OpenDroppedFile(file); }, Qt::QueuedConnection);
        }
        return true;
      }
      case QEvent::Close:
        SaveState();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

// --- window state ------------------------------------------------------------------

void TMainWindowDesktop::SaveState() {
  TUserSettings settings;
  settings.setValue(kGeometryKey, form_->saveGeometry());
  settings.setValue(kColumnsKey, form_->sgResult->horizontalHeader()->saveState());
  settings.setValue(kTabKey, form_->pgc1->currentIndex());
}

void TMainWindowDesktop::RestoreState() {
  TUserSettings settings;
  if (settings.contains(kGeometryKey)) form_->restoreGeometry(settings.value(kGeometryKey).toByteArray());
  if (settings.contains(kColumnsKey)) {
    QHeaderView* header = form_->sgResult->horizontalHeader();
    header->restoreState(settings.value(kColumnsKey).toByteArray());
    // Whatever was stored, column 0 stays hidden and the rows unsorted.
    header->setSectionHidden(0, true);
    header->setSortIndicatorShown(false);
  }
  const int tab = settings.value(kTabKey, 0).toInt();
  if (tab >= 0 && tab < form_->pgc1->count()) form_->pgc1->setCurrentIndex(tab);
}

}  // namespace vantrel
