// The result table sgResult: a table model over rows of code page 936 texts,
// with grid operations on top (RowCount counts the header row,
// Cell(col, row) with data rows from 1).
#pragma once

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStringList>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/JobControl.h"
#include "base/ResultRows.h"

class QAction;
class QMenu;
class QProgressBar;
class QPushButton;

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
  // Changes the user makes. Each is one step of the undo history; any
  // other change (a search, a project opened) empties the history, since
  // its steps name rows by their place.
  //
  // Puts the data rows in the order of `column`'s texts (stable; empty
  // cells last in either order; see SortedRowOrder). The rows themselves
  // move, so row numbers everywhere follow the order shown.
  void SortRows(int column, Qt::SortOrder order);
  // The same, worked out off the window's thread; the rows move once it is
  // done. False when other work on the table is under way.
  bool StartSort(int column, Qt::SortOrder order);
  // Removes the data rows first..last (grid numbering, from 1).
  void RemoveRows(int first, int last);
  // Removes blocks of data rows (first, last in grid numbering, from the
  // bottom up) as one step.
  void RemoveRowBlocks(const std::vector<std::pair<int, int>>& blocks);
  // Writes a collected text into a cell. The writes of one turn of the
  // event loop make one step (全部采集 writes its columns at once).
  void CollectCell(int col, int row, std::string_view text);
  // Puts `rows` in the place of every row (an import), as a step named
  // `name`; the rows it replaces are kept for the undo.
  void ReplaceRows(TResultRows rows, const QString& name);

  // The undo history. The texts name the step ("删除行", "排序", ...).
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  QString UndoName() const { return undo_.empty() ? QString() : undo_.back().name; }
  QString RedoName() const { return redo_.empty() ? QString() : redo_.back().name; }
  void Undo();
  void Redo();
  // Steps kept: at most this many, and older steps go while those kept hold
  // more than kUndoBytes of rows (the last one always stays).
  static constexpr std::size_t kUndoSteps = 100;
  static constexpr std::size_t kUndoBytes = 512u * 1024 * 1024;

  // Work on the rows off the window's thread (a sort, an import). `work`
  // runs on a thread of its own and reads the rows as they are; it returns
  // what the window's thread then does with its result, which runs unless
  // the work was cancelled. The table does not change meanwhile: any change
  // cancels the work first, and then `interrupted`, when given, runs once
  // the events of the moment are handled (the user's own cancel runs
  // nothing). False when other work is under way.
  using TJobFinish = std::function<void()>;
  using TJobWork = std::function<TJobFinish(const TResultRows& rows, TJobControl& control)>;
  bool StartJob(const QString& name, TJobWork work, std::function<void()> interrupted = {});
  bool JobRunning() const { return job_ != nullptr; }
  // The name the work under way was started with; empty when there is none.
  QString JobName() const;
  // Cancels the work under way and waits until it has stopped.
  void CancelJob();
  ~TResultTable() override;

  // Set when rows were imported or contact data collected into the table,
  // cleared when the project (which keeps the whole table) is saved or
  // opened with its table, and by a new search, which empties the table.
  void MarkUnexported(bool unexported) { unexported_ = unexported; }
  // True when marked and some row holds text in the list columns.
  bool HasUnexportedRows() const { return unexported_ && FilledRowCount() > 0; }
  // Rows with text in any of the list columns 2 to 14.
  int FilledRowCount() const;

  static const QStringList& HeaderTexts();

  // QAbstractTableModel
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  void historyChanged();
  // The rows holding text, after a change of the user's that adds or
  // removes rows (a removal, an import, their undo and redo).
  void resultCountChanged(int filledRows);
  // The order the rows are shown in after a sort or its undo (column -1:
  // no known order).
  void sortShown(int column, Qt::SortOrder order);
  // Work off the window's thread: started (its name), how far it is (per
  // mille), ended (done or cancelled).
  void jobStarted(const QString& name);
  void jobProgress(int permille);
  void jobEnded();

 private:
  struct TCellChange {
    int row;
    int col;
    std::string before;
    std::string after;
  };
  struct TRemovedBlock {
    std::size_t first;  // index into the rows
    std::size_t count;
    TResultRows rows;  // held while the block is out of the table
  };
  struct TStep {
    enum class Kind { Cells, Removal, Replace, Sort } kind;
    QString name;
    std::vector<TCellChange> cells;
    std::vector<TRemovedBlock> blocks;  // from the bottom up
    TResultRows other;                  // Replace: the rows not in the table
    std::vector<std::uint32_t> order;   // Sort: the order applied
    int column = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    std::size_t Bytes() const;
  };
  struct TJob;

  // Called before every change: ends work under way; a change that is no
  // step of the user's empties the history.
  void Changing(bool userStep);
  void ClearHistory();
  void Push(TStep step);
  // Does (forward) or undoes a step.
  void Apply(TStep& step, bool forward);
  void ApplyOrder(const std::vector<std::uint32_t>& order);
  void ApplySort(TStep step);
  void FinishJob(std::uint64_t serial, const TJobFinish& finish);

  TResultRows rows_;
  bool unexported_ = false;
  std::vector<TStep> undo_;
  std::vector<TStep> redo_;
  bool collecting_ = false;  // a collect step is open for this turn
  std::unique_ptr<TJob> job_;
  std::uint64_t jobSerial_ = 0;
  QTimer jobTimer_;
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
  // Undo and redo of the table's changes (Ctrl+Z, Ctrl+Shift+Z), active
  // anywhere in the window; the window may also show them in a menu or a
  // tool bar. Object names actUndoTable, actRedoTable.
  QAction* undoAction() const { return undo_; }
  QAction* redoAction() const { return redo_; }

  // Set by the window: opens a web address in the user's browser; true
  // while the rows must stay where they are (a running search writes into
  // rows by number).
  std::function<void(const QUrl&)> openUrl;
  std::function<bool()> busy;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SortByColumn(int column);
  void ShowSort(int column, Qt::SortOrder order);
  void UpdateHistoryActions();
  void PlaceJobBar();
  bool Busy() const { return (busy && busy()) || table_->JobRunning(); }
  TResultTable* table_;
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  QAction* undo_;
  QAction* redo_;
  // Shown at the foot of the grid while work runs off the window's thread.
  QWidget* jobBar_;
  QProgressBar* jobProgress_;
  QPushButton* jobCancel_;
};

}  // namespace vantrel
