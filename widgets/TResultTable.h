// The result table sgResult: a table model over rows of code page 936 texts,
// with grid operations on top (RowCount counts the header row,
// Cell(col, row) with data rows from 1).
#pragma once

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStringList>
#include <QTableView>
#include <functional>
#include <string>

#include "base/ResultRows.h"

namespace vantrel {

// Characters of a cell that the table shows (and its hint); a longer cell is
// shown cut, with an ellipsis, and kept whole.
inline constexpr qsizetype kMaxCellDisplayChars = 4096;

class TResultTable : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TResultTable(QObject* parent = nullptr);

  // Grid operations. RowCount includes the header row 0.
  int RowCount() const { return static_cast<int>(rows_.size()) + 1; }
  // Setting it smaller drops rows with their texts; larger adds empty rows.
  void SetRowCount(int count);
  // Row 0 gives the header text (code page 936); out-of-range gives "".
  std::string Cell(int col, int row) const;
  void SetCell(int col, int row, std::string text);
  // Empties every cell of a data row.
  void ClearRow(int row);
  // Appends one empty data row.
  void AppendRow();

  // Whole-table change with one model reset (imports of many rows).
  void Modify(const std::function<void(TResultRows&)>& change);
  const TResultRows& Rows() const { return rows_; }
  // What a row's tooltip adds to the cell text (data rows from 1; empty:
  // nothing), such as the keyword and service a batch found the row with.
  std::function<QString(int row)> rowToolTip;

  static const QStringList& HeaderTexts();
  static const int kColumnWidths[kResultColumns];

  // QAbstractTableModel
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  TResultRows rows_;
};

// Header of the result grid: draws the status image over the left part of
// the header cell of column 1 after its text.
class TResultHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit TResultHeader(QWidget* parent = nullptr);
  static QPixmap StatusImage();

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// The grid view: fixed header row, grid lines, rectangular selection,
// resizable columns, no editing.
class TResultGrid : public QTableView {
  Q_OBJECT
 public:
  explicit TResultGrid(TResultTable* table, QWidget* parent = nullptr);
  // Current cell in grid numbering (data rows from 1); row 0 when none.
  int Col() const;
  int Row() const;
};

}  // namespace vantrel
