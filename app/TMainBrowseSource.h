// The main window's side of the browse window: the result table's addresses,
// the prepared texts of the settings tab and the collected cells.
#pragma once

#include <functional>

#include "browse/IBrowseSource.h"
#include "project/ProjectFile.h"


namespace vantrel {

class TResultTable;

class TMainBrowseSource final : public IBrowseSource {
 public:
  // `texts` and `homePage` are asked at every use, so that a changed text
  // or setting applies.
  TMainBrowseSource(TResultTable& table, std::function<TPreparedTexts()> texts, std::function<QString()> homePage)
      : table_(table), texts_(std::move(texts)), homePage_(std::move(homePage)) {}

  int RowCount() const override;
  QString Address(int row) const override;
  QString HomePage() const override { return homePage_(); }
  QString PreparedText(TPreparedText which) const override;
  QString Cell(int column, int row) const override;
  void WriteCell(int column, int row, const QString& text) override;

 private:
  TResultTable& table_;
  std::function<TPreparedTexts()> texts_;
  std::function<QString()> homePage_;
};

}  // namespace vantrel
