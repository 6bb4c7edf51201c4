// The present-day web search against a stand-in of today's service over
// HTTPS: the rows at one and at eight connections, the request a browser
// sends, a verification told and cleared with a cookie, proxies, the typed
// keyword reaching a UTF-8 service exactly, and Stop against a server that
// drips its answer.
#include <gtest/gtest.h>

#include <chrono>

#include "base/ServiceHosts.h"
#include "search/CodePage.h"
#include "search/HarvestSteps.h"
#include "search/ProfileFile.h"
#include "tests/support/SearchRun.h"
#include "tests/support/StandIns.h"
#include "tests/support/TodayStandIn.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

const TSiteProfile& Today() {
  static const TProfileSet set = [] {
    TProfileSet s;
    std::string error;
    if (!s.AddFile(PresentDayProfilesText(), kPresentDayProfilesName, error)) throw std::runtime_error(error);
    return s;
  }();
  return *set.Find(2127);
}

TSearchTestHooks Hooks(const TTodayStandIn& standIn) {
  TSearchTestHooks hooks;
  hooks.http.connectTo = standIn.ConnectTo();
  hooks.http.caFile = standIn.CaFile();
  hooks.http.connectTimeoutMs = 2000;
  hooks.http.idleTimeoutMs = 5000;
  return hooks;
}

SearchLog Search(const TSearchTestHooks& hooks, THarvestSettings settings, int32_t lastPage = 2,
                 TSearchBatch batch = {}, const std::string& keys = "vantrel", int32_t startPage = 1) {
  auto channel = std::make_shared<TNoticeChannel>();
  settings.KeysUtf8 = keys;
  THttpSearchThread::Start(channel, 2127, startPage, 3, 0, lastPage, UnicodeUtf8ToLocal(keys), settings,
                           std::move(batch), hooks, Today());
  return CollectSearch(channel);
}

std::vector<std::string> Addresses(const SearchLog& log) {
  std::vector<std::string> out;
  for (const auto& [address, n] : log.results) out.push_back(address);
  return out;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(TodaysWebSearch, RowsAtOneAndEightConnectionsWithTheBrowsersRequest) {
  TTodayStandIn standIn;
  for (const THarvestSettings& settings : {THarvestSettings{}, THarvestSettings{8, 4, true}}) {
    SCOPED_TRACE(settings.Connections);
    const SearchLog log = Search(Hooks(standIn), settings);
    EXPECT_EQ(Addresses(log), Concat(TTodayStandIn::Expected(0), TTodayStandIn::Expected(10)));
    EXPECT_TRUE(log.End().blockedPage.empty());
    EXPECT_EQ(log.End().counts.pagesDone, 2);
  }
  // Every request, to the service and to the sites it leads to, is the
  // browse window's: its User-Agent, an Accept and the Chinese language.
  std::vector<TestRequest> all = standIn.SearchRequests();
  for (const TestRequest& r : standIn.TargetRequests()) all.push_back(r);
  ASSERT_FALSE(all.empty());
  for (const TestRequest& r : all) {
    SCOPED_TRACE(r.target);
    EXPECT_EQ(r.headers.at("user-agent"), kBrowserUserAgent);
    EXPECT_EQ(r.headers.at("accept-language"), "zh-CN,zh;q=0.9");
    EXPECT_NE(r.headers.at("accept").find("text/html"), std::string::npos);
  }
}

TEST(TodaysWebSearch, AKeywordOutsideCodePage936ReachesTheServiceExactly) {
  TTodayStandIn standIn("한국 vantrel");
  const SearchLog log = Search(Hooks(standIn), {}, 1, {}, "한국 vantrel");
  EXPECT_EQ(Addresses(log), TTodayStandIn::Expected(0));
  const std::string first = standIn.SearchRequests().front().target;
  EXPECT_EQ(first.substr(0, first.find("&pn=")), "/s?wd=%ED%95%9C%EA%B5%AD%20vantrel");
}

TEST(TodaysWebSearch, AVerificationPausesAtItsPageAndACookieFromTheBrowserClearsIt) {
  for (const auto kind : {TTodayStandIn::Block::Redirect, TTodayStandIn::Block::Page}) {
    SCOPED_TRACE(static_cast<int>(kind));
    TTodayStandIn standIn;
    standIn.BlockList(10, kind, "BDUSS=cleared");
    // Two keywords in a batch: the first one's second list page is blocked.
    TSearchBatch batch;
    batch.Keywords = {"vantrel", "go"};
    batch.SiteCodes = {2127};
    batch.Profiles = {Today()};
    const SearchLog blocked = Search(Hooks(standIn), {}, 2, batch);
    EXPECT_EQ(Addresses(blocked), TTodayStandIn::Expected(0));
    const TSearchNotice& end = blocked.End();
    EXPECT_FALSE(end.stopped);
    EXPECT_EQ(end.blockedPage, "https://www.baidu.com/s?wd=vantrel&pn=10&ie=utf-8");
    EXPECT_EQ(end.verifyAddress, kind == TTodayStandIn::Block::Redirect
                                     ? "https://wappass.baidu.com/static/captcha/tuxing.html?ak=1&backurl=%2Fs"
                                     : end.blockedPage);
    // Nothing counted as searched; the batch goes on at the blocked page.
    EXPECT_EQ(end.counts.pagesDone, 1);
    EXPECT_EQ(end.resumeKeyword, 0u);
    EXPECT_EQ(end.resumePage, 2);
    ASSERT_FALSE(blocked.statuses.empty());
    EXPECT_EQ(blocked.statuses.back(), "服务要求验证: " + end.blockedPage);

    // Without the cookie the same page is blocked again; with the cookie the
    // browser got, the batch ends with the rows of an unblocked run.
    batch.ResumePage = end.resumePage;
    const std::vector<std::string> firstPage = TTodayStandIn::Expected(0);
    batch.Known = {firstPage.begin(), firstPage.end()};
    batch.Found = 2;
    EXPECT_EQ(Search(Hooks(standIn), {}, 2, batch).End().blockedPage, end.blockedPage);
    THarvestSettings withCookie;
    withCookie.Cookies["www.baidu.com"] = {"BDUSS=cleared"};
    const SearchLog resumed = Search(Hooks(standIn), withCookie, 2, batch);
    EXPECT_TRUE(resumed.End().blockedPage.empty());
    EXPECT_EQ(Addresses(resumed), TTodayStandIn::Expected(10));
    EXPECT_EQ(standIn.SearchRequests().back().headers.count("cookie"), 1u);
  }
}

TEST(TodaysWebSearch, AVerificationOfTheLinkStepPausesTheListPage) {
  TTodayStandIn standIn;
  TSiteProfile profile = Today();
  // The service's own link step answers with its verification: the
  // markers are looked for on the link step's answer as on list pages.
  profile.BlockMarkers = {"window.location.replace"};
  auto channel = std::make_shared<TNoticeChannel>();
  THttpSearchThread::Start(channel, 2127, 1, 3, 0, 2, "vantrel", THarvestSettings{}, {}, Hooks(standIn), profile);
  const SearchLog log = CollectSearch(channel);
  EXPECT_EQ(Addresses(log), std::vector<std::string>{TTodayStandIn::Expected(0)[0]});
  EXPECT_EQ(log.End().blockedPage, "https://www.baidu.com/link?url=L0b");
  EXPECT_EQ(log.End().counts.pagesDone, 0);
}

TEST(TodaysWebSearch, ThroughAProxyTheSameRows) {
  TTodayStandIn standIn;
  TTestProxy proxy(standIn.SearchPort(), standIn.TargetPort());
  // An https:// proxy: reached over TLS, its certificate from the test CA
  // checked like a server's.
  TTestProxy tlsProxy(standIn.SearchPort(), standIn.TargetPort(), {}, true);
  for (const auto& [scheme, through] :
       {std::pair<std::string, TTestProxy*>{"http", &proxy}, {"socks5h", &proxy}, {"https", &tlsProxy}}) {
    SCOPED_TRACE(scheme);
    // No mapping of names to loopback: only the proxy knows where the
    // services are.
    TSearchTestHooks hooks = Hooks(standIn);
    hooks.http.connectTo.clear();
    THarvestSettings settings;
    std::string error;
    ASSERT_TRUE(ParseProxyAddress(scheme + "://127.0.0.1:" + std::to_string(through->port()), settings.Proxy, error))
        << error;
    EXPECT_EQ(Addresses(Search(hooks, settings)), Concat(TTodayStandIn::Expected(0), TTodayStandIn::Expected(10)));
  }
  for (const TTestProxy* through : {&proxy, &tlsProxy}) {
    const std::vector<std::string> hosts = through->Hosts();
    EXPECT_NE(std::find(hosts.begin(), hosts.end(), "www.baidu.com"), hosts.end());
    EXPECT_NE(std::find(hosts.begin(), hosts.end(), "www.example.com"), hosts.end());
  }
  // The proxy's certificate is checked: a CA the search does not trust
  // reaches nothing.
  TSearchTestHooks untrusting = Hooks(standIn);
  untrusting.http.connectTo.clear();
  untrusting.http.caFile = MakeTestPki({"www.baidu.com"}).caFile;
  THarvestSettings settings;
  std::string error;
  ASSERT_TRUE(ParseProxyAddress("https://127.0.0.1:" + std::to_string(tlsProxy.port()), settings.Proxy, error));
  const size_t asked = tlsProxy.Hosts().size();
  EXPECT_TRUE(Search(untrusting, settings, 1).results.empty());
  EXPECT_EQ(tlsProxy.Hosts().size(), asked);
}

TEST(TodaysWebSearch, TheDesktopsProxyVariablesForTodaysProfilesOnly) {
  TTodayStandIn standIn;
  TTestProxy proxy(standIn.SearchPort(), standIn.TargetPort());
  const std::string address = "http://127.0.0.1:" + std::to_string(proxy.port());
  ::setenv("https_proxy", address.c_str(), 1);
  ::setenv("http_proxy", address.c_str(), 1);
  TSearchTestHooks hooks = Hooks(standIn);
  hooks.http.connectTo.clear();
  const SearchLog today = Search(hooks, {}, 1);
  // A built-in service's fixed request form uses no proxy unless the user
  // names one: here it reaches nothing.
  TSiteProfile fixed = Today();
  fixed.DesktopProxy = false;
  auto channel = std::make_shared<TNoticeChannel>();
  THttpSearchThread::Start(channel, 2127, 1, 3, 0, 1, "vantrel", THarvestSettings{}, {}, hooks, fixed);
  const SearchLog builtIn = CollectSearch(channel);
  ::unsetenv("https_proxy");
  ::unsetenv("http_proxy");
  EXPECT_EQ(Addresses(today), TTodayStandIn::Expected(0));
  EXPECT_TRUE(builtIn.results.empty());
  EXPECT_EQ(builtIn.End().counts.failed, 1);
}

TEST(TodaysWebSearch, ABatchAppliesEachServicesOwnProxyRule) {
  // The desktop's proxy variables name a proxy that alone knows where
  // today's service is; the built-in service's stand-in is reached directly.
  // In either order of the batch, the present-day service follows the
  // variables and the built-in one does not; a proxy the user names serves
  // both.
  TTodayStandIn today;
  TTestProxy proxy(today.SearchPort(), today.TargetPort());
  TStandInOptions options;
  options.keyword = "vantrel";
  options.hits = {3, 0};
  TStandIns builtIn(options);
  TSearchTestHooks hooks = Hooks(today);
  hooks.http.connectTo.clear();
  for (const std::string& entry : builtIn.ConnectTo())
    if (entry.rfind(kTargetSiteHost, 0) != 0) hooks.http.connectTo.push_back(entry);
  const std::string address = "http://127.0.0.1:" + std::to_string(proxy.port());
  ::setenv("https_proxy", address.c_str(), 1);
  ::setenv("http_proxy", address.c_str(), 1);
  const std::vector<std::string> todays = TTodayStandIn::Expected(0);
  const std::string builtIns = TStandIns::ResultAddress(1129, 0, 0);
  std::vector<std::vector<std::string>> found;
  for (const std::vector<int32_t>& sites : {std::vector<int32_t>{1129, 2127}, std::vector<int32_t>{2127, 1129}}) {
    TSearchBatch batch;
    batch.Keywords = {"vantrel"};
    batch.SiteCodes = sites;
    batch.Profiles = {Today()};
    found.push_back(Addresses(Search(hooks, {}, 1, batch)));
  }
  const std::vector<std::string> hostsOfDesktop = proxy.Hosts();
  THarvestSettings named;
  std::string error;
  ASSERT_TRUE(ParseProxyAddress(address, named.Proxy, error)) << error;
  TSearchBatch batch;
  batch.Keywords = {"vantrel"};
  batch.SiteCodes = {1129, 2127};
  batch.Profiles = {Today()};
  // Only the proxy knows where either service is.
  TSearchTestHooks proxyOnly = hooks;
  proxyOnly.http.connectTo.clear();
  Search(proxyOnly, named, 1, batch);
  ::unsetenv("https_proxy");
  ::unsetenv("http_proxy");
  EXPECT_EQ(found[0], Concat({builtIns}, todays));
  EXPECT_EQ(found[1], Concat(todays, {builtIns}));
  auto asked = [](const std::vector<std::string>& hosts, const std::string& host) {
    return std::find(hosts.begin(), hosts.end(), host) != hosts.end();
  };
  EXPECT_TRUE(asked(hostsOfDesktop, "www.baidu.com"));
  // The built-in service's requests never went to the proxy.
  for (const std::string& host : hostsOfDesktop)
    EXPECT_TRUE(host == "www.baidu.com" || host == kTargetSiteHost) << host;
  EXPECT_TRUE(asked(proxy.Hosts(), kAnswersHost)) << ::testing::PrintToString(proxy.Hosts());
}

TEST(TodaysWebSearch, ABatchOverABuiltInAndATodaysServiceSendsEachItsOwnRequest) {
  TTodayStandIn today;
  TStandInOptions options;
  options.keyword = "vantrel";
  options.hits = {3, 0};
  TStandIns builtIn(options);
  TSearchTestHooks hooks = Hooks(today);
  for (const std::string& entry : builtIn.ConnectTo()) hooks.http.connectTo.push_back(entry);
  TSearchBatch batch;
  batch.Keywords = {"vantrel"};
  batch.SiteCodes = {1129, 2127};
  batch.Profiles = {Today()};
  const SearchLog log = Search(hooks, {8, 4, true}, 1, batch);
  EXPECT_EQ(log.results.size(), 3u);
  ASSERT_FALSE(builtIn.Requests().empty());
  for (const TestRequest& r : builtIn.Requests()) {
    EXPECT_EQ(r.headers.at("user-agent"), kSearchUserAgent) << r.target;
    EXPECT_EQ(r.headers.count("accept-language"), 0u) << r.target;
  }
  ASSERT_FALSE(today.SearchRequests().empty());
  for (const TestRequest& r : today.SearchRequests()) EXPECT_EQ(r.headers.at("user-agent"), kBrowserUserAgent);
}

TEST(ProxySetting, AddressesAUserMayType) {
  const struct {
    std::string text;
    std::string address;  // "" when refused
    std::string user, password;
  } cases[] = {
      {"http://proxy.example:3128", "http://proxy.example:3128", "", ""},
      {"socks5h://u:p%40@127.0.0.1:1080/", "socks5h://127.0.0.1:1080", "u", "p@"},
      {"HTTPS://proxy.example", "https://proxy.example:443", "", ""},
      {"socks5h://[::1]", "socks5h://[::1]:1080", "", ""},
      {"socks4://proxy.example:1080", "", "", ""},
      {"proxy.example:3128", "", "", ""},
      {"http://proxy.example:3128/path", "", "", ""},
      {"http://proxy.example:99999", "", "", ""},
      {"http://bad host:1", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TProxySetting proxy;
    std::string error;
    EXPECT_EQ(ParseProxyAddress(c.text, proxy, error), !c.address.empty()) << error;
    if (c.address.empty()) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(proxy.address, c.address);
    EXPECT_EQ(proxy.user, c.user);
    EXPECT_EQ(proxy.password, c.password);
  }
}

TEST(TodaysWebSearch, StopEndsAPageThatDripsWithinSeconds) {
  // A list page that sends one byte every second for ever: each byte keeps
  // the idle timer from firing.
  std::atomic<bool> started{false};
  TestHttpServer dripping([&](TestConnection& c, const TestRequest&) {
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
    started = true;
    while (c.Send("x") && c.Sleep(1000)) {
    }
  });
  TSiteProfile profile = Today();
  profile.Scheme = "http";
  TSearchTestHooks hooks;
  hooks.http.connectTo = {"www.baidu.com:80:127.0.0.1:" + std::to_string(dripping.port())};
  auto channel = std::make_shared<TNoticeChannel>();
  THttpSearchThread::Start(channel, 2127, 1, 3, 0, 1, "vantrel", THarvestSettings{}, {}, hooks, profile);
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto stop = std::chrono::steady_clock::now();
  channel->SearchStopped = true;
  const SearchLog log = CollectSearch(channel);
  const auto took = std::chrono::steady_clock::now() - stop;
  EXPECT_TRUE(log.End().stopped);
  // The page in progress gets a few seconds more, not the three minutes of
  // the whole-fetch deadline.
  EXPECT_LT(took, std::chrono::seconds(15));
  dripping.Stop();
}
