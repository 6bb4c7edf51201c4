// The result table sgResult: a table model over rows of code page 936 texts,
// with grid operations on top (RowCount counts the header row,
// Cell(col, row) with data rows from 1).
#pragma once

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStringList>
#include <QTableView>
#include <QUrl>
#include <functional>
#include <string>

#include "base/ResultRows.h"

class QMenu;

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
  void SetCell(int col, int row, std::string_view text);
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
  // Puts the data rows in the order of `column`'s texts (stable; empty
  // cells last in either order). The rows themselves move, so row numbers
  // everywhere follow the order shown.
  void SortRows(int column, Qt::SortOrder order);
  // Removes the data rows first..last (grid numbering, from 1).
  void RemoveRows(int first, int last);

  // Set when rows were imported or contact data collected into the table,
  // cleared when the project (which keeps the whole table) is saved or
  // opened with its table, and by a new search, which empties the table.
  void MarkUnexported(bool unexported) { unexported_ = unexported; }
  // True when marked and some row holds text in the list columns.
  bool HasUnexportedRows() const { return unexported_ && FilledRowCount() > 0; }
  // Rows with text in any of the list columns 2 to 14.
  int FilledRowCount() const;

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
  bool unexported_ = false;
};

// Header of the result grid: draws the status image over the left part of
// the header cell of column 1 after its text.
class TResultHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit TResultHeader(QWidget* parent = nullptr);
  // The status image, 16 x 16 logical pixels on a transparent background,
  // drawn for the given device pixel ratio.
  static QPixmap StatusImage(qreal devicePixelRatio = 1.0);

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

  // The selection's bounding rectangle as tab-separated lines (CR LF
  // between rows), as spreadsheets paste it; a cell holding a tab, a line
  // break or a quote is quoted with its quotes doubled. Hidden columns are
  // left out. Empty without a selection.
  QString SelectionText() const;
  void CopySelection();
  // Removes every data row the selection touches; not while `busy`.
  void RemoveSelectedRows();
  // Opens the address of data row `row` in the user's browser through
  // `openUrl` when it is an http or https address; false otherwise.
  bool OpenAddress(int row);
  // The context menu for the current cell (its actions have the object
  // names actCopy, actOpenAddress, actRemoveRows).
  QMenu* NewContextMenu(QWidget* parent);

  // Set by the window: opens a web address in the user's browser; true
  // while the rows must stay where they are (a running search writes into
  // rows by number).
  std::function<void(const QUrl&)> openUrl;
  std::function<bool()> busy;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void SortByColumn(int column);
  TResultTable* table_;
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace vantrel
