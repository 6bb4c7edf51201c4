// The five site profiles as the address list and the loop see them, and the
// text steps of the loop: result-list addresses, the result area, the link
// scan with filter and resolution, redirect targets, and the scan of real
// saved result pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "search/CodePage.h"
#include "search/HarvestSteps.h"
#include "search/HttpClient.h"
#include "search/SiteProfile.h"

using namespace vantrel;

namespace {

// Turns a missing profile into a thrown exception instead of a null pointer, so a bad code fails
// the test with the code in its message rather than crashing on a dereference.
const TSiteProfile& Profile(int32_t code) {
  const TSiteProfile* p = FindProfile(code);
  if (!p) throw std::runtime_error("no profile " + std::to_string(code));
  return *p;
}

// The folder of saved real result pages; empty when the build found none.
std::string FixturesDir() {
  // An unset variable yields the empty string, and each real-page test checks for that before
  // reading any file.
  const char* dir = std::getenv("VANTREL_SHARED_FIXTURES");
  return dir ? dir : "";
}

// Reads the named file under the real subfolder as raw bytes; a file that cannot be opened gives
// an empty string, which the callers assert against.
std::string ReadFixture(const std::string& name) {
  std::ifstream in(FixturesDir() + "/real/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

TEST(SiteProfiles, AddressListEntriesSelectTheirOwnCodes) {
  struct Case {
    std::string entry;
    int32_t code;
  };
  const std::vector<Case> cases = {
      {"http://www.baidu.com (百度搜索)", 1127},    {"http://tieba.baidu.com (百度贴吧)", 1128},
      {"http://zhidao.baidu.com (百度知道)", 1129}, {"http://iask.sina.com.cn (新浪爱问)", 1131},
      {"http://ks.cn.yahoo.com (雅虎知识)", 1132},
  };
  // The count is checked first so the indexing into SiteProfiles() below cannot run past its end.
  ASSERT_EQ(SiteProfiles().size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    // Pins the list order: the i-th profile must render as the i-th entry, and that entry must
    // select the same code back.
    EXPECT_EQ(AddressListEntry(SiteProfiles()[i]), cases[i].entry);
    EXPECT_EQ(SelectSiteCode(cases[i].entry), cases[i].code) << cases[i].entry;
  }
  // Matching ignores case and needs no trailing label: the bare upper-case host still selects
  // 1128.
  EXPECT_EQ(SelectSiteCode("HTTP://TIEBA.BAIDU.COM"), 1128);
  // An unknown address gives code 0, and 0 has no profile; 1130 lies between 1129 and 1131 and
  // also has none.
  EXPECT_EQ(SelectSiteCode("http://example.com"), 0);
  EXPECT_EQ(FindProfile(0), nullptr);
  EXPECT_EQ(FindProfile(1130), nullptr);
}

// The expected numbers show three page rules at work: 0 and 10, 0 and 1, and 1 and 2 for the first
// and second page.
TEST(SiteProfiles, ResultListAddressesOfFirstAndSecondPage) {
  struct Case {
    int32_t code;
    std::string keyword;  // as the profile puts it into the address
    std::string page1;
    std::string page2;
  };
  const std::vector<Case> cases = {
      {1127, "a b", "http://www.baidu.com/s?wd=a+b&pn=0&tn=baiduhome_pg&ie=utf-8",
       "http://www.baidu.com/s?wd=a+b&pn=10&tn=baiduhome_pg&ie=utf-8"},
      {1128, "a b", "http://tieba.baidu.com/f/search/res?isnew=1&kw=&qw=a+b&rn=10&un=&sm=1&sd=&ed=&pn=0",
       "http://tieba.baidu.com/f/search/res?isnew=1&kw=&qw=a+b&rn=10&un=&sm=1&sd=&ed=&pn=10"},
      {1129, "a b", "http://zhidao.baidu.com/search?word=a+b&lm=0&rn=10&sort=0&ie=gbk&pn=0",
       "http://zhidao.baidu.com/search?word=a+b&lm=0&rn=10&sort=0&ie=gbk&pn=10"},
      {1131, "a b",
       "http://iask.sina.com.cn/search_engine/search_knowledge_engine.php?key=a+b&classid=0&type=3&ps=2130770162"
       "&pf=2130770155&g_time=&tag=0&site=5&page=0",
       "http://iask.sina.com.cn/search_engine/search_knowledge_engine.php?key=a+b&classid=0&type=3&ps=2130770162"
       "&pf=2130770155&g_time=&tag=0&site=5&page=1"},
      {1132, "a b", "http://ks.cn.yahoo.com/search.php?keyword=a+b&page=1",
       "http://ks.cn.yahoo.com/search.php?keyword=a+b&page=2"},
  };
  for (const Case& c : cases) {
    const TSiteProfile& p = Profile(c.code);
    // The space in "a b" is still a space in the run template; it becomes + only when PageAddress
    // fills in a page, as the next test shows.
    const std::string run = BuildRunTemplate(p, c.keyword);
    EXPECT_EQ(PageAddress(run, PageValueOf(p.PageValue, 1)), c.page1);
    EXPECT_EQ(PageAddress(run, PageValueOf(p.PageValue, 2)), c.page2);
  }
}

TEST(RunTemplate, PlaceholdersInAnyCaseAndNothingEscaped) {
  TSiteProfile p;
  p.Host = "h.example";
  p.QueryTemplate = "/q?a=${KEYS}&b=${keys}&p=${PAGE}&q=${Page}";
  // The keyword carries +, &, a percent escape, a space and two raw high bytes, none of which
  // BuildRunTemplate encodes.
  const std::string run = BuildRunTemplate(p, "x+y&z%20 w\xCB\xD1");
  // Both key placeholders are replaced whatever their case, while both page placeholders are left
  // for PageAddress.
  EXPECT_EQ(run, "http://h.example/q?a=x+y&z%20 w\xCB\xD1&b=x+y&z%20 w\xCB\xD1&p=${PAGE}&q=${Page}");
  // PageAddress fills both page placeholders with the signed number, here -10, and turns each
  // space into +, while the existing + and %20 and the raw bytes stay unchanged.
  EXPECT_EQ(PageAddress(run, -10), "http://h.example/q?a=x+y&z%20+w\xCB\xD1&b=x+y&z%20+w\xCB\xD1&p=-10&q=-10");
  // A keyword that spells a placeholder is inserted as it stands.
  EXPECT_EQ(BuildRunTemplate(p, "${Keys}"), "http://h.example/q?a=${Keys}&b=${Keys}&p=${PAGE}&q=${Page}");
}

// Page values are 64-bit, so the int32 extremes cannot overflow: INT_MAX gives (2147483647 - 1) *
// 10 = 21474836460, and INT_MIN with the minus-one rule gives -2147483649, outside int32; page 0
// gives -10 with no clamping.
TEST(RunTemplate, PageValuesOfEveryRuleWithoutOverflow) {
  struct Case {
    TPageValue rule;
    int32_t page;
    int64_t value;
  };
  const std::vector<Case> cases = {
      {TPageValue::TenPerPage, 1, 0},
      {TPageValue::TenPerPage, 3, 20},
      {TPageValue::TenPerPage, 0, -10},
      {TPageValue::TenPerPage, INT_MAX, 21474836460},
      {TPageValue::TenPerPage, INT_MIN, -21474836490},
      {TPageValue::PageMinusOne, 1, 0},
      {TPageValue::PageMinusOne, INT_MIN, -2147483649LL},
      {TPageValue::PageNumber, 1, 1},
      {TPageValue::PageNumber, -5, -5},
  };
  for (const Case& c : cases) EXPECT_EQ(PageValueOf(c.rule, c.page), c.value) << c.page;
}

TEST(LinkScan, ResultAreaStartsTwentyCharactersAfterTheMarker) {
  const std::string marker = "id=\"content_left\"";  // 17 characters: three more are dropped
  struct Case {
    std::string text;
    std::string area;
  };
  // Worked through: after the marker, ">\r\n" is exactly the three dropped characters, so the area
  // starts at <a; with only three or two characters left the area is empty; the first marker wins
  // when two appear; no marker gives empty.
  const std::vector<Case> cases = {
      {"head id=\"content_left\">\r\n<a href=\"x\">", "<a href=\"x\">"},
      {"id=\"content_left\"><a href=\"x\">", " href=\"x\">"},
      {"id=\"content_left\"href=\"x\"", "f=\"x\""},
      {"id=\"content_left\">\r\n", ""},
      {"id=\"content_left\">\r", ""},
      {"a id=\"content_left\" id=\"content_left\"", "=\"content_left\""},
      {"no marker here <a href=\"x\">", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ResultArea(c.text, marker), c.area) << c.text;
}

// Only the exact lower-case href= followed at once by the chosen quote is found, so spaced,
// upper-case or other-quote links are ignored.
TEST(LinkScan, EveryMarkedLinkInOrder) {
  struct Case {
    std::string area;
    char quote;
    std::vector<std::string> links;
  };
  // The last case shows the search restarts just after each opening quote, not after the closing
  // one, so a link's own text is scanned again and href= inside it yields x.
  const std::vector<Case> cases = {
      {"<a href=\"a\">x</a> <a href=\"b\">", '"', {"a", "b"}},
      {"<a href=\"\">", '"', {""}},
      {"<a href = \"a\"> <a HREF=\"b\"> <a href='c'>", '"', {}},
      {"<a href='a'> <a href=\"b\"> <a href='c'>", '\'', {"a", "c"}},
      // No closing quote: the link is empty; nothing after it is lost.
      {"<a href=\"abc", '"', {""}},
      {"<a href=\"href=\"x\"", '"', {"href=", "x"}},
  };
  for (const Case& c : cases) {
    // The views point into c.area, which must outlive found; they are copied to strings only for
    // the comparison.
    const std::vector<std::string_view> found = ScanLinks(c.area, c.quote);
    EXPECT_EQ(std::vector<std::string>(found.begin(), found.end()), c.links) << c.area;
  }
}

TEST(LinkScan, FilterAndResolutionOfEachProfile) {
  struct Case {
    int32_t code;
    std::string link;
    std::string fetched;  // empty: the link is skipped
  };
  // Worked through: the 1127 skip filter drops cache links in any case and leaves relative links
  // and &amp; as they are; 1128 and 1132 prefix the host to relative links, and 1128 also turns
  // &amp; in any case into &; 1129 keeps question links in any case without changing them.
  const std::vector<Case> cases = {
      {1127, "http://www.baidu.com/link?url=abc", "http://www.baidu.com/link?url=abc"},
      {1127, "http://cache.baiducontent.com/c?m=1", ""},
      {1127, "http://CACHE.BAIDU.com/c?m=1", ""},
      {1127, "/s?wd=a&amp;pn=10", "/s?wd=a&amp;pn=10"},
      {1128, "/p/1?pid=2&amp;cid=0#2", "http://tieba.baidu.com/p/1?pid=2&cid=0#2"},
      {1128, "/p/1?pid=2&AMP;CID=0", "http://tieba.baidu.com/p/1?pid=2&CID=0"},
      {1128, "/f?kw=abc", ""},
      {1129, "http://zhidao.baidu.com/question/12.html", "http://zhidao.baidu.com/question/12.html"},
      {1129, "http://zhidao.baidu.com/QUESTION/12.html?a&amp;b", "http://zhidao.baidu.com/QUESTION/12.html?a&amp;b"},
      {1129, "http://zhidao.baidu.com/browse/", ""},
      {1131, "http://iask.sina.com.cn/b/12.html", "http://iask.sina.com.cn/b/12.html"},
      {1131, "http://www.google.com.hk/url?q=x", ""},
      {1131, "http://iask.sina.com.cn/search?k=x", ""},
      {1131, "http://iask.sina.com.cn/Interstitial?u=x", ""},
      {1132, "/question/12.html", "http://ks.cn.yahoo.com/question/12.html"},
      {1132, "/browse/12.html", ""},
  };
  for (const Case& c : cases) {
    const TSiteProfile& p = Profile(c.code);
    // ResolveLink is checked only for links that pass, since a skipped link is never resolved.
    const bool passes = PassesFilter(p, c.link);
    EXPECT_EQ(passes, !c.fetched.empty()) << c.code << " " << c.link;
    if (passes) {
      EXPECT_EQ(ResolveLink(p, c.link), c.fetched);
    }
  }
  // An empty link (no closing quote) fails every keep filter and passes
  // every skip filter.
  for (const TSiteProfile& p : SiteProfiles())
    EXPECT_EQ(PassesFilter(p, ""), p.LinkFilter == TLinkFilterKind::SkipIfContains) << p.SiteCode;
}

// Only a double-quoted href counts: an unterminated one gives a present but empty target, while a
// single-quoted refresh URL or an empty page gives no target at all.
TEST(LinkScan, RedirectTargetIsTheFirstDoubleQuotedLink) {
  struct Case {
    std::string page;
    std::optional<std::string> target;
  };
  const std::vector<Case> cases = {
      {"<a href=\"http://t.example/a?b&amp;c\">x</a><a href=\"y\">", "http://t.example/a?b&amp;c"},
      {"<a href=\"http://t.example", ""},
      {"<meta http-equiv=\"refresh\" content=\"0;URL='http://t.example'\">", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(RedirectTarget(c.page), c.target) << c.page;
}

TEST(LinkScan, RealWebSearchPages) {
  // Skips rather than fails, since the saved pages are optional for this build.
  if (FixturesDir().empty()) GTEST_SKIP() << "the folder of real result pages is not beside this checkout";
  // Counts taken by reading the saved pages: every href=" after the
  // result area's start, less the page-cache links. Title links written
  // href = "..." are not found, so only some /link?url= links appear.
  struct Case {
    std::string file;
    size_t links;
    size_t redirectLinks;
    std::string first;
    std::string last;
  };
  const std::vector<Case> cases = {
      {"baidu_1.html", 63, 6, "http://www.baidu.com/tools?url=http%3A%2F%2Fwww.baidu.com%2Flink%3Furl%3DSMzQ",
       "javascript:;"},
      {"baidu_2.html", 49, 26, "http://www.baidu.com/link?url=MyqtyQTfKIxEPFDKJRQ6Q-dfN22SohgtM4v60RgP5ZR4rz0SR_",
       "javascript:;"},
      {"baidu_3.html", 47, 20, "http://www.baidu.com/link?url=Y_BHnzKtLh7TNj04luGcyni2iLCAf8_8tJzoCzNlkocKp9f",
       "'+baseUrl+'"},
  };
  const TSiteProfile& web = Profile(1127);
  for (const Case& c : cases) {
    const std::string bytes = ReadFixture(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    // The web pages pass through BodyToText and then Utf8ToLocal before the scan; the forum page
    // below uses BodyToText alone.
    const std::string text = Utf8ToLocal(BodyToText(bytes));
    ASSERT_FALSE(text.empty()) << c.file << " did not decode";
    // The area found by the profile's own marker feeds LinksToFetch, whose output is then checked
    // by count, by the number of redirect links, for the absence of cache links, and at both ends.
    const std::vector<std::string> links = LinksToFetch(web, ResultArea(text, web.AreaMarker));
    ASSERT_EQ(links.size(), c.links) << c.file;
    // rfind with position 0 is a starts-with test; count_if returns a signed difference, so the
    // expected count is cast to long for the comparison.
    EXPECT_EQ(std::count_if(links.begin(), links.end(),
                            [](const std::string& l) { return l.rfind("http://www.baidu.com/link?url=", 0) == 0; }),
              static_cast<long>(c.redirectLinks))
        << c.file;
    EXPECT_TRUE(std::none_of(links.begin(), links.end(),
                             [](const std::string& l) { return l.find("cache.baidu") != std::string::npos; }));
    // Only a prefix of the first link is compared, because c.first holds just its beginning; the
    // last link is compared whole, and values such as "javascript:;" pass since the skip filter
    // drops only cache links.
    EXPECT_EQ(links.front().substr(0, c.first.size()), c.first) << c.file;
    EXPECT_EQ(links.back(), c.last) << c.file;
  }
}

// Each expected link is absolute on the forum host with &amp; already decoded to &, ten in page
// order.
TEST(LinkScan, RealForumSearchPage) {
  if (FixturesDir().empty()) GTEST_SKIP() << "the folder of real result pages is not beside this checkout";
  const TSiteProfile& forum = Profile(1128);
  const std::string text = BodyToText(ReadFixture("tieba_1.html"));
  const std::vector<std::string> links = LinksToFetch(forum, ResultArea(text, forum.AreaMarker));
  const std::vector<std::string> expected = {
      "http://tieba.baidu.com/p/9117888152?pid=150718967291&cid=0#150718967291",
      "http://tieba.baidu.com/p/9114743782?pid=150705176739&cid=0#150705176739",
      "http://tieba.baidu.com/p/9095684158?pid=150616716870&cid=0#150616716870",
      "http://tieba.baidu.com/p/9093564752?pid=150606964195&cid=0#150606964195",
      "http://tieba.baidu.com/p/9088419293?pid=150582471307&cid=0#150582471307",
      "http://tieba.baidu.com/p/9088416365?pid=150582456551&cid=0#150582456551",
      "http://tieba.baidu.com/p/9087419039?pid=150577861626&cid=0#150577861626",
      "http://tieba.baidu.com/p/9085102046?pid=150567555367&cid=0#150567555367",
      "http://tieba.baidu.com/p/9083888071?pid=150562129935&cid=0#150562129935",
      "http://tieba.baidu.com/p/9071937582?pid=150510120873&cid=0#150510120873",
  };
  EXPECT_EQ(links, expected);
}

TEST(LinkScan, RealRedirectPageHoldsNoTarget) {
  // Skips when the saved pages are absent; otherwise the saved intermediate page must yield no
  // double-quoted target at all.
  if (FixturesDir().empty()) GTEST_SKIP() << "the folder of real result pages is not beside this checkout";
  // Today's intermediate page redirects by script and meta refresh only.
  EXPECT_EQ(RedirectTarget(BodyToText(ReadFixture("baidulink_1.html"))), std::nullopt);
}
