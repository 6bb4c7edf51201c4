// ASCII text helpers shared by every subsystem: letter case, line splitting
// and strict whole numbers. Byte strings of any encoding whose bytes below
// 0x80 are ASCII (code page 936, UTF-8) pass through them unharmed.
#pragma once

#include <cstdint>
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
  const char* const end = text.data() + text.size();
  const char* start = text.data();
  while (start != end) {
    const char* stop = start;
    while (stop != end && *stop != '\r' && *stop != '\n') ++stop;
    line(std::string_view(start, static_cast<std::size_t>(stop - start)));
    if (stop == end) return;
    start = stop + ((*stop == '\r' && stop + 1 != end && stop[1] == '\n') ? 2 : 1);
  }
}

// A whole number written as an optional sign and decimal digits only (no
// blanks, no other forms) that fits 32 bits; nothing otherwise.
std::optional<int32_t> ParseInt32(std::string_view text);

}  // namespace vantrel
