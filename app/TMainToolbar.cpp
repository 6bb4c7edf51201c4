/*
 * Builds the main window's toolbar row: the command buttons, a gap, the version label, then a
 * stretch that pushes the home-page address and logo to the right edge. The two home-page labels
 * stay empty here and are handed out through HomeLogo and HomeAddress for other code to fill.
 */
#include "app/TMainToolbar.h"

#include <QHBoxLayout>
#include <QLabel>

#include "app/TMainCommands.h"
#include "common/AppInfo.h"
#include "widgets/ObjectNames.h"
#include "widgets/TCommandButton.h"
#include "widgets/TElidedLabel.h"

namespace vantrel {

TMainToolbar::TMainToolbar(const TMainCommands& commands, QWidget* recentButton, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pnl1"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 4, 0);
  // The order is New, Open, the caller's recent button, Save, Close; TabOrder returns this same
  // list.
  buttons_ = {Named(new TCommandButton(commands.New), "btnNew"), Named(new TCommandButton(commands.Open), "btnOpen"),
              recentButton, Named(new TCommandButton(commands.Save), "btnSave"),
              Named(new TCommandButton(commands.Close), "btnClose")};
  for (QWidget* b : buttons_) row->addWidget(b);
  row->addSpacing(12);
  row->addWidget(Named(new QLabel(kVersionText), "lblVersion"));
  row->addStretch(1);
  // The home-page address gives way on a narrow screen (cut, whole in its
  // tooltip).
  lbl7 = Named(new TElidedLabel, "lbl7");
  row->addWidget(lbl7);
  img2 = Named(new QLabel, "img2");
  img2->setFixedSize(88, 29);
  row->addWidget(img2);
}

QLabel* TMainToolbar::HomeLogo() const { return img2; }
QLabel* TMainToolbar::HomeAddress() const { return lbl7; }

}  // namespace vantrel
