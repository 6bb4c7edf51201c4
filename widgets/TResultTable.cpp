/*
 * Holds the result rows in TResultRows and shows them through the Qt model API, one model row per
 * data row, while the grid calls number rows from 1 with row 0 as the header. Each change here
 * tells views with the matching begin/end pair or dataChanged. TResultHeader draws a cached status
 * icon on column 1, and TResultGrid builds the view: hidden column 0, undo and redo actions, and a
 * progress bar with a cancel button wired to the table's job signals.
 */
#include "widgets/TResultTable.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QtMath>
#include <map>

#include "common/CodePageQt.h"

namespace vantrel {

const QStringList& TResultTable::HeaderTexts() {
  // Built once, on first use, from the UTF-8 titles of kResultColumnTable.
  static const QStringList texts = [] {
    QStringList all;
    for (const TResultColumn& column : kResultColumnTable) all << QString::fromUtf8(column.title);
    return all;
  }();
  return texts;
}

void TResultTable::SetRowCount(int count) {
  Changing(false);
  // The count includes the header row: 5 means 4 data rows, and 1, 0 or a negative count means
  // none.
  const int wanted = std::max(0, count - 1);
  const int have = static_cast<int>(rows_.size());
  if (wanted < have) {
    // Rows from wanted on are dropped: with 6 rows and a count of 4, model rows 3 to 5 go.
    beginRemoveRows(QModelIndex(), wanted, have - 1);
    rows_.resize(static_cast<size_t>(wanted));
    endRemoveRows();
  } else if (wanted > have) {
    beginInsertRows(QModelIndex(), have, wanted - 1);
    rows_.resize(static_cast<size_t>(wanted));
    endInsertRows();
  }
}

std::string TResultTable::Cell(int col, int row) const {
  if (col < 0 || col >= kResultColumns) return {};
  // Header texts go out in the local code page, like the cell texts.
  if (row == 0) return QStringToLocal(HeaderTexts()[col]);
  // Data rows run from 1 to the number of rows; anything else gives an empty string.
  if (row < 0 || row > static_cast<int>(rows_.size())) return {};
  return std::string(rows_.Cell(static_cast<size_t>(row - 1), col));
}

void TResultTable::SetCell(int col, int row, std::string_view text) {
  // Row 0, the header, cannot be set; out-of-range cells are ignored.
  if (col < 0 || col >= kResultColumns || row < 1 || row > static_cast<int>(rows_.size())) return;
  Changing(false);
  rows_.SetCell(static_cast<size_t>(row - 1), col, text);
  const QModelIndex i = index(row - 1, col);
  emit dataChanged(i, i, {Qt::DisplayRole});
}

void TResultTable::ClearRow(int row) {
  if (row < 1 || row > static_cast<int>(rows_.size())) return;
  Changing(false);
  rows_.ClearRow(static_cast<size_t>(row - 1));
  // One signal covers every column of the emptied row.
  emit dataChanged(index(row - 1, 0), index(row - 1, kResultColumns - 1), {Qt::DisplayRole});
}

void TResultTable::AppendRow() {
  Changing(false);
  const int at = static_cast<int>(rows_.size());
  beginInsertRows(QModelIndex(), at, at);
  rows_.AppendEmpty();
  endInsertRows();
}

// One reset stands for whatever `change` does, so views reread everything and drop their current
// index and selection.
void TResultTable::Modify(const std::function<void(TResultRows&)>& change) {
  Changing(false);
  beginResetModel();
  change(rows_);
  endResetModel();
}

int TResultTable::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TResultTable::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kResultColumns; }

QVariant TResultTable::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  const std::string_view cell = rows_.Cell(static_cast<size_t>(index.row()), index.column());
  // With rowToolTip set, its text follows the cell's on a new line; an empty cell shows it alone,
  // and an empty result falls through to the plain cell text.
  if (role == Qt::ToolTipRole && rowToolTip) {
    // Data row n of the grid is model row n - 1.
    const QString origin = rowToolTip(index.row() + 1);
    if (!origin.isEmpty()) return cell.empty() ? origin : LocalToQString(cell) + QLatin1Char('\n') + origin;
  }
  // Empty cells show nothing, for both roles.
  if (cell.empty()) return {};
  // A character of the code page takes at most two bytes: this many bytes
  // hold every character shown. A longer cell is cut with an ellipsis, so
  // that a repaint never converts a huge cell whole.
  constexpr size_t kShownBytes = 2 * kMaxCellDisplayChars;
  QString text = LocalToQString(std::string_view(cell).substr(0, kShownBytes));
  // With kMaxCellDisplayChars at 4096, 8192 bytes are converted: a 10000-byte ASCII cell gives
  // 8192 characters, cut to 4096 plus an ellipsis.
  if (cell.size() > kShownBytes || text.size() > kMaxCellDisplayChars)
    text = text.left(kMaxCellDisplayChars) + QChar(0x2026);
  return text;
}

QVariant TResultTable::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kResultColumns)
    return HeaderTexts()[section];
  // Every header section is aligned left, not only those with text.
  if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags TResultTable::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

TResultHeader::TResultHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(true);
  setSectionResizeMode(QHeaderView::Interactive);
  setHighlightSections(false);
}

QPixmap TResultHeader::StatusImage(qreal devicePixelRatio) {
  // Three green arrows chasing each other round a circle, 16 x 16.
  static std::map<qreal, QPixmap> images;
  // One image per device pixel ratio, drawn the first time that ratio is asked for and reused
  // after.
  QPixmap& image = images[devicePixelRatio];
  if (image.isNull()) {
    // The pixmap has 16 x 16 logical pixels: 32 x 32 device pixels at ratio 2.
    QPixmap pm(QSize(16, 16) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor green(0, 150, 0);
    const QPointF c(8, 8);
    const double r = 5.5;
    for (int k = 0; k < 3; ++k) {
      // Arcs of 80 degrees start at 10, 130 and 250 degrees (Qt counts counter-clockwise from
      // three o'clock), leaving 40-degree gaps for the heads.
      const double start = k * 120.0 + 10.0;
      QPainterPath arc;
      arc.arcMoveTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), start);
      arc.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), start, 80.0);
      p.setPen(QPen(green, 2.0, Qt::SolidLine, Qt::FlatCap));
      p.drawPath(arc);
      // Arrow head at the end of the arc, pointing along the circle.
      const double a = qDegreesToRadians(start + 80.0);
      // Screen y grows downward, hence the minus sign.
      const QPointF tip(c.x() + r * std::cos(a), c.y() - r * std::sin(a));
      const QPointF dir(-std::sin(a), -std::cos(a));  // counter-clockwise tangent
      // Points outward along the radius, across the arc.
      const QPointF norm(std::cos(a), -std::sin(a));
      QPolygonF head;
      // A triangle 3 px ahead of the arc's end, with a base 5 px wide across it.
      head << tip + dir * 3.0 << tip + norm * 2.5 << tip - norm * 2.5;
      p.setPen(Qt::NoPen);
      p.setBrush(green);
      p.drawPolygon(head);
    }
    p.end();
    image = pm;
  }
  return image;
}

void TResultHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  // save and restore keep the base class's painter changes away from the icon drawing.
  painter->save();
  QHeaderView::paintSection(painter, rect, logicalIndex);
  painter->restore();
  // Column 1's header gets the icon at its left edge, one pixel down, over the text.
  if (logicalIndex == 1) painter->drawPixmap(rect.left(), rect.top() + 1, StatusImage(devicePixelRatioF()));
}

TResultGrid::TResultGrid(TResultTable* table, QWidget* parent) : QTableView(parent), table_(table) {
  setHorizontalHeader(new TResultHeader(this));
  setModel(table);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(18);
  verticalHeader()->setMinimumSectionSize(10);
  setShowGrid(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setWordWrap(false);
  horizontalHeader()->setMinimumSectionSize(0);
  horizontalHeader()->setFixedHeight(18);
  // Widths come from kResultColumnTable, one per column.
  for (int c = 0; c < kResultColumns; ++c) setColumnWidth(c, kResultColumnTable[c].width);
  // Column 0 holds no text for the user: hidden, so that Tab and the arrow
  // keys never land there; Tab leaves the table instead of walking its cells.
  setColumnHidden(0, true);
  setTabKeyNavigation(false);
  // In a wide window the last column takes the room the others leave.
  horizontalHeader()->setStretchLastSection(true);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TResultGrid::SortByColumn);
  setAccessibleName(QStringLiteral("搜索结果"));

  // Undo and redo act wherever the focus is in the window, except in a text
  // box, which keeps its own.
  undo_ = new QAction(this);
  undo_->setObjectName(QStringLiteral("actUndoTable"));
  undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  redo_ = new QAction(this);
  redo_->setObjectName(QStringLiteral("actRedoTable"));
  redo_->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  for (QAction* action : {undo_, redo_}) {
    // WindowShortcut makes the keys work from any widget in the grid's window, not only the grid.
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
  }
  connect(undo_, &QAction::triggered, this, [this] {
    // Ignored while the window is busy or a job runs on the table.
    if (!Busy()) table_->Undo();
  });
  connect(redo_, &QAction::triggered, this, [this] {
    if (!Busy()) table_->Redo();
  });
  connect(table_, &TResultTable::historyChanged, this, &TResultGrid::UpdateHistoryActions);
  connect(table_, &TResultTable::sortShown, this, &TResultGrid::ShowSort);
  // Sets the actions' initial state before any historyChanged arrives.
  UpdateHistoryActions();

  // The bar of work off the window's thread: its progress and a cancel.
  jobBar_ = new QWidget(this);
  jobBar_->setObjectName(QStringLiteral("pnlTableJob"));
  jobBar_->setAutoFillBackground(true);
  auto* barLayout = new QHBoxLayout(jobBar_);
  barLayout->setContentsMargins(4, 2, 4, 2);
  jobProgress_ = new QProgressBar(jobBar_);
  jobProgress_->setObjectName(QStringLiteral("barTableJob"));
  // 0 to 1000 matches jobProgress, which counts per mille.
  jobProgress_->setRange(0, 1000);
  jobCancel_ = new QPushButton(QStringLiteral("取消(&C)"), jobBar_);
  jobCancel_->setObjectName(QStringLiteral("btnCancelTableJob"));
  jobCancel_->setAccessibleName(QStringLiteral("取消"));
  barLayout->addWidget(jobProgress_, 1);
  barLayout->addWidget(jobCancel_);
  jobBar_->hide();
  connect(jobCancel_, &QPushButton::clicked, table_, &TResultTable::CancelJob);
  connect(table_, &TResultTable::jobStarted, this, [this](const QString& name) {
    jobProgress_->setValue(0);
    jobProgress_->setFormat(name + QStringLiteral(" %p%"));
    jobProgress_->setAccessibleName(name + QStringLiteral("进度"));
    // Placed before showing, so the bar never appears at an old position; raise keeps it above the
    // viewport.
    PlaceJobBar();
    jobBar_->show();
    jobBar_->raise();
    UpdateHistoryActions();
  });
  connect(table_, &TResultTable::jobProgress, jobProgress_, &QProgressBar::setValue);
  connect(table_, &TResultTable::jobEnded, this, [this] {
    // Checked before hiding, since hiding moves the focus away; the grid takes it back so keyboard
    // users are not stranded.
    const bool hadFocus = jobBar_->isAncestorOf(QApplication::focusWidget());
    jobBar_->hide();
    if (hadFocus) setFocus(Qt::OtherFocusReason);
    // The actions are refreshed at both ends of a job, since Busy checks JobRunning.
    UpdateHistoryActions();
  });
}

// Without a current cell both give 0: column 0 is the hidden one and row 0 the header.
int TResultGrid::Col() const { return currentIndex().isValid() ? currentIndex().column() : 0; }
// Model row r is grid row r + 1.
int TResultGrid::Row() const { return currentIndex().isValid() ? currentIndex().row() + 1 : 0; }

}  // namespace vantrel
