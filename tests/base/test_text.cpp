// The shared ASCII helpers: strict whole numbers at their limits, letter case
// of ASCII only, and line splitting at every kind of line end.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/Text.h"

using namespace vantrel;

TEST(ParseInt32, TakesSignAndDigitsThatFit32Bits) {
  const struct {
    std::string text;
    std::optional<int32_t> value;
  } cases[] = {
      {"0", 0},
      {"+7", 7},
      {"-7", -7},
      {"00012", 12},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"+-1", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"\xd9\xa3", std::nullopt},  // a digit of another script
      {std::string("1\0", 2), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInt32(c.text), c.value) << '"' << c.text << '"';
}

TEST(LowerAscii, LowersOnlyTheLettersAToZ) {
  EXPECT_EQ(LowerAscii("AbZ@[`az"), "abz@[`az");
  // Bytes of double-byte characters stay as they are.
  EXPECT_EQ(LowerAscii("\xc1\x41\xd6\xd0X"), "\xc1\x61\xd6\xd0x");
}

TEST(ForEachLine, SplitsAtCrLfLoneCrAndLoneLf) {
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"\n\n", {"", ""}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    ForEachLine(c.text, [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(lines, c.lines) << '"' << c.text << '"';
  }
}
