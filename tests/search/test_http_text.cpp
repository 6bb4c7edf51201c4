// Body to text and the splitting of http addresses.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "search/HttpClient.h"

namespace vantrel {
namespace {

// The explicit length keeps zero bytes that a plain literal would cut the string at.
std::string Bytes(const char* data, size_t n) { return std::string(data, n); }

// \n, \r\n and a lone \r each become \r\n; "a\r\rb" therefore gives two line ends, and so does
// "a\n\rb", since \n\r is not one pair. A last line without an end gets one. The text stops at the
// first zero byte, and an empty body gives "".
TEST(BodyToText, SplitsAtEveryLineEndAndStopsAtZero) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\nb\r\nc", "a\r\nb\r\nc\r\n"},
      {"", ""},
      {"a", "a\r\n"},
      {"a\n", "a\r\n"},
      {"a\r", "a\r\n"},
      {"\n", "\r\n"},
      {"a\r\rb", "a\r\n\r\nb\r\n"},
      {"a\n\rb", "a\r\n\r\nb\r\n"},
      {"a\r\n\r\nb\r\n", "a\r\n\r\nb\r\n"},
      {Bytes("ab\0cd\nef", 8), "ab\r\n"},
      {Bytes("ab\n\0cd", 6), "ab\r\n"},
      {Bytes("\0abc", 4), ""},
      {"\xB0\xD9\xB6\xC8\x80\xFF", "\xB0\xD9\xB6\xC8\x80\xFF\r\n"},
  };
  // Each case runs through all three forms: the string_view copy, a move of a body with room to
  // spare, and a temporary without spare room.
  for (const auto& [body, text] : cases) {
    SCOPED_TRACE(testing::PrintToString(body));
    EXPECT_EQ(BodyToText(std::string_view(body)), text);
    // In the body's own memory when it has room, by a copy when it has not.
    std::string roomy = body;
    // 2*n+2 is the most the text can need: every byte a line end doubled, plus the CR LF added to
    // a last line; for example "\n" becomes 2 bytes, within 4.
    roomy.reserve(2 * body.size() + 2);
    const char* const memory = roomy.data();
    // Only a buffer beyond the short-string capacity keeps its address through the move, so the
    // pointer check is made only then.
    const bool onHeap = roomy.capacity() > std::string().capacity();
    // Passed 0, the body is converted where it lies even at these small sizes; the large page
    // below reaches that path with the default.
    const std::string inPlace = BodyToText(std::move(roomy), 0);
    EXPECT_EQ(inPlace, text);
    if (onHeap) {
      EXPECT_EQ(inPlace.data(), memory) << "the text stays where the body was";
    }
    EXPECT_EQ(BodyToText(std::string(body), 0), text);
  }
  // Random bodies of few bytes, whose line ends lie everywhere, turn out as
  // the copy makes them.
  std::mt19937 random(7);
  // CR and LF each appear twice, so line ends, lone or paired, are frequent.
  const char alphabet[] = {'a', 'b', '\r', '\n', '\n', '\r'};
  for (int round = 0; round < 2000; ++round) {
    std::string body;
    for (int n = static_cast<int>(random() % 24); n > 0; --n) body += alphabet[random() % std::size(alphabet)];
    // The string_view form serves as the reference that the in-place form must match.
    const std::string expected = BodyToText(std::string_view(body));
    body.reserve(2 * body.size() + 2);
    EXPECT_EQ(BodyToText(std::move(body), 0), expected) << round;
  }
  // A fetched page of a mebibyte or more is turned into text where it lies.
  std::string large(kBodyInPlaceFrom, 'x');
  large.reserve(kBodyInPlaceFrom + 2);
  const char* const memory = large.data();
  const std::string text = BodyToText(std::move(large));
  EXPECT_EQ(text.data(), memory);
  EXPECT_EQ(text.size(), kBodyInPlaceFrom + 2);
}

// The cases show how an address is split. The port is 80 when absent or empty, and a fragment is
// dropped. A query with no path gets "/". The host begins after the last '@' before the path, so
// "u:p@ss@" gives the password "p@ss", while an '@' in the path stays. "@host" has user info with
// an empty user. IPv6 brackets stay in the host, and blanks and bytes above 127 stay in the
// target. The host keeps its case.
TEST(ParseHttpAddress, SplitsHostPortTargetAndUser) {
  struct Case {
    std::string address;
    std::string host;
    int port;
    std::string target;
    bool hasUser;
    std::string user;
    std::string password;
  };
  const std::vector<Case> cases = {
      {"http://www.example.test", "www.example.test", 80, "/", false, "", ""},
      {"http://www.example.test/", "www.example.test", 80, "/", false, "", ""},
      {"Http://Host.test:8080/a?b=/c", "Host.test", 8080, "/a?b=/c", false, "", ""},
      {"http://host.test?q=a/b", "host.test", 80, "/?q=a/b", false, "", ""},
      {"http://host.test#top", "host.test", 80, "/", false, "", ""},
      {"http://host.test:/x", "host.test", 80, "/x", false, "", ""},
      {"http://u:p@ss@host.test/x@y", "host.test", 80, "/x@y", true, "u", "p@ss"},
      {"http://@host.test/", "host.test", 80, "/", true, "", ""},
      {"http://[::1]:81/v6", "[::1]", 81, "/v6", false, "", ""},
      {"http://host.test/ a b/\xC4\xE3", "host.test", 80, "/ a b/\xC4\xE3", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    THttpAddress a;
    ASSERT_TRUE(ParseHttpAddress(c.address, a));
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
    EXPECT_EQ(a.target, c.target);
    EXPECT_EQ(a.hasUserInfo, c.hasUser);
    EXPECT_EQ(a.user, c.user);
    EXPECT_EQ(a.password, c.password);
  }
  // Refused: the empty address, a single slash, an empty host, unclosed or empty brackets, port 0
  // or negative, and bytes above 127 in the host.
  for (const std::string bad : {"", "http:/host.test/", "http://:80/", "http://[::1/", "http://[]/",
                                "http://host.test:0/", "http://host.test:-1/", "http://h\xC4\xE3.test/"}) {
    THttpAddress a;
    EXPECT_FALSE(ParseHttpAddress(bad, a)) << bad;
  }
}

}  // namespace
}  // namespace vantrel
