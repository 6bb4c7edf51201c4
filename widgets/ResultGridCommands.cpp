// The result grid's commands: rectangle copy, context menu, opening a row's
// address, removing rows, sorting by a column.
#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <algorithm>
#include <set>

#include "widgets/TResultTable.h"
#include "common/CodePageQt.h"

namespace vantrel {

void TResultTable::SortRows(int column, Qt::SortOrder order) {
  if (column < 0 || column >= kResultColumns) return;
  QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
  collator.setNumericMode(true);
  // Each cell decoded once, not at every comparison.
  std::vector<std::pair<QString, std::size_t>> keys;
  keys.reserve(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) keys.emplace_back(LocalToQString(rows_[i][column]), i);
  std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    if (a.first.isEmpty() || b.first.isEmpty()) return !a.first.isEmpty() && b.first.isEmpty();
    const int c = collator.compare(a.first, b.first);
    return order == Qt::AscendingOrder ? c < 0 : c > 0;
  });
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  std::vector<int> newPlace(rows_.size());
  TResultRows sorted;
  sorted.reserve(rows_.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    newPlace[keys[i].second] = static_cast<int>(i);
    sorted.push_back(std::move(rows_[keys[i].second]));
  }
  rows_ = std::move(sorted);
  QModelIndexList after;
  for (const QModelIndex& i : before) after << index(newPlace[static_cast<std::size_t>(i.row())], i.column());
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TResultTable::RemoveRows(int first, int last) {
  first = std::max(first, 1);
  last = std::min(last, static_cast<int>(rows_.size()));
  if (first > last) return;
  beginRemoveRows(QModelIndex(), first - 1, last - 1);
  rows_.erase(rows_.begin() + (first - 1), rows_.begin() + last);
  endRemoveRows();
}

int TResultTable::FilledRowCount() const {
  int count = 0;
  for (const TResultRow& row : rows_)
    count += std::any_of(row.begin() + 2, row.end(), [](const std::string& cell) { return !cell.empty(); }) ? 1 : 0;
  return count;
}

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
      QString text = LocalToQString(table_->Cell(c, r + 1));
      if (text.contains(QLatin1Char('\t')) || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
          text.contains(QLatin1Char('"')))
        text = QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
      fields << text;
    }
    lines << fields.join(QLatin1Char('\t'));
  }
  return lines.join(QStringLiteral("\r\n"));
}

void TResultGrid::CopySelection() {
  if (!selectionModel() || !selectionModel()->hasSelection()) return;
  QApplication::clipboard()->setText(SelectionText());
}

void TResultGrid::RemoveSelectedRows() {
  if (busy && busy()) return;
  std::set<int> rows;
  for (const QModelIndex& i : selectionModel()->selectedIndexes()) rows.insert(i.row() + 1);
  if (rows.empty() && currentIndex().isValid()) rows.insert(currentIndex().row() + 1);
  // From the bottom up, one block of neighbouring rows at a time.
  for (auto it = rows.rbegin(); it != rows.rend();) {
    const int last = *it;
    int first = last;
    while (++it != rows.rend() && *it == first - 1) first = *it;
    table_->RemoveRows(first, last);
  }
}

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

QMenu* TResultGrid::NewContextMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  QAction* copy = menu->addAction(QStringLiteral("复制(&C)"), this, &TResultGrid::CopySelection);
  copy->setObjectName(QStringLiteral("actCopy"));
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(selectionModel()->hasSelection());
  const int row = Row();
  QAction* open = menu->addAction(QStringLiteral("在浏览器中打开网址(&O)"), this, [this, row] { OpenAddress(row); });
  open->setObjectName(QStringLiteral("actOpenAddress"));
  const QUrl url = QUrl::fromUserInput(LocalToQString(table_->Cell(kAddressColumn, row)).trimmed());
  open->setEnabled(row > 0 && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")));
  menu->addSeparator();
  QAction* remove = menu->addAction(QStringLiteral("删除所选行(&D)"), this, &TResultGrid::RemoveSelectedRows);
  remove->setObjectName(QStringLiteral("actRemoveRows"));
  remove->setShortcut(QKeySequence::Delete);
  remove->setEnabled(row > 0 && !(busy && busy()));
  return menu;
}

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
  QTableView::keyPressEvent(event);
}

void TResultGrid::contextMenuEvent(QContextMenuEvent* event) {
  const QModelIndex at = indexAt(event->pos());
  if (at.isValid() && !selectionModel()->isSelected(at)) setCurrentIndex(at);
  QMenu* menu = NewContextMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void TResultGrid::SortByColumn(int column) {
  // A running search writes its results into rows by number.
  if (column <= 0 || (busy && busy())) {
    horizontalHeader()->setSortIndicatorShown(false);
    return;
  }
  sortOrder_ = (column == sortColumn_ && sortOrder_ == Qt::AscendingOrder) ? Qt::DescendingOrder : Qt::AscendingOrder;
  sortColumn_ = column;
  table_->SortRows(column, sortOrder_);
  horizontalHeader()->setSortIndicatorShown(true);
  horizontalHeader()->setSortIndicator(column, sortOrder_);
}

}  // namespace vantrel
