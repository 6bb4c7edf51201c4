/*
 * Keeps the recent-projects list in user settings, read afresh on every call rather than cached,
 * and presents it as a down-arrow tool button whose menu is rebuilt each time it opens. Add and
 * Remove rewrite the stored list; choosing a menu entry emits OpenRequested with the stored path.
 */
#include "app/TRecentProjects.h"

#include <QFileInfo>
#include <QMenu>
#include <QToolButton>

#include "common/UserSettings.h"

namespace vantrel {

namespace {

const QString kRecentKey = QStringLiteral("recentProjects");

}  // namespace

TRecentProjects::TRecentProjects(QObject* parent) : QObject(parent), button_(new QToolButton), menu_(nullptr) {
  button_->setObjectName(QStringLiteral("btnRecent"));
  // A narrow arrow beside 打开项目, so that the toolbar keeps its width.
  button_->setText(QStringLiteral("最近的项目"));
  button_->setAccessibleName(QStringLiteral("最近的项目"));
  button_->setToolTip(QStringLiteral("打开最近使用过的项目"));
  button_->setArrowType(Qt::DownArrow);
  button_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button_->setPopupMode(QToolButton::InstantPopup);
  button_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  button_->setFocusPolicy(Qt::StrongFocus);
  menu_ = new QMenu(button_);
  menu_->setObjectName(QStringLiteral("mnuRecent"));
  // Rebuilding on each opening shows any changes made by Add, Remove or clearing since the menu
  // was last shown.
  connect(menu_, &QMenu::aboutToShow, this, &TRecentProjects::Rebuild);
  button_->setMenu(menu_);
}

QStringList TRecentProjects::List() { return TUserSettings().value(kRecentKey).toStringList(); }

void TRecentProjects::Add(const QString& fileName) {
  // The absolute path lets the same file given by a relative path match its earlier entry; with 8
  // entries and a new path, the new one goes first and the ninth is dropped.
  const QString path = QFileInfo(fileName).absoluteFilePath();
  QStringList list = List();
  list.removeAll(path);
  list.prepend(path);
  while (list.size() > kCount) list.removeLast();
  TUserSettings().setValue(kRecentKey, list);
}

void TRecentProjects::Remove(const QString& fileName) {
  QStringList list = List();
  list.removeAll(fileName);
  TUserSettings().setValue(kRecentKey, list);
}

QMenu* TRecentProjects::Menu() {
  Rebuild();
  return menu_;
}

void TRecentProjects::Rebuild() {
  menu_->clear();
  const QStringList list = List();
  int n = 0;
  for (const QString& path : list) {
    ++n;
    // "&1 name.vxp" for the first nine: a digit picks the entry.
    const QString number = n < 10 ? QStringLiteral("&%1  ").arg(n) : QStringLiteral("%1  ").arg(n);
    QString name = QFileInfo(path).fileName();
    // A literal '&' in a file name is doubled so that it shows as written instead of becoming a
    // mnemonic.
    QAction* action = menu_->addAction(number + name.replace(QLatin1Char('&'), QStringLiteral("&&")));
    action->setToolTip(path);
    action->setData(path);
    connect(action, &QAction::triggered, this, [this, path] {
      // A vanished file is removed from the list, and the request is still emitted.
      if (!QFileInfo::exists(path)) Remove(path);
      emit OpenRequested(path);
    });
  }
  if (list.isEmpty()) menu_->addAction(QStringLiteral("(无)"))->setEnabled(false);
  menu_->addSeparator();
  QAction* clear = menu_->addAction(QStringLiteral("清除列表"), this, [] { TUserSettings().remove(kRecentKey); });
  clear->setEnabled(!list.isEmpty());
}

}  // namespace vantrel
