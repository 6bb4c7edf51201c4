// The harvest loop of each service against the loopback stand-ins: what the
// services receive, what the window is told, and how Stop and odd pages end
// or shape a run.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "search/CodePage.h"
#include "search/ProfileFile.h"
#include "search/THttpSearchThread.h"
#include "tests/support/SearchRun.h"
#include "tests/support/StandIns.h"
#include "tests/support/TestPki.h"

using namespace vantrel;
using vantrel::test::SearchLog;
using vantrel::test::TestRequest;
using vantrel::test::TStandInOptions;
using vantrel::test::TStandIns;
using namespace vantrel::test;

namespace {

// Arguments of one run, as aggregate initialisers list them: Search{code, startPage, keysCount,
// lastPage, keys}. THttpSearchThread::Start takes them in another order, with interval before
// lastPage, so RunSearch maps them by name.
struct Search {
  // Site code that picks the service; 1130 is a code for which no harvest runs at all.
  int32_t code = 1127;
  int32_t startPage = 1;
  // Threshold: a followed page is reported when its keyword count reaches this value. With
  // "vantrel go" the blank makes two pieces, so a page holding the phrase twice counts 4.
  int32_t keysCount = 3;
  // Inclusive last list page. With startPage 1 and lastPage 2, two list pages are fetched; a
  // startPage beyond it still fetches one page.
  int32_t lastPage = 1;
  std::string keys = "vantrel go";
  // Wait in milliseconds before each list page; the default 1 keeps runs fast.
  int32_t interval = 1;
};

TStandInOptions Options(std::vector<int> hits) {
  TStandInOptions options;
  options.hits = std::move(hits);
  return options;
}

TSearchTestHooks Hooks(const TStandIns& standIns) { return StandInHooks(standIns); }

SearchLog Collect(const std::shared_ptr<TNoticeChannel>& channel) { return CollectSearch(channel); }

SearchLog RunSearch(const TStandIns& standIns, const Search& s,
                    std::shared_ptr<TNoticeChannel> channel = std::make_shared<TNoticeChannel>()) {
  THttpSearchThread::Start(channel, s.code, s.startPage, s.keysCount, s.interval, s.lastPage, s.keys, Hooks(standIns));
  return Collect(channel);
}

std::vector<std::string> Received(const TStandIns& standIns) { return ReceivedRequests(standIns); }

// The next search resumes after the inserted text, so a replacement that contains the pattern is
// not replaced again. Example: "a{v}b{v}" with {v} to "10" finds 1, gives "a10b{v}", then searches
// from 3 and gives "a10b10".
std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// After list page n the status names page n + 1, so pages 1 and 2 report statuses 2 and 3.
std::string PageStatus(int page) { return "当前搜索页面: " + std::to_string(page); }

}  // namespace

TEST(Harvest, EachServiceWalksTwoPagesAndReportsPagesWithEnoughOccurrences) {
  // Two result links per list page: the page behind the first holds the
  // keyword "vantrel go" twice, which counts 4 (the blank splits it in two
  // pieces) and reaches the threshold 3; the second holds it not at all.
  struct Case {
    int32_t code;
    std::string list;  // "host target" with {v} for the page value
    std::vector<int64_t> pageValues;
    std::vector<std::string> perLink;   // requests for each result link, {id} and {cid} filled in
    std::vector<std::string> trailing;  // requests for links after the results (footer)
  };
  // clang-format off
  const std::vector<Case> cases = {
      {1127, "www.baidu.com /s?wd=vantrel+go&pn={v}&tn=baiduhome_pg&ie=utf-8", {0, 10},
       {"www.baidu.com /link?url=vTk{id}", "www.example.com /r/{id}.html"}, {"www.baidu.com /gaoji/advanced.html"}},
      {1128, "tieba.baidu.com /f/search/res?isnew=1&kw=&qw=vantrel+go&rn=10&un=&sm=1&sd=&ed=&pn={v}", {0, 10},
       {"tieba.baidu.com /p/{id}?pid={id}&{cid}=0#{id}"}, {}},
      {1129, "zhidao.baidu.com /search?word=vantrel+go&lm=0&rn=10&sort=0&ie=gbk&pn={v}", {0, 10},
       {"zhidao.baidu.com /question/{id}.html"}, {}},
      {1131,
       "iask.sina.com.cn /search_engine/search_knowledge_engine.php?key=vantrel+go&classid=0&type=3&ps=2130770162"
       "&pf=2130770155&g_time=&tag=0&site=5&page={v}",
       {0, 1}, {"iask.sina.com.cn /b/{id}.html"}, {"iask.sina.com.cn /help.html"}},
      {1132, "ks.cn.yahoo.com /search.php?keyword=vantrel+go&page={v}", {1, 2},
       {"ks.cn.yahoo.com /question/{id}.html"}, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TStandIns standIns;
    // Threshold 3 on pages 1 and 2 of each service.
    const SearchLog run = RunSearch(standIns, Search{c.code, 1, 3, 2});

    std::vector<std::string> expected;
    std::vector<std::pair<std::string, int32_t>> results;
    // Each service maps the page number to its own address value: offsets 0 and 10 for pn, 0 and 1
    // for the sina page, 1 and 2 for yahoo.
    for (int64_t v : c.pageValues) {
      expected.push_back(ReplaceAll(c.list, "{v}", std::to_string(v)));
      // Two links per list page by default; the forum link's parameter name alternates by link
      // parity, "cid" for link 0 and "CID" for link 1.
      for (int link = 0; link < 2; ++link)
        for (const std::string& r : c.perLink)
          expected.push_back(ReplaceAll(ReplaceAll(r, "{id}", std::to_string(TStandIns::ResultId(v, link))), "{cid}",
                                        link % 2 ? "CID" : "cid"));
      expected.insert(expected.end(), c.trailing.begin(), c.trailing.end());
      // Only link 0 of each page holds the keyword, so each page gives one result. Results are
      // numbered from 1 across the whole run, not per page.
      results.emplace_back(TStandIns::ResultAddress(c.code, v, 0), static_cast<int32_t>(results.size() + 1));
    }
    EXPECT_EQ(Received(standIns), expected);
    EXPECT_EQ(run.results, results);
    EXPECT_EQ(run.statuses, (std::vector<std::string>{PageStatus(2), PageStatus(3)}));
    // Each page's status notice follows its results.
    using K = TSearchNotice::Kind;
    std::vector<K> kinds;
    for (const TSearchNotice& n : run.notices) kinds.push_back(n.kind);
    EXPECT_EQ(kinds, (std::vector<K>{K::Result, K::Status, K::Result, K::Status, K::Finished}));

    // The list pages come over one connection of their own; every other
    // page over the other client's connections.
    const std::string listPrefix = c.list.substr(c.list.find(' ') + 1, c.list.find("{v}") - c.list.find(' ') - 1);
    // The first request of a run is always the first list page.
    const int listConnection = standIns.Requests().front().connection;
    for (const TestRequest& r : standIns.Requests()) {
      const bool isList = r.target.rfind(listPrefix, 0) == 0;
      EXPECT_EQ(r.connection == listConnection, isList) << r.target;
    }
  }
}

TEST(Harvest, ChineseKeywordInEachServicesEncoding) {
  // 搜索 in code page 936 and in UTF-8. The address carries the form the
  // service expects; the count finds the keyword in UTF-8 pages only on the
  // knowledge service, and in code page 936 pages on all the others.
  const std::string local = "\xCB\xD1\xCB\xF7";
  // The same two characters as local, so the pages hold the keyword in either encoding.
  const std::string utf8 = "\xE6\x90\x9C\xE7\xB4\xA2";
  struct Case {
    int32_t code;
    std::string addressKeyword;
    size_t foundInUtf8Pages;
    size_t foundInLocalPages;
  };
  const std::vector<Case> cases = {
      {1127, utf8, 0, 1}, {1128, local, 0, 1}, {1129, local, 0, 1}, {1131, local, 0, 1}, {1132, utf8, 1, 0},
  };
  for (const Case& c : cases) {
    for (auto encoding : {TStandInOptions::Encoding::Utf8, TStandInOptions::Encoding::Local}) {
      SCOPED_TRACE(std::to_string(c.code) + (encoding == TStandInOptions::Encoding::Utf8 ? " utf-8" : " local"));
      TStandInOptions options = Options({1});
      options.keyword = local;
      options.resultEncoding = encoding;
      TStandIns standIns(options);
      // Threshold 1 on one page; the keys are given in code page 936, as the widgets pass them on.
      const SearchLog run = RunSearch(standIns, Search{c.code, 1, 1, 1, local});
      ASSERT_FALSE(standIns.Requests().empty());
      const std::string listTarget = standIns.Requests().front().target;
      // The '=' and '&' around it check that the keyword fills a whole parameter value in the
      // service's encoding.
      EXPECT_NE(listTarget.find("=" + c.addressKeyword + "&"), std::string::npos) << listTarget;
      EXPECT_EQ(run.results.size(),
                encoding == TStandInOptions::Encoding::Utf8 ? c.foundInUtf8Pages : c.foundInLocalPages);
    }
  }
}

TEST(Harvest, StartPageAtOrBeyondLastPageSearchesOnePage) {
  struct Case {
    Search search;
    std::string list;
    std::string status;
  };
  // At the largest int32 page the next page number would overflow; the run stops after this one.
  // Its status is written out as text because PageStatus(int) cannot hold 2147483648.
  const int32_t kLargest = std::numeric_limits<int32_t>::max();
  const Case cases[] = {
      {Search{1129, 5, 3, 2}, "zhidao.baidu.com /search?word=vantrel+go&lm=0&rn=10&sort=0&ie=gbk&pn=40", PageStatus(6)},
      // The largest page ends the run instead of wrapping round.
      {Search{1132, kLargest, 3, kLargest}, "ks.cn.yahoo.com /search.php?keyword=vantrel+go&page=2147483647",
       "当前搜索页面: 2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    // No result links, so the list request is the only request.
    TStandIns standIns(Options({}));
    const SearchLog run = RunSearch(standIns, c.search);
    EXPECT_EQ(Received(standIns), std::vector<std::string>{c.list});
    EXPECT_EQ(run.statuses, std::vector<std::string>{c.status});
  }
}

// Both boundaries are taken after the wait before the list page, so only waits between requests of
// the same page could widen the gap.
TEST(Harvest, TheIntervalComesBeforeListPagesOnly) {
  // Link requests follow their list page at once; with a wait before each
  // of them, the five requests of this page would take four intervals.
  constexpr int kIntervalMs = 1500;
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> times;
  TStandInOptions options = Options({0, 0});
  options.onRequest = [&](const TestRequest&) {
    std::lock_guard<std::mutex> lock(mutex);
    times.push_back(std::chrono::steady_clock::now());
  };
  TStandIns standIns(options);
  Search search{1127, 1, 3, 1};
  search.interval = kIntervalMs;
  RunSearch(standIns, search);
  // Two links, each a redirect page plus its target, come between the list page and the footer.
  ASSERT_EQ(times.size(), 6u);  // the list, two links and their targets, the footer
  EXPECT_LT(times.back() - times.front(), std::chrono::milliseconds(kIntervalMs));
}

// No request is sent, and the channel still gets its end notice, so a caller waiting on Finished
// does not hang.
TEST(Harvest, UnknownSiteCodeRunsNoHarvest) {
  TStandIns standIns;
  const SearchLog run = RunSearch(standIns, Search{1130, 1, 3, 3});
  EXPECT_TRUE(standIns.Requests().empty());
  ASSERT_EQ(run.notices.size(), 1u);
  EXPECT_EQ(run.notices[0].kind, TSearchNotice::Kind::Finished);
}

TEST(Harvest, StopDuringAPageFinishesThatPage) {
  auto channel = std::make_shared<TNoticeChannel>();
  TStandInOptions options = Options({1, 1, 1});
  options.onRequest = [channel](const TestRequest& r) {
    // rfind with position 0 is a prefix test: the stop comes as the first result page is
    // requested.
    if (r.target.rfind("/b/", 0) == 0) channel->SearchStopped.store(true);
  };
  TStandIns standIns(options);
  const SearchLog run = RunSearch(standIns, Search{1131, 1, 1, 5}, channel);
  const std::vector<std::string> received = Received(standIns);
  // Stopping does not cut the page short: all three links and the footer are still fetched, and no
  // second list page is.
  ASSERT_EQ(received.size(), 5u);  // one list page, three results, the footer page
  EXPECT_EQ(received[4], "iask.sina.com.cn /help.html");
  ASSERT_EQ(run.results.size(), 3u);
  EXPECT_EQ(run.results[2], std::make_pair(TStandIns::ResultAddress(1131, 0, 2), 3));
  EXPECT_EQ(run.statuses, std::vector<std::string>{PageStatus(2)});
  // Every result and the page's status come before the end notice.
  EXPECT_EQ(run.notices.size(), 5u);
  EXPECT_EQ(run.notices.back().kind, TSearchNotice::Kind::Finished);
}

// Each wait keeps the first list request from going out within 100 ms. Stop then ends the wait
// early, the page it was waiting for is still fetched and searched, and lastPage 3 is never
// reached.
TEST(Harvest, StopCutsLongAndNegativeWaitsShortAndThatPageIsStillSearched) {
  for (int32_t interval : {600000, -1}) {
    SCOPED_TRACE(interval);
    auto channel = std::make_shared<TNoticeChannel>();
    TStandIns standIns(Options({1}));
    // Called directly so that the interval can be set; the keys "vantrel" show in the list address
    // below.
    THttpSearchThread::Start(channel, 1132, 1, 1, interval, 3, "vantrel", Hooks(standIns));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(standIns.Requests().empty()) << "the first list request waits for the interval";
    channel->SearchStopped.store(true);
    const SearchLog run = Collect(channel);
    EXPECT_EQ(Received(standIns), (std::vector<std::string>{"ks.cn.yahoo.com /search.php?keyword=vantrel&page=1",
                                                            "ks.cn.yahoo.com /question/1010.html"}));
    EXPECT_EQ(run.results.size(), 1u);
    EXPECT_EQ(run.statuses, std::vector<std::string>{PageStatus(2)});
  }
}

// Stop set before Start: the run sends no request and the channel gets a single notice.
TEST(Harvest, StoppedBeforeTheFirstPageFetchesNothing) {
  auto channel = std::make_shared<TNoticeChannel>();
  channel->SearchStopped.store(true);
  TStandIns standIns;
  const SearchLog run = RunSearch(standIns, Search{1127, 1, 3, 3}, channel);
  EXPECT_TRUE(standIns.Requests().empty());
  EXPECT_EQ(run.notices.size(), 1u);
}

TEST(Harvest, ThresholdZeroAcceptsEveryFollowedLinkEvenWhenItsRequestFails) {
  // A link to an https address cannot be fetched: its count is 0, which
  // still reaches the threshold 0.
  TStandInOptions options = Options({0});
  // For this service a link carrying &g_time= is passed over. The search?k=x link is not one the
  // service follows, and the two /b/ links are followed.
  options.listPage = [](const TestRequest&) -> std::optional<std::string> {
    return "<a href=\"/search_engine/x&g_time=y\">..........\n"
           "<a href=\"http://iask.sina.com.cn/b/1000.html\">\n"
           "<a href=\"https://iask.sina.com.cn/b/1001.html\">\n"
           "<a href=\"http://iask.sina.com.cn/search?k=x\">\n";
  };
  TStandIns standIns(options);
  const SearchLog run = RunSearch(standIns, Search{1131, 1, 0, 1});
  EXPECT_EQ(run.results, (std::vector<std::pair<std::string, int32_t>>{{"http://iask.sina.com.cn/b/1000.html", 1},
                                                                       {"https://iask.sina.com.cn/b/1001.html", 2}}));
  EXPECT_EQ(Received(standIns).size(), 2u);
}

TEST(Harvest, OddResultListPages) {
  struct Case {
    std::string name;
    int32_t code;
    std::string body;
    // Requests after the first, i.e. the list page, which is dropped below.
    std::vector<std::string> pageRequests;  // after the list request
    int32_t threshold = 1;
    int results = -1;  // -1: one when a page is requested, else none
  };
  const std::string webLink = "<a href=\"http://www.baidu.com/link?url=vTk1000\">";
  // clang-format off
  const std::vector<Case> cases = {
      {"web search, well-formed", 1127, "<div id=\"content_left\">\n" + webLink,
       {"www.baidu.com /link?url=vTk1000", "www.example.com /r/1000.html"}},
      {"web search, not UTF-8", 1127, "<div id=\"content_left\">\n" + webLink + "\xCB\xD1", {}},
      {"knowledge, not UTF-8", 1132, "<div class=\"tabswitch-content\">\n<a href='/question/1000.html'>\xCB\xD1", {}},
      {"forum page in code page 936", 1128, "<div class=\"s_post_list\">\n<a href=\"/p/1000?pid=1&amp;cid=0\">\xCB\xD1",
       {"tieba.baidu.com /p/1000?pid=1&cid=0"}},
      {"marker close to the end", 1127, webLink + "<div id=\"content_left\">", {}},
      {"keep filter, no closing quote", 1129, "<dl class=\"result-item\">\n<a href=\"http://zhidao.baidu.com/question/1000.html", {}},
      {"skip filter, no closing quote", 1131, "&g_time=y\">.........\n<a href=\"http://iask.sina.com.cn/b/1000.html", {}},
      {"no marker", 1129, "<a href=\"http://zhidao.baidu.com/question/1000.html\">", {}},
      // A redirect page without a target is passed over, even at threshold 0.
      {"redirect without a target", 1127, "<div id=\"content_left\">\n<a href=\"http://www.baidu.com/link?url=none\">",
       {"www.baidu.com /link?url=none"}, 0, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStandInOptions options = Options({1});
    // Capturing c by reference holds because RunSearch has finished before the loop moves on.
    options.listPage = [&](const TestRequest&) -> std::optional<std::string> { return c.body; };
    TStandIns standIns(options);
    const SearchLog run = RunSearch(standIns, Search{c.code, 1, c.threshold, 1});
    std::vector<std::string> received = Received(standIns);
    ASSERT_FALSE(received.empty());
    received.erase(received.begin());
    EXPECT_EQ(received, c.pageRequests);
    EXPECT_EQ(run.results.size(), c.results >= 0 ? size_t(c.results) : c.pageRequests.empty() ? 0u : 1u);
    EXPECT_EQ(run.statuses, std::vector<std::string>{PageStatus(2)});
  }
}

TEST(Harvest, ProfileFromAFileWalksTodaysPagesOverHttps) {
  // A service and its result sites behind verified TLS; the list page puts
  // its title links in items, written as today's pages write them; one
  // intermediate link answers with a 302, the other with a script.
  const test::TestPki pki = test::MakeTestPki({"search.example.test", "www.example.test"});
  test::TestHttpServer server(
      [](test::TestConnection& c, const TestRequest& r) {
        using test::TestHttpServer;
        if (r.host == "search.example.test" && r.target.rfind("/s?", 0) == 0) {
          c.Send(TestHttpServer::Response(
              200,
              "<a href=\"https://search.example.test/help\">help</a><div id=\"results\">\n<p>Results</p>\n"
              "<h3 class=\"t\"><a\n  href = 'https://search.example.test/link?id=1'>One</a>"
              "<a href=\"https://search.example.test/badge\">badge</a></h3>\n"
              "<h3 class=\"t\"><a href=\"https://search.example.test/link?id=2\">Two</a></h3>\n"
              "<h3 class=\"t\"><a href=\"javascript:;\">tool</a></h3>\n"
              "<a href=\"https://search.example.test/s?wd=more\">related</a></div>"));
        } else if (r.target == "/link?id=1") {
          // Redirect given by a Location header; the run follows it to the page itself.
          c.Send(TestHttpServer::Response(302, "", {"Location: https://www.example.test/page/1"}));
        } else if (r.target == "/link?id=2") {
          // Redirect given by a script that calls location.replace; the run follows its target in
          // the same way.
          c.Send(
              TestHttpServer::Response(200, "<script>location.replace(\"https://www.example.test/page/2\")</script>"));
        } else if (r.target == "/page/1") {
          // Pieces "vantrel" and "go" each occur twice: count 4, threshold 3, so this page is
          // reported and page 2 ("nothing here", count 0) is not.
          c.Send(TestHttpServer::Response(200, "vantrel go, vantrel go"));
        } else {
          c.Send(TestHttpServer::Response(200, "nothing here"));
        }
      },
      pki.valid);
  TProfileSet profiles;
  std::string error;
  // The profile comes from JSON text: the query template fills in keys and page, the keys go into
  // the address as percent-encoded UTF-8, and areaMarker starts the scan at the results div.
  ASSERT_TRUE(profiles.AddFile(R"({"profiles": [{
      "siteCode": 4001, "name": "today", "scheme": "https", "host": "search.example.test",
      "queryTemplate": "/s?wd=${Keys}&pn=${Page}", "keysInAddress": "utf8", "percentEncodeKeys": true,
      "areaMarker": "id=\"results\"", "tolerantScan": true, "itemStart": "<h3", "itemEnd": "</a>",
      "keepPattern": "^https://", "viaRedirect": true,
      "redirectKinds": ["locationHeader", "scriptLocation", "metaRefresh", "firstHref"]}]})",
                               "today.json", error))
      << error;
  TSearchTestHooks hooks;
  // Both names connect to the loopback server on its port, while TLS still checks each name
  // against the test CA given below.
  for (const char* host : {"search.example.test", "www.example.test"})
    hooks.http.connectTo.push_back(std::string(host) + ":443:127.0.0.1:" + std::to_string(server.port()));
  hooks.http.caFile = pki.caFile;
  hooks.http.connectTimeoutMs = 2000;
  hooks.http.idleTimeoutMs = 5000;
  auto channel = std::make_shared<TNoticeChannel>();
  THttpSearchThread::Start(channel, 4001, 1, 3, 1, 1, "vantrel go", hooks, *profiles.Find(4001));
  const SearchLog run = Collect(channel);

  std::vector<std::string> received;
  for (const TestRequest& r : server.requests()) received.push_back(r.host + " " + r.target);
  // Page 1 becomes pn=0, and the blank in the keys becomes %20. Each intermediate link comes just
  // before the page it leads to.
  EXPECT_EQ(received, (std::vector<std::string>{
                          "search.example.test /s?wd=vantrel%20go&pn=0",
                          "search.example.test /link?id=1",
                          "www.example.test /page/1",
                          "search.example.test /link?id=2",
                          "www.example.test /page/2",
                      }));
  EXPECT_EQ(run.results, (std::vector<std::pair<std::string, int32_t>>{{"https://www.example.test/page/1", 1}}));
}
