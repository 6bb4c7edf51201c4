// The main window's commands as actions: text, shortcut, tooltip (with the
// shortcut), enabled state and the name a screen reader says, each said
// once; the window's buttons show them and the window runs them.
#pragma once

#include <QObject>

class QAction;
class QWidget;

namespace vantrel {

class TMainCommands : public QObject {
 public:
  // Makes the actions and adds them to `window`, so that their shortcuts
  // work anywhere in it. Stop and Export start disabled.
  explicit TMainCommands(QWidget* window);

  QAction* New;
  QAction* Open;
  QAction* Save;
  QAction* Close;
  QAction* Start;
  QAction* Stop;
  QAction* Export;
  QAction* Import;
};

}  // namespace vantrel
