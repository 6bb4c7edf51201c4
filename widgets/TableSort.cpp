#include "widgets/TableSort.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <algorithm>
#include <bit>
#include <numeric>
#include <optional>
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

// The collator's own keys, made by the library the collator rests on, set up
// exactly as the collator sets itself up (normalisation on, the locale's
// strength, numbers by value, punctuation counted), so that the byte order of
// the keys is the collator's order. The keys are written straight into a
// block of bytes instead of one allocation each. One per thread.
class TUnicodeKeys {
 public:
  explicit TUnicodeKeys(const QLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open(locale.bcp47Name().replace(QLatin1Char('-'), QLatin1Char('_')).toLatin1().constData(),
                          &status);
    if (U_FAILURE(status)) {
      collator_ = nullptr;
      return;
    }
    ucol_setAttribute(collator_, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(collator_, UCOL_STRENGTH, UCOL_DEFAULT_STRENGTH, &status);
    ucol_setAttribute(collator_, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    ucol_setAttribute(collator_, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    if (U_FAILURE(status)) {
      ucol_close(collator_);
      collator_ = nullptr;
    }
  }
  ~TUnicodeKeys() {
    if (collator_) ucol_close(collator_);
  }
  TUnicodeKeys(const TUnicodeKeys&) = delete;
  TUnicodeKeys& operator=(const TUnicodeKeys&) = delete;
  bool Usable() const { return collator_ != nullptr; }

  // Appends the key of a code page 936 cell, without the key's closing zero
  // byte (keys hold no other zero byte, so that shorter keys still come
  // first).
  void Key(std::string_view cell, std::string& out) {
    const std::string utf8 = LocalToUtf8(cell);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    utf16_.resize(utf8.size() + 1);
    // A byte the code page does not know stands for U+FFFD, as in the text
    // the window shows.
    u_strFromUTF8WithSub(utf16_.data(), static_cast<int32_t>(utf16_.size()), &length, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) length = 0;
    const std::size_t before = out.size();
    std::size_t room = 16 + 4 * static_cast<std::size_t>(length);
    for (;;) {
      out.resize(before + room);
      const int32_t size = ucol_getSortKey(collator_, utf16_.data(), length,
                                           reinterpret_cast<uint8_t*>(out.data() + before), static_cast<int32_t>(room));
      if (static_cast<std::size_t>(size) <= room) {
        out.resize(before + static_cast<std::size_t>(std::max(size, 1)) - 1);
        return;
      }
      room = static_cast<std::size_t>(size);
    }
  }

 private:
  UCollator* collator_ = nullptr;
  std::vector<UChar> utf16_;
};

// A cell to be sorted: the first key bytes after the part that every key
// shares, read as one number, so that most comparisons need nothing else.
struct TEntry {
  std::uint64_t prefix;
  std::uint32_t index;
};

// Everything the comparisons read, made once; read by every sorting thread.
// Every non-empty cell has a key: all of them the ASCII keys, or, once a
// cell is no ASCII text, all of them the collator's keys.
struct TSortData {
  std::vector<std::string_view> cells;
  std::vector<const char*> keyAt;
  std::vector<std::uint32_t> keyLength;
  std::vector<std::string> keys;  // one block per thread that made them
  bool asciiKeys = true;          // equal ASCII keys leave the collator to decide
  std::size_t shared = 0;         // key bytes every key starts with

  std::string_view Key(std::uint32_t i) const { return std::string_view(keyAt[i], keyLength[i]); }
  std::uint64_t Prefix(std::uint32_t i) const {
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
  TCompare(const TSortData& data, bool ascending, TJobControl& job)
      : data_(data), ascending_(ascending), job_(job), collator_(QLocale(QLocale::Chinese, QLocale::China)) {
    collator_.setNumericMode(true);
  }
  TCompare(const TCompare&) = delete;
  TCompare& operator=(const TCompare&) = delete;

  bool operator()(const TEntry& a, const TEntry& b) {
    if ((++compared_ & 0xFFFF) == 0) {
      if (job_.Cancelled()) throw TCancelled{};
      job_.done.fetch_add(0x10000, std::memory_order_relaxed);
    }
    int c = a.prefix < b.prefix ? -1 : a.prefix > b.prefix ? 1 : 0;
    if (c == 0) {
      const std::size_t skip = data_.shared + 8;
      const std::string_view x = data_.Key(a.index), y = data_.Key(b.index);
      c = x.substr(std::min(skip, x.size())).compare(y.substr(std::min(skip, y.size())));
      if (c == 0 && data_.asciiKeys && data_.cells[a.index] != data_.cells[b.index])
        c = collator_.compare(QString::fromLatin1(data_.cells[a.index]), QString::fromLatin1(data_.cells[b.index]));
    }
    if (c == 0) return a.index < b.index;
    return ascending_ ? c < 0 : c > 0;
  }

 private:
  const TSortData& data_;
  bool ascending_;
  TJobControl& job_;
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

// Sorts the entries on up to `threads` threads. A sorted sample gives
// `threads` - 1 splitters; every entry goes to the bucket between two of
// them, and each bucket is sorted on its own, so that the buckets follow
// one another in order without a merge. No two entries are equal (the index
// decides between equal cells), so the buckets come out about even. False
// when cancelled.
bool SortOnThreads(std::vector<TEntry>& entries, std::size_t threads, const TSortData& data, bool ascending,
                   TJobControl& job) {
  const std::size_t m = entries.size();
  if (m < 65536 || threads < 2) {
    return OnThreads(1, [&](std::size_t) {
      TCompare compare(data, ascending, job);
      // The sort copies its comparison freely: it gets a handle on this one.
      std::sort(entries.begin(), entries.end(), [&compare](const TEntry& a, const TEntry& b) { return compare(a, b); });
    });
  }
  constexpr std::size_t kSamplesPerBucket = 128;
  std::vector<TEntry> sample;
  const std::size_t samples = kSamplesPerBucket * threads;
  for (std::size_t k = 0; k < samples; ++k) sample.push_back(entries[m * k / samples]);
  std::vector<TEntry> splitters;
  OnThreads(1, [&](std::size_t) {
    TCompare compare(data, ascending, job);
    std::sort(sample.begin(), sample.end(), [&compare](const TEntry& a, const TEntry& b) { return compare(a, b); });
  });
  for (std::size_t b = 1; b < threads; ++b) splitters.push_back(sample[b * kSamplesPerBucket]);

  std::vector<std::uint8_t> bucketOf(m);
  std::vector<std::vector<std::size_t>> counts(threads, std::vector<std::size_t>(threads, 0));
  if (!OnThreads(threads, [&](std::size_t t) {
        TCompare compare(data, ascending, job);
        auto less = [&compare](const TEntry& a, const TEntry& b) { return compare(a, b); };
        for (std::size_t i = m * t / threads; i < m * (t + 1) / threads; ++i) {
          const auto b = static_cast<std::size_t>(std::upper_bound(splitters.begin(), splitters.end(), entries[i], less) -
                                                  splitters.begin());
          bucketOf[i] = static_cast<std::uint8_t>(b);
          ++counts[t][b];
        }
      }))
    return false;
  // Where each thread's entries of each bucket go.
  std::vector<std::size_t> bucketStart(threads + 1, 0);
  std::vector<std::vector<std::size_t>> place(threads, std::vector<std::size_t>(threads, 0));
  std::size_t at = 0;
  for (std::size_t b = 0; b < threads; ++b) {
    bucketStart[b] = at;
    for (std::size_t t = 0; t < threads; ++t) {
      place[t][b] = at;
      at += counts[t][b];
    }
  }
  bucketStart[threads] = at;
  std::vector<TEntry> sorted(m);
  OnThreads(threads, [&](std::size_t t) {
    for (std::size_t i = m * t / threads; i < m * (t + 1) / threads; ++i) sorted[place[t][bucketOf[i]]++] = entries[i];
  });
  bucketOf = {};
  entries = {};
  if (!OnThreads(threads, [&](std::size_t b) {
        TCompare compare(data, ascending, job);
        std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(bucketStart[b]),
                  sorted.begin() + static_cast<std::ptrdiff_t>(bucketStart[b + 1]),
                  [&compare](const TEntry& a, const TEntry& b2) { return compare(a, b2); });
      }))
    return false;
  entries = std::move(sorted);
  return true;
}

// The order by the collator alone, on the window's text of every cell: the
// way round for a system whose collation library cannot be opened here.
std::optional<std::vector<std::uint32_t>> SortedRowOrderByCollator(const TResultRows& rows, int column,
                                                                   Qt::SortOrder order, TJobControl& job) {
  QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
  collator.setNumericMode(true);
  std::vector<QString> texts(rows.size());
  std::vector<std::uint32_t> result, empties;
  for (std::uint32_t i = 0; i < rows.size(); ++i) {
    texts[i] = LocalToQString(rows.Cell(i, column));
    (texts[i].isEmpty() ? empties : result).push_back(i);
  }
  std::uint64_t compared = 0;
  try {
    std::stable_sort(result.begin(), result.end(), [&](std::uint32_t a, std::uint32_t b) {
      if ((++compared & 0xFFFF) == 0 && job.Cancelled()) throw TCancelled{};
      const int c = collator.compare(texts[a], texts[b]);
      return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
  } catch (const TCancelled&) {
    return std::nullopt;
  }
  result.insert(result.end(), empties.begin(), empties.end());
  return result;
}

}  // namespace

std::optional<std::vector<std::uint32_t>> SortedRowOrder(const TResultRows& rows, int column, Qt::SortOrder order,
                                                          TJobControl* control) {
  TJobControl unused;
  TJobControl& job = control ? *control : unused;
  const std::size_t n = rows.size();
  const std::uint64_t compareSteps = n * static_cast<std::uint64_t>(std::bit_width(n));
  const std::uint64_t total = 2 * n + compareSteps;
  job.Progress(0, total);

  const QLocale locale(QLocale::Chinese, QLocale::China);
  QCollator collator(locale);
  collator.setNumericMode(true);
  const TAsciiWeights weights(collator);

  // The keys are made on every core, each part of the rows into a block of
  // its own, so that the memory goes back whole when the sort ends. First
  // the ASCII keys; the first cell that has none makes every part start
  // again with the collator's keys.
  TSortData data;
  data.cells.resize(n);
  data.keyAt.resize(n);
  data.keyLength.resize(n);
  const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  const std::size_t keyParts = n < 65536 ? 1 : threads;
  data.keys.resize(keyParts);
  std::atomic<bool> unicode{!weights.usable};
  std::atomic<std::uint64_t> keysDone{0};
  auto makeKeys = [&](bool ascii) {
    return OnThreads(keyParts, [&, ascii](std::size_t k) {
      const std::size_t from = n * k / keyParts, to = n * (k + 1) / keyParts;
      std::optional<TUnicodeKeys> unicodeKeys;
      if (!ascii) {
        unicodeKeys.emplace(locale);
        if (!unicodeKeys->Usable()) throw TCancelled{};
      }
      std::size_t textBytes = 0;
      for (std::size_t i = from; i < to; ++i) {
        data.cells[i] = rows.Cell(i, column);
        textBytes += data.cells[i].size();
      }
      std::string& keys = data.keys[k];
      keys.clear();
      keys.reserve(ascii ? textBytes + textBytes / 4 + 16 : 3 * textBytes + 16 * (to - from));
      std::vector<std::size_t> start(to - from);
      for (std::size_t i = from; i < to; ++i) {
        const std::size_t before = keys.size();
        start[i - from] = before;
        if (ascii) {
          if (!weights.Key(data.cells[i], keys)) unicode = true;
          if (unicode.load(std::memory_order_relaxed)) return;
        } else if (!data.cells[i].empty()) {
          unicodeKeys->Key(data.cells[i], keys);
        }
        data.keyLength[i] = static_cast<std::uint32_t>(keys.size() - before);
        if (((i - from) & 0x3FFF) == 0x3FFF) {
          if (job.Cancelled()) throw TCancelled{};
          job.Progress(keysDone.fetch_add(0x4000), total);
        }
      }
      for (std::size_t i = from; i < to; ++i) data.keyAt[i] = keys.data() + start[i - from];
    });
  };
  if (!unicode && !makeKeys(true)) return std::nullopt;
  if (unicode) {
    data.asciiKeys = false;
    if (!makeKeys(false)) {
      if (job.Cancelled()) return std::nullopt;
      // Without the library's collator every cell is compared by the
      // collator itself.
      return SortedRowOrderByCollator(rows, column, order, job);
    }
  }
  if (job.Cancelled()) return std::nullopt;
  job.Progress(2 * n, total);

  // The key bytes every non-empty cell's key starts with, found part by
  // part: the whole table's are those that every part shares with the first
  // part's first key.
  std::vector<std::size_t> partShared(keyParts, SIZE_MAX), partFirst(keyParts, SIZE_MAX), partCount(keyParts, 0);
  OnThreads(keyParts, [&](std::size_t k) {
    std::string_view firstKey;
    for (std::size_t i = n * k / keyParts; i < n * (k + 1) / keyParts; ++i) {
      if (data.cells[i].empty()) continue;
      const std::string_view key = data.Key(static_cast<std::uint32_t>(i));
      if (partCount[k]++ == 0) {
        firstKey = key;
        partFirst[k] = i;
        partShared[k] = key.size();
        continue;
      }
      std::size_t same = 0;
      while (same < partShared[k] && same < key.size() && key[same] == firstKey[same]) ++same;
      partShared[k] = same;
    }
  });
  const auto firstPart = std::find_if(partCount.begin(), partCount.end(), [](std::size_t c) { return c > 0; });
  if (firstPart != partCount.end()) {
    const std::string_view first = data.Key(static_cast<std::uint32_t>(partFirst[firstPart - partCount.begin()]));
    data.shared = first.size();
    for (std::size_t k = 0; k < keyParts; ++k) {
      if (partCount[k] == 0) continue;
      const std::string_view key = data.Key(static_cast<std::uint32_t>(partFirst[k]));
      std::size_t same = 0;
      while (same < data.shared && same < key.size() && key[same] == first[same]) ++same;
      data.shared = std::min(same, partShared[k]);
    }
  }
  // The entries of the non-empty cells, each part into its place; empty
  // cells go last in either direction, in their order.
  std::vector<std::size_t> entryStart(keyParts + 1, 0);
  for (std::size_t k = 0; k < keyParts; ++k) entryStart[k + 1] = entryStart[k] + partCount[k];
  std::vector<TEntry> entries(entryStart[keyParts]);
  std::vector<std::vector<std::uint32_t>> partEmpties(keyParts);
  OnThreads(keyParts, [&](std::size_t k) {
    std::size_t at = entryStart[k];
    for (std::size_t i = n * k / keyParts; i < n * (k + 1) / keyParts; ++i) {
      const auto index = static_cast<std::uint32_t>(i);
      if (data.cells[i].empty()) partEmpties[k].push_back(index);
      else entries[at++] = {data.Prefix(index), index};
    }
  });
  if (!SortOnThreads(entries, threads, data, order == Qt::AscendingOrder, job) || job.Cancelled())
    return std::nullopt;

  std::vector<std::uint32_t> result;
  result.reserve(n);
  for (const TEntry& e : entries) result.push_back(e.index);
  for (const std::vector<std::uint32_t>& empties : partEmpties) result.insert(result.end(), empties.begin(), empties.end());
  job.Progress(total, total);
  return result;
}

}  // namespace vantrel
