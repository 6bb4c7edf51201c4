// Keyword splitting and counting: the rules' cases, and the linear count
// against the literal delete-and-search-again algorithm on random inputs.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "search/HarvestSteps.h"
#include "search/THttpSearchThread.h"
#include "tests/search/LiteralCount.h"

using vantrel::SplitKeys;
using vantrel::THttpSearchThread;
using vantrel::test::LiteralCountKeys;

namespace {

std::string Random(std::mt19937& rng, std::string_view alphabet, size_t maxLength) {
  std::uniform_int_distribution<size_t> length(0, maxLength);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::string out(length(rng), ' ');
  for (char& c : out) c = alphabet[pick(rng)];
  return out;
}

}  // namespace

TEST(SplitKeys, SeparatorsQuotesAndPlusSigns) {
  struct Case {
    std::string keys;
    std::vector<std::string> pieces;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"abc", {"abc"}},
      {"ab cd", {"ab", "cd"}},
      {"  ab \t\r\n cd  ", {"ab", "cd"}},
      {"ab+cd", {"ab", "cd"}},
      {"ab + cd", {"ab", "cd"}},
      {"ab++cd", {"ab", "cd"}},
      {"+ab+", {"ab"}},
      {"+++", {}},
      {"ab\x01"
       "cd",
       {"ab", "cd"}},
      {"\"ab cd+ef\" gh", {"ab cd+ef", "gh"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"\"\"", {}},
      {"\"ab\"cd", {"ab", "cd"}},
      {"ab\"cd", {"ab\"cd"}},
      {"a+a", {"a", "a"}},
      // A quote that is never closed takes the rest of the keyword.
      {"\"ab cd", {"ab cd"}},
      {"x \"ab+cd", {"x", "ab+cd"}},
      {"\"ab\"\"", {"ab\""}},
      // Bytes of two-byte characters are never separators.
      {"\xCB\xD1\xCB\xF7 \xB0\xA1", {"\xCB\xD1\xCB\xF7", "\xB0\xA1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitKeys(c.keys), c.pieces) << "keys: " << c.keys;
}

TEST(CountKeys, CountingRules) {
  struct Case {
    std::string text;
    std::string keys;
    int count;
  };
  const std::vector<Case> cases = {
      {"aabb", "ab", 2},  // deleting the first ab leaves ab
      {"aaabbb", "ab", 3},
      {"ababcc", "abc", 2},
      {"a-b-a-a", "a+a", 3},  // the second a finds nothing left
      {"ab a", "ab+a", 2},
      {"xaxa", "a+", 2},  // a trailing plus adds nothing
      {"xaxa", "a", 2},
      {"vantrel go vantrel", "vantrel go", 3},
      {"say hi there, hi there", "\"hi there\"", 2},
      {"a\"b and a\"b", "\"a\"\"b\"", 2},
      {"hi there", "\"hi th", 1},
      {"ABab", "ab", 1},  // letter case matters
      {"abc", "", 0},
      {"abc", " + \t", 0},
      {"", "a", 0},
      {"ab", "abc", 0},
      {std::string("a\0a", 3), "a", 2},
      {"aabb", "ab+ab", 2},  // the same piece twice: the second finds nothing
      {"\xCB\xD1\xCB\xF7 \xCB\xD1\xCB\xF7", "\xCB\xD1\xCB\xF7", 2},
      {"\xB0\xCB\xD1\xB0", "\xCB\xD1", 1},  // matched across two characters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(THttpSearchThread::CountKeys(c.text, c.keys), c.count) << "text: " << c.text << " keys: " << c.keys;
    EXPECT_EQ(LiteralCountKeys(c.text, c.keys), c.count) << "reference, text: " << c.text << " keys: " << c.keys;
  }
}

TEST(CountKeys, SameCountAsLiteralAlgorithmOnRandomInput) {
  std::mt19937 rng(20240611);
  struct Shape {
    std::string textAlphabet;
    size_t textLength;
    std::string keysAlphabet;
    size_t keysLength;
    int rounds;
  };
  const std::vector<Shape> shapes = {
      {"ab", 30, "ab", 4, 20000},   {"abc", 60, "abc", 5, 20000},       {"ab", 40, "ab+ \"", 8, 20000},
      {"aab", 2000, "ab", 6, 2000}, {"ab\"+ ", 200, "ab\"+ ", 8, 5000},
  };
  for (const Shape& shape : shapes) {
    for (int i = 0; i < shape.rounds; ++i) {
      const std::string text = Random(rng, shape.textAlphabet, shape.textLength);
      const std::string keys = Random(rng, shape.keysAlphabet, shape.keysLength);
      ASSERT_EQ(THttpSearchThread::CountKeys(text, keys), LiteralCountKeys(text, keys))
          << "text: " << text << " keys: " << keys;
    }
  }
}

TEST(CountKeys, SameCountWhenDeletionsAreSpreadOverTheWholePage) {
  // Thousands of deletions each leave a byte behind, so what is kept is
  // scattered over the page; later pieces must see exactly those bytes.
  // Long pieces whose first bytes recur everywhere make the search for
  // the next occurrence compare in vain again and again.
  std::string aab;
  for (int i = 0; i < 4000; ++i) aab += i % 7 == 0 ? "aabb" : "aab";
  std::string abab;
  for (int i = 0; i < 10000; ++i) abab += "ab";
  const std::string longPiece = abab.substr(0, 40) + "aa";
  const std::string longText = abab + longPiece + abab.substr(0, 300) + longPiece;
  struct Case {
    std::string text;
    std::string keys;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {aab, "ab"}, {aab, "ab b"}, {aab, "ab a aa"}, {aab, "b ab"}, {aab, "aab+ab ab"},
      {longText, longPiece}, {longText, "ab " + longPiece}, {abab, longPiece},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(THttpSearchThread::CountKeys(c.text, c.keys), LiteralCountKeys(c.text, c.keys)) << "keys: " << c.keys;
}

TEST(CountKeys, SameCountWhenDeletionsCloseUpOneAfterAnother) {
  // A piece cut in two, u + v, on a text u^k v^k: each deletion closes up
  // into the next. Runs of the piece itself, periodic runs that break off,
  // and stray bytes between the halves give the chains of deletions every
  // way to start and stop.
  std::mt19937 rng(2020);
  std::uniform_int_distribution<int> repeat(0, 60);
  std::uniform_int_distribution<int> coin(0, 3);
  for (int i = 0; i < 4000; ++i) {
    std::string piece = Random(rng, "ab", 6);
    if (piece.empty()) piece = "a";
    const size_t cut = std::uniform_int_distribution<size_t>(0, piece.size())(rng);
    const std::string u = piece.substr(0, cut);
    const std::string v = piece.substr(cut);
    std::string text = Random(rng, "ab", 5);
    for (int k = repeat(rng); k > 0; --k) text += coin(rng) == 0 ? u + Random(rng, "ab", 1) : u;
    for (int k = repeat(rng); k > 0; --k) text += coin(rng) == 0 ? piece : v;
    text += Random(rng, "ab", 5);
    for (const std::string& keys : {piece, piece + " " + piece, "b " + piece, piece + " " + Random(rng, "ab", 3)})
      ASSERT_EQ(THttpSearchThread::CountKeys(text, keys), LiteralCountKeys(text, keys))
          << "text: " << text << " keys: " << keys;
    std::string fast = text;
    std::string literal = text;
    vantrel::CountAndDeletePiece(fast, piece);
    for (size_t at = literal.find(piece); at != std::string::npos; at = literal.find(piece))
      literal.erase(at, piece.size());
    ASSERT_EQ(fast, literal) << "text: " << text << " piece: " << piece;
  }
}

TEST(CountKeys, LeavesTheTextTheLiteralAlgorithmLeaves) {
  // Later pieces see what earlier ones left, so the remainder must match
  // byte for byte, not just the count.
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    std::string fast = Random(rng, "abc", 50);
    std::string literal = fast;
    const std::string piece = Random(rng, "abc", 4);
    if (piece.empty()) continue;
    vantrel::CountAndDeletePiece(fast, piece);
    for (size_t at = literal.find(piece); at != std::string::npos; at = literal.find(piece))
      literal.erase(at, piece.size());
    ASSERT_EQ(fast, literal) << "piece: " << piece;
  }
}
