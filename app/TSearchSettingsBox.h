// The settings tab's "设置" box: the interval between list pages, the last
// page, the harvest's connection and proxy settings, and the command that
// reads the profile files again.
#pragma once

#include <QGroupBox>

#include "project/ProjectFile.h"

class QLineEdit;

namespace vantrel {

class THarvestPanel;

class TSearchSettingsBox : public QGroupBox {
  Q_OBJECT
 public:
  // Places `harvest`'s settings on the second line.
  explicit TSearchSettingsBox(THarvestPanel& harvest, QWidget* parent = nullptr);

  // The interval and the last page as typed, into / from `settings` (the
  // connection settings are the harvest's).
  void Read(TProjectSettings& settings) const;
  void Show(const TProjectSettings& settings);
  // The boxes in the order the Tab key visits them.
  QList<QWidget*> TabOrder() const;

 signals:
  // A box's text changed.
  void Changed();
  // 重新载入站点配置 was pressed.
  void ReloadRequested();

 private:
  QLineEdit* edtWait;
  QLineEdit* edtPageCount;
};

}  // namespace vantrel
