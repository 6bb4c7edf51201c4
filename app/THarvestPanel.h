// The window's part of the larger harvests: the settings "同时连接数" and
// "保持连接", the status-bar field with the progress, "正在停止…" and the
// closing summary, and the meaning of a second Stop.
#pragma once

#include <QString>

#include "search/NoticeChannel.h"
#include "search/THttpSearchThread.h"

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QSpinBox;
class QStatusBar;

namespace vantrel {

class THarvestPanel {
 public:
  // Adds the settings to `settings` and the status field to `statusBar`.
  THarvestPanel(QHBoxLayout& settings, QStatusBar& statusBar);

  QSpinBox* spnConnections;
  QCheckBox* chkKeepConnections;
  QLabel* statProgress;

  THarvestSettings Settings() const;

  // A search starts: no Stop pressed yet, the field empties.
  void Started();
  // Stop pressed: the field says that the search is stopping. Returns true
  // for the second press of this search, which abandons the requests in
  // flight.
  bool StopPressed();
  // A list page is done / the search has ended.
  void Progress(const TSearchCounts& counts);
  void Finished(const TSearchCounts& counts);

  // The texts of the field.
  static QString ProgressText(const TSearchCounts& counts);
  static QString SummaryText(const TSearchCounts& counts);

 private:
  int stopPresses_ = 0;
};

}  // namespace vantrel
