// The result table's undo history and its work off the window's thread.
#include <QMetaObject>
#include <algorithm>
#include <thread>

#include "widgets/TResultTable.h"
#include "widgets/TableSort.h"

namespace vantrel {

// One job running off the window's thread: `serial` lets a finish posted by an earlier job be told
// apart from this one, `control` is shared with the thread for cancelling and progress, and
// `interrupted` is posted when a change cuts the job short.
struct TResultTable::TJob {
  std::uint64_t serial = 0;
  TJobControl control;
  std::thread thread;
  std::function<void()> interrupted;
  QString name;
};

// Estimated memory of a step: the sort order, the rows held by a replacement, each cell change
// with both its texts, and each removed block with the rows saved from it.
std::size_t TResultTable::TStep::Bytes() const {
  std::size_t bytes = order.size() * sizeof(std::uint32_t) + other.MemoryBytes();
  for (const TCellChange& c : cells) bytes += sizeof(c) + c.before.size() + c.after.size();
  for (const TRemovedBlock& b : blocks) bytes += sizeof(b) + b.rows.MemoryBytes();
  return bytes;
}

TResultTable::TResultTable(QObject* parent) : QAbstractTableModel(parent) {
  // How far the work off the window's thread has come, ten times a second.
  jobTimer_.setInterval(100);
  connect(&jobTimer_, &QTimer::timeout, this, [this] {
    if (!job_) return;
    const std::uint64_t total = job_->control.total.load(std::memory_order_relaxed);
    const std::uint64_t done = job_->control.done.load(std::memory_order_relaxed);
    // Progress in thousandths: for example, done 250 of total 1000 gives 250. A total of zero
    // gives 0, and done beyond total is held at 1000.
    emit jobProgress(total == 0 ? 0 : static_cast<int>(std::min<std::uint64_t>(1000, done * 1000 / total)));
  });
}

// The thread reads `rows_`, so it is cancelled and joined before the table goes.
TResultTable::~TResultTable() {
  // Quietly: nobody is left to tell.
  if (!job_) return;
  job_->control.cancel.store(true);
  job_->thread.join();
}

// Runs before every change to the rows. The interrupted callback is queued, so it runs only after
// this change is made, and any running job is stopped because its thread reads `rows_`.
void TResultTable::Changing(bool userStep) {
  if (job_ && job_->interrupted) QMetaObject::invokeMethod(this, job_->interrupted, Qt::QueuedConnection);
  CancelJob();
  if (!userStep) ClearHistory();
}

void TResultTable::ClearHistory() {
  if (undo_.empty() && redo_.empty()) return;
  undo_.clear();
  redo_.clear();
  collecting_ = false;
  emit historyChanged();
}

// Trimming keeps at least one step. For example, with a limit of three steps and four held, the
// oldest is dropped. A single step larger than `kUndoBytes` is still kept.
void TResultTable::Push(TStep step) {
  redo_.clear();
  undo_.push_back(std::move(step));
  // The oldest steps go first, the newest always stays.
  std::size_t bytes = 0;
  for (const TStep& s : undo_) bytes += s.Bytes();
  std::size_t drop = 0;
  while (undo_.size() - drop > 1 && (undo_.size() - drop > kUndoSteps || bytes > kUndoBytes))
    bytes -= undo_[drop++].Bytes();
  undo_.erase(undo_.begin(), undo_.begin() + static_cast<std::ptrdiff_t>(drop));
  emit historyChanged();
}

void TResultTable::Undo() {
  if (undo_.empty()) return;
  Changing(true);
  TStep step = std::move(undo_.back());
  undo_.pop_back();
  // Keeps a later `CollectCell` from merging its change into the step that is now on top of
  // `undo_`.
  collecting_ = false;
  Apply(step, false);
  redo_.push_back(std::move(step));
  emit historyChanged();
}

void TResultTable::Redo() {
  if (redo_.empty()) return;
  Changing(true);
  TStep step = std::move(redo_.back());
  redo_.pop_back();
  Apply(step, true);
  undo_.push_back(std::move(step));
  emit historyChanged();
}

// `forward` true redoes a step and false undoes it. Cell rows are counted from 1, model rows from
// 0.
void TResultTable::Apply(TStep& step, bool forward) {
  switch (step.kind) {
    case TStep::Kind::Cells:
      if (forward) {
        for (const TCellChange& c : step.cells) {
          rows_.SetCell(static_cast<std::size_t>(c.row - 1), c.col, c.after);
          emit dataChanged(index(c.row - 1, c.col), index(c.row - 1, c.col), {Qt::DisplayRole});
        }
      } else {
        // In reverse order, so that a cell changed twice in one step ends with its first `before`.
        for (auto c = step.cells.rbegin(); c != step.cells.rend(); ++c) {
          rows_.SetCell(static_cast<std::size_t>(c->row - 1), c->col, c->before);
          emit dataChanged(index(c->row - 1, c->col), index(c->row - 1, c->col), {Qt::DisplayRole});
        }
      }
      return;
    case TStep::Kind::Removal:
      if (forward) {
        // Blocks from the bottom up, so that the places above stay.
        for (TRemovedBlock& b : step.blocks) {
          b.rows = rows_.Slice(b.first, b.first + b.count);
          beginRemoveRows(QModelIndex(), static_cast<int>(b.first), static_cast<int>(b.first + b.count - 1));
          rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(b.first),
                      rows_.begin() + static_cast<std::ptrdiff_t>(b.first + b.count));
          endRemoveRows();
        }
      } else {
        // Bottom-up blocks are put back top-down, so each block's `first` is right again when it
        // is inserted.
        for (auto b = step.blocks.rbegin(); b != step.blocks.rend(); ++b) {
          beginInsertRows(QModelIndex(), static_cast<int>(b->first), static_cast<int>(b->first + b->count - 1));
          rows_.Insert(b->first, std::move(b->rows));
          endInsertRows();
        }
      }
      emit resultCountChanged(FilledRowCount());
      return;
    case TStep::Kind::Replace:
      beginResetModel();
      // Swapping leaves the old rows in the step, so the same swap serves both undo and redo.
      std::swap(rows_, step.other);
      endResetModel();
      emit resultCountChanged(FilledRowCount());
      return;
    case TStep::Kind::Sort:
      if (forward) {
        ApplyOrder(step.order);
        emit sortShown(step.column, step.sortOrder);
      } else {
        // `order[i]` is the old row now at place i. For example, order {2,0,1} gives inverse
        // {1,2,0}.
        std::vector<std::uint32_t> inverse(step.order.size());
        for (std::size_t i = 0; i < step.order.size(); ++i) inverse[step.order[i]] = static_cast<std::uint32_t>(i);
        ApplyOrder(inverse);
        // -1 shows no sorted column after the sort is undone.
        emit sortShown(-1, Qt::AscendingOrder);
      }
      return;
  }
}

void TResultTable::ApplyOrder(const std::vector<std::uint32_t>& order) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  rows_.Permute(order);
  if (!before.isEmpty()) {
    std::vector<int> newPlace(order.size());
    // A persistent index on old row r moves to `newPlace[r]`, the place where `order` put that
    // row.
    for (std::size_t i = 0; i < order.size(); ++i) newPlace[order[i]] = static_cast<int>(i);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before) after << index(newPlace[static_cast<std::size_t>(i.row())], i.column());
    changePersistentIndexList(before, after);
  }
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TResultTable::ApplySort(TStep step) {
  Apply(step, true);
  Push(std::move(step));
}

void TResultTable::SortRows(int column, Qt::SortOrder order) {
  if (column < 0 || column >= kResultColumns) return;
  Changing(true);
  TStep step{TStep::Kind::Sort, QStringLiteral("排序"), {}, {}, {}, {}, column, order};
  // Runs on the window's thread without a control, so it cannot be cancelled.
  step.order = *SortedRowOrder(rows_, column, order);
  ApplySort(std::move(step));
}

bool TResultTable::StartSort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= kResultColumns) return false;
  // The work runs on the job's thread and only computes the order. The returned finish applies and
  // records it on the window's thread. A cancelled sort returns an empty finish.
  return StartJob(QStringLiteral("排序"), [this, column, order](const TResultRows& rows, TJobControl& control) {
    std::optional<std::vector<std::uint32_t>> sorted = SortedRowOrder(rows, column, order, &control);
    if (!sorted) return TJobFinish();
    return TJobFinish([this, column, order, sorted = std::move(*sorted)]() mutable {
      TStep step{TStep::Kind::Sort, QStringLiteral("排序"), {}, {}, {}, std::move(sorted), column, order};
      ApplySort(std::move(step));
    });
  });
}

void TResultTable::RemoveRows(int first, int last) { RemoveRowBlocks({{first, last}}); }

// Blocks are 1-based inclusive pairs, clamped to the table. For example, {0,3} on two rows becomes
// first 0, count 2. Empty blocks are skipped, and the rest are sorted bottom-up as `Apply` needs.
void TResultTable::RemoveRowBlocks(const std::vector<std::pair<int, int>>& blocks) {
  TStep step{TStep::Kind::Removal, QStringLiteral("删除行"), {}, {}, {}, {}, -1, Qt::AscendingOrder};
  for (auto [first, last] : blocks) {
    first = std::max(first, 1);
    last = std::min(last, static_cast<int>(rows_.size()));
    if (first > last) continue;
    step.blocks.push_back({static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1), {}});
  }
  if (step.blocks.empty()) return;
  std::sort(step.blocks.begin(), step.blocks.end(),
            [](const TRemovedBlock& a, const TRemovedBlock& b) { return a.first > b.first; });
  Changing(true);
  Apply(step, true);
  Push(std::move(step));
}

void TResultTable::CollectCell(int col, int row, std::string_view text) {
  if (col < 0 || col >= kResultColumns || row < 1 || row > static_cast<int>(rows_.size())) return;
  Changing(true);
  TCellChange change{row, col, std::string(rows_.Cell(static_cast<std::size_t>(row - 1), col)), std::string(text)};
  rows_.SetCell(static_cast<std::size_t>(row - 1), col, text);
  emit dataChanged(index(row - 1, col), index(row - 1, col), {Qt::DisplayRole});
  // Within one event-loop turn, consecutive cell writes join one step, renamed to mark that
  // several cells were collected.
  if (collecting_ && !undo_.empty() && undo_.back().kind == TStep::Kind::Cells) {
    undo_.back().cells.push_back(std::move(change));
    undo_.back().name = QStringLiteral("全部采集");
    emit historyChanged();
    return;
  }
  TStep step{TStep::Kind::Cells, QStringLiteral("采集"), {}, {}, {}, {}, -1, Qt::AscendingOrder};
  step.cells.push_back(std::move(change));
  Push(std::move(step));
  // Writes that follow in this same turn of the event loop join the step.
  collecting_ = true;
  // The reset is queued, so it runs only after the current turn's writes.
  QMetaObject::invokeMethod(
      this, [this] { collecting_ = false; }, Qt::QueuedConnection);
}

void TResultTable::ReplaceRows(TResultRows rows, const QString& name) {
  Changing(true);
  TStep step{TStep::Kind::Replace, name, {}, {}, std::move(rows), {}, -1, Qt::AscendingOrder};
  Apply(step, true);
  Push(std::move(step));
}

// Only one job runs at a time: false if one is already running. Every change goes through
// `Changing`, which stops the job first, so the thread reads `rows_` while they stay unchanged.
bool TResultTable::StartJob(const QString& name, TJobWork work, std::function<void()> interrupted) {
  if (job_) return false;
  job_ = std::make_unique<TJob>();
  job_->serial = ++jobSerial_;
  job_->interrupted = std::move(interrupted);
  job_->name = name;
  TJob* job = job_.get();
  const std::uint64_t serial = job->serial;
  job->thread = std::thread([this, job, serial, work = std::move(work)] {
    TJobFinish finish;
    try {
      // An exception leaves `finish` empty, so nothing is applied.
      finish = work(rows_, job->control);
    } catch (...) {
      // Work that fails reports its own errors through its finish; anything
      // else ends it with nothing to do.
    }
    // The finish goes to the window's thread. If the job was cancelled or replaced meanwhile,
    // `FinishJob` finds a different serial or no job and drops it.
    QMetaObject::invokeMethod(
        this, [this, serial, finish = std::move(finish)] { FinishJob(serial, finish); }, Qt::QueuedConnection);
  });
  jobTimer_.start();
  emit jobStarted(name);
  return true;
}

QString TResultTable::JobName() const { return job_ ? job_->name : QString(); }

void TResultTable::FinishJob(std::uint64_t serial, const TJobFinish& finish) {
  if (!job_ || job_->serial != serial) return;  // cancelled meanwhile
  // The thread has already posted its finish and is ending, so this join waits only briefly.
  job_->thread.join();
  const bool cancelled = job_->control.Cancelled();
  // The job is cleared before `finish` runs, so the finish can push steps or start a new job
  // without cancelling itself.
  job_.reset();
  jobTimer_.stop();
  emit jobEnded();
  if (!cancelled && finish) finish();
}

void TResultTable::CancelJob() {
  if (!job_) return;
  // Waits until the work notices the flag and returns. The finish it still posts is then ignored
  // by `FinishJob`.
  job_->control.cancel.store(true);
  job_->thread.join();
  job_.reset();
  jobTimer_.stop();
  emit jobEnded();
}

}  // namespace vantrel
