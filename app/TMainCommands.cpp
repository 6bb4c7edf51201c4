/*
 * Builds the main window's eight actions from one table and stores each action in its public
 * member. Each action gets an object name, a shortcut active in the window, a tooltip that shows
 * that shortcut, and a screen-reader name.
 */
#include "app/TMainCommands.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

#include "widgets/Accessibility.h"

namespace vantrel {

TMainCommands::TMainCommands(QWidget* window) : QObject(window) {
  // Each entry pairs the member to fill with the action's object name, text, shortcut and plain
  // tooltip.
  const struct {
    QAction** action;
    const char* name;
    QString text;
    QKeySequence key;
    QString tip;
  } commands[] = {
      {&New, "actNew", QStringLiteral("新建项目"), QKeySequence(Qt::CTRL | Qt::Key_N), QStringLiteral("新建项目")},
      {&Open, "actOpen", QStringLiteral("打开项目"), QKeySequence(Qt::CTRL | Qt::Key_O), QStringLiteral("打开项目")},
      {&Save, "actSave", QStringLiteral("保存项目"), QKeySequence(Qt::CTRL | Qt::Key_S), QStringLiteral("保存项目")},
      {&Close, "actClose", QStringLiteral("关闭程序"), QKeySequence(Qt::CTRL | Qt::Key_Q), QStringLiteral("关闭程序")},
      {&Start, "actStart", QStringLiteral("开始搜索(&S)"), QKeySequence(), QStringLiteral("开始搜索")},
      // "停止(&T)": Alt+T stops instead of typing a "t" into the box that
      // has the focus.
      {&Stop, "actStop", QStringLiteral("停止(&T)"), QKeySequence(Qt::Key_Escape), QStringLiteral("停止搜索")},
      {&Export, "actExport", QStringLiteral("保存结果(&R)"), QKeySequence(Qt::CTRL | Qt::Key_E),
       QStringLiteral("导出搜索结果")},
      {&Import, "actImport", QStringLiteral("导入(&I)"), QKeySequence(Qt::CTRL | Qt::Key_I),
       QStringLiteral("导入搜索结果")},
  };
  for (const auto& c : commands) {
    auto* action = new QAction(c.text, window);
    action->setObjectName(QString::fromLatin1(c.name));
    action->setShortcut(c.key);
    // WindowShortcut plus addAction on the window lets the shortcut work even when no menu or
    // button shows the action.
    action->setShortcutContext(Qt::WindowShortcut);
    // Only actions with a shortcut get it appended in native form, for example "新建项目 (Ctrl+N)";
    // Start has none, so its tooltip stays plain.
    action->setToolTip(c.key.isEmpty() ? c.tip
                                       : c.tip + QStringLiteral(" (") + c.key.toString(QKeySequence::NativeText) +
                                             QLatin1Char(')'));
    // The name a screen reader says: the text without its mnemonic.
    action->setIconText(PlainLabelText(c.text));
    window->addAction(action);
    *c.action = action;
  }
  // Stop and Export wait for the window to enable them when a search runs or results exist.
  Stop->setEnabled(false);
  Export->setEnabled(false);
}

}  // namespace vantrel
