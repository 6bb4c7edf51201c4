// ASCII text helpers shared by every subsystem: letter case, line splitting
// and strict whole numbers. Byte strings of any encoding whose bytes below
// 0x80 are ASCII (code page 936, UTF-8) pass through them unharmed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The byte with A to Z lowered; every other byte stays.
constexpr char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Copy of `text` with the letters A to Z lowered; every other byte stays.
std::string LowerAscii(std::string_view text);

// Calls `line(std::string_view)` for each line of `text`, split at CR LF, a
// lone CR or a lone LF. A line break at the very end adds no empty line; an
// empty text has no lines. CR and LF never occur inside a double-byte
// character of code page 936 (its second bytes start at 0x40).
template <typename F>
void ForEachLine(std::string_view text, F&& line) {
  // The next CR and the next LF are each found with memchr and kept until
  // passed, so the text is read at memchr's speed and each byte at most twice.
  const char* const end = text.data() + text.size();
  const char* start = text.data();
  if (start == end) return;
  auto next = [end](const char* from, char c) {
    const void* at = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return at ? static_cast<const char*>(at) : end;
  };
  const char* cr = next(start, '\r');
  const char* lf = next(start, '\n');
  while (start != end) {
    if (cr < start) cr = next(start, '\r');
    if (lf < start) lf = next(start, '\n');
    const char* stop = std::min(cr, lf);
    line(std::string_view(start, static_cast<std::size_t>(stop - start)));
    if (stop == end) return;
    start = stop + ((*stop == '\r' && stop + 1 != end && stop[1] == '\n') ? 2 : 1);
  }
}

// A whole number written as an optional sign and decimal digits only (no
// blanks, no other forms) that fits 32 bits; nothing otherwise.
std::optional<int32_t> ParseInt32(std::string_view text);

}  // namespace vantrel
