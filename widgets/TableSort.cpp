#include "widgets/TableSort.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <bit>
#include <numeric>
#include <thread>
#include <atomic>
#include <string>
#include <string_view>

#include "common/CodePageQt.h"

namespace vantrel {

namespace {

// Collation weights of the ASCII characters (0: ignored), learnt from the
// collator itself, so that an ASCII cell gets a key whose byte order is the
// collator's order without asking the collator: letters of either case share
// a weight, and a run of digits becomes its weight, the number of its digits
// without leading zeros and those digits, so that numbers compare by value.
// Where two keys are equal (case, leading zeros) the collator decides.
struct TAsciiWeights {
  unsigned char weight[128] = {};
  unsigned char digits = 0;  // weight of a run of digits
  bool usable = true;        // false: every cell goes to the collator

  explicit TAsciiWeights(const QCollator& collator) {
    QCollator caseless(collator);
    caseless.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<char16_t> chars;
    for (char16_t c = 1; c < 128; ++c) chars.push_back(c);
    std::stable_sort(chars.begin(), chars.end(), [&](char16_t a, char16_t b) {
      return caseless.compare(QStringView(&a, 1), QStringView(&b, 1)) < 0;
    });
    const QString a = QStringLiteral("a");
    unsigned char next = 0;
    QString previous;
    for (const char16_t c : chars) {
      const QString one{QChar(c)};
      if (caseless.compare(a + one, a) == 0) continue;  // ignored by the collation
      if (next == 0 || caseless.compare(previous, one) != 0) ++next;
      weight[c] = next;
      previous = one;
    }
    digits = weight['0'];
    // A run of digits stands for all of them: nothing else may sort among
    // the digits, and every weight must fit below the top bit.
    for (int c = 1; c < 128; ++c) {
      const bool digit = c >= '0' && c <= '9';
      if (!digit && weight[c] >= weight['0'] && weight[c] <= weight['9']) usable = false;
      if (weight[c] >= 0x80) usable = false;
    }
  }

  // Appends the key of an ASCII cell; false for any other cell.
  bool Key(std::string_view cell, std::string& out) const {
    for (std::size_t i = 0; i < cell.size();) {
      const auto ch = static_cast<unsigned char>(cell[i]);
      if (ch >= 0x80) return false;
      if (ch >= '0' && ch <= '9') {
        std::size_t j = i;
        while (j < cell.size() && cell[j] == '0') ++j;
        const std::size_t start = j;
        while (j < cell.size() && cell[j] >= '0' && cell[j] <= '9') ++j;
        if (j - start > 254) return false;  // the collator splits such runs
        out += static_cast<char>(digits);
        out += static_cast<char>(j - start);
        out.append(cell.substr(start, j - start));
        i = j;
        continue;
      }
      if (weight[ch] != 0) out += static_cast<char>(weight[ch]);
      ++i;
    }
    return true;
  }
};

struct TCancelled {};

// A cell to be sorted: the first key bytes after the part that every key
// shares, read as one number, so that most comparisons need nothing else.
struct TEntry {
  std::uint64_t prefix;
  std::uint32_t index;
};

// Everything the comparisons read, made once; read by every sorting thread.
struct TSortData {
  std::vector<std::string_view> cells;
  std::vector<const char*> keyAt;  // ASCII cells
  std::vector<std::uint32_t> keyLength;
  std::vector<std::uint32_t> slowSlot;  // UINT32_MAX: an ASCII cell
  std::vector<QString> slowText;
  std::vector<std::optional<QCollatorSortKey>> slowKeys;
  std::vector<std::string> keys;  // one block per thread that made them
  std::size_t shared = 0;         // key bytes every ASCII key starts with

  std::string_view Key(std::uint32_t i) const { return std::string_view(keyAt[i], keyLength[i]); }
  QString Text(std::uint32_t i) const {
    return slowSlot[i] != UINT32_MAX ? slowText[slowSlot[i]] : QString::fromLatin1(cells[i]);
  }
  std::uint64_t Prefix(std::uint32_t i) const {
    if (slowSlot[i] != UINT32_MAX) return 0;
    const std::string_view key = Key(i);
    std::uint64_t prefix = 0;
    for (std::size_t k = 0; k < 8; ++k)
      prefix = prefix << 8 | (shared + k < key.size() ? static_cast<unsigned char>(key[shared + k]) : 0u);
    return prefix;
  }
};

// The order of two cells, the index deciding between equal ones (so that
// any sort gives the stable order). One per thread: the collator is not
// shared between threads.
class TCompare {
 public:
  TCompare(const TSortData& data, bool ascending, TJobControl& job, std::uint64_t progressTotal)
      : data_(data), ascending_(ascending), job_(job), progressTotal_(progressTotal),
        collator_(QLocale(QLocale::Chinese, QLocale::China)) {
    collator_.setNumericMode(true);
  }
  TCompare(const TCompare&) = delete;
  TCompare& operator=(const TCompare&) = delete;

  bool operator()(const TEntry& a, const TEntry& b) {
    if ((++compared_ & 0xFFFF) == 0) {
      if (job_.Cancelled()) throw TCancelled{};
      job_.done.fetch_add(0x10000, std::memory_order_relaxed);
    }
    int c = 0;
    const bool slowA = data_.slowSlot[a.index] != UINT32_MAX, slowB = data_.slowSlot[b.index] != UINT32_MAX;
    if (!slowA && !slowB) {
      c = a.prefix < b.prefix ? -1 : a.prefix > b.prefix ? 1 : 0;
      if (c == 0) {
        const std::string_view x = data_.Key(a.index).substr(std::min(data_.shared + 8, data_.Key(a.index).size()));
        const std::string_view y = data_.Key(b.index).substr(std::min(data_.shared + 8, data_.Key(b.index).size()));
        c = x.compare(y);
        if (c == 0 && data_.cells[a.index] != data_.cells[b.index])
          c = collator_.compare(data_.Text(a.index), data_.Text(b.index));
      }
    } else if (slowA && slowB) {
      c = data_.slowKeys[data_.slowSlot[a.index]]->compare(*data_.slowKeys[data_.slowSlot[b.index]]);
    } else {
      c = collator_.compare(data_.Text(a.index), data_.Text(b.index));
    }
    if (c == 0) return a.index < b.index;
    return ascending_ ? c < 0 : c > 0;
  }

 private:
  const TSortData& data_;
  bool ascending_;
  TJobControl& job_;
  std::uint64_t progressTotal_;
  QCollator collator_;
  std::uint64_t compared_ = 0;
};

// Runs `part(k)` for k = 0 .. count - 1 on threads of their own; true when
// none was cancelled.
template <typename Part>
bool OnThreads(std::size_t count, const Part& part) {
  std::vector<std::thread> threads;
  std::atomic<bool> cancelled{false};
  for (std::size_t k = 0; k < count; ++k)
    threads.emplace_back([&, k] {
      try {
        part(k);
      } catch (const TCancelled&) {
        cancelled = true;
      }
    });
  for (std::thread& t : threads) t.join();
  return !cancelled;
}

}  // namespace

std::optional<std::vector<std::uint32_t>> SortedRowOrder(const TResultRows& rows, int column, Qt::SortOrder order,
                                                          TJobControl* control) {
  TJobControl unused;
  TJobControl& job = control ? *control : unused;
  const std::size_t n = rows.size();
  const std::uint64_t compareSteps = n * static_cast<std::uint64_t>(std::bit_width(n));
  const std::uint64_t total = n + compareSteps;
  job.Progress(0, total);

  QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
  collator.setNumericMode(true);
  const TAsciiWeights weights(collator);

  // Each cell once: its text, and either its key (ASCII) or its Unicode
  // text and the collator's key for it. The keys lie in a few large blocks,
  // so that the memory goes back whole when the sort ends.
  TSortData data;
  data.cells.resize(n);
  data.keyAt.resize(n);
  data.keyLength.resize(n);
  data.slowSlot.assign(n, UINT32_MAX);
  const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
  // Keys made on several threads, each part into a block of its own; the
  // other cells' texts are numbered once all parts are done.
  const std::size_t keyParts = n < 65536 ? 1 : threads;
  data.keys.resize(keyParts);
  std::vector<std::vector<QString>> slowParts(keyParts);
  std::atomic<std::uint64_t> keysDone{0};
  if (!OnThreads(keyParts, [&](std::size_t k) {
        const std::size_t from = n * k / keyParts, to = n * (k + 1) / keyParts;
        std::size_t textBytes = 0;
        for (std::size_t i = from; i < to; ++i) {
          data.cells[i] = rows.Cell(i, column);
          textBytes += data.cells[i].size();
        }
        std::string& keys = data.keys[k];
        keys.reserve(textBytes + textBytes / 4 + 16);
        std::vector<std::size_t> start(to - from);
        for (std::size_t i = from; i < to; ++i) {
          const std::size_t before = keys.size();
          start[i - from] = before;
          if (!weights.usable || !weights.Key(data.cells[i], keys)) {
            keys.resize(before);
            data.slowSlot[i] = static_cast<std::uint32_t>(slowParts[k].size());
            slowParts[k].push_back(LocalToQString(data.cells[i]));
          }
          data.keyLength[i] = static_cast<std::uint32_t>(keys.size() - before);
          if (((i - from) & 0xFFFF) == 0xFFFF) {
            if (job.Cancelled()) throw TCancelled{};
            job.Progress(keysDone.fetch_add(0x10000) / 2, total);
          }
        }
        for (std::size_t i = from; i < to; ++i) data.keyAt[i] = keys.data() + start[i - from];
      }))
    return std::nullopt;
  if (job.Cancelled()) return std::nullopt;
  for (std::size_t k = 0; k < keyParts; ++k) {
    const auto offset = static_cast<std::uint32_t>(data.slowText.size());
    for (std::size_t i = n * k / keyParts; i < n * (k + 1) / keyParts; ++i)
      if (data.slowSlot[i] != UINT32_MAX) data.slowSlot[i] += offset;
    for (QString& text : slowParts[k]) data.slowText.push_back(std::move(text));
  }
  slowParts.clear();
  // The collator's keys of the other cells, made on several threads.
  data.slowKeys.resize(data.slowText.size());
  const std::size_t slowCount = data.slowText.size();
  if (!OnThreads(threads, [&](std::size_t k) {
        QCollator own(collator);
        for (std::size_t i = slowCount * k / threads; i < slowCount * (k + 1) / threads; ++i) {
          data.slowKeys[i] = own.sortKey(data.slowText[i]);
          if ((i & 0x3FFF) == 0 && job.Cancelled()) throw TCancelled{};
        }
      }))
    return std::nullopt;
  job.Progress(n, total);

  // Empty cells go last in either direction, in their order.
  std::vector<TEntry> entries;
  std::vector<std::uint32_t> empties;
  entries.reserve(n);
  bool first = true;
  std::string_view firstKey;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (data.cells[i].empty()) {
      empties.push_back(i);
      continue;
    }
    if (data.slowSlot[i] != UINT32_MAX) continue;
    const std::string_view key = data.Key(i);
    if (first) {
      firstKey = key;
      data.shared = key.size();
      first = false;
    }
    std::size_t same = 0;
    while (same < data.shared && same < key.size() && key[same] == firstKey[same]) ++same;
    data.shared = same;
  }
  for (std::uint32_t i = 0; i < n; ++i)
    if (!data.cells[i].empty()) entries.push_back({data.Prefix(i), i});

  // Parts sorted on threads of their own, then merged pairwise.
  const bool ascending = order == Qt::AscendingOrder;
  const std::size_t parts = entries.size() < 65536 ? 1 : threads;
  std::vector<std::size_t> bounds;
  for (std::size_t k = 0; k <= parts; ++k) bounds.push_back(entries.size() * k / parts);
  if (!OnThreads(parts, [&](std::size_t k) {
        TCompare compare(data, ascending, job, total);
        // The sort copies its comparison freely: it gets a handle on this one.
        std::sort(entries.begin() + static_cast<std::ptrdiff_t>(bounds[k]),
                  entries.begin() + static_cast<std::ptrdiff_t>(bounds[k + 1]),
                  [&compare](const TEntry& a, const TEntry& b) { return compare(a, b); });
      }))
    return std::nullopt;
  for (std::size_t width = 1; width < parts; width *= 2) {
    std::vector<std::size_t> starts;
    for (std::size_t k = 0; k + width < parts; k += 2 * width) starts.push_back(k);
    if (!OnThreads(starts.size(), [&](std::size_t m) {
          const std::size_t k = starts[m];
          TCompare compare(data, ascending, job, total);
          std::inplace_merge(entries.begin() + static_cast<std::ptrdiff_t>(bounds[k]),
                             entries.begin() + static_cast<std::ptrdiff_t>(bounds[k + width]),
                             entries.begin() + static_cast<std::ptrdiff_t>(bounds[std::min(k + 2 * width, parts)]),
                             [&compare](const TEntry& a, const TEntry& b) { return compare(a, b); });
        }))
      return std::nullopt;
  }

  std::vector<std::uint32_t> result;
  result.reserve(n);
  for (const TEntry& e : entries) result.push_back(e.index);
  result.insert(result.end(), empties.begin(), empties.end());
  job.Progress(total, total);
  return result;
}

}  // namespace vantrel
