#include "app/THarvestPanel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStatusBar>

namespace vantrel {

THarvestPanel::THarvestPanel(QHBoxLayout& settings, QStatusBar& statusBar)
    : spnConnections(new QSpinBox), chkKeepConnections(new QCheckBox(QStringLiteral("保持连接"))),
      statProgress(new QLabel) {
  spnConnections->setObjectName(QStringLiteral("spnConnections"));
  spnConnections->setRange(1, 16);
  spnConnections->setValue(1);
  // No taller than the row's text boxes, so the window keeps its size.
  spnConnections->setMaximumHeight(QLineEdit().sizeHint().height());
  spnConnections->setToolTip(QStringLiteral("每个结果页面上同时打开的链接数 (每个网站最多 4 个)"));
  chkKeepConnections->setObjectName(QStringLiteral("chkKeepConnections"));
  chkKeepConnections->setToolTip(QStringLiteral("整个搜索期间保持与各网站的连接和域名解析"));
  statProgress->setObjectName(QStringLiteral("statProgress"));
  // Before the stretch that ends the row, if there is one.
  int at = settings.count();
  if (at > 0 && settings.itemAt(at - 1)->spacerItem()) --at;
  settings.insertWidget(at++, new QLabel(QStringLiteral("同时连接数:")));
  settings.insertWidget(at++, spnConnections);
  settings.insertWidget(at, chkKeepConnections);
  statusBar.addWidget(statProgress, 1);
}

THarvestSettings THarvestPanel::Settings() const {
  THarvestSettings settings;
  settings.Connections = spnConnections->value();
  settings.KeepConnections = chkKeepConnections->isChecked();
  return settings;
}

void THarvestPanel::Started() {
  stopPresses_ = 0;
  statProgress->clear();
}

bool THarvestPanel::StopPressed() {
  statProgress->setText(QStringLiteral("正在停止…"));
  return ++stopPresses_ >= 2;
}

void THarvestPanel::Progress(const TSearchCounts& counts) {
  if (stopPresses_ == 0) statProgress->setText(ProgressText(counts));
}

void THarvestPanel::Finished(const TSearchCounts& counts) { statProgress->setText(SummaryText(counts)); }

QString THarvestPanel::ProgressText(const TSearchCounts& c) {
  return QStringLiteral("已搜索页面 %1/%2, 已检查链接 %3").arg(c.pagesDone).arg(c.pagesPlanned).arg(c.linksChecked);
}

QString THarvestPanel::SummaryText(const TSearchCounts& c) {
  QString text = QStringLiteral("搜索页面 %1, 检查链接 %2, 找到页面 %3, 请求失败 %4")
                     .arg(c.pagesDone)
                     .arg(c.linksChecked)
                     .arg(c.found)
                     .arg(c.failed);
  if (c.duplicates > 0) text += QStringLiteral(", 重复 %1").arg(c.duplicates);
  return text;
}

}  // namespace vantrel
