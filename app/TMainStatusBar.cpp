#include "app/TMainStatusBar.h"

#include <QLabel>

#include "widgets/TElidedLabel.h"

namespace vantrel {

TMainStatusBar::TMainStatusBar(QWidget* progress, QWidget* bar, QWidget* parent)
    : QStatusBar(parent), statPanel0(new QLabel), statPanel1(new TElidedLabel) {
  setObjectName(QStringLiteral("stat1"));
  setSizeGripEnabled(false);
  statPanel0->setObjectName(QStringLiteral("statPanel0"));
  statPanel1->setObjectName(QStringLiteral("statPanel1"));
  statPanel0->setFixedWidth(250);
  // The last panel takes the rest of the status bar, so that the page
  // counter is always readable.
  statPanel1->setMinimumWidth(50);
  addWidget(statPanel0);
  addWidget(statPanel1, 1);
  addWidget(progress, 1);
  addPermanentWidget(bar);
  // One line high whether a panel holds text or not, so that the status bar
  // keeps its height when a search starts.
  const int line = QLabel(QStringLiteral("0")).sizeHint().height();
  for (QWidget* panel : std::initializer_list<QWidget*>{statPanel0, statPanel1, progress, bar})
    panel->setFixedHeight(line);
}

QString TMainStatusBar::PanelText(int panel) const { return (panel == 0 ? statPanel0 : statPanel1)->text(); }

void TMainStatusBar::SetPanelText(int panel, const QString& text) {
  if (panel == 0) statPanel0->setText(text);
  else if (panel == 1) statPanel1->setText(text);
}

void TMainStatusBar::ShowResultCount(qsizetype count) {
  statPanel0->setText(QStringLiteral("当前搜索结果: ") + QString::number(count));
}

void TMainStatusBar::ClearPanels() {
  statPanel0->clear();
  statPanel1->clear();
}

}  // namespace vantrel
