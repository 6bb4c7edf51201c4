// Site profiles as data: profile files (good, overriding, refused whole),
// the present-day profiles on the real saved pages side by side with the
// literal rules, the extended page-reading rules, and the tools for profile
// authors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "search/CodePage.h"
#include "search/HarvestSteps.h"
#include "search/HttpClient.h"
#include "search/ProfileFile.h"
#include "search/ProfileTool.h"

using namespace vantrel;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string FixturesDir() {
  const char* dir = std::getenv("VANTREL_SHARED_FIXTURES");
  return dir ? dir : "";
}

std::string RealPage(const std::string& name) { return FixturesDir() + "/real/" + name; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The addresses the present-day profiles must follow, read off the pages.
std::vector<std::string> ExpectedLinks(const std::string& name) {
  return Lines(ReadAll(std::string(std::getenv("VANTREL_SOURCE_DIR")) + "/tests/search/fixtures/present-day/" + name));
}

const TProfileSet& ProgramProfiles() {
  static const TProfileSet set = [] {
    TProfileSet s;
    std::string error;
    if (!s.AddFile(PresentDayProfilesText(), kPresentDayProfilesName, error)) throw std::runtime_error(error);
    return s;
  }();
  return set;
}

// What the profile follows on a saved result page, as the harvest reads it.
std::vector<std::string> Scan(const TSiteProfile& profile, const std::string& file) {
  std::string text = BodyToText(ReadAll(file));
  if (profile.ListIsUtf8) text = Utf8ToLocal(text);
  return LinksToFetch(profile, ProfileArea(profile, text));
}

constexpr int32_t kPresentWeb = 2127;
constexpr int32_t kPresentForum = 2128;

}  // namespace

TEST(ProfileFile, BadFilesAreRefusedWholeWithFileLineAndField) {
  // Every file starts with a good new profile, so that a half-loaded file
  // would show up as a sixth entry.
  const std::string good = "{\"profiles\": [\n"
                           "  {\"siteCode\": 3001, \"name\": \"A\", \"host\": \"a.example\", \"queryTemplate\": \"/s?q=${Keys}\"},\n";
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {good + "  {\"siteCode\": 3002,, }\n]}",
       "user.json:3: not valid JSON: syntax error while parsing object key - unexpected ','; expected string "
       "literal"},
      {good + "  {\"siteCode\": 3002, \"name\": \"B\",\n   \"hots\": \"b.example\", \"queryTemplate\": \"/${Keys}\"}\n]}",
       "user.json:4: profile 2, field \"hots\": is not a field of a profile"},
      {good + "  {\"siteCode\": 1127,\n   \"name\": 1e999}\n]}",
       "user.json:4: not valid JSON: number overflow parsing '1e999'"},
      {good + "  {\"siteCode\": 1127,\n   \"tolerantScan\": \"yes\"}\n]}",
       "user.json:4: profile 2, field \"tolerantScan\": must be true or false"},
      {good + "  {\"siteCode\": \"1127\"}\n]}",
       "user.json:3: profile 2, field \"siteCode\": must be a whole number from 1 to 2147483647"},
      {good + "  {\"siteCode\": 1128,\n\n   \"host\": \"\"}\n]}",
       "user.json:5: profile 2, field \"host\": must not be empty"},
      {good + "  {\"siteCode\": 1128, \"keepPattern\": \"^/p/(\"}\n]}",
       "user.json:3: profile 2, field \"keepPattern\": is not a valid regular expression: missing ): ^/p/("},
      {good + "  {\"siteCode\": 3002, \"name\": \"B\", \"host\": \"b.example\",\n   \"queryTemplate\": \"/s?q=x\"}\n]}",
       "user.json:4: profile 2, field \"queryTemplate\": must contain ${Keys}"},
      {good + "  {\"siteCode\": 3002, \"name\": \"B\", \"queryTemplate\": \"/${Keys}\"}\n]}",
       "user.json:3: profile 2, field \"host\": is missing"},
      {good + "  {\"siteCode\": 3001, \"scheme\": \"ftp\"}\n]}",
       "user.json:3: profile 2, field \"siteCode\": is used by an earlier profile of this file"},
      {good + "  {\"siteCode\": 1127, \"redirectKinds\": [\"metaRefresh\", \"jump\"]}\n]}",
       "user.json:3: profile 2, field \"redirectKinds\": must be one of \"firstHref\", \"locationHeader\", "
       "\"scriptLocation\", \"metaRefresh\""},
      {good + "  {\"siteCode\": 1127, \"scheme\": \"ftp\"}\n]}",
       "user.json:3: profile 2, field \"scheme\": must be \"http\" or \"https\""},
      {good + "  7\n]}", "user.json:3: profile 2: must be an object"},
      {good + "  {\"siteCode\": 1127}\n],\n\"version\": 2}", "user.json:5: unknown field \"version\""},
      {"[]", "user.json:1: must hold one object with the list \"profiles\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TProfileSet set;
    std::string error;
    EXPECT_FALSE(set.AddFile(c.text, "user.json", error));
    EXPECT_EQ(error, c.message);
    ASSERT_EQ(set.Profiles().size(), 5u);
    EXPECT_EQ(set.Find(3001), nullptr);
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(set.Profiles()[i].Host, SiteProfiles()[i].Host);
      EXPECT_EQ(set.Profiles()[i].TolerantScan, false);
    }
  }
}

TEST(ProfileFile, GoodFileOverridesOneFieldAndAddsServicesAfterTheBuiltInOnes) {
  TProfileSet set;
  std::string error;
  ASSERT_TRUE(set.AddFile(R"({"profiles": [
      {"siteCode": 3001, "name": "示例", "scheme": "https", "host": "search.example",
       "queryTemplate": "/s?q=${Keys}&p=${Page}", "percentEncodeKeys": true},
      {"siteCode": 1128, "areaMarker": "class=\"results\""}
    ]})", "user.json", error))
      << error;
  ASSERT_EQ(set.Profiles().size(), 6u);
  const TSiteProfile& forum = set.Profiles()[1];
  EXPECT_EQ(forum.SiteCode, 1128);
  EXPECT_EQ(forum.AreaMarker, "class=\"results\"");
  EXPECT_EQ(forum.Origin, "user.json");
  // Every other field stays as built in.
  TSiteProfile expected = SiteProfiles()[1];
  expected.AreaMarker = forum.AreaMarker;
  EXPECT_EQ(AddressListEntry(forum), AddressListEntry(expected));
  EXPECT_EQ(forum.QueryTemplate, expected.QueryTemplate);
  EXPECT_EQ(forum.LinkFilterFragments, expected.LinkFilterFragments);
  EXPECT_EQ(forum.PrefixBase, expected.PrefixBase);
  EXPECT_EQ(forum.Scheme, "http");

  const TSiteProfile& added = set.Profiles()[5];
  EXPECT_EQ(AddressListEntry(added), "https://search.example (示例)");
  EXPECT_EQ(PageAddress(BuildRunTemplate(added, "电 a+b"), 2),
            "https://search.example/s?q=%E7%94%B5%20a%2Bb&p=2");
  // Built-in entries keep the selector rule (this text would select the web
  // search by selector), later entries go by their index.
  EXPECT_EQ(set.SiteCodeForEntry(0, "http://www.baidu.com (百度搜索)"), 1127);
  EXPECT_EQ(set.SiteCodeForEntry(5, "https://www.baidu.com (x)"), 3001);
  EXPECT_EQ(set.SiteCodeForEntry(6, "https://search.example (示例)"), 0);
  EXPECT_EQ(set.SiteCodeForEntry(-1, ""), 0);

  // A file that cannot be read changes nothing either.
  EXPECT_FALSE(set.AddFileAt("/nonexistent/profiles.json", error));
  EXPECT_EQ(error, "/nonexistent/profiles.json: cannot be read");
  EXPECT_EQ(set.Profiles().size(), 6u);
}

TEST(PresentDayProfiles, RealWebSearchPagesGiveExactlyTheTitleLinksBesideTheLiteralRules) {
  if (FixturesDir().empty()) GTEST_SKIP() << "the folder of real result pages is not beside this checkout";
  const TSiteProfile& literal = *ProgramProfiles().Find(1127);
  const TSiteProfile& present = *ProgramProfiles().Find(kPresentWeb);
  const struct {
    std::string page;
    size_t literalLinks;
  } cases[] = {{"baidu_1", 63}, {"baidu_2", 49}, {"baidu_3", 47}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(Scan(literal, RealPage(c.page + ".html")).size(), c.literalLinks);
    EXPECT_EQ(Scan(present, RealPage(c.page + ".html")), ExpectedLinks(c.page + ".links"));
  }
  // The redirect step reads today's intermediate page (script and meta
  // refresh), where the literal rule finds nothing.
  const std::string redirect = BodyToText(ReadAll(RealPage("baidulink_1.html")));
  EXPECT_EQ(RedirectTargetOf(present, redirect, 200, {}), "http://bbs.3dmgame.com/thread-1013289-1-1.html");
  EXPECT_EQ(RedirectTargetOf(literal, redirect, 200, {}), std::nullopt);
}

TEST(PresentDayProfiles, RealForumPageGivesTheTenPostsMadeAbsolute) {
  if (FixturesDir().empty()) GTEST_SKIP() << "the folder of real result pages is not beside this checkout";
  const TSiteProfile& present = *ProgramProfiles().Find(kPresentForum);
  const std::vector<std::string> links = Scan(present, RealPage("tieba_1.html"));
  EXPECT_EQ(links, ExpectedLinks("tieba_1.links"));
  ASSERT_EQ(links.size(), 10u);
  EXPECT_EQ(links[0], "https://tieba.baidu.com/p/9117888152?pid=150718967291&cid=0#150718967291");
}

TEST(PageRules, TolerantScanReadsEveryWayOfWritingALink) {
  const std::string area =
      "<a href = \"one\"><a\n\thref='two'><A HREF=three>x</a><a href=four class=x>"
      "<a data-href=\"no1\"><a fav-url=\"no2\"><a href=\"\"><a title=\"x\"href=\"five\"><a href=\"open";
  const std::vector<std::string_view> expected = {"one", "two", "three", "four", "", "five", ""};
  EXPECT_EQ(ScanLinksTolerant(area), expected);

  TSiteProfile p;
  p.TolerantScan = true;
  p.ItemStart = "<h3";
  p.ItemEnd = "</a>";
  const std::string items =
      "<a href=\"before\"><h3 class=t><a href = 'title1'>T</a><a href=\"badge\"></a></h3>"
      "<a href=\"between\"><h3><a href=\"title2\">T2</a></h3><h3><a href=\"last-unclosed\">";
  const std::vector<std::string_view> inItems = {"title1", "title2", "last-unclosed"};
  EXPECT_EQ(ScanProfileLinks(p, items), inItems);
}

TEST(PageRules, KeepAndSkipPatternsAndAbsoluteLinks) {
  TSiteProfile p;
  p.Scheme = "https";
  p.Host = "s.example";
  p.AbsoluteLinks = true;
  std::string error;
  ASSERT_TRUE(CompileLinkPattern("^(https?:|/)", p.KeepPattern, error));
  ASSERT_TRUE(CompileLinkPattern("(?i)cache\\.|^javascript:", p.SkipPattern, error));
  TLinkPattern bad;
  EXPECT_FALSE(CompileLinkPattern("a{2,1}", bad, error));
  EXPECT_EQ(error, "invalid repetition size: {2,1}");
  EXPECT_TRUE(bad.empty());
  const struct {
    std::string link;
    std::string fetched;  // "" when the link is not followed
  } cases[] = {
      {"http://t.example/a", "http://t.example/a"},
      {"/p/1?x=1", "https://s.example/p/1?x=1"},
      {"//cdn.example/x", "https://cdn.example/x"},
      {"http://CACHE.example/c", ""},
      {"javascript:;", ""},
      {"page.html", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const bool passes = PassesFilter(p, c.link);
    EXPECT_EQ(passes, !c.fetched.empty());
    if (passes) {
      EXPECT_EQ(ResolveLink(p, c.link), c.fetched);
    }
  }
}

TEST(PageRules, RedirectKindsAreTriedInTheProfilesOrder) {
  TSiteProfile p;
  p.Scheme = "https";
  p.Host = "s.example";
  const std::string script = "<script>window.location.replace('https://a.example/1')</script><a href=\"/x\">";
  const std::string assign = "<script>if (location.href == \"y\") {} location.href = \"https://b.example/2\";</script>";
  const std::string meta = "<META content=\"0; url=https://c.example/3\" HTTP-EQUIV=\"Refresh\">";
  const std::vector<std::string> location = {"HTTP/1.1 302 Found", "Location: /next?id=4"};
  using K = TRedirectKind;
  const struct {
    std::vector<K> kinds;
    bool absolute;
    std::string page;
    int status;
    std::vector<std::string> headers;
    std::optional<std::string> target;
  } cases[] = {
      {{K::FirstHref}, false, script, 200, {}, "/x"},
      {{K::ScriptLocation, K::FirstHref}, false, script, 200, {}, "https://a.example/1"},
      {{K::ScriptLocation}, false, assign, 200, {}, "https://b.example/2"},
      {{K::ScriptLocation}, false, meta, 200, {}, std::nullopt},
      {{K::MetaRefresh}, false, meta, 200, {}, "https://c.example/3"},
      {{K::LocationHeader, K::MetaRefresh}, true, meta, 302, location, "https://s.example/next?id=4"},
      {{K::LocationHeader, K::MetaRefresh}, false, meta, 200, location, "https://c.example/3"},
      {{K::LocationHeader}, false, "", 301, {"HTTP/1.1 301 Moved"}, std::nullopt},
      {{K::FirstHref, K::MetaRefresh}, true, script, 200, {}, "https://s.example/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    p.RedirectKinds = c.kinds;
    p.AbsoluteLinks = c.absolute;
    EXPECT_EQ(RedirectTargetOf(p, c.page, c.status, c.headers), c.target);
  }
}

TEST(ProfileTools, ListScanAndRedirectWithExitStatus) {
  const TProfileSet& set = ProgramProfiles();
  auto run = [&](std::vector<std::string> args, std::string& out, std::string& err) {
    std::ostringstream o, e;
    const int status = RunProfileTool(args, set, o, e);
    out = o.str();
    err = e.str();
    return status;
  };
  std::string out, err;
  EXPECT_EQ(run({"--list-sites"}, out, err), 0);
  EXPECT_EQ(out,
            "1127\thttp://www.baidu.com (百度搜索)\n1128\thttp://tieba.baidu.com (百度贴吧)\n"
            "1129\thttp://zhidao.baidu.com (百度知道)\n1131\thttp://iask.sina.com.cn (新浪爱问)\n"
            "1132\thttp://ks.cn.yahoo.com (雅虎知识)\n2127\thttps://www.baidu.com (百度搜索 今日网页)\n"
            "2128\thttps://tieba.baidu.com (百度贴吧 今日帖子)\n2129\thttps://www.so.com (360搜索 今日网页)\n"
            "2130\thttps://www.sogou.com (搜狗搜索 今日网页)\n");

  EXPECT_EQ(run({"--scan-page", "/nonexistent.html", "--site", "2127"}, out, err), 2);
  EXPECT_EQ(err, "vantrel: /nonexistent.html: cannot be read\n");
  EXPECT_EQ(run({"--site", "99", "--scan-page", "/nonexistent.html"}, out, err), 2);
  EXPECT_EQ(err, "vantrel: no site with the code \"99\"; --list-sites shows the codes\n");
  EXPECT_EQ(run({"--scan-page", "x.html"}, out, err), 2);
  EXPECT_EQ(run({"--scan-page", "x.html", "--site"}, out, err), 2);
  EXPECT_EQ(run({"--list-sites", "--scan-page", "x.html"}, out, err), 2);
  EXPECT_FALSE(IsProfileToolCall({"project.vxp"}));
  EXPECT_TRUE(IsProfileToolCall({"--site", "1", "--redirect-page", "x"}));

  if (FixturesDir().empty()) GTEST_SKIP() << "the folder of real result pages is not beside this checkout";
  for (const auto& [page, code] : {std::pair{"baidu_2", "2127"}, std::pair{"tieba_1", "2128"}}) {
    EXPECT_EQ(run({"--scan-page", RealPage(std::string(page) + ".html"), "--site", code}, out, err), 0);
    EXPECT_EQ(Lines(out), ExpectedLinks(std::string(page) + ".links"));
    EXPECT_EQ(err, "");
  }
  EXPECT_EQ(run({"--redirect-page", RealPage("baidulink_1.html"), "--site", "2127"}, out, err), 0);
  EXPECT_EQ(out, "http://bbs.3dmgame.com/thread-1013289-1-1.html\n");
  EXPECT_EQ(run({"--redirect-page", RealPage("baidulink_1.html"), "--site", "1127"}, out, err), 1);
  EXPECT_EQ(out, "");
}
