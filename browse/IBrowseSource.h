// What a browse window needs of the window that opens it: the addresses of
// the result table, the prepared texts for the fill buttons and a way to
// write a collected text into the table.
#pragma once

#include <QString>

namespace vantrel {

// The prepared texts of the fill buttons.
enum class TPreparedText { User, Password, Title, Content, Vendor, WebSite, Mail, QQ, Desc1, Desc2 };

class IBrowseSource {
 public:
  // Rows of the result table, the header row included; read anew at every
  // step, since a running search appends rows.
  virtual int RowCount() const = 0;
  // The address cell of data row `row` (from 1) as the table shows it.
  virtual QString Address(int row) const = 0;
  // The page loaded for an empty address.
  virtual QString HomePage() const = 0;
  virtual QString PreparedText(TPreparedText which) const = 0;
  // The text of cell (`column`, `row`) of the result table.
  virtual QString Cell(int column, int row) const = 0;
  // Replaces the text of cell (`column`, `row`) of the result table.
  virtual void WriteCell(int column, int row, const QString& text) = 0;

 protected:
  ~IBrowseSource() = default;
};

}  // namespace vantrel
