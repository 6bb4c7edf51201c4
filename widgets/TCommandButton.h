// A push button that shows a command: text, tooltip, enabled state and
// accessible name come from its action, and a click triggers the action.
#pragma once

#include <QPushButton>

class QAction;

namespace vantrel {

class TCommandButton : public QPushButton {
  Q_OBJECT
 public:
  explicit TCommandButton(QAction* action, QWidget* parent = nullptr);
  QAction* Action() const { return action_; }

 private:
  void Show();
  QAction* action_;
};

}  // namespace vantrel
