#include "widgets/TableSort.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <bit>
#include <numeric>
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
  // text for the collator. The keys lie in one block, so that the memory
  // goes back whole when the sort ends.
  std::vector<std::string_view> cells(n);
  std::vector<std::size_t> keyEnd(n);
  std::vector<std::uint32_t> slowSlot(n, UINT32_MAX);
  std::vector<QString> slowText;
  std::string keys;
  for (std::size_t i = 0; i < n; ++i) {
    cells[i] = rows.Cell(i, column);
    const std::size_t before = keys.size();
    if (!weights.usable || !weights.Key(cells[i], keys)) {
      keys.resize(before);
      slowSlot[i] = static_cast<std::uint32_t>(slowText.size());
      slowText.push_back(LocalToQString(cells[i]));
    }
    keyEnd[i] = keys.size();
    if ((i & 0xFFFF) == 0) {
      if (job.Cancelled()) return std::nullopt;
      job.Progress(i, total);
    }
  }
  auto key = [&](std::uint32_t i) {
    const std::size_t start = i == 0 ? 0 : keyEnd[i - 1];
    return std::string_view(keys.data() + start, keyEnd[i] - start);
  };
  auto text = [&](std::uint32_t i) {
    return slowSlot[i] != UINT32_MAX ? slowText[slowSlot[i]] : QString::fromLatin1(cells[i]);
  };
  auto compare = [&](std::uint32_t a, std::uint32_t b) {
    if (slowSlot[a] == UINT32_MAX && slowSlot[b] == UINT32_MAX) {
      const int c = key(a).compare(key(b));
      if (c != 0 || cells[a] == cells[b]) return c;
    }
    return collator.compare(text(a), text(b));
  };

  std::vector<std::uint32_t> result(n);
  std::iota(result.begin(), result.end(), 0u);
  // Empty cells go last in either direction, in their order.
  const auto filledEnd =
      std::stable_partition(result.begin(), result.end(), [&](std::uint32_t i) { return !cells[i].empty(); });
  std::uint64_t compared = 0;
  const bool ascending = order == Qt::AscendingOrder;
  try {
    std::stable_sort(result.begin(), filledEnd, [&](std::uint32_t a, std::uint32_t b) {
      if ((++compared & 0xFFFF) == 0) {
        if (job.Cancelled()) throw TCancelled{};
        job.Progress(n + std::min(compared, compareSteps), total);
      }
      const int c = compare(a, b);
      return ascending ? c < 0 : c > 0;
    });
  } catch (const TCancelled&) {
    return std::nullopt;
  }
  job.Progress(total, total);
  return result;
}

}  // namespace vantrel
