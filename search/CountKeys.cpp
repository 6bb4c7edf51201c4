#include <string.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "search/HarvestSteps.h"
#include "search/THttpSearchThread.h"

namespace vantrel {

namespace {

// Blanks and control characters (codes 1 to 32) separate pieces.
bool IsSeparator(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

}  // namespace

std::vector<std::string> SplitKeys(std::string_view keys) {
  std::vector<std::string> pieces;
  size_t i = 0;
  const size_t n = keys.size();
  auto skipSeparators = [&] {
    while (i < n && IsSeparator(keys[i])) ++i;
  };
  for (skipSeparators(); i < n; skipSeparators()) {
    std::string piece;
    if (keys[i] == '"') {
      // A quoted piece may hold blanks and plus signs; a doubled quote
      // stands for one quote. When the closing quote never comes, the
      // piece runs to the end of the keyword: the user typed a phrase and
      // forgot to close it, and searching for that phrase is what they meant.
      for (++i; i < n; ++i) {
        if (keys[i] != '"') {
          piece += keys[i];
        } else if (i + 1 < n && keys[i + 1] == '"') {
          piece += '"';
          ++i;
        } else {
          ++i;
          break;
        }
      }
    } else {
      while (i < n && keys[i] != '+' && !IsSeparator(keys[i])) piece += keys[i++];
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    skipSeparators();
    if (i < n && keys[i] == '+') ++i;
  }
  return pieces;
}

namespace {

constexpr size_t kNone = std::string_view::npos;

// The place in `piece` of its byte that is rarest in a sample of the text
// (up to 512 bytes at its start, middle and end), the byte a search looks
// for first.
size_t RarestPlace(const std::vector<std::string_view>& parts, std::string_view piece) {
  size_t seen[256] = {};
  constexpr size_t kChunk = 512;
  auto sample = [&seen](std::string_view bytes) {
    for (const char c : bytes) ++seen[static_cast<unsigned char>(c)];
  };
  const std::string_view first = parts.front();
  const std::string_view middle = parts[parts.size() / 2];
  const std::string_view last = parts.back();
  sample(first.substr(0, kChunk));
  sample(middle.substr(middle.size() / 2, kChunk));
  sample(last.substr(last.size() - std::min(last.size(), kChunk)));
  size_t place = 0;
  for (size_t k = 1; k < piece.size(); ++k)
    if (seen[static_cast<unsigned char>(piece[k])] < seen[static_cast<unsigned char>(piece[place])]) place = k;
  return place;
}

// Finds the occurrences of a piece in a text, leftmost first, with memchr on
// the piece's byte at `anchor` (its rarest one) and a comparison of the
// whole piece at each hit. When the comparisons at false hits pass a
// quarter of the bytes passed, the rest is searched with memmem, whose time
// is linear in every case.
class TPieceFinder {
 public:
  TPieceFinder(std::string_view text, std::string_view piece, size_t anchor)
      : text_(text), piece_(piece), anchor_(anchor) {}

  // The first occurrence that starts at or after `from`, or kNone.
  size_t Next(size_t from) {
    const size_t n = text_.size();
    const size_t m = piece_.size();
    if (from > n || n - from < m) return kNone;
    const char* const base = text_.data();
    if (!linear_) {
      const char a = piece_[anchor_];
      const size_t last = n - m + anchor_;  // the anchor's last possible place
      for (size_t at = from + anchor_; at <= last;) {
        const void* hit = std::memchr(base + at, a, last - at + 1);
        if (!hit) return kNone;
        const size_t start = static_cast<size_t>(static_cast<const char*>(hit) - base) - anchor_;
        if (std::memcmp(base + start, piece_.data(), m) == 0) return start;
        at = start + anchor_ + 1;
        compared_ += m;
        if (compared_ > at / 4 + std::min<size_t>(n, 4096)) {
          linear_ = true;
          from = start + 1;
          break;
        }
      }
      if (!linear_) return kNone;
    }
    const void* hit = memmem(base + from, n - from, piece_.data(), m);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - base) : kNone;
  }

 private:
  std::string_view text_;
  std::string_view piece_;
  size_t anchor_;
  size_t compared_ = 0;
  bool linear_ = false;
};

// The bytes a count has kept so far: a stack that only grows by runs of the
// text being read and shrinks from the top. Where that text is one buffer
// that may be overwritten, the stack is that buffer itself. Otherwise it is
// the runs themselves, as views of the memory they lie in, so that a page
// with few deletions costs a few views and no copy, and the next piece can
// read them where they are; when the views would take more than an eighth
// of the text's size they are written out once as bytes of their own.
class TKeptBytes {
 public:
  TKeptBytes(size_t sourceSize, char* writable) : sourceSize_(sourceSize), bytes_(writable), asRanges_(!writable) {}

  size_t Size() const { return size_; }

  void Push(const char* from, const char* to) {
    if (from == to) return;
    const size_t length = static_cast<size_t>(to - from);
    size_ += length;
    if (!asRanges_) {
      if (!bytes_) Allocate();
      if (bytes_ + written_ != from) std::memmove(bytes_ + written_, from, length);
      written_ += length;
      return;
    }
    if (!ranges_.empty() && ranges_.back().data() + ranges_.back().size() == from) {
      ranges_.back() = {ranges_.back().data(), ranges_.back().size() + length};
      return;
    }
    ranges_.emplace_back(from, length);
    if (ranges_.size() * sizeof(std::string_view) > sourceSize_ / 8 + 64 * sizeof(std::string_view)) ToBytes();
  }

  void Pop(size_t count) {
    size_ -= count;
    if (!asRanges_) {
      written_ -= count;
      return;
    }
    while (count > 0) {
      std::string_view& top = ranges_.back();
      if (top.size() > count) {
        top.remove_suffix(count);
        return;
      }
      count -= top.size();
      ranges_.pop_back();
    }
  }

  // Pops `count` bytes, then gives the top `keep` bytes as Top does; in one
  // step when the top range holds them all, as it mostly does.
  std::string_view PopAndTop(size_t count, size_t keep, std::string& scratch) {
    if (asRanges_) {
      std::string_view& top = ranges_.back();
      if (top.size() >= count + keep) {
        size_ -= count;
        top.remove_suffix(count);
        return top.substr(top.size() - keep);
      }
    }
    Pop(count);
    return Top(keep, scratch);
  }

  // The top bytes of the stack that lie next to each other in memory: the
  // end of that run, and its length in `length` (0 when the stack is empty).
  const char* TopRun(size_t& length) const {
    if (asRanges_) {
      if (ranges_.empty()) {
        length = 0;
        return nullptr;
      }
      length = ranges_.back().size();
      return ranges_.back().data() + length;
    }
    length = written_;
    return written_ ? bytes_ + written_ : nullptr;
  }

  // The top `count` bytes of the stack (fewer when it holds fewer).
  std::string_view Top(size_t count, std::string& scratch) const {
    count = std::min(count, size_);
    if (count == 0) return {};
    if (!asRanges_) return {bytes_ + written_ - count, count};
    if (ranges_.back().size() >= count) return ranges_.back().substr(ranges_.back().size() - count);
    scratch.resize(count);
    size_t left = count;
    for (auto it = ranges_.rbegin(); left > 0; ++it) {
      const size_t take = std::min(left, it->size());
      left -= take;
      std::memcpy(scratch.data() + left, it->data() + it->size() - take, take);
    }
    return scratch;
  }

  // The kept bytes as the runs they lie in, in order: the views themselves,
  // or the one buffer they were written to, which is then in `owned` unless
  // it is the writable buffer the stack was made with.
  std::vector<std::string_view> Release(std::unique_ptr<char[]>& owned) {
    if (asRanges_) return std::move(ranges_);
    if (heap_) owned = std::move(heap_);
    if (written_ == 0) return {};
    return {std::string_view(bytes_, written_)};
  }

 private:
  void Allocate() {
    heap_.reset(new char[std::max<size_t>(sourceSize_, 1)]);
    bytes_ = heap_.get();
  }

  void ToBytes() {
    asRanges_ = false;
    if (!bytes_) Allocate();
    for (const std::string_view r : ranges_) {
      std::memcpy(bytes_ + written_, r.data(), r.size());
      written_ += r.size();
    }
    std::vector<std::string_view>().swap(ranges_);
  }

  size_t sourceSize_;
  std::vector<std::string_view> ranges_;
  std::unique_ptr<char[]> heap_;
  char* bytes_;
  bool asRanges_;
  size_t written_ = 0;
  size_t size_ = 0;
};

// Whether the `count` bytes at `a` and `b` are the same.
inline bool SameBytes(const char* a, const char* b, size_t count) {
  if (count > 16) return std::memcmp(a, b, count) == 0;
  for (size_t k = 0; k < count; ++k)
    if (a[k] != b[k]) return false;
  return true;
}

// How many bytes from `a` on are the same as those from `b` on, at most
// `limit`.
// The first `from` of them are known to be the same.
inline size_t SameAhead(const char* a, const char* b, size_t from, size_t limit) {
  size_t k = from;
  for (uint64_t x, y; k + 8 <= limit; k += 8) {
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    if (x != y) break;
  }
  while (k < limit && a[k] == b[k]) ++k;
  return k;
}

// How many bytes just before `a`, going down, are the same as those just
// before `b`, at most `limit`. The first `from` of them are known to be the
// same.
inline size_t SameBehind(const char* a, const char* b, size_t from, size_t limit) {
  size_t k = from;
  for (uint64_t x, y; k + 8 <= limit; k += 8) {
    std::memcpy(&x, a - k - 8, 8);
    std::memcpy(&y, b - k - 8, 8);
    if (x != y) break;
  }
  while (k < limit && a[-1 - static_cast<ptrdiff_t>(k)] == b[-1 - static_cast<ptrdiff_t>(k)]) ++k;
  return k;
}

// Deleting the first occurrence again and again is the same as one pass
// that keeps the bytes read so far on a stack and pops the piece whenever
// the top of the stack spells it: the stack never holds an occurrence, so
// the one that ends at the newest byte is the first one of the closed-up
// text. Matching runs Knuth-Morris-Pratt over the bytes read. The matched
// length at any point is the longest end of the stack that begins the
// piece, so after a pop it is found again from the top m - 1 bytes of the
// stack; pops are at most n / m, which keeps that linear. While nothing is
// matched, the next pop can only come at the next occurrence in the text
// itself, so the pass jumps there.
//
// The text is read as the runs `parts`, in order: what earlier pieces left
// of a page, where it lies. The matched length and the stack go on from one
// run into the next, so occurrences across the joins are found as well.
int CountPiece(const std::vector<std::string_view>& parts, std::string_view piece, TKeptBytes& kept) {
  const size_t m = piece.size();
  if (m == 0 || parts.empty()) return 0;
  const size_t anchor = RarestPlace(parts, piece);

  std::vector<uint32_t> fallback(m, 0);  // length of the longest proper border of piece[0..k]
  for (size_t k = 1, s = 0; k < m; ++k) {
    while (s > 0 && piece[k] != piece[s]) s = fallback[s - 1];
    if (piece[k] == piece[s]) ++s;
    fallback[k] = static_cast<uint32_t>(s);
  }
  const char* const p = piece.data();
  const uint32_t* const border = fallback.data();
  auto step = [p, border](size_t s, char c) {
    while (s > 0 && p[s] != c) s = border[s - 1];
    return p[s] == c ? s + 1 : s;
  };

  std::string scratch;
  size_t s = 0;  // matched length at the top
  int count = 0;
  for (const std::string_view part : parts) {
    const char* const text = part.data();
    const size_t n = part.size();
    TPieceFinder finder(part, piece, anchor);
    size_t next = finder.Next(0);  // an occurrence at or after r, once r has passed the last one asked for
    if (parts.size() == 1 && next == kNone) return 0;  // nothing kept: the caller goes on with the text it has
    size_t run = 0;                                    // text[run, r) is kept but not yet on the stack
    size_t r = 0;                                      // bytes of this part read
    for (bool jump = s == 0; r < n; jump = false) {
      // With nothing matched the pass may jump to the next occurrence; it
      // does at the start of the part, and then only when the next byte
      // cannot begin one.
      if (s == 0 && (jump || text[r] != p[0])) {
        if (next != kNone && next < r) next = finder.Next(r);
        if (next == kNone) {
          // No occurrence begins in what is left of this part. Only its
          // last m - 1 bytes can begin one that ends in the next part, and
          // with nothing matched before them they alone give the matched
          // length at the join.
          for (r = std::max(r, n - std::min(n, m - 1)); r < n;) s = step(s, text[r++]);
          break;
        }
        r = next;
      }
      do {
        s = step(s, text[r++]);
      } while (s != 0 && s < m && r < n);
      if (s < m) continue;
      ++count;
      const size_t pending = r - run;
      std::string_view top;
      if (pending >= m) {
        kept.Push(text + run, text + r - m);
        if (kept.Size() > 0) top = kept.Top(m - 1, scratch);
      } else {
        top = kept.PopAndTop(m - pending, m - 1, scratch);
      }
      run = r;
      s = 0;
      for (const char c : top) s = step(s, c);

      // Further occurrences that close up right at the top of the stack,
      // taken in a tight loop while nothing is pending. When the text goes
      // on with the rest of the piece, p[s..m), the stepping would reach m
      // exactly there. With s = 0 the whole piece is deleted and the stack
      // is unchanged, so s stays 0; otherwise the stack loses its top s
      // bytes and s is found again from its new top m - 1 bytes, which is
      // done here only while they lie in one run in memory.
      size_t runLength = 0;
      const char* const runEnd = kept.TopRun(runLength);
      size_t popped = 0;
      while (r < n) {
        const size_t need = m - s;
        if (need > n - r || !SameBytes(text + r, p + s, need)) break;
        if (s == 0) {
          // Copies of the piece that follow one another are each deleted in
          // turn, all against the same stack.
          const size_t copies = 1 + SameAhead(text + r + m, text + r, 0, n - r - m) / m;
          r += copies * m;
          count += static_cast<int>(copies);
          continue;
        }
        const size_t available = runLength - popped;
        if (available < s + (m - 1)) break;
        // Where the run below the top repeats with period s, every pop of s
        // bytes leaves the same top m - 1 bytes, so s stays: j pops in a row
        // need (j - 1) * s + m - 1 repeated bytes there, and j copies of
        // p[s..m) in the text need (j - 1) * (m - s) bytes that repeat with
        // period m - s. Both are looked at for twice as many copies each
        // round until one falls short, so the bytes looked at stay in
        // proportion to the copies deleted.
        const char* const stackTop = runEnd - popped;
        size_t ahead = 0;
        size_t behind = 0;
        for (size_t want = 4;; want *= 2) {
          const size_t aheadCap = n - r - need;
          const size_t behindCap = available - s;
          const size_t aheadLimit = std::min(aheadCap, (want - 1) * need);
          const size_t behindLimit = std::min(behindCap, (want - 1) * s + (m - 1));
          ahead = SameAhead(text + r + need, text + r, ahead, aheadLimit);
          behind = SameBehind(stackTop, stackTop - s, behind, behindLimit);
          if (ahead < aheadLimit || behind < behindLimit || aheadLimit == aheadCap || behindLimit == behindCap) break;
        }
        const size_t pops = behind < m - 1 ? 0 : (behind - (m - 1)) / s + 1;
        if (pops > 0) {
          const size_t copies = std::min(pops, 1 + ahead / need);
          popped += copies * s;
          r += copies * need;
          count += static_cast<int>(copies);
          continue;
        }
        popped += s;
        const char* const newTop = runEnd - popped - (m - 1);
        s = 0;
        for (size_t k = 0; k < m - 1; ++k) s = step(s, newTop[k]);
        r += need;
        ++count;
      }
      if (popped > 0) kept.Pop(popped);
      run = r;
    }
    kept.Push(text + run, text + n);
  }
  return count;
}

}  // namespace

int CountAndDeletePiece(std::string& text, std::string_view piece) {
  TKeptBytes kept(text.size(), text.data());
  const int count = CountPiece({text}, piece, kept);
  if (count > 0) text.resize(kept.Size());
  return count;
}

int THttpSearchThread::CountKeys(std::string_view pageText, std::string_view keys) {
  const std::vector<std::string> pieces = SplitKeys(keys);
  // Later pieces are counted in what the earlier ones left. The page itself
  // is only read: what a piece leaves is the runs of the page between its
  // deletions, read where they lie, and only when those runs get too many
  // are they written out once into a buffer of their own, which later
  // pieces then close up in place.
  std::vector<std::string_view> parts{pageText};
  size_t size = pageText.size();
  std::unique_ptr<char[]> owned;
  int total = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const bool inOwned = owned && parts.size() == 1 && parts[0].data() == owned.get();
    TKeptBytes kept(size, inOwned ? owned.get() : nullptr);
    const int count = CountPiece(parts, pieces[i], kept);
    total += count;
    if (count > 0 && i + 1 < pieces.size()) {
      size = kept.Size();
      parts = kept.Release(owned);
    }
  }
  return total;
}

}  // namespace vantrel
