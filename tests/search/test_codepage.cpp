// Conversions between UTF-8, Unicode text of the widgets and code page 936.
#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "common/CodePageQt.h"
#include "search/CodePage.h"

namespace vantrel {
namespace {

TEST(Utf8ToLocal, ConvertsOrGivesEmptyTextForMalformedInput) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"plain ASCII <a href=\"/x\">", "plain ASCII <a href=\"/x\">"},
      {"\xE7\x99\xBE\xE5\xBA\xA6", "\xB0\xD9\xB6\xC8"},  // 百度
      {"\xE2\x82\xAC", "\x80"},                          // euro sign
      {"\xC2\xB7\xE2\x80\x94", "\xA1\xA4\xA1\xAA"},      // middle dot, em dash
      {"a\xE0\xB8\x81z", "a?z"},                         // Thai letter: not in the code page
      {"\xC3z", ""},                                     // high byte, then an ASCII letter
      {"ok \xC3", ""},                                   // ends inside a two-byte sequence
      {"ok \xE7\x99", ""},                               // ends inside a three-byte sequence
      {"\xE7\x99z", ""},                                 // third byte no continuation
      {"\xE7z\xBE", ""},                                 // second byte no continuation
      {"a\xF0\x9F\x98\x80", ""},                         // four-byte sequence at the end
      {"a\xF0\x9F\x98\x80 b", ""},                       // four-byte sequence in the middle
      {"\xE7\x99\xBE\xF0\x9F\x98\x80\xE5\xBA\xA6", ""},  // between Chinese characters
  };
  for (const auto& [utf8, local] : cases) {
    SCOPED_TRACE(testing::PrintToString(utf8));
    EXPECT_EQ(Utf8ToLocal(utf8), local);
  }
}

TEST(LocalToUtf8, ConvertsEveryCharacterOfTheCodePage) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"abc 123", "abc 123"},
      {"\xB0\xD9\xB6\xC8", "\xE7\x99\xBE\xE5\xBA\xA6"},
      {"\x80", "\xE2\x82\xAC"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\xB0", "\xEF\xBF\xBD"},      // lead byte at the end
      {"\xB0 x", "\xEF\xBF\xBD x"},  // lead byte without a trail byte
  };
  for (const auto& [local, utf8] : cases) {
    SCOPED_TRACE(testing::PrintToString(local));
    EXPECT_EQ(LocalToUtf8(local), utf8);
  }
}

TEST(CodePage, EveryTwoByteCharacterRoundTrips) {
  int characters = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string local{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string utf8 = LocalToUtf8(local);
      if (utf8.find("\xEF\xBF\xBD") != std::string::npos) continue;  // no character at this code
      ++characters;
      ASSERT_EQ(Utf8ToLocal(utf8), local) << std::hex << lead << trail;
      ASSERT_EQ(UnicodeUtf8ToLocal(utf8), local) << std::hex << lead << trail;
      ASSERT_EQ(QStringToLocal(LocalToQString(local)), local) << std::hex << lead << trail;
    }
  }
  EXPECT_GE(characters, 21000);  // GBK has 21886 two-byte characters
}

TEST(CodePage, UnicodeTextOfTheWidgets) {
  const std::vector<std::pair<QString, std::string>> cases = {
      {QString(), ""},
      {QStringLiteral("关键词 key"), "\xB9\xD8\xBC\xFC\xB4\xCA key"},
      {QStringLiteral("€"), "\x80"},
      {QStringLiteral("a😀b"), "a?b"},  // outside the code page
      {QStringLiteral("กz"), "?z"},
  };
  for (const auto& [text, local] : cases) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(QStringToLocal(text), local);
  }
  EXPECT_EQ(LocalToQString("\xB9\xD8\xBC\xFC\xB4\xCA key"), QStringLiteral("关键词 key"));
  // Malformed UTF-8 (never from Qt, but from a stray byte string): one "?"
  // for each malformed part.
  const std::vector<std::pair<std::string, std::string>> malformed = {
      {"a\xE7\x99z", "a?z"},   {"a\xE7\x99", "a?"},          {"\xC0\xAF", "??"},
      {"\xED\xA0\x80", "???"}, {"\xF4\x90\x80\x80", "????"}, {"\xBF\xE7\x99\xBE", "?\xB0\xD9"},
  };
  for (const auto& [utf8, local] : malformed) EXPECT_EQ(UnicodeUtf8ToLocal(utf8), local) << utf8;
}

}  // namespace
}  // namespace vantrel
