// Site profiles as data: profile files (good, overriding, refused whole),
// the present-day profiles on the real saved pages side by side with the
// literal rules, the extended page-reading rules, and the tools for profile
// authors.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

// Binary mode hands back every byte, CR included, as the page stored it.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// An empty result makes the tests that need the real pages skip.
std::string FixturesDir() {
  const char* dir = std::getenv("VANTREL_SHARED_FIXTURES");
  return dir ? dir : "";
}

std::string RealPage(const std::string& name) { return FixturesDir() + "/real/" + name; }

// getline drops the \n but keeps any \r before it; a last line without \n is still returned.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The addresses the present-day profiles must follow, read off the pages.
std::vector<std::string> ExpectedLinks(const std::string& name) {
  // One expected address per line, taken from the source tree's fixtures.
  return Lines(ReadAll(std::string(std::getenv("VANTREL_SOURCE_DIR")) + "/tests/search/fixtures/present-day/" + name));
}

// The present-day profiles file is added to a default set once for all tests. An error throws
// rather than letting tests run on a partly loaded set.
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
  // This mirrors the harvest: body to text, conversion from UTF-8 when the profile lists pages as
  // UTF-8, the profile's area cut out, then the links filtered and resolved.
  std::string text = BodyToText(ReadAll(file));
  if (profile.ListIsUtf8) text = Utf8ToLocal(text);
  return LinksToFetch(profile, ProfileArea(profile, text));
}

// These codes are listed by --list-sites with the present-day web and forum entries.
constexpr int32_t kPresentWeb = 2127;
constexpr int32_t kPresentForum = 2128;

}  // namespace

// Each bad file is refused with nothing added. The five built-in profiles stay unchanged, 3001 is
// absent, and the message gives the file, the line, the profile number counted from 1 and the
// field.
TEST(ProfileFile, BadFilesAreRefusedWholeWithFileLineAndField) {
  // Every file starts with a good new profile, so that a half-loaded file
  // would show up as a sixth entry.
  const std::string good =
      "{\"profiles\": [\n"
      "  {\"siteCode\": 3001, \"name\": \"A\", \"host\": \"a.example\", \"queryTemplate\": \"/s?q=${Keys}\"},\n";
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {good + "  {\"siteCode\": 3002,, }\n]}",
       "user.json:3: not valid JSON: syntax error while parsing object key - unexpected ','; expected string "
       "literal"},
      {good +
           "  {\"siteCode\": 3002, \"name\": \"B\",\n   \"hots\": \"b.example\", \"queryTemplate\": \"/${Keys}\"}\n]}",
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
    // Five is the size of a default set; a sixth entry would mean a partial load.
    ASSERT_EQ(set.Profiles().size(), 5u);
    EXPECT_EQ(set.Find(3001), nullptr);
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(set.Profiles()[i].Host, SiteProfiles()[i].Host);
      EXPECT_EQ(set.Profiles()[i].TolerantScan, false);
    }
  }
}

// An override of 1128 changes only areaMarker and records the file as Origin, keeping position 1.
// The new 3001 comes after the five built-ins at index 5.
TEST(ProfileFile, GoodFileOverridesOneFieldAndAddsServicesAfterTheBuiltInOnes) {
  TProfileSet set;
  std::string error;
  ASSERT_TRUE(set.AddFile(R"({"profiles": [
      {"siteCode": 3001, "name": "示例", "scheme": "https", "host": "search.example",
       "queryTemplate": "/s?q=${Keys}&p=${Page}", "percentEncodeKeys": true},
      {"siteCode": 1128, "areaMarker": "class=\"results\""}
    ]})",
                          "user.json", error))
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
  // With percentEncodeKeys the keys go out as UTF-8 percent escapes, a blank as %20 and '+' as
  // %2B, and page 2 fills ${Page}.
  EXPECT_EQ(PageAddress(BuildRunTemplate(added, "电 a+b"), 2), "https://search.example/s?q=%E7%94%B5%20a%2Bb&p=2");
  // Built-in entries keep the selector rule (this text would select the web
  // search by selector), later entries go by their index.
  EXPECT_EQ(set.SiteCodeForEntry(0, "http://www.baidu.com (百度搜索)"), 1127);
  EXPECT_EQ(set.SiteCodeForEntry(5, "https://www.baidu.com (x)"), 3001);
  // Index 6 is past the six entries and -1 is no selection; both give 0.
  EXPECT_EQ(set.SiteCodeForEntry(6, "https://search.example (示例)"), 0);
  EXPECT_EQ(set.SiteCodeForEntry(-1, ""), 0);

  // A file that cannot be read changes nothing either.
  EXPECT_FALSE(set.AddFileAt("/nonexistent/profiles.json", error));
  EXPECT_EQ(error, "/nonexistent/profiles.json: cannot be read");
  EXPECT_EQ(set.Profiles().size(), 6u);
}

TEST(PresentDayProfiles, RealWebSearchPagesGiveExactlyTheTitleLinksBesideTheLiteralRules) {
  // The real pages are kept outside the source tree, so without them this test skips.
  if (FixturesDir().empty()) GTEST_SKIP() << "the folder of real result pages is not beside this checkout";
  const TSiteProfile& literal = *ProgramProfiles().Find(1127);
  const TSiteProfile& present = *ProgramProfiles().Find(kPresentWeb);
  const struct {
    std::string page;
    size_t literalLinks;
  } cases[] = {{"baidu_1", 63}, {"baidu_2", 49}, {"baidu_3", 47}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    // The literal profile counts many more links per page than the title links the present-day
    // profile gives.
    EXPECT_EQ(Scan(literal, RealPage(c.page + ".html")).size(), c.literalLinks);
    EXPECT_EQ(Scan(present, RealPage(c.page + ".html")), ExpectedLinks(c.page + ".links"));
  }
  // The redirect step reads today's intermediate page (script and meta
  // refresh), where the literal rule finds nothing.
  const std::string redirect = BodyToText(ReadAll(RealPage("baidulink_1.html")));
  // Status 200 with no headers, so the target must come from the page itself.
  EXPECT_EQ(RedirectTargetOf(present, redirect, 200, {}), "http://bbs.3dmgame.com/thread-1013289-1-1.html");
  EXPECT_EQ(RedirectTargetOf(literal, redirect, 200, {}), std::nullopt);
}

TEST(PresentDayProfiles, RealForumPageGivesTheTenPostsMadeAbsolute) {
  if (FixturesDir().empty()) GTEST_SKIP() << "the folder of real result pages is not beside this checkout";
  const TSiteProfile& present = *ProgramProfiles().Find(kPresentForum);
  const std::vector<std::string> links = Scan(present, RealPage("tieba_1.html"));
  EXPECT_EQ(links, ExpectedLinks("tieba_1.links"));
  ASSERT_EQ(links.size(), 10u);
  // The forum's links are made absolute with https and keep their query and fragment.
  EXPECT_EQ(links[0], "https://tieba.baidu.com/p/9117888152?pid=150718967291&cid=0#150718967291");
}

// Blanks around '=', single quotes, unquoted values and upper case are all read. An href glued to
// the previous quote is read too. data-href and fav-url are not href. An empty value and a quote
// never closed both give "".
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
  // Only links inside an item count, so "before" and "between" are not read. An item ends at its
  // first </a>, so "badge" is dropped. The last item, never closed, is still read.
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
  // Links are kept only when they start with "http:", "https:" or "/"; "//" counts as starting
  // with "/".
  ASSERT_TRUE(CompileLinkPattern("^(https?:|/)", p.KeepPattern, error));
  // (?i) makes the skip match "CACHE." too.
  ASSERT_TRUE(CompileLinkPattern("(?i)cache\\.|^javascript:", p.SkipPattern, error));
  TLinkPattern bad;
  // The bad pattern leaves its target empty and puts the regex library's message in error.
  EXPECT_FALSE(CompileLinkPattern("a{2,1}", bad, error));
  EXPECT_EQ(error, "invalid repetition size: {2,1}");
  EXPECT_TRUE(bad.empty());
  // A protocol-relative link takes the profile's https, a path gets the profile's host, and an
  // absolute http link stays as written.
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

// The first kind in the profile's list that finds a target wins. Script and meta targets are not
// resolved. LocationHeader counts only on a redirect status, so with 200 the meta tag is used
// instead. A 301 with no Location line gives nullopt. Only when absolute is set is "/next?id=4"
// resolved against the profile.
TEST(PageRules, RedirectKindsAreTriedInTheProfilesOrder) {
  TSiteProfile p;
  p.Scheme = "https";
  p.Host = "s.example";
  const std::string script = "<script>window.location.replace('https://a.example/1')</script><a href=\"/x\">";
  const std::string assign = "<script>if (location.href == \"y\") {} location.href = \"https://b.example/2\";</script>";
  const std::string meta = "<META content=\"0; url=https://c.example/3\" HTTP-EQUIV=\"Refresh\">";
  // The first line is the status line, and the Location header follows it.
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

// The lambda captures standard output, error text and the exit status. Exit 2 is given for an
// unreadable page, an unknown code, a missing --site or a --site with no value, and --list-sites
// combined with a scan. Options may come in any order.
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
  // One line per profile, code, tab, then its list entry, in the set's order.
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
  // A plain project file name is not a tool call; any of the tool's options makes one.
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
  // Exit 1 with no output when the profile finds no redirect target on the page.
  EXPECT_EQ(run({"--redirect-page", RealPage("baidulink_1.html"), "--site", "1127"}, out, err), 1);
  EXPECT_EQ(out, "");
}

// The two other present-day web profiles, 2129 and 2130, must give the expected title links in
// page order.
TEST(PresentDayProfiles, RealPagesOf360AndSogouGiveTheTitleLinksInOrder) {
  if (FixturesDir().empty()) GTEST_SKIP() << "the folder of real result pages is not beside this checkout";
  const TSiteProfile& so = *ProgramProfiles().Find(2129);
  const TSiteProfile& sogou = *ProgramProfiles().Find(2130);
  for (const char* page : {"so_1", "so_2", "so_3", "so_4", "so_5", "so_6"}) {
    SCOPED_TRACE(page);
    const std::vector<std::string> links = Scan(so, RealPage(std::string(page) + ".html"));
    EXPECT_EQ(links, ExpectedLinks(std::string(page) + ".links"));
    for (const std::string& link : links) {
      // Nothing of the engine's own: its encyclopedia, answers, news feed.
      EXPECT_EQ(link.find("baike.so.com"), std::string::npos);
      EXPECT_EQ(link.find("wenda.so.com"), std::string::npos);
      EXPECT_EQ(link.find("360kuai.com"), std::string::npos);
    }
  }
  const std::vector<std::string> sogouLinks = Scan(sogou, RealPage("sogou_1.html"));
  EXPECT_EQ(sogouLinks, ExpectedLinks("sogou_1.links"));
  ASSERT_EQ(sogouLinks.size(), 10u);
  // The keep rule sees the resolved address: with the raw relative link it
  // would keep nothing.
  TSiteProfile raw = sogou;
  raw.FilterResolved = false;
  EXPECT_TRUE(Scan(raw, RealPage("sogou_1.html")).empty());
}

TEST(PageRules, AreaEndAndFiltersOnTheResolvedAddress) {
  TSiteProfile p;
  p.Scheme = "https";
  p.Host = "s.example";
  p.AreaMarker = "<ul class=\"result\"";
  p.AreaEnd = "id=\"side\"";
  p.TolerantScan = true;
  p.ItemStart = "class=\"res-title";
  p.ItemEnd = "</a>";
  p.AbsoluteLinks = true;
  std::string error;
  ASSERT_TRUE(CompileLinkPattern("^https://(www\\.)?[a-z]+\\.example/", p.KeepPattern, error));
  ASSERT_TRUE(CompileLinkPattern("^https://s\\.example/(own|ad)", p.SkipPattern, error));
  // The right column repeats the item markup; the area ends before it.
  const std::string page =
      "<div id=head><h3 class=\"res-title\"><a href=\"https://x.example/head\"></a></h3></div>"
      "<ul class=\"result\"><li><h3 class=\"res-title \"><a href=\"/link?u=1\">1</a></h3>"
      "<li><h3 class=\"res-title\"><a href=\"https://t.example/2\">2</a></h3>"
      "<li><h3 class=\"res-title\"><a href=\"/own/3\">3</a></h3>"
      "<li><h3 class=\"res-title\"><a href=\"//www.t.example/4\">4</a></h3></ul>"
      "<div id=\"side\"><h3 class=\"res-title\"><a href=\"https://ads.example/5\">5</a></h3></div>";
  const std::vector<std::string> keptResolved = {"https://s.example/link?u=1", "https://t.example/2",
                                                 "https://www.t.example/4"};
  p.FilterResolved = true;
  EXPECT_EQ(LinksToFetch(p, ProfileArea(p, page)), keptResolved);
  // Filtered before resolving, the relative links fail the keep rule.
  p.FilterResolved = false;
  EXPECT_EQ(LinksToFetch(p, ProfileArea(p, page)), std::vector<std::string>{"https://t.example/2"});
  // Without the end the right column's item is read too.
  p.FilterResolved = true;
  p.AreaEnd.clear();
  // ads.example fits the keep pattern, so the side column's link appears once the end marker is
  // gone.
  EXPECT_EQ(LinksToFetch(p, ProfileArea(p, page)).back(), "https://ads.example/5");
}

// Each profile keeps its own rule. The present-day web profile sees a verification in a redirect
// to its captcha or verify path, or in its marker in the page title. The built-in profile
// recognises none of these cases.
TEST(PageRules, AVerificationIsTheProfilesLocationPatternOrPageMarker) {
  const TSiteProfile& today = *ProgramProfiles().Find(2127);
  const TSiteProfile& builtIn = *ProgramProfiles().Find(1127);
  const std::vector<std::string> captcha = {"HTTP/1.1 302 Found",
                                            "Location: https://wappass.baidu.com/static/captcha/tuxing.html?x=1"};
  const std::vector<std::string> onward = {"HTTP/1.1 302 Found", "Location: https://www.example.com/verify-your-order"};
  const struct {
    int status;
    std::vector<std::string> headers;
    std::string body;
    bool today, builtIn;
  } cases[] = {
      {302, captcha, "", true, false},
      {200, captcha, "", false, false},  // a Location only counts on a redirect
      {302, {"HTTP/1.1 302 Found", "Location: https://www.baidu.com/verify/?from=%2Fs"}, "", true, false},
      {200, {}, "<html><head><title>百度安全验证</title></head></html>", true, false},
      {200, {}, "<html><head><title>vantrel_百度搜索</title></head></html>", false, false},
      // A result page that merely links to the word is no verification.
      {302, {"HTTP/1.1 302 Found", "Location: https://www.example.com/page"}, "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body + (c.headers.empty() ? "" : c.headers.back()));
    EXPECT_EQ(IsVerification(today, c.status, c.headers, c.body), c.today);
    EXPECT_EQ(IsVerification(builtIn, c.status, c.headers, c.body), c.builtIn);
  }
  // A result that lives on another site may have any address.
  EXPECT_FALSE(IsVerification(today, 302, onward, ""));
  const std::vector<std::string> antispider = {"HTTP/1.1 302 Found", "Location: /antispider/?from=%2Fweb"};
  // A relative antispider Location is a verification for 2130 only.
  EXPECT_TRUE(IsVerification(*ProgramProfiles().Find(2130), 302, antispider, ""));
  EXPECT_FALSE(IsVerification(today, 302, antispider, ""));
  // On a redirect the Location is resolved against the request address; without one the request
  // address itself is returned.
  EXPECT_EQ(VerificationAddress("https://www.sogou.com/web?query=a", 302,
                                {"HTTP/1.1 302 Found", "Location: /antispider/?from=x"}),
            "https://www.sogou.com/antispider/?from=x");
  EXPECT_EQ(VerificationAddress("https://www.baidu.com/s?wd=a", 200, {}), "https://www.baidu.com/s?wd=a");
}

// RequestHeaderLines puts the User-Agent line first in whatever case the file spells it.
// ${BrowserUserAgent} becomes kBrowserUserAgent. The other headers come out here in name order,
// not file order.
TEST(ProfileFile, RequestHeadersVerificationRulesAndTheFieldsOfTodaysPages) {
  TProfileSet set;
  std::string error;
  ASSERT_TRUE(set.AddFile(R"({"profiles": [{"siteCode": 3001, "name": "n", "host": "h.example",
      "queryTemplate": "/s?q=${Keys}", "areaEnd": "id=side", "filterResolved": true,
      "requestHeaders": {"X-Trace": "1", "user-agent": "${BrowserUserAgent} extra", "Accept-Language": "zh-CN"},
      "blockLocation": "captcha", "blockMarkers": ["安全验证"], "desktopProxy": false}]})",
                          "f.json", error))
      << error;
  const TSiteProfile& p = *set.Find(3001);
  EXPECT_EQ(p.AreaEnd, "id=side");
  EXPECT_TRUE(p.FilterResolved);
  EXPECT_FALSE(p.DesktopProxy);
  EXPECT_EQ(p.BlockMarkers, std::vector<std::string>{"安全验证"});
  // User-Agent first, the browser's string put in.
  const std::vector<std::string> lines = {"user-agent: " + std::string(kBrowserUserAgent) + " extra",
                                          "Accept-Language: zh-CN", "X-Trace: 1"};
  EXPECT_EQ(RequestHeaderLines(p), lines);
  // The built-in profiles keep their fixed request; today's send the browser's.
  EXPECT_TRUE(RequestHeaderLines(*ProgramProfiles().Find(1127)).empty());
  EXPECT_FALSE(ProgramProfiles().Find(1127)->DesktopProxy);
  EXPECT_EQ(RequestHeaderLines(*ProgramProfiles().Find(2130)).front(), "User-Agent: " + std::string(kBrowserUserAgent));

  // Refused: Cookie and Host, a header name with a blank, CR LF in a value, a list instead of an
  // object, a bad regex, an empty marker, and a non-string areaEnd. The whole file is one line, so
  // every message starts "u.json:1: profile 1, ".
  const struct {
    std::string field;
    std::string message;
  } bad[] = {
      {R"("requestHeaders": {"Cookie": "a=b"})", "field \"requestHeaders\": \"Cookie\" is set by the program itself"},
      {R"("requestHeaders": {"Host": "x"})", "field \"requestHeaders\": \"Host\" is set by the program itself"},
      {R"("requestHeaders": {"Bad Name": "x"})", "field \"requestHeaders\": \"Bad Name\" is not a header name"},
      {R"("requestHeaders": {"X-A": "1\r\nX-B: 2"})",
       "field \"requestHeaders\": the value of \"X-A\" must not contain control characters"},
      {R"("requestHeaders": ["User-Agent: x"])",
       "field \"requestHeaders\": must be an object of header names and values"},
      {R"("blockLocation": "(")", "field \"blockLocation\": is not a valid regular expression: missing ): ("},
      {R"("blockMarkers": [""])", "field \"blockMarkers\": must not hold an empty marker"},
      {R"("areaEnd": 1)", "field \"areaEnd\": must be a string"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.field);
    TProfileSet untouched;
    EXPECT_FALSE(untouched.AddFile("{\"profiles\": [{\"siteCode\": 1127, " + c.field + "}]}", "u.json", error));
    EXPECT_EQ(error, "u.json:1: profile 1, " + c.message);
  }
}

// Modes with a group or other write bit (022) are refused, and the built-in host stays. 0600 and
// 0644 load the file.
TEST(ProfileFile, OnlyAFileOfTheUserThatNobodyElseCanChangeIsRead) {
  const std::string dir = ::testing::TempDir() + "profile-owner";
  ASSERT_TRUE(MakePrivateFolder(dir));
  const std::string file = dir + "/profiles.json";
  const std::string text = R"({"profiles": [{"siteCode": 1127, "host": "elsewhere.example"}]})";
  // The temporary stream writes and closes at the end of the statement, before chmod.
  std::ofstream(file, std::ios::trunc) << text;
  std::string error;
  for (const mode_t mode : {0600, 0644, 0660, 0606, 0666}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    TProfileSet set;
    const bool writableByOthers = (mode & 022) != 0;
    EXPECT_EQ(set.AddFileAt(file, error), !writableByOthers) << error;
    EXPECT_EQ(set.Find(1127)->Host, writableByOthers ? "www.baidu.com" : "elsewhere.example");
    if (writableByOthers) {
      EXPECT_NE(error.find("not a regular file that belongs to you and only you can change"), std::string::npos)
          << error;
    }
  }
  // A link in its place (to a file anyone could have put there) and a FIFO
  // are refused without being followed or waited on.
  const std::string link = dir + "/linked.json";
  // Leftovers from an earlier run are removed so symlink and mkfifo do not fail on an existing
  // name.
  std::remove(link.c_str());
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  TProfileSet set;
  // Refused even though the link points to the 0600 file accepted above.
  EXPECT_FALSE(set.AddFileAt(link, error));
  const std::string fifo = dir + "/fifo.json";
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO with no writer would block, so it must be refused before any read.
  EXPECT_FALSE(set.AddFileAt(fifo, error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;

  // A file beyond the bound is refused before it is parsed.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  // A file of spaces would otherwise fail as bad JSON, so the size message shows the bound is
  // checked first.
  std::ofstream(file, std::ios::trunc) << std::string(kMaxProfileFileBytes + 1, ' ');
  EXPECT_FALSE(set.AddFileAt(file, error));
  EXPECT_EQ(error, file + ":1: larger than 4 MiB");
  EXPECT_FALSE(set.AddFile(std::string(kMaxProfileFileBytes + 1, ' '), "big.json", error));
  EXPECT_EQ(error, "big.json:1: larger than 4 MiB");
}

// With umask 0, every level made, from base down, must still be 0700. The process id makes base
// new, so each level is created by this call.
TEST(ProfileFile, TheProgramsFolderIsTheUsersAloneWhateverTheUmask) {
  const std::string base = ::testing::TempDir() + "private-folder-" + std::to_string(::getpid());
  const std::string folder = base + "/config/vantrel-search";
  const mode_t old = ::umask(0);
  const bool made = MakePrivateFolder(folder);
  ::umask(old);
  ASSERT_TRUE(made);
  for (const std::string& f : {base, base + "/config", folder}) {
    struct stat info {};
    ASSERT_EQ(::stat(f.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << f;
  }
  // A relative path is refused.
  EXPECT_FALSE(MakePrivateFolder("relative/folder"));
}

TEST(ProfileFile, ManyProfilesLoadAndTheLastWordWins) {
  // 20,000 profiles: new ones, then overrides of each; loading stays linear
  // (bench_profile_load measures it).
  std::string text = "{\"profiles\": [";
  for (int i = 0; i < 10000; ++i)
    text += (i ? "," : "") + std::string("{\"siteCode\": ") + std::to_string(5000 + i) +
            ", \"name\": \"n\", \"host\": \"h.example\", \"queryTemplate\": \"/s?q=${Keys}\"}";
  text += "]}";
  std::string overrides = "{\"profiles\": [";
  for (int i = 0; i < 10000; ++i)
    overrides += (i ? "," : "") + std::string("{\"siteCode\": ") + std::to_string(5000 + i) + ", \"name\": \"m" +
                 std::to_string(i) + "\"}";
  overrides += "]}";
  TProfileSet set;
  std::string error;
  ASSERT_TRUE(set.AddFile(text, "a.json", error)) << error;
  ASSERT_TRUE(set.AddFile(overrides, "b.json", error)) << error;
  // The second file only renames, so the count stays at five built-ins plus 10000 new profiles.
  EXPECT_EQ(set.Profiles().size(), 5u + 10000u);
  EXPECT_EQ(set.Profiles().back().Name, "m9999");
  // 5123 is entry 123 of the new codes from 5000, so the override named it "m123".
  EXPECT_EQ(set.Find(5123)->Name, "m123");
}
