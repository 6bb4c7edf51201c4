#include "browse/contacts/ContactFinder.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace vantrel {

namespace {

namespace col = contact_column;

// --- UTF-8 ------------------------------------------------------------------

// Length of the well-formed UTF-8 sequence at `text[i]` (0 when there is
// none), its code point in `cp`.
size_t DecodeAt(std::string_view text, size_t i, char32_t* cp) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  size_t len;
  char32_t value;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, value = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, value = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, value = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > text.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *cp = value;
  return len;
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Start of the code point `count` code points before `pos` (or 0).
size_t BackCodePoints(std::string_view text, size_t pos, size_t count) {
  while (count-- > 0 && pos > 0) {
    --pos;
    while (pos > 0 && IsContinuation(text[pos])) --pos;
  }
  return pos;
}

size_t ForwardCodePoints(std::string_view text, size_t pos, size_t count) {
  while (count-- > 0 && pos < text.size()) {
    ++pos;
    while (pos < text.size() && IsContinuation(text[pos])) ++pos;
  }
  return pos;
}

size_t CodePointCount(std::string_view text) {
  size_t n = 0;
  for (char c : text) n += IsContinuation(c) ? 0 : 1;
  return n;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiAlnum(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool EndsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// A few characters of `text` around [begin, end), blanks collapsed.
std::string ContextOf(std::string_view text, size_t begin, size_t end) {
  constexpr size_t kAround = 10;
  const size_t from = BackCodePoints(text, begin, kAround);
  const size_t to = ForwardCodePoints(text, end, kAround);
  std::string out;
  bool blank = false;
  for (char c : Trim(text.substr(from, to - from))) {
    if (IsBlank(c)) {
      blank = true;
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// --- Matching -----------------------------------------------------------------

RE2::Options Options() {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_max_mem(32 << 20);
  return options;
}

constexpr int kMaxGroups = 8;
using TGroups = std::array<re2::StringPiece, kMaxGroups>;

// Calls `accept(groups, begin, end)` for every match of `re` in
// text[from, to), left to right. A match that `accept` refuses lets the
// search go on one byte after its start, so that a valid match inside it is
// still found.
template <typename F>
void ForEachMatch(const RE2& re, std::string_view text, size_t from, size_t to, F accept) {
  const int groups = std::min(1 + re.NumberOfCapturingGroups(), kMaxGroups);
  TGroups sub;
  const re2::StringPiece whole(text.data(), text.size());
  size_t pos = from;
  while (pos < to && re.Match(whole, pos, to, RE2::UNANCHORED, sub.data(), groups)) {
    const size_t begin = static_cast<size_t>(sub[0].data() - text.data());
    const size_t end = begin + sub[0].size();
    const bool taken = accept(sub, begin, end);
    pos = taken && end > begin ? end : begin + 1;
  }
}

// Calls `accept(groups, begin, end)` for the match of `re` that starts at
// each of `positions` (ascending) and ends within `window` bytes, left to
// right; positions inside an accepted match are skipped.
template <typename F>
void ForEachMatchAt(const RE2& re, std::string_view text, const std::deque<size_t>& positions, size_t window,
                    F accept) {
  const int groups = std::min(1 + re.NumberOfCapturingGroups(), kMaxGroups);
  TGroups sub;
  const re2::StringPiece whole(text.data(), text.size());
  size_t done = 0;
  for (size_t at : positions) {
    if (at < done) continue;
    if (!re.Match(whole, at, std::min(text.size(), at + window), RE2::ANCHOR_START, sub.data(), groups)) continue;
    const size_t end = at + sub[0].size();
    if (accept(sub, at, end)) done = end;
  }
}

// The three bytes of a Chinese character's UTF-8 form as one number.
constexpr uint32_t Code3Of(const char* s) {
  return (uint32_t{static_cast<unsigned char>(s[0])} << 16) | (uint32_t{static_cast<unsigned char>(s[1])} << 8) |
         static_cast<unsigned char>(s[2]);
}
constexpr uint32_t Code3(const char (&s)[4]) { return Code3Of(s); }

bool LowerIs(std::string_view text, size_t at, std::string_view lower) {
  if (at + lower.size() > text.size()) return false;
  for (size_t k = 0; k < lower.size(); ++k)
    if ((text[at + k] | 0x20) != lower[k]) return false;
  return true;
}

// The last characters of organisation names of every kind (company,
// school, hospital, association, institute, office, web site, shop).
constexpr const char* kNameEndings[] = {"司", "厂", "团", "室", "所", "行", "部", "社", "会", "院", "学", "校",
                                        "网", "局", "心", "府", "馆", "台", "处", "园", "店", "厅", "委"};

// The first two bytes (lead byte E4 to E9, the second's low six bits) of
// the Chinese characters that TTriggers looks for.
struct TTriggerPairs {
  bool pairs[6 * 64] = {};
  constexpr TTriggerPairs() {
    for (const char* c : {"邮", "联", "负", "地", "扣", "微"}) Set(c);
    for (const char* c : kNameEndings) Set(c);
  }
  constexpr void Set(const char* c) {
    pairs[(static_cast<unsigned char>(c[0]) - 0xE4) * 64 + (static_cast<unsigned char>(c[1]) & 0x3F)] = true;
  }
  constexpr bool operator[](size_t i) const { return pairs[i]; }
};
constexpr TTriggerPairs kTriggerPairs;

// Where the patterns can match, found in one pass over the text: the
// positions where a label or the sign of a kind starts, and the lines (and
// cells) holding a character that a company name ends with. Searching these
// first and matching only there keeps a long page fast. The positions are
// kept in deques: a page dense with labels has about one for every few
// bytes, and a vector would copy them each time it grows and take twice the
// memory at its peak.
struct TTriggers {
  std::deque<size_t> qq;        // qq (any case), 扣扣
  std::deque<size_t> postCode;  // 邮, zip, post
  std::deque<size_t> person;    // 联, 负
  std::deque<size_t> address;   // 地, add
  std::deque<size_t> wechat;    // 微, wx, vx, wechat, weixin, +v, 加v
  // Runs of digits, blanks and +-() with nine digits or more.
  std::deque<std::pair<size_t, size_t>> numberRuns;
  // Characters a company name ends with, each with the start of its line.
  std::deque<std::pair<size_t, size_t>> endings;

  explicit TTriggers(std::string_view t) {
    size_t lineStart = 0;
    const size_t n = t.size();
    for (size_t i = 0; i < n; ++i) {
      const auto c = static_cast<unsigned char>(t[i]);
      if (c >= 0xE0 && c < 0xF0 && i + 2 < n) {
        // Most characters are none of those looked for: a table of their
        // first two bytes turns them away before the full comparison.
        const auto c1 = static_cast<unsigned char>(t[i + 1]);
        if (c < 0xE4 || c > 0xE9 || !kTriggerPairs[(c - 0xE4) * 64 + (c1 & 0x3F)]) {
          i += 2;
          continue;
        }
        const uint32_t code = (uint32_t{c} << 16) | (uint32_t{static_cast<unsigned char>(t[i + 1])} << 8) |
                              static_cast<unsigned char>(t[i + 2]);
        switch (code) {
          case Code3("邮"): postCode.push_back(i); break;
          case Code3("联"):
          case Code3("负"): person.push_back(i); break;
          case Code3("地"): address.push_back(i); break;
          case Code3("扣"):
            if (t.substr(i + 3, 3) == "扣") qq.push_back(i);
            break;
          case Code3("微"): wechat.push_back(i); break;
          default:
            for (const char* e : kNameEndings) {
              if (code == Code3Of(e)) {
                endings.push_back({i, lineStart});
                break;
              }
            }
            break;
        }
        i += 2;
        continue;
      }
      if (IsDigit(t[i]) || c == '+' || c == '(') {
        // A number never holds a group of more than 14 digits ("0086" and a
        // whole number written together): such a group splits the run.
        constexpr int kLongestGroup = 14;
        size_t runStart = i;
        size_t end = i;
        int digits = 0;
        int group = 0;
        for (;; ++end) {
          if (end < n && IsDigit(t[end])) {
            ++group;
            continue;
          }
          if (group > kLongestGroup) {
            if (digits >= 9) numberRuns.push_back({runStart, end - static_cast<size_t>(group)});
            runStart = end;
            digits = 0;
          } else {
            digits += group;
          }
          group = 0;
          if (end >= n) break;
          const char d = t[end];
          if (d != ' ' && d != '-' && d != '+' && d != '(' && d != ')') break;
        }
        if (digits >= 9) numberRuns.push_back({runStart, end});
        i = end - 1;
        continue;
      }
      switch (c) {
        case 'q':
        case 'Q':
          if (LowerIs(t, i, "qq")) qq.push_back(i);
          break;
        case 'z':
        case 'Z':
          if (LowerIs(t, i, "zip")) postCode.push_back(i);
          break;
        case 'p':
        case 'P':
          if (LowerIs(t, i, "post")) postCode.push_back(i);
          break;
        case 'a':
        case 'A':
          if (LowerIs(t, i, "add")) address.push_back(i);
          break;
        case 'w':
        case 'W':
          if (LowerIs(t, i, "wx") || LowerIs(t, i, "wechat") || LowerIs(t, i, "weixin")) wechat.push_back(i);
          break;
        case 'v':
        case 'V':
          if (LowerIs(t, i, "vx") || (i > 0 && t[i - 1] == '+') || (i >= 3 && t.substr(i - 3, 3) == "加"))
            wechat.push_back(i);
          break;
        case '\n':
        case '\t': lineStart = i + 1; break;
        default: break;
      }
    }
  }
};

std::string_view View(const re2::StringPiece& piece) { return {piece.data(), piece.size()}; }

// The byte range of a group inside `text` (which it must lie in).
std::pair<size_t, size_t> RangeOf(std::string_view text, const re2::StringPiece& piece) {
  const auto begin = static_cast<size_t>(piece.data() - text.data());
  return {begin, begin + piece.size()};
}

// No letter or digit (nor a digit joined by "-" or ".") right before
// `begin`: the number does not continue one to the left.
bool FreeBefore(std::string_view text, size_t begin) {
  if (begin == 0) return true;
  const char c = text[begin - 1];
  // "+V13812345678", "VX13812345678": a WeChat sign, not part of the number.
  if (c == 'V' || c == 'v' || c == 'X' || c == 'x') {
    size_t k = begin - 1;
    if ((c == 'X' || c == 'x') && k > 0 &&
        (text[k - 1] == 'V' || text[k - 1] == 'v' || text[k - 1] == 'W' || text[k - 1] == 'w'))
      --k;
    if ((c == 'V' || c == 'v' || k < begin - 1) && (k == 0 || !IsAsciiAlnum(text[k - 1]))) return true;
  }
  if (IsAsciiAlnum(c) || c == '=' || c == '&' || c == '?' || c == '#') return false;
  if ((c == '-' || c == '.' || c == '/') && begin >= 2 && IsDigit(text[begin - 2])) return c == '/';
  return true;
}

// Nothing that would make the number part of a longer token to the right.
bool FreeAfter(std::string_view text, size_t end) {
  if (end >= text.size()) return true;
  const char c = text[end];
  if (IsAsciiAlnum(c) || c == '@') return false;
  if ((c == '-' || c == '.') && end + 1 < text.size() && IsAsciiAlnum(text[end + 1])) return false;
  return true;
}

// --- Labels -------------------------------------------------------------------

enum class TLabel { None, Phone, Fax, PhoneAndFax, Mobile, Other };

// The label nearest before a number: searched in up to 16 characters before
// it (never further back than `floor`, the end of the previous number),
// blanks ignored, letters lowered.
TLabel NearestLabel(std::string_view norm, size_t floor, size_t begin) {
  const size_t from = std::max(floor, BackCodePoints(norm, begin, 16));
  std::string window;
  for (char c : norm.substr(from, begin - from))
    if (!IsBlank(c)) window += c;
  window = Lower(window);
  // clang-format off
  static const std::pair<std::string_view, TLabel> kLabels[] = {
      {"电话", TLabel::Phone},   {"tel", TLabel::Phone},     {"phone", TLabel::Phone},
      {"座机", TLabel::Phone},   {"热线", TLabel::Phone},    {"总机", TLabel::Phone},
      {"固话", TLabel::Phone},   {"传真", TLabel::Fax},      {"fax", TLabel::Fax},
      {"f:", TLabel::Fax},       {"手机", TLabel::Mobile},   {"mobile", TLabel::Mobile},
      {"移动电话", TLabel::Mobile},
      // Numbers that look like telephone numbers but are not.
      {"订单", TLabel::Other},   {"单号", TLabel::Other},    {"编号", TLabel::Other},
      {"货号", TLabel::Other},   {"型号", TLabel::Other},    {"no.", TLabel::Other},
      {"id", TLabel::Other},     {"流水", TLabel::Other},    {"价格", TLabel::Other},
      {"¥", TLabel::Other},      {"￥", TLabel::Other},      {"身份证", TLabel::Other},
      {"账号", TLabel::Other},   {"帐号", TLabel::Other},    {"卡号", TLabel::Other},
      {"备案", TLabel::Other},   {"icp", TLabel::Other},     {"邮编", TLabel::Other},
      {"qq群", TLabel::Other},   {"群号", TLabel::Other},    {"日期", TLabel::Other},
  };
  // clang-format on
  TLabel best = TLabel::None;
  size_t bestAt = 0;
  for (const auto& [word, label] : kLabels) {
    const size_t at = window.rfind(word);
    if (at == std::string::npos) continue;
    const size_t endAt = at + word.size();
    // A label with digits after it labels those ("邮编：430074 咨询：027-…").
    if (window.find_first_of("0123456789", endAt) != std::string::npos) continue;
    if (best == TLabel::None || endAt > bestAt || (endAt == bestAt && label == TLabel::Mobile)) {
      best = label;
      bestAt = endAt;
    }
  }
  // "电话/传真": one number for both.
  if (best == TLabel::Fax) {
    for (std::string_view both : {"电话/传真", "电话、传真", "tel/fax", "phone/fax", "电话及传真"})
      if (window.find(both) != std::string::npos) return TLabel::PhoneAndFax;
  }
  return best;
}

// --- Full-width forms ----------------------------------------------------------

// One character of a text and what normalization makes of it: its length
// in bytes and the ASCII character it becomes (0: it stays as written).
// Bytes that are not UTF-8 become "?", one at a time.
struct TNormChar {
  size_t len;
  char replacement;
};

inline TNormChar NormCharAt(std::string_view text, size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) return {1, 0};
  // Three-byte sequences (nearly every Chinese character) the quick way.
  if ((b & 0xF0) == 0xE0 && i + 2 < text.size()) {
    const auto t1 = static_cast<unsigned char>(text[i + 1]);
    const auto t2 = static_cast<unsigned char>(text[i + 2]);
    if ((t1 & 0xC0) == 0x80 && (t2 & 0xC0) == 0x80 && (b != 0xE0 || t1 >= 0xA0) && (b != 0xED || t1 < 0xA0)) {
      if (b == 0xEF || b == 0xE3 || b == 0xE2) {
        const char32_t cp = (char32_t{b & 0x0Fu} << 12) | (char32_t{t1 & 0x3Fu} << 6) | (t2 & 0x3Fu);
        if (cp >= 0xFF01 && cp <= 0xFF5E) return {3, static_cast<char>(cp - 0xFEE0)};
        if (cp == 0x3000) return {3, ' '};
        if ((cp >= 0x2010 && cp <= 0x2015) || cp == 0x2212) return {3, '-'};
      }
      return {3, 0};
    }
  }
  char32_t cp = 0;
  const size_t len = DecodeAt(text, i, &cp);
  if (len == 0) return {1, '?'};
  if (cp >= 0xFF01 && cp <= 0xFF5E) return {len, static_cast<char>(cp - 0xFEE0)};
  if (cp == 0x3000 || cp == 0xA0) return {len, ' '};
  if ((cp >= 0x2010 && cp <= 0x2015) || cp == 0x2212) return {len, '-'};
  return {len, 0};
}

// Where the normalized text's bytes came from: byte `norm` of the
// normalized text is byte `orig` of the original. A mark is kept at the
// first replaced character at least kShiftStride bytes after the mark
// before (not at every one: a text full of full-width forms would need
// several times its own size), so that past the first kShiftStride bytes
// after a mark, up to the next, the two texts are shifted by a fixed amount.
struct TShift {
  size_t norm;
  size_t orig;
};
constexpr size_t kShiftStride = 256;

// The byte of `text` that byte `pos` of its normalized form came from:
// the characters after the mark before it are normalized again, up to
// kShiftStride bytes.
size_t OriginOf(const std::vector<TShift>& shifts, std::string_view text, size_t pos) {
  auto it = std::upper_bound(shifts.begin(), shifts.end(), pos, [](size_t p, const TShift& s) { return p < s.norm; });
  --it;  // the first entry is {0, 0}
  size_t norm = it->norm;
  size_t orig = it->orig;
  const size_t replaced = it->norm + kShiftStride;
  while (norm < pos && norm < replaced && orig < text.size()) {
    const TNormChar c = NormCharAt(text, orig);
    orig += c.len;
    norm += c.replacement ? 1 : c.len;
  }
  // Inside a character kept as written: the same byte of it.
  if (norm > pos) return orig - (norm - pos);
  return orig + (pos - norm);
}

// Where the first full-width form to replace starts; text.size() when the
// text holds none.
size_t FirstReplacement(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const TNormChar c = NormCharAt(text, i);
    if (c.replacement) break;
    i += c.len;
  }
  return i;
}

// The text with full-width forms as ASCII (see NormalizeWidth); `shifts`
// receives the map back to the original bytes.
std::string Normalize(std::string_view text, std::vector<TShift>* shifts) {
  std::string out;
  out.reserve(text.size());
  if (shifts) *shifts = {{0, 0}};
  size_t run = 0;  // start of the bytes not yet copied
  size_t nextMark = kShiftStride;
  // The bytes before the first replacement are copied as they are.
  for (size_t i = FirstReplacement(text); i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const TNormChar c = NormCharAt(text, i);
    if (c.replacement) {
      out.append(text.data() + run, i - run);
      out += c.replacement;
      run = i + c.len;
      if (shifts && out.size() >= nextMark) {
        shifts->push_back({out.size(), run});
        nextMark = out.size() + kShiftStride;
      }
    }
    i += c.len;
  }
  out.append(text.data() + run, text.size() - run);
  return out;
}

// The text as the finder matches it: `text` itself when it holds nothing to
// replace (no copy of a long page that needs none), else its normalized
// form, kept in `store`; `shifts` as with Normalize.
std::string_view NormalizedView(std::string_view text, std::vector<TShift>* shifts, std::string& store) {
  if (FirstReplacement(text) < text.size()) {
    store = Normalize(text, shifts);
    return store;
  }
  if (shifts) *shifts = {{0, 0}};
  return text;
}

// --- The finder -----------------------------------------------------------------

struct TRange {
  size_t begin;
  size_t end;
};

// Whether [begin, end) overlaps one of `taken`, which are sorted and do not
// overlap each other.
bool Overlaps(const std::vector<TRange>& taken, size_t begin, size_t end) {
  const auto it =
      std::upper_bound(taken.begin(), taken.end(), begin, [](size_t at, const TRange& r) { return at < r.end; });
  return it != taken.end() && it->begin < end;
}

class TFinder {
 public:
  TFinder(const TPageContent& page, std::stop_token stop)
      : page_(page), stop_(std::move(stop)), norm_(NormalizedView(page.text, &shifts_, normStore_)), triggers_(norm_) {}

  std::vector<TContactFinding> Run() {
    if (stop_.stop_requested()) return {};
    FindTitleCompany();
    FindMail();
    FindQQ();
    FindWeChat();
    FindPostCodes();
    std::sort(taken_.begin(), taken_.end(), [](const TRange& a, const TRange& b) { return a.begin < b.begin; });
    for (void (TFinder::*step)() : {&TFinder::FindNumbers, &TFinder::FindPersons, &TFinder::FindAddresses,
                                    &TFinder::FindCompanies, &TFinder::FindInLinks}) {
      if (stop_.stop_requested()) break;
      (this->*step)();
    }
    std::stable_sort(found_.begin(), found_.end(), [](const TContactFinding& a, const TContactFinding& b) {
      if (a.column != b.column) return a.column < b.column;
      const int sa = a.source == TContactFinding::TSource::Title  ? 0
                     : a.source == TContactFinding::TSource::Text ? 1
                                                                  : 2;
      const int sb = b.source == TContactFinding::TSource::Title  ? 0
                     : b.source == TContactFinding::TSource::Text ? 1
                                                                  : 2;
      if (sa != sb) return sa < sb;
      return a.offset < b.offset;
    });
    std::vector<TContactFinding> out;
    std::set<std::pair<int, std::string>> seen;
    for (TContactFinding& f : found_)
      if (seen.insert({f.column, f.value}).second) out.push_back(std::move(f));
    return out;
  }

 private:
  // Whether a finding of `column` with `value` is still wanted: not yet
  // found and its column not full. A page full of numbers lists the first
  // ones, and its findings take no more memory than those.
  bool Wanted(int column, const std::string& value) {
    if (value.empty() || perColumn_[column] >= kMaxFindingsPerColumn) return false;
    if (!seen_.insert({column, value}).second) return false;
    ++perColumn_[column];
    return true;
  }

  // Whether [normBegin, normEnd) of the normalized text lies in a block of
  // links (a menu, a list of other sites, a keyword list).
  bool InLinkList(size_t normBegin, size_t normEnd) const {
    const auto& lists = page_.linkLists;
    if (lists.empty()) return false;
    const size_t begin = OriginOf(shifts_, page_.text, normBegin);
    const size_t end = OriginOf(shifts_, page_.text, normEnd);
    auto it = std::upper_bound(lists.begin(), lists.end(), begin,
                               [](size_t at, const std::pair<size_t, size_t>& r) { return at < r.second; });
    return it != lists.end() && it->first < end;
  }

  // Adds a finding of the text from its range in the normalized text. Names
  // (of a company, a person, an address) are never taken from a block of
  // links.
  void AddText(int column, std::string value, size_t normBegin, size_t normEnd) {
    if ((column == col::kCompany || column == col::kPerson || column == col::kAddress) &&
        InLinkList(normBegin, normEnd))
      return;
    if (!Wanted(column, value)) return;
    TContactFinding f;
    f.column = column;
    f.value = std::move(value);
    f.source = TContactFinding::TSource::Text;
    f.offset = OriginOf(shifts_, page_.text, normBegin);
    f.length = OriginOf(shifts_, page_.text, normEnd) - f.offset;
    f.context = ContextOf(page_.text, f.offset, f.offset + f.length);
    found_.push_back(std::move(f));
  }

  void AddLink(int column, std::string value, size_t link, size_t begin, size_t end) {
    if (!Wanted(column, value)) return;
    TContactFinding f;
    f.column = column;
    f.value = std::move(value);
    f.source = TContactFinding::TSource::Link;
    f.link = link;
    f.offset = begin;
    f.length = end - begin;
    f.context = page_.links[link].substr(0, ForwardCodePoints(page_.links[link], 0, 80));
    found_.push_back(std::move(f));
  }

  // Mail addresses, also written with "(at)", "[at]" or "#" for "@" and
  // "(dot)" or "[dot]" for "."; "...@qq.com" also gives a QQ number.
  static const RE2& MailPattern() {
    static const RE2 re(
        "([A-Za-z0-9][A-Za-z0-9._%+-]*)"
        "(@|#|\\s*[\\(\\[]\\s*(?i:at)\\s*[\\)\\]]\\s*)"
        "([A-Za-z0-9][A-Za-z0-9-]*"
        "(?:(?:\\.|\\s*[\\(\\[]\\s*(?i:dot)\\s*[\\)\\]]\\s*)[A-Za-z0-9][A-Za-z0-9-]*)*)"
        "(?:\\.|\\s*[\\(\\[]\\s*(?i:dot)\\s*[\\)\\]]\\s*)([A-Za-z]{2,12})",
        Options());
    return re;
  }

  // The address made of the pattern's groups, or empty when it is a file
  // name ("logo@2x.png") or otherwise no address.
  static std::string MailValue(std::string_view local, std::string_view domain, std::string_view tld) {
    static const std::string_view kFileTypes[] = {"png", "jpg", "jpeg", "gif",  "bmp", "webp", "svg",  "ico",
                                                  "css", "js",  "htm",  "html", "php", "asp",  "aspx", "jsp"};
    const std::string top = Lower(tld);
    for (std::string_view t : kFileTypes)
      if (top == t) return {};
    if (local.size() > 64 || domain.size() > 253) return {};
    if (!local.empty() && (local.back() == '.' || local.back() == '-')) return {};
    std::string host;
    // "(dot)" and "[dot]" inside the domain become ".".
    for (size_t i = 0; i < domain.size();) {
      const char c = domain[i];
      if (IsAsciiAlnum(c) || c == '-') {
        host += c;
        ++i;
      } else if (c == '.') {
        host += '.';
        ++i;
      } else {
        // An "(dot)" form: skip to its closing bracket.
        host += '.';
        const size_t close = domain.find_first_of(")]", i);
        i = close == std::string_view::npos ? domain.size() : close + 1;
        while (i < domain.size() && IsBlank(domain[i])) ++i;
      }
    }
    return std::string(local) + "@" + Lower(host) + "." + top;
  }

  void AddQQFromMail(const std::string& mail, size_t begin, size_t end) {
    const size_t at = mail.find('@');
    const std::string_view local(mail.data(), at);
    if (mail.substr(at + 1) != "qq.com" || local.size() < 5 || local.size() > 11 || local[0] == '0') return;
    for (char c : local)
      if (!IsDigit(c)) return;
    AddText(col::kQQ, std::string(local), begin, end);
  }

  // Where the address around an "@", a "#" or an "(at)" form at `at` would
  // start: its local part reaches back over letters, digits and ._%+-.
  size_t MailStart(size_t at, bool bracket) const {
    size_t start = at;
    if (bracket)
      while (start > 0 && IsBlank(norm_[start - 1])) --start;
    const size_t limit = start >= 64 ? start - 64 : 0;
    while (start > limit) {
      const char c = norm_[start - 1];
      if (!IsAsciiAlnum(c) && c != '.' && c != '%' && c != '+' && c != '-') break;
      --start;
    }
    while (start < at && !IsAsciiAlnum(norm_[start])) ++start;
    return start;
  }

  void FindMail() {
    const RE2& re = MailPattern();
    TGroups g;
    const re2::StringPiece whole(norm_.data(), norm_.size());
    size_t done = 0;
    // The "@" and "#" signs and the brackets before "at", in text order,
    // found on the way (a page full of them needs no list of them).
    size_t seen = 0;
    for (size_t at = norm_.find_first_of("@#([", 0); at != std::string::npos;
         at = norm_.find_first_of("@#([", at + 1)) {
      if (++seen % 4096 == 0 && stop_.stop_requested()) return;
      const bool bracket = norm_[at] == '(' || norm_[at] == '[';
      if (bracket) {
        size_t k = at + 1;
        while (k < norm_.size() && IsBlank(norm_[k])) ++k;
        if (!LowerIs(norm_, k, "at")) continue;
      }
      if (at < done) continue;
      const size_t begin = MailStart(at, bracket);
      if (begin >= at) continue;
      if (!re.Match(whole, begin, std::min(norm_.size(), at + 400), RE2::ANCHOR_START, g.data(), 5)) continue;
      const size_t end = begin + g[0].size();
      if (end <= at) continue;
      if (!FreeBefore(norm_, begin) && norm_[begin - 1] != '.') continue;
      if (end < norm_.size() && (IsAsciiAlnum(norm_[end]) || norm_[end] == '-' || norm_[end] == '@')) continue;
      std::string value = MailValue(View(g[1]), View(g[3]), View(g[4]));
      if (value.empty()) continue;
      done = end;
      // Only an address with digits can hold what reads as a number.
      if (std::count_if(norm_.begin() + static_cast<std::ptrdiff_t>(begin),
                        norm_.begin() + static_cast<std::ptrdiff_t>(end), IsDigit) >= 7)
        mailRanges_.push_back({begin, end});
      AddQQFromMail(value, begin, end);
      AddText(col::kMail, std::move(value), begin, end);
    }
  }

  // QQ numbers after a label ("QQ", "扣扣", "QQ号"); never a group number
  // ("QQ群").
  void FindQQ() {
    static const RE2 re("((?i:qq)|扣扣)(?:号码|号)?\\s*:?\\s*([1-9][0-9]{4,10})", Options());
    ForEachMatchAt(re, norm_, triggers_.qq, 64, [this](const auto& g, size_t begin, size_t) {
      if (begin > 0 && IsAsciiAlnum(norm_[begin - 1])) return false;
      const auto [b, e] = RangeOf(norm_, g[2]);
      if (!FreeAfter(norm_, e)) return false;
      taken_.push_back({b, e});
      AddText(col::kQQ, std::string(View(g[2])), b, e);
      return true;
    });
  }

  // WeChat IDs after a label (微信, 微信号, WeChat, wx, vx, "+V", "加V"): a
  // letter and 5 to 19 letters, digits, "_" or "-", or a mobile or QQ
  // number. An English label ("WeChat") needs a colon before a name.
  void FindWeChat() {
    static const RE2 re(
        "(微\\s*信(?:号码?|号|同号|ID|id)?|(?i:wechat|weixin)(?:\\s*(?i:id))?|(?i:wx|vx)(?:号)?|[Vv])\\s*(:)?\\s*"
        "([A-Za-z][-_A-Za-z0-9]{5,19}|1[3-9][0-9]{9}|[1-9][0-9]{4,10})",
        Options());
    ForEachMatchAt(re, norm_, triggers_.wechat, 64, [this](const auto& g, size_t begin, size_t) {
      const char first = norm_[begin];
      // "wx" and "v" are no label inside a word; a lone "v" only after "+" or 加.
      if (first != '\xE5' && begin > 0 && IsAsciiAlnum(norm_[begin - 1])) return false;
      if (g[1].size() == 1 &&
          (begin == 0 || (norm_[begin - 1] != '+' && !(begin >= 3 && norm_.compare(begin - 3, 3, "加") == 0))))
        return false;
      auto [b, e] = RangeOf(norm_, g[3]);
      if (!FreeAfter(norm_, e) || (e < norm_.size() && norm_[e] == '_')) return false;
      const std::string_view label = View(g[1]);
      const bool english =
          label.size() >= 6 && (label[0] == 'w' || label[0] == 'W') && label[1] != 'x' && label[1] != 'X';
      if (english && g[2].empty() && !IsDigit(norm_[b])) return false;
      // "微信 VX13112286537": the sign before a number is no part of it.
      static const RE2 signed_number("(?i:vx|wx|v)(1[3-9][0-9]{9})", Options());
      re2::StringPiece number[2];
      if (signed_number.Match(norm_, b, e, RE2::ANCHOR_BOTH, number, 2)) std::tie(b, e) = RangeOf(norm_, number[1]);
      AddText(col::kWeChat, std::string(norm_.substr(b, e - b)), b, e);
      return true;
    });
    // "15013099168（微信同号）": the mobile number before it is the ID too.
    static const RE2 same("(1[3-9][0-9]{9})\\s*[(（]?\\s*(?:微信同号|同微信|微信同步|加微信)", Options());
    for (size_t at : triggers_.wechat) {
      if (at < 16 || norm_.compare(at, 3, "微") != 0) continue;
      const size_t from = at - 16;
      re2::StringPiece g[2];
      for (size_t start = from; start + 11 <= at; ++start) {
        if (!IsDigit(norm_[start]) || (start > 0 && IsDigit(norm_[start - 1]))) continue;
        if (!same.Match(norm_, start, std::min(norm_.size(), at + 12), RE2::ANCHOR_START, g, 2)) continue;
        const auto [b, e] = RangeOf(norm_, g[1]);
        AddText(col::kWeChat, std::string(View(g[1])), b, e);
        break;
      }
    }
  }

  // Six-digit post codes after 邮编, 邮政编码 or an English label.
  void FindPostCodes() {
    static const RE2 re("(?:邮\\s*编|邮政编码|(?i:zip\\s*code|zip|post\\s*code))\\s*:?\\s*([0-8][0-9]{5})", Options());
    ForEachMatchAt(re, norm_, triggers_.postCode, 64, [this](const auto& g, size_t, size_t) {
      const auto [b, e] = RangeOf(norm_, g[1]);
      if (!FreeAfter(norm_, e)) return false;
      taken_.push_back({b, e});
      AddText(col::kPostCode, std::string(View(g[1])), b, e);
      return true;
    });
  }

  struct TNumber {
    size_t begin, end;
    int column;
    std::string value;
    bool plain;             // only digits: taken with a label only (for telephone numbers)
    std::string area = {};  // of a telephone number
    std::string base = {};  // a telephone number with an extension, without it
  };

  // Mobile numbers (11 digits, 13x to 19x) and telephone numbers with an
  // area code, each with its label: 传真/Fax makes a telephone number a fax
  // number; order numbers, prices and the like are left out.
  void FindNumbers() {
    // Only runs of digits, blanks and +-() with nine digits or more can hold
    // a number; the patterns run there alone. A long run is read in windows
    // (the numbers that start in one, each seen with the text that follows
    // it), so that the numbers held at a time stay few.
    constexpr size_t kWindow = 4096;
    constexpr size_t kLongestNumber = 64;
    std::vector<TNumber> numbers;
    std::map<size_t, size_t> spans;
    size_t floor = 0;
    for (const auto& [from, to] : triggers_.numberRuns) {
      spans.clear();
      for (size_t window = from; window < to;) {
        if (stop_.stop_requested()) return;
        const size_t windowEnd = to - window <= kWindow + kLongestNumber ? to : window + kWindow;
        // Numbers of the window before that reach into this one.
        while (!spans.empty() && spans.begin()->second <= window) spans.erase(spans.begin());
        NumbersIn(window, windowEnd, std::min(to, windowEnd + kLongestNumber), to, spans, numbers);
        std::sort(numbers.begin(), numbers.end(), [](const TNumber& a, const TNumber& b) { return a.begin < b.begin; });
        floor = TakeNumbers(numbers, floor);
        numbers.clear();
        window = windowEnd;
      }
    }
  }

  // Takes `numbers` (in text order) with their labels; returns where the
  // last ends.
  size_t TakeNumbers(std::vector<TNumber>& numbers, size_t floor) {
    for (TNumber& n : numbers) {
      if (n.begin < floor) continue;
      const TLabel label = NearestLabel(norm_, floor, n.begin);
      floor = n.end;
      if (label == TLabel::Other) continue;
      if (n.column == col::kPhone) {
        if (n.plain && label == TLabel::None) continue;
        if (label == TLabel::Fax) n.column = col::kFax;
        if (label == TLabel::PhoneAndFax) AddText(col::kFax, n.value, n.begin, n.end);
      }
      AddText(n.column, n.value, n.begin, n.end);
      if (n.column != col::kMobile) FindShortenedNumbers(n, n.column);
    }
    return floor;
  }

  // The numbers written after a telephone number and a "/" (or "、") that
  // share its area code or its number: "021-3139 7172/6172 1221" is two
  // numbers, "0512-6688 1234转617/618" two extensions.
  void FindShortenedNumbers(const TNumber& n, int column) {
    static const RE2 local("\\s*(?:/|、|,)\\s*([1-9][0-9]{2,3})[ -]?([0-9]{4})", Options());
    static const RE2 extension("\\s*(?:/|、|,)\\s*([0-9]{1,5})", Options());
    const re2::StringPiece whole(norm_.data(), norm_.size());
    size_t at = n.end;
    for (int more = 0; more < 8; ++more) {
      re2::StringPiece g[3];
      const size_t window = std::min(norm_.size(), at + 24);
      if (!n.base.empty() && extension.Match(whole, at, window, RE2::ANCHOR_START, g, 2) &&
          FreeAfter(norm_, RangeOf(norm_, g[1]).second)) {
        const auto [b, e] = RangeOf(norm_, g[1]);
        AddText(column, n.base + "-" + std::string(View(g[1])), b, e);
        at = e;
        continue;
      }
      if (n.base.empty() && !n.area.empty() && local.Match(whole, at, window, RE2::ANCHOR_START, g, 3)) {
        const size_t e = RangeOf(norm_, g[2]).second;
        const size_t b = RangeOf(norm_, g[1]).first;
        if (!FreeAfter(norm_, e)) return;
        AddText(column, n.area + "-" + std::string(View(g[1])) + std::string(View(g[2])), b, e);
        at = e;
        continue;
      }
      return;
    }
  }

  // The numbers in the run norm_[from, to) (an extension may follow it).
  // The numbers that start in norm_[from, to) of a run that ends at
  // `runEnd`, each read up to `searchEnd` at most (an extension may follow
  // the run). `spans` holds the numbers already taken, by start.
  void NumbersIn(size_t from, size_t to, size_t searchEnd, size_t runEnd, std::map<size_t, size_t>& spans,
                 std::vector<TNumber>& numbers) {
    static const RE2 mobile("(?:\\(?\\+?86\\)?[ -]?)?(1[3-9][0-9])[ -]?([0-9]{4})[ -]?([0-9]{4})", Options());
    static const RE2 landline(
        "((?:\\+|00)?86[ -]?(?:\\(0\\)[ -]?)?)?(\\(?)(0?(?:10|2[0-9]|[3-9][0-9]{2}))\\)?[ -]?"
        "([1-9][0-9]{2,3})[ -]?([0-9]{4})"
        "(?:[ ]*(?:转|-|(?i:ext\\.?|x)|分机)[ ]*([0-9]{1,5}))?",
        Options());
    // Nationwide service numbers (400 and 800 numbers).
    static const RE2 service("([48]00)[ -]?(?:([0-9]{3})[ -]?([0-9]{4})|([0-9]{4})[ -]?([0-9]{3}))", Options());
    // A number is made of whole runs of digits (the digits around it must
    // not go on), so it starts with a run that starts "1" (mobile), "0"
    // (area code), "86" or "00" (country code), "400" or "800", or after
    // "+" or "(". Runs like dates and order numbers start otherwise.
    bool mobileStart = false, areaStart = false, serviceStart = false;
    for (size_t i = from; i < searchEnd; ++i) {
      if (!IsDigit(norm_[i]) || (i > from && IsDigit(norm_[i - 1]))) continue;
      const std::string_view run = std::string_view(norm_).substr(i, 3);
      const bool opened = i > from && (norm_[i - 1] == '+' || norm_[i - 1] == '(');
      mobileStart = mobileStart || run[0] == '1' || StartsWith(run, "86") || opened;
      areaStart = areaStart || run[0] == '0' || StartsWith(run, "86") || opened;
      serviceStart = serviceStart || run == "400" || run == "800";
    }
    // Each number is looked up among those taken in logarithmic time.
    auto overlapsOne = [&](size_t begin, size_t end) {
      auto it = spans.lower_bound(end);
      return it != spans.begin() && std::prev(it)->second > begin;
    };
    auto add = [&](TNumber n) {
      spans.emplace(n.begin, n.end);
      numbers.push_back(std::move(n));
    };
    auto free = [&](size_t begin, size_t end) {
      return FreeBefore(norm_, begin) && FreeAfter(norm_, end) && !Overlaps(taken_, begin, end) &&
             !Overlaps(mailRanges_, begin, end) && !overlapsOne(begin, end);
    };
    if (mobileStart)
      ForEachMatch(mobile, norm_, from, searchEnd, [&](const auto& g, size_t begin, size_t end) {
        if (begin >= to || !free(begin, end)) return false;
        add({begin, end, col::kMobile, std::string(View(g[1])) + std::string(View(g[2])) + std::string(View(g[3])),
             false});
        return true;
      });
    const size_t landlineEnd = searchEnd == runEnd ? std::min(norm_.size(), runEnd + 24) : searchEnd;
    if (areaStart)
      ForEachMatch(landline, norm_, from, landlineEnd, [&](const auto& g, size_t begin, size_t end) {
        if (begin >= to) return false;
        const bool country = !g[1].empty();
        std::string_view area = View(g[3]);
        if (!country && area[0] != '0') return false;
        if (!free(begin, end)) return false;
        const std::string_view whole = std::string_view(norm_).substr(begin, end - begin);
        const bool plain = whole.find_first_not_of("+0123456789") == std::string_view::npos;
        std::string value =
            (area[0] == '0' ? "" : "0") + std::string(area) + "-" + std::string(View(g[4])) + std::string(View(g[5]));
        TNumber number{begin, end, col::kPhone, value, plain};
        number.area = (area[0] == '0' ? "" : "0") + std::string(area);
        if (!g[6].empty()) {
          number.base = std::move(value);
          number.value = number.base + "-" + std::string(View(g[6]));
        }
        add(std::move(number));
        return true;
      });
    if (serviceStart)
      ForEachMatch(service, norm_, from, searchEnd, [&](const auto& g, size_t begin, size_t end) {
        if (begin >= to || !free(begin, end)) return false;
        const bool plain = end - begin == 10;
        // Grouped as written: 400-800-1234 or 400-1188-304.
        const bool threeFour = !g[2].empty();
        add({begin, end, col::kPhone,
             std::string(View(g[1])) + "-" + std::string(View(threeFour ? g[2] : g[4])) + "-" +
                 std::string(View(threeFour ? g[3] : g[5])),
             plain});
        return true;
      });
  }

  // Whether `name` begins with a family name (one of the common ones).
  static bool HasFamilyName(std::string_view name) {
    static const std::string_view kDouble[] = {"欧阳", "司马", "上官", "诸葛", "东方", "皇甫", "尉迟", "公孙", "慕容",
                                               "长孙", "宇文", "司徒", "夏侯", "令狐", "端木", "独孤", "南宫", "西门"};
    static const std::string_view kSingle =
        "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢"
        "姜崔钟谭陆汪范金石廖贾夏韦付傅方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤常温"
        "康施文牛樊葛邢安齐易乔伍庞颜倪庄聂章鲁岳翟殷詹申欧耿关兰焦俞左柳甘祝包宁尚符舒阮柯纪梅童凌毕单季裴霍涂"
        "成苗谷盛曲翁冉骆蓝路游辛靳管柴蒙鲍华喻祁蒲房滕屈饶解牟艾尤阳时穆农司卓古吉缪简车项连芦麦褚娄窦戚岑景党"
        "宫费卜冷晏席卫米柏宗瞿桂全佟应臧闵苟邬边卞姬师和仇栾隋商刁沙荣巫寇桑郎甄丛仲虞敖巩明佘池查麻苑迟邝官封"
        "谈匡鞠惠荆乐冀郁胥南班储原栗燕楚鄢劳谌奚皮粟冼蔺楼盘满闻位厉伊仝区郜海阚花权强帅屠豆朴盖练廉禹井祖漆巴"
        "丰支卿国狄平计索宣晋相初门云容敬来扈晁芮都普阙浦戈伏鹿薄邸雍辜羊阿乌母裘亓修邰赫杭况那宿鲜印逯隆茹诸战"
        "慕危玉银亢嵇公哈湛宾戎勾茅利於呼居揭干但尉冶斯元束檀衣信展阴昝智幸奉植衡富尧闭由郦璩鄂";
    for (std::string_view d : kDouble)
      if (StartsWith(name, d)) return true;
    const size_t first = ForwardCodePoints(name, 0, 1);
    if (first != 3) return false;
    for (size_t i = 0; i + 3 <= kSingle.size(); i += 3)
      if (kSingle.compare(i, 3, name.substr(0, 3)) == 0) return true;
    return false;
  }

  // The contact person at the start of `run` (Chinese characters): cut where
  // a label follows ("张三电话"), two to four characters (five with a form of
  // address such as 先生 or 经理) and a family name first; empty when none.
  static std::string_view PersonName(std::string_view run) {
    static const std::string_view kStops[] = {"电话", "手机", "传真", "邮箱", "地址", "方式", "信息",
                                              "姓名", "职务", "部门", "邮编", "电邮", "资料", "列表",
                                              "须知", "请",   "填写", "暂无", "未知", "微信"};
    static const std::string_view kTitles[] = {"先生", "女士", "小姐", "经理", "老师", "总", "主任", "工"};
    size_t cut = run.size();
    for (std::string_view stop : kStops) cut = std::min(cut, run.find(stop));
    const std::string_view name = run.substr(0, cut);
    const size_t n = CodePointCount(name);
    bool titled = false;
    for (std::string_view t : kTitles) titled = titled || EndsWith(name, t);
    if (n < 2 || n > (titled ? 5u : 4u) || !HasFamilyName(name)) return {};
    return name;
  }

  // The line (or cell) before the one that starts at `lineStart`: its range
  // without blanks around it.
  std::pair<size_t, size_t> LineBefore(size_t lineStart) const {
    size_t end = lineStart;
    while (end > 0 && (IsBlank(norm_[end - 1]))) --end;
    size_t begin = end;
    const size_t floor = end > 512 ? end - 512 : 0;
    while (begin > floor && norm_[begin - 1] != '\n' && norm_[begin - 1] != '\t') --begin;
    while (begin < end && norm_[begin] == ' ') ++begin;
    return {begin, end};
  }

  // Whether the label at [at, at + label) stands alone on its line or in its
  // cell (after one of `prefixes`, a colon aside): a value written before it
  // ("…888号" above "联系地址" in a table) is then its value. `lineStart`
  // receives where its line starts.
  bool LabelAlone(size_t at, size_t label, std::initializer_list<std::string_view> prefixes, size_t* lineStart) const {
    size_t start = at;
    for (std::string_view p : prefixes) {
      if (at >= p.size() && std::string_view(norm_).substr(at - p.size(), p.size()) == p) {
        start = at - p.size();
        break;
      }
    }
    while (start > 0 && norm_[start - 1] == ' ') --start;
    if (start > 0 && norm_[start - 1] != '\n' && norm_[start - 1] != '\t') return false;
    size_t after = at + label;
    while (after < norm_.size() && (norm_[after] == ' ' || norm_[after] == ':')) ++after;
    if (after < norm_.size() && norm_[after] != '\n' && norm_[after] != '\t') return false;
    *lineStart = start;
    return true;
  }

  // A contact person after 联系人 or 负责人, or before it where the label
  // stands alone below its value.
  void FindPersons() {
    static const RE2 re("(?:联\\s*系\\s*人|负\\s*责\\s*人)(?:姓名)?\\s*:?\\s*([\\x{4E00}-\\x{9FFF}]{2,10})", Options());
    std::vector<size_t> labelled;
    ForEachMatchAt(re, norm_, triggers_.person, 96, [&](const auto& g, size_t at, size_t) {
      const auto [b, e] = RangeOf(norm_, g[1]);
      const std::string_view name = PersonName(View(g[1]));
      if (name.empty()) return false;
      labelled.push_back(at);
      AddText(col::kPerson, std::string(name), b, b + name.size());
      return true;
    });
    for (size_t at : triggers_.person) {
      if (std::binary_search(labelled.begin(), labelled.end(), at)) continue;
      const std::string_view rest = std::string_view(norm_).substr(at, 9);
      if (rest != "联系人" && rest != "负责人") continue;
      size_t lineStart = 0;
      if (!LabelAlone(at, 9, {}, &lineStart) || lineStart == 0) continue;
      const auto [b, e] = LineBefore(lineStart);
      // The Chinese characters that start the line ("侯经理186-6362-7596").
      size_t runEnd = b;
      for (char32_t cp = 0; runEnd < e && DecodeAt(norm_, runEnd, &cp) == 3 && cp >= 0x4E00 && cp <= 0x9FFF;)
        runEnd += 3;
      const std::string_view run = std::string_view(norm_).substr(b, runEnd - b);
      const std::string_view name = PersonName(run);
      if (name.empty() || name.size() != run.size()) continue;
      AddText(col::kPerson, std::string(name), b, b + name.size());
    }
  }

  // The stops that end an address: the next label, two blanks, "|", and
  // the filing and copyright words of a footer line.
  static constexpr std::string_view kAddressStops[] = {
      "邮编",      "邮政编码", "电话", "传真", "联系人", "手机",     "电子邮件",  "邮箱",
      "网址",      "Tel",      "TEL",  "Fax",  "FAX",    "E-mail",   "Email",     "QQ",
      "  ",        "|",        "电邮", "地址", "地 址",  "版权",     "Copyright", "copyright",
      "COPYRIGHT", "©",        "ICP",  "icp",  "备案",   "公网安备", "技术支持",  "微信"};

  // The address value that starts at `b`: the rest of its line or cell up
  // to the next stop, at most 80 characters, each looked at once; trailing
  // blanks and punctuation off.
  std::string_view AddressAt(size_t b) const {
    size_t e = b;
    for (int chars = 0; chars < 80 && e < norm_.size(); ++chars) {
      const char c = norm_[e];
      if (c == '\n' || c == '\t' || c == '\r') break;
      const std::string_view rest = std::string_view(norm_).substr(e, 16);
      bool stop = false;
      for (std::string_view s : kAddressStops) stop = stop || StartsWith(rest, s);
      if (stop) {
        // A filing number's province ("… 京ICP备…") is no part of the address.
        const size_t blank = e >= 4 ? e - 4 : b;
        if (e - b > 4 && norm_[blank] == ' ' && (LowerIs(norm_, e, "icp") || StartsWith(rest, "公网安备"))) e = blank;
        break;
      }
      e = ForwardCodePoints(norm_, e, 1);
    }
    return TrimAddress(std::string_view(norm_).substr(b, e - b));
  }

  static std::string_view TrimAddress(std::string_view value) {
    // No trailing blanks or punctuation ("…1号（" before a cut 邮编).
    for (bool trimmed = true; trimmed;) {
      trimmed = false;
      value = Trim(value);
      for (std::string_view p : {",", ".", ";", ":", "(", "、", "，", "。", "；", "【", "["}) {
        if (EndsWith(value, p)) {
          value.remove_suffix(p.size());
          trimmed = true;
        }
      }
    }
    return value;
  }

  // Adds `value` (a range of the normalized text) as an address when it
  // reads like one; a post code in brackets at its end is a post code.
  bool AddAddress(std::string_view value) {
    static constexpr std::string_view kMarks[] = {"省", "市", "区", "县", "路", "街", "道", "号", "镇", "村",
                                                  "乡", "弄", "巷", "楼", "座", "室", "层", "园", "厦"};
    if (CodePointCount(value) < 5 || value.find("http") != std::string_view::npos ||
        value.find("www.") != std::string_view::npos)
      return false;
    bool marked = false;
    for (std::string_view m : kMarks) marked = marked || value.find(m) != std::string_view::npos;
    if (!marked) return false;
    const size_t b = static_cast<size_t>(value.data() - norm_.data());
    if (InLinkList(b, b + value.size())) return false;
    // A post code in brackets at the end ("…158号（350003）").
    static const RE2 code("(.*?)\\s*\\(([0-8][0-9]{5})\\)", Options());
    re2::StringPiece parts[3];
    if (code.Match(value, 0, value.size(), RE2::ANCHOR_BOTH, parts, 3) && CodePointCount(View(parts[1])) >= 5) {
      const auto [cb, ce] = RangeOf(norm_, parts[2]);
      if (!Overlaps(taken_, cb, ce)) AddText(col::kPostCode, std::string(View(parts[2])), cb, ce);
      value = View(parts[1]);
    }
    AddText(col::kAddress, std::string(value), b, b + value.size());
    return true;
  }

  // An address after 地址 (not 邮件地址, 网址 or IP地址): the rest of its line
  // up to the next label, when it reads like an address; or the line before
  // a 地址 that stands alone below its value (in a table cell).
  void FindAddresses() {
    static const RE2 re("(?:地\\s*址\\s*:?|(?i:add(?:ress)?)\\s*:)\\s*", Options());
    ForEachMatchAt(re, norm_, triggers_.address, 48, [&](const auto&, size_t begin, size_t labelEnd) {
      if (begin > 0) {
        const size_t prev = BackCodePoints(norm_, begin, 1);
        const std::string_view before = std::string_view(norm_).substr(prev, begin - prev);
        for (std::string_view no : {"件", "箱", "站", "网", "P", "p", "的", "新", "该", "此", "个"})
          if (before == no) return false;
      }
      // The value on the next line belongs to a label that starts its line
      // (not to the last cell of a table's header row).
      const bool nextLine =
          std::string_view(norm_).substr(begin, labelEnd - begin).find('\n') != std::string_view::npos;
      size_t lineStart = begin;
      while (lineStart > 0 && norm_[lineStart - 1] != '\n' && norm_[lineStart - 1] != '\t' && begin - lineStart < 16)
        --lineStart;
      const bool startsLine = lineStart == 0 || norm_[lineStart - 1] == '\n';
      if ((!nextLine || startsLine) && AddAddress(AddressAt(labelEnd))) return true;
      if (norm_.compare(begin, 6, "地址") != 0) return false;
      if (!LabelAlone(begin, 6, {"联系", "公司", "单位", "通讯", "详细", "办公", "通信"}, &lineStart) || lineStart == 0)
        return false;
      const auto [b, e] = LineBefore(lineStart);
      const std::string_view value = TrimAddress(std::string_view(norm_).substr(b, e - b));
      for (std::string_view s : kAddressStops)
        if (value.find(s) != std::string_view::npos) return false;
      return AddAddress(value);
    });
  }

  // The company name that a piece of text (a part of the title, a cell, a
  // word of a line) consists of, after labels and copyright words are taken
  // off; empty when it is none. `offset` receives where the name starts in
  // the piece.
  static std::string_view CompanyIn(std::string_view piece, size_t minChars, size_t* offset) {
    static const std::string_view kLeading[] = {
        "公司名称", "企业名称", "单位名称", "公司全称", "版权所有", "主办单位",  "承办单位",  "主办",
        "承办",     "名称",     "单位",     "公司",     ":",        "Copyright", "copyright", "COPYRIGHT",
        "(c)",      "(C)",      "©",        "欢迎访问", "欢迎光临", "欢迎来到"};
    static const std::string_view kTrailing[] = {"版权所有", "官方网站", "官网", "首页", "网站",
                                                 "主页",     "欢迎您",   ".",    "。"};
    // Name endings of every kind of organisation, the longer first, each
    // with the fewest characters a name with it has.
    struct TSuffix {
      std::string_view text;
      size_t minChars;
    };
    static const TSuffix kSuffixes[] = {
        {"股份有限公司", 0}, {"有限责任公司", 0}, {"有限公司", 0}, {"集团", 0},     {"工作室", 0}, {"办公室", 5},
        {"监察室", 0},       {"实验室", 5},       {"研究室", 0},   {"事务所", 0},   {"研究所", 0}, {"设计所", 0},
        {"派出所", 0},       {"诊所", 4},         {"研究院", 0},   {"设计院", 0},   {"科学院", 0}, {"医院", 4},
        {"学院", 4},         {"法院", 4},         {"检察院", 0},   {"卫生院", 0},   {"大学", 4},   {"中学", 4},
        {"小学", 4},         {"学校", 4},         {"党校", 4},     {"分校", 5},     {"幼儿园", 0}, {"学会", 4},
        {"协会", 4},         {"商会", 4},         {"基金会", 0},   {"联合会", 0},   {"委员会", 0}, {"促进会", 0},
        {"研究会", 0},       {"人民政府", 0},     {"政府", 4},     {"中心", 6},     {"局", 5},     {"图书馆", 0},
        {"博物馆", 0},       {"纪念馆", 0},       {"美术馆", 0},   {"科技馆", 0},   {"体育馆", 0}, {"文化馆", 0},
        {"展览馆", 0},       {"宾馆", 4},         {"电视台", 0},   {"广播电台", 0}, {"办事处", 0}, {"管理处", 0},
        {"银行", 4},         {"分行", 5},         {"支行", 5},     {"商行", 0},     {"经营部", 0}, {"门市部", 0},
        {"营业部", 5},       {"合作社", 0},       {"出版社", 0},   {"杂志社", 0},   {"旅行社", 0}, {"报社", 4},
        {"旗舰店", 5},       {"专卖店", 5},       {"专营店", 5},   {"书店", 4},     {"药店", 4},   {"酒店", 4},
        {"饭店", 4},         {"网", 4},           {"公司", 5},     {"厂", 5},       {"厅", 5},     {"委", 4}};
    static const std::string_view kNotInNames[] = {"的", "是", "在", "和", "与",   "我",   "本",   "贵", "该", "请",
                                                   "为", "及", "或", "了", "关于", "联系", "欢迎", "!",  "?"};
    const std::string_view whole = piece;
    for (bool stripped = true; stripped;) {
      stripped = false;
      piece = Trim(piece);
      for (std::string_view p : kLeading) {
        if (StartsWith(piece, p)) {
          piece.remove_prefix(p.size());
          stripped = true;
        }
      }
      // A year or years after a copyright sign.
      size_t digits = 0;
      while (digits < piece.size() && (IsDigit(piece[digits]) || piece[digits] == '-')) ++digits;
      if (digits >= 4) {
        piece.remove_prefix(digits);
        stripped = true;
      }
    }
    for (bool stripped = true; stripped;) {
      stripped = false;
      piece = Trim(piece);
      for (std::string_view p : kTrailing) {
        if (EndsWith(piece, p)) {
          piece.remove_suffix(p.size());
          stripped = true;
        }
      }
    }
    if (piece.empty()) return {};
    const TSuffix* found = nullptr;
    for (const TSuffix& s : kSuffixes) {
      if (EndsWith(piece, s.text)) {
        found = &s;
        break;
      }
    }
    if (!found) return {};
    const std::string_view suffix = found->text;
    const size_t n = CodePointCount(piece);
    if (n < minChars || n < found->minChars || n > 40 || n < CodePointCount(suffix) + 2) return {};
    // The net itself, not a web site ("互联网", "物联网").
    if (EndsWith(piece, "联网")) return {};
    // A year or a number of four digits and more makes a headline, not a
    // name ("…退出2020美网").
    for (size_t i = 0, run = 0; i < piece.size(); ++i) {
      run = IsDigit(piece[i]) ? run + 1 : 0;
      if (run >= 4) return {};
    }
    for (std::string_view no : kNotInNames)
      if (piece.find(no) != std::string_view::npos) return {};
    // Words that name a kind of company, not one ("个人工作室", "总公司").
    static const std::string_view kGeneric[] = {
        "个人", "总",   "分",       "子",       "母",       "上市",     "合资", "独资", "外资", "国有", "私营",
        "民营", "有限", "股份",     "官方",     "产品",     "新闻",     "会员", "帮助", "下载", "客服", "服务",
        "用户", "营销", "培训",     "技术",     "资讯",     "招聘",     "消息", "应用", "文档", "安全", "支付",
        "数据", "活动", "学习",     "视频",     "图片",     "媒体",     "购物", "积分", "商家", "信息", "资源",
        "管理", "交易", "联系",     "客户服务", "售后服务", "技术支持", "投诉", "品牌", "天猫", "研发", "运营",
        "物流", "财务", "人力资源", "行政",     "测试",     "设计",     "开发"};
    const std::string_view stem = piece.substr(0, piece.size() - suffix.size());
    for (std::string_view g : kGeneric)
      if (stem == g) return {};
    // Chinese characters, letters, digits, brackets, "&" and "·" only; it
    // starts with no bracket or digit.
    for (size_t i = 0; i < piece.size();) {
      char32_t cp = 0;
      const size_t len = DecodeAt(piece, i, &cp);
      if (len == 0) return {};
      const bool han = (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF);
      const bool ascii = cp < 0x80 && (IsAsciiAlnum(static_cast<char>(cp)) || cp == '(' || cp == ')' || cp == '&');
      if (!han && !ascii && cp != 0xB7) return {};
      i += len;
    }
    if (piece[0] == '(' || IsDigit(piece[0])) return {};
    *offset = static_cast<size_t>(piece.data() - whole.data());
    return piece;
  }

  // The company of the title: a part of it between separators.
  void FindTitleCompany() {
    std::vector<TShift> origin;
    const std::string title = Normalize(page_.title, &origin);
    size_t start = 0;
    for (size_t i = 0;;) {
      size_t sep = 0;
      if (i < title.size()) {
        const char c = title[i];
        if (c == '-' || c == '_' || c == '|' || c == ',' || c == ':' || IsBlank(c)) sep = 1;
        else if (title.compare(i, 3, "，") == 0 || title.compare(i, 3, "：") == 0) sep = 3;
        else if (title.compare(i, 2, "·") == 0) sep = 2;
      }
      if (i < title.size() && sep == 0) {
        i = ForwardCodePoints(title, i, 1);
        continue;
      }
      size_t at = 0;
      const std::string_view name = CompanyIn(std::string_view(title).substr(start, i - start), 4, &at);
      if (!name.empty()) {
        TContactFinding f;
        f.column = col::kCompany;
        f.value = std::string(name);
        f.source = TContactFinding::TSource::Title;
        f.offset = OriginOf(origin, page_.title, start + at);
        f.length = OriginOf(origin, page_.title, start + at + name.size()) - f.offset;
        f.context = page_.title;
        if (Wanted(f.column, f.value)) found_.push_back(std::move(f));
        return;
      }
      if (i >= title.size()) return;
      start = i + sep;
      i = start;
    }
  }

  // Companies of the text: a line, a cell or a blank-separated word of a
  // line that is a company name and nothing else (labels and copyright
  // words aside).
  void FindCompanies() {
    const std::string_view text = norm_;
    size_t lineEnd = 0;
    size_t wordStart = std::string_view::npos;
    bool lineFound = false;
    for (const auto& [at, lineStart] : triggers_.endings) {
      if (at >= lineEnd) {
        // A new line (or cell): first the whole of it.
        lineEnd = at;
        while (lineEnd < text.size() && text[lineEnd] != '\n' && text[lineEnd] != '\t') ++lineEnd;
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        size_t offset = 0;
        const std::string_view name = MayEndInCompany(line) ? CompanyIn(line, 4, &offset) : std::string_view();
        lineFound = !name.empty();
        if (lineFound) AddText(col::kCompany, std::string(name), lineStart + offset, lineStart + offset + name.size());
      }
      if (lineFound) continue;
      // Then the blank-separated word around the ending ("Copyright © 2023
      // 某某有限公司 版权所有 京ICP备…"); a company name is short.
      constexpr size_t kWordBytes = 160;
      const size_t floor = std::max(lineStart, at > kWordBytes ? at - kWordBytes : 0);
      size_t begin = at;
      while (begin > floor && text[begin - 1] != ' ') --begin;
      if (begin > lineStart && text[begin - 1] != ' ') continue;
      if (begin == wordStart) continue;
      size_t end = at;
      while (end < lineEnd && end < at + kWordBytes && text[end] != ' ') ++end;
      const std::string_view word = text.substr(begin, end - begin);
      size_t offset = 0;
      const std::string_view name = MayEndInCompany(word) ? CompanyIn(word, 5, &offset) : std::string_view();
      if (name.empty()) continue;
      wordStart = begin;
      AddText(col::kCompany, std::string(name), begin + offset, begin + offset + name.size());
    }
  }

  // Whether `line` holds a character that an organisation's name can end
  // with (kNameEndings): a quick test before the line is read.
  static bool HasCompanyEnding(std::string_view line) {
    for (size_t i = 0; i + 2 < line.size(); ++i) {
      const auto b = static_cast<unsigned char>(line[i]);
      if (b < 0xE4 || b > 0xE9) continue;
      for (const char* e : kNameEndings)
        if (line[i] == e[0] && line[i + 1] == e[1] && line[i + 2] == e[2]) return true;
      i += 2;
    }
    return false;
  }

  // Whether a piece can end in a company name: the ending character within
  // its last few characters (before trailing words like 版权所有).
  static bool MayEndInCompany(std::string_view piece) {
    constexpr size_t kTail = 24;
    return HasCompanyEnding(piece.size() > kTail ? piece.substr(piece.size() - kTail) : piece);
  }

  // mailto: links, and QQ numbers in tencent:// and wpa.qq.com links.
  void FindInLinks() {
    static const RE2 qq("(?i:tencent://[^?]*\\?(?:.*&)?uin=|wpa\\.qq\\.com/.*[?&]uin=)([1-9][0-9]{4,10})(?:[^0-9]|$)",
                        Options());
    for (size_t i = 0; i < page_.links.size(); ++i) {
      const std::string& link = page_.links[i];
      re2::StringPiece sub[2];
      if (qq.Match(link, 0, link.size(), RE2::UNANCHORED, sub, 2)) {
        const auto [b, e] = RangeOf(link, sub[1]);
        AddLink(col::kQQ, std::string(View(sub[1])), i, b, e);
      }
      if (Lower(link.substr(0, 7)) != "mailto:") continue;
      std::string address = Decode(std::string_view(link).substr(7));
      address = address.substr(0, address.find_first_of("?,;"));
      const std::string_view trimmed = Trim(address);
      re2::StringPiece g[5];
      if (!MailPattern().Match(trimmed, 0, trimmed.size(), RE2::ANCHOR_BOTH, g, 5)) continue;
      std::string value = MailValue(View(g[1]), View(g[3]), View(g[4]));
      if (value.empty()) continue;
      if (value.substr(value.find('@') + 1) == "qq.com") {
        const std::string local = value.substr(0, value.find('@'));
        if (local.size() >= 5 && local.size() <= 11 && local[0] != '0' &&
            local.find_first_not_of("0123456789") == std::string::npos)
          AddLink(col::kQQ, local, i, 0, link.size());
      }
      AddLink(col::kMail, std::move(value), i, 0, link.size());
    }
  }

  // Percent-decoding of a link part.
  static std::string Decode(std::string_view s) {
    std::string out;
    auto hex = [](char c) -> int {
      if (IsDigit(c)) return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
        out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
        i += 2;
      } else {
        out += s[i];
      }
    }
    return out;
  }

  const TPageContent& page_;
  const std::stop_token stop_;
  std::set<std::pair<int, std::string>> seen_;
  std::map<int, size_t> perColumn_;
  std::vector<TShift> shifts_;
  // The normalized text when it differs from the page's.
  std::string normStore_;
  const std::string_view norm_;
  const TTriggers triggers_;
  std::vector<TContactFinding> found_;
  // Text taken by QQ numbers and post codes: no telephone number there.
  std::vector<TRange> taken_;
  std::vector<TRange> mailRanges_;
};

}  // namespace

std::string NormalizeWidth(std::string_view text) { return Normalize(text, nullptr); }

std::vector<TContactFinding> FindContacts(const TPageContent& page, std::stop_token stop) {
  return TFinder(page, std::move(stop)).Run();
}

std::vector<TContactFinding> FindContacts(std::string_view text) {
  TPageContent page;
  page.text = std::string(text);
  return FindContacts(page);
}

}  // namespace vantrel
