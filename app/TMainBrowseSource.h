// The main window's side of the browse window: the result table's addresses,
// the prepared texts of the settings tab and the collected cells.
#pragma once

#include <functional>

#include "browse/IBrowseSource.h"

class QLineEdit;
class QPlainTextEdit;

namespace vantrel {

class TResultTable;

// The controls that hold the prepared texts.
struct TPreparedTextControls {
  QLineEdit* edtUser;
  QLineEdit* edtPass;
  QLineEdit* edtTitle;
  QPlainTextEdit* mmoContent;
  QLineEdit* edtVendor;
  QLineEdit* edtWeb;
  QLineEdit* edtMail;
  QLineEdit* edtQQ;
  QPlainTextEdit* mmoDesc1;
  QPlainTextEdit* mmoDesc2;
};

class TMainBrowseSource final : public IBrowseSource {
 public:
  // `homePage` is asked at every use, so that a changed setting applies.
  TMainBrowseSource(TResultTable& table, const TPreparedTextControls& texts, std::function<QString()> homePage)
      : table_(table), texts_(texts), homePage_(std::move(homePage)) {}

  int RowCount() const override;
  QString Address(int row) const override;
  QString HomePage() const override { return homePage_(); }
  QString PreparedText(TPreparedText which) const override;
  QString Cell(int column, int row) const override;
  void WriteCell(int column, int row, const QString& text) override;

 private:
  TResultTable& table_;
  TPreparedTextControls texts_;
  std::function<QString()> homePage_;
};

}  // namespace vantrel
