/*
 * Mirrors a QAction on a push button: Show copies its text, tooltip, enabled state and icon text
 * (as accessible name) on every changed signal, and a click triggers it.
 */
#include "widgets/TCommandButton.h"

#include <QAction>

namespace vantrel {

TCommandButton::TCommandButton(QAction* action, QWidget* parent) : QPushButton(parent), action_(action) {
  connect(action_, &QAction::changed, this, &TCommandButton::Show);
  connect(this, &QPushButton::clicked, action_, &QAction::trigger);
  Show();
}

void TCommandButton::Show() {
  setText(action_->text());
  setToolTip(action_->toolTip());
  setEnabled(action_->isEnabled());
  setAccessibleName(action_->iconText());
}

}  // namespace vantrel
