// The result grid's commands: rectangle copy, context menu, opening a row's
// address, removing rows, sorting by a column.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <set>

#include "common/CodePageQt.h"
#include "widgets/TResultTable.h"

namespace vantrel {

// Counts rows that have a non-empty cell from the third column on; the first two cells are never
// looked at, and begin() + 2 needs each row to hold at least two cells.
int TResultTable::FilledRowCount() const {
  int count = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const TResultCells cells = rows_.Cells(i);
    count += std::any_of(cells.begin() + 2, cells.end(), [](std::string_view cell) { return !cell.empty(); }) ? 1 : 0;
  }
  return count;
}

// Copies the bounding rectangle of the selection, not only the selected cells: with cells at (row
// 0, column 1) and (row 2, column 3) selected, rows 0 to 2 and columns 1 to 3 are copied, hidden
// columns left out. Fields are tab-separated and lines end in CR LF.
QString TResultGrid::SelectionText() const {
  const QModelIndexList cells = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
  if (cells.isEmpty()) return {};
  int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
  for (const QModelIndex& i : cells) {
    top = std::min(top, i.row());
    bottom = std::max(bottom, i.row());
    left = std::min(left, i.column());
    right = std::max(right, i.column());
  }
  QStringList lines;
  for (int r = top; r <= bottom; ++r) {
    QStringList fields;
    for (int c = left; c <= right; ++c) {
      if (isColumnHidden(c)) continue;
      // The table counts rows one ahead of the view, and Cell takes the column first.
      QString text = LocalToQString(table_->Cell(c, r + 1));
      // A field holding a tab, line break or quote is quoted with its quotes doubled: 5"x becomes
      // "5""x".
      if (text.contains(QLatin1Char('\t')) || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
          text.contains(QLatin1Char('"')))
        text = QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
      fields << text;
    }
    lines << fields.join(QLatin1Char('\t'));
  }
  return lines.join(QStringLiteral("\r\n"));
}

// With no selection the clipboard keeps its earlier text.
void TResultGrid::CopySelection() {
  if (!selectionModel() || !selectionModel()->hasSelection()) return;
  QApplication::clipboard()->setText(SelectionText());
}

void TResultGrid::RemoveSelectedRows() {
  if (Busy()) return;
  std::set<int> rows;
  // The set drops duplicates when several cells of one row are selected and keeps the table row
  // numbers ascending.
  for (const QModelIndex& i : selectionModel()->selectedIndexes()) rows.insert(i.row() + 1);
  if (rows.empty() && currentIndex().isValid()) rows.insert(currentIndex().row() + 1);
  // Blocks of neighbouring rows, from the bottom up, removed as one step.
  std::vector<std::pair<int, int>> blocks;
  // Walks the rows from the highest down, growing a block while the next number is one lower: rows
  // {2,3,4,7} give (7,7) and then (2,4), so removing a block listed earlier never shifts the rows
  // of a later one.
  for (auto it = rows.rbegin(); it != rows.rend();) {
    const int last = *it;
    int first = last;
    while (++it != rows.rend() && *it == first - 1) first = *it;
    blocks.emplace_back(first, last);
  }
  table_->RemoveRowBlocks(blocks);
}

// False, and nothing opens, when the address is blank, no opener is set, or the URL is not http or
// https with a host.
bool TResultGrid::OpenAddress(int row) {
  const QString address = LocalToQString(table_->Cell(kAddressColumn, row)).trimmed();
  if (address.isEmpty() || !openUrl) return false;
  // Only web pages go to the browser: an address such as file:, javascript:
  // or a program's own scheme would make the desktop run or open something
  // else.
  const QUrl url = QUrl::fromUserInput(address);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
    return false;
  openUrl(url);
  return true;
}

// Built anew each time, so the enabled states match the selection, the row and the busy state at
// that moment.
QMenu* TResultGrid::NewContextMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  QAction* copy = menu->addAction(QStringLiteral("复制(&C)"), this, &TResultGrid::CopySelection);
  copy->setObjectName(QStringLiteral("actCopy"));
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(selectionModel()->hasSelection());
  // The row is taken now, so Open acts on it even if the current cell moves before the action
  // fires.
  const int row = Row();
  QAction* open = menu->addAction(QStringLiteral("在浏览器中打开网址(&O)"), this, [this, row] { OpenAddress(row); });
  open->setObjectName(QStringLiteral("actOpenAddress"));
  const QUrl url = QUrl::fromUserInput(LocalToQString(table_->Cell(kAddressColumn, row)).trimmed());
  // OpenAddress checks the address again when the action is triggered.
  open->setEnabled(row > 0 && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")));
  menu->addSeparator();
  QAction* remove = menu->addAction(QStringLiteral("删除所选行(&D)"), this, &TResultGrid::RemoveSelectedRows);
  remove->setObjectName(QStringLiteral("actRemoveRows"));
  remove->setShortcut(QKeySequence::Delete);
  remove->setEnabled(row > 0 && !Busy());
  menu->addSeparator();
  // Refreshes the labels and enabled states of the undo and redo actions before they are added.
  UpdateHistoryActions();
  menu->addAction(undo_);
  menu->addAction(redo_);
  return menu;
}

// Copy and Delete are handled here before QTableView sees them; Escape is taken only while a job
// runs and otherwise goes to the base class.
void TResultGrid::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    CopySelection();
    event->accept();
    return;
  }
  if (event->matches(QKeySequence::Delete)) {
    RemoveSelectedRows();
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Escape && table_->JobRunning()) {
    table_->CancelJob();
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void TResultGrid::contextMenuEvent(QContextMenuEvent* event) {
  const QModelIndex at = indexAt(event->pos());
  // A right-click outside the selection moves the current cell there, so the menu acts on the
  // clicked row; inside the selection, the selection stays.
  if (at.isValid() && !selectionModel()->isSelected(at)) setCurrentIndex(at);
  QMenu* menu = NewContextMenu(this);
  // popup returns at once, so the menu deletes itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

// Column 0 or a busy table keeps the order and only redraws the indicator. Clicking the sorted
// column while it is ascending gives descending; any other click gives ascending.
void TResultGrid::SortByColumn(int column) {
  // A running search writes its results into rows by number; work under
  // way on the table keeps it as it is.
  if (column <= 0 || Busy()) {
    ShowSort(sortColumn_, sortOrder_);
    return;
  }
  const Qt::SortOrder order =
      (column == sortColumn_ && sortOrder_ == Qt::AscendingOrder) ? Qt::DescendingOrder : Qt::AscendingOrder;
  // The indicator shows the order once the rows are in it.
  ShowSort(sortColumn_, sortOrder_);
  // ShowSort was given the previous column and order, so the header keeps showing them while the
  // sort starts.
  table_->StartSort(column, order);
}

void TResultGrid::ShowSort(int column, Qt::SortOrder order) {
  sortColumn_ = column;
  sortOrder_ = order;
  // A column of 0 or below hides the indicator.
  horizontalHeader()->setSortIndicatorShown(column > 0);
  if (column > 0) horizontalHeader()->setSortIndicator(column, order);
}

void TResultGrid::UpdateHistoryActions() {
  const bool free = !Busy();
  undo_->setEnabled(free && table_->CanUndo());
  redo_->setEnabled(free && table_->CanRedo());
  // The text names the step it would undo or redo, and falls back to the bare label when there is
  // none.
  undo_->setText(table_->CanUndo() ? QStringLiteral("撤销%1(&U)").arg(table_->UndoName()) : QStringLiteral("撤销(&U)"));
  redo_->setText(table_->CanRedo() ? QStringLiteral("重做%1(&R)").arg(table_->RedoName()) : QStringLiteral("重做(&R)"));
}

void TResultGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  PlaceJobBar();
}

void TResultGrid::PlaceJobBar() {
  const QRect area = viewport()->geometry();
  const int height = jobBar_->sizeHint().height();
  // Puts the bar along the viewport's bottom edge at full width: with the viewport top at 20 and
  // height 300, bottom() is 319, so a bar 24 high starts at 296 and ends at 319.
  jobBar_->setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
}

}  // namespace vantrel
