// The main window's status bar: the result counter, the worker's status
// text, and the harvest's progress field and bar, all one line high.
#pragma once

#include <QStatusBar>

class QLabel;

namespace vantrel {

class TElidedLabel;

class TMainStatusBar : public QStatusBar {
 public:
  // Places `progress` and `bar` (the harvest's) after the two panels.
  TMainStatusBar(QWidget* progress, QWidget* bar, QWidget* parent = nullptr);

  // The text of panel 0 (the result counter) or 1 (the worker's status).
  QString PanelText(int panel) const;
  void SetPanelText(int panel, const QString& text);
  // The counter says `count` results.
  void ShowResultCount(qsizetype count);
  // Both panels empty.
  void ClearPanels();

 private:
  QLabel* statPanel0;
  TElidedLabel* statPanel1;
};

}  // namespace vantrel
