#include <algorithm>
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

// Deleting the first occurrence again and again is the same as one pass
// that keeps the bytes read so far on a stack and pops the piece whenever
// the top of the stack spells it: the stack never holds an occurrence, so
// the one that ends at the newest byte is the first one of the closed-up
// text. Each stack entry remembers how much of the piece is matched up to
// it (Knuth-Morris-Pratt), so that a pop resumes matching where the bytes
// below left off. The stack lives in the text's own buffer.
int CountAndDeletePiece(std::string& text, std::string_view piece) {
  const size_t m = piece.size();
  const size_t n = text.size();
  if (m == 0 || m > n || text.find(piece) == std::string::npos) return 0;

  std::vector<uint32_t> fallback(m, 0);  // length of the longest proper border of piece[0..k]
  for (size_t k = 1, s = 0; k < m; ++k) {
    while (s > 0 && piece[k] != piece[s]) s = fallback[s - 1];
    if (piece[k] == piece[s]) ++s;
    fallback[k] = static_cast<uint32_t>(s);
  }

  // matched[w]: matched length after the first w kept bytes. Entries above
  // `dirty` have never been written and are still 0. The table comes zeroed
  // from calloc, so pages that a sparse match never touches cost nothing.
  std::unique_ptr<uint32_t[], void (*)(void*)> table(static_cast<uint32_t*>(std::calloc(n + 1, sizeof(uint32_t))),
                                                    std::free);
  if (!table) throw std::bad_alloc();
  uint32_t* matched = table.get();
  size_t dirty = 0;
  char* buf = text.data();
  const char head = piece[0];
  size_t w = 0;  // kept bytes (the stack)
  size_t r = 0;  // bytes read
  size_t s = 0;  // matched length at the top of the stack
  int count = 0;
  while (r < n) {
    if (s == 0) {
      // Nothing is matched: bytes up to the next first byte of the piece
      // are kept as they are, each with a matched length of 0.
      const void* hit = std::memchr(buf + r, head, n - r);
      const size_t skip = hit ? static_cast<size_t>(static_cast<const char*>(hit) - (buf + r)) : n - r;
      if (skip > 0) {
        if (w != r) std::memmove(buf + w, buf + r, skip);
        const size_t clearEnd = std::min(w + skip, dirty);
        if (clearEnd > w) std::fill(matched + w + 1, matched + clearEnd + 1, 0u);
        w += skip;
        r += skip;
        if (r == n) break;
      }
    }
    const char c = buf[r++];
    while (s > 0 && piece[s] != c) s = fallback[s - 1];
    if (piece[s] == c) ++s;
    buf[w++] = c;
    if (s == m) {
      w -= m;
      s = matched[w];
      ++count;
    } else {
      matched[w] = static_cast<uint32_t>(s);
      dirty = std::max(dirty, w);
    }
  }
  text.resize(w);
  return count;
}

int THttpSearchThread::CountKeys(std::string_view pageText, std::string_view keys) {
  const std::vector<std::string> pieces = SplitKeys(keys);
  if (pieces.empty()) return 0;
  // Later pieces are counted in what the earlier ones left.
  std::string working(pageText);
  int total = 0;
  for (const std::string& piece : pieces) total += CountAndDeletePiece(working, piece);
  return total;
}

}  // namespace vantrel
