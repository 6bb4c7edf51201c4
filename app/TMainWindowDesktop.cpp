/*
 * Adds desktop behaviour to the main form without subclassing it: an object owned by the form
 * wires signals between the form's parts, installs itself as the form's event filter and restores
 * the saved window state. A drag is accepted only when it carries exactly one local project or
 * list file, classified by suffix, and the file is opened after the drop has finished. Closing the
 * form saves its geometry, result columns and current tab to user settings, which the constructor
 * reads back the next time.
 */
#include "app/TMainWindowDesktop.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QWindow>
#include <memory>

#include "app/CommandLine.h"
#include "app/TMainToolbar.h"
#include "app/TSearchSettingsBox.h"
#include "app/TRecentProjects.h"
#include "widgets/ScreenFit.h"
#include "app/TFormMain.h"
#include "common/AppInfo.h"
#include "common/UserSettings.h"
#include "project/gui/TPreparedTextsBox.h"
#include "project/gui/TProjectCommands.h"
#include "tips/gui/TTipsStrip.h"

namespace vantrel {

namespace {

const QString kGeometryKey = QStringLiteral("mainWindow/geometry");
const QString kColumnsKey = QStringLiteral("mainWindow/columns");
const QString kTabKey = QStringLiteral("mainWindow/tab");

enum class TFileKind { Project, List, Other };

// Classifies by the suffix after the last dot, lower-cased: "A.VXP" is a project,
// "names.backup.CSV" is a list, and a name with no dot is Other.
TFileKind KindOf(const QString& fileName) {
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  if (suffix == QLatin1String("vxp")) return TFileKind::Project;
  if (suffix == QLatin1String("txt") || suffix == QLatin1String("lst") || suffix == QLatin1String("csv"))
    return TFileKind::List;
  return TFileKind::Other;
}

// The one local file a drag carries, or empty.
QString DraggedFile(const QMimeData* data) {
  // Two files dropped at once, a URL that is not a local file, or a drag with no URLs all give an
  // empty string, so the drag is refused.
  if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().front().isLocalFile()) return {};
  const QString file = data->urls().front().toLocalFile();
  return KindOf(file) == TFileKind::Other ? QString() : file;
}

}  // namespace

TMainWindowDesktop::TMainWindowDesktop(TFormMain* form) : QObject(form), form_(form) {
  setObjectName(QStringLiteral("desktop"));
  connect(form_->edtKeys, &QLineEdit::returnPressed, form_->btnStart, &QPushButton::click);
  // Links clicked in the results table go to the tips strip's opener; while that opener is unset
  // they are ignored.
  form_->sgResult->openUrl = [this](const QUrl& url) {
    if (form_->tips->openUrl) form_->tips->openUrl(url);
  };
  // Each project file the commands report goes to the front of the recent list; Add is static, so
  // this object only bounds the connection's lifetime.
  connect(form_->project, &TProjectCommands::ProjectFileUsed, this, &TRecentProjects::Add);
  connect(form_->recent, &TRecentProjects::OpenRequested, form_->project, &TProjectCommands::OpenFile);
  // F1: the About box.
  auto* about = new QAction(QStringLiteral("关于"), form_);
  about->setObjectName(QStringLiteral("actAbout"));
  about->setShortcut(QKeySequence(Qt::Key_F1));
  connect(about, &QAction::triggered, this, &TMainWindowDesktop::ShowAbout);
  form_->addAction(about);
  // The table calls this to learn whether a search is in progress.
  form_->sgResult->busy = [this] { return form_->SearchRunning(); };

  SetTabOrder();
  form_->setAcceptDrops(true);
  form_->installEventFilter(this);
  // RestoreState runs before FitToScreen, so the fitting acts on the restored geometry.
  RestoreState();
  FitToScreen(form_);
}

// --- keyboard -----------------------------------------------------------------

void TMainWindowDesktop::SetTabOrder() {
  // Search tab: where to search, what, from which page, how often; the
  // commands; the table. Then the toolbar.
  const QList<QWidget*> order = QList<QWidget*>{form_->cbbUrl,   form_->edtKeys,  form_->edtPage,   form_->edtFreq,
                                                form_->btnStart, form_->btnStop,  form_->btnResult, form_->btnImport,
                                                form_->sgResult} +
                                 form_->toolbar_->TabOrder();
  // Links each widget to the next: for a, b, c this sets a to b and b to c; a list of fewer than
  // two widgets sets nothing.
  for (int i = 0; i + 1 < order.size(); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
  // Settings tab: the two numbers, then the texts down the left column and
  // the right column, as they read.
  const QList<QWidget*> settings = form_->grp1->TabOrder() + form_->grp2->TabOrder();
  for (int i = 0; i + 1 < settings.size(); ++i) QWidget::setTabOrder(settings[i], settings[i + 1]);
}

// --- About box ----------------------------------------------------------------

QString TMainWindowDesktop::AboutText() {
  // %3 appears twice and arg fills both places with the home-page address; %4 takes the Qt version
  // the program is running with.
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
             "<li>gumbo (HTML5 解析器): Apache 2.0</li>"
             "<li>nlohmann-json (JSON for Modern C++): MIT</li></ul>")
      .arg(kAppTitle, VersionNumber(), kHomePageAddress, QString::fromLatin1(qVersion()));
}

QMessageBox* TMainWindowDesktop::NewAboutBox() {
  // The form is the parent, so a box its caller does not delete lives until the window does;
  // RichText makes the link and the list render.
  auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("关于 ") + kAppTitle, AboutText(), QMessageBox::Ok,
                              form_);
  box->setObjectName(QStringLiteral("aboutBox"));
  box->setTextFormat(Qt::RichText);
  box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64, QIcon::Normal));
  return box;
}

void TMainWindowDesktop::ShowAbout() {
  // Deletes the box as soon as the modal exec returns, instead of leaving it under the form.
  std::unique_ptr<QMessageBox> box(NewAboutBox());
  box->exec();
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
        // The enter event is consumed either way; only acceptProposedAction lets a later drop
        // through, so any other drag is refused.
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
      // Saves the state and then falls through to the base filter, which does not consume the
      // event, so the window still closes.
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
  // Each key is applied only when it is present, so a first run keeps the form's own size and
  // column layout.
  if (settings.contains(kGeometryKey)) form_->restoreGeometry(settings.value(kGeometryKey).toByteArray());
  if (settings.contains(kColumnsKey)) {
    QHeaderView* header = form_->sgResult->horizontalHeader();
    header->restoreState(settings.value(kColumnsKey).toByteArray());
    // Whatever was stored, column 0 stays hidden and the rows unsorted.
    header->setSectionHidden(0, true);
    header->setSortIndicatorShown(false);
  }
  const int tab = settings.value(kTabKey, 0).toInt();
  // A stored index outside the current tabs, such as 4 when there are 3, is ignored and the
  // default tab stays.
  if (tab >= 0 && tab < form_->pgc1->count()) form_->pgc1->setCurrentIndex(tab);
}

}  // namespace vantrel
