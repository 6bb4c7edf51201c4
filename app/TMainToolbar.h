// The main window's toolbar: the project commands' buttons with the recent
// projects button, the version, and the home-page address and logo.
#pragma once

#include <QWidget>

class QLabel;

namespace vantrel {

class TCommandButton;
class TElidedLabel;
class TMainCommands;

class TMainToolbar : public QWidget {
 public:
  // Buttons for the project commands of `commands`, `recentButton` after
  // Open.
  TMainToolbar(const TMainCommands& commands, QWidget* recentButton, QWidget* parent = nullptr);

  // The home-page logo and address, which the tips strip makes links.
  QLabel* HomeLogo() const;
  QLabel* HomeAddress() const;
  // The buttons in the order the Tab key visits them.
  QList<QWidget*> TabOrder() const { return buttons_; }

 private:
  QList<QWidget*> buttons_;
  QLabel* img2;
  TElidedLabel* lbl7;
};

}  // namespace vantrel
