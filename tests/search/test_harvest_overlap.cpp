// The harvest with several result links fetched at once, connections kept,
// a second Stop, the counts of the run and keyword batches, against the
// loopback stand-ins answering late.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "search/CodePage.h"
#include "search/THttpSearchThread.h"
#include "tests/support/ManyHosts.h"
#include "tests/support/SearchRun.h"
#include "tests/support/StandIns.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

using Rows = std::vector<std::pair<std::string, int32_t>>;

const std::vector<int> kTenLinks = {3, 0, 1, 5, 0, 2, 4, 0, 3, 1};

struct SearchPlan {
  int32_t code = 1128;
  int32_t lastPage = 3;
  int32_t interval = 1;
  THarvestSettings settings = {};
  TSearchBatch batch = {};
  std::string keys = "vantrel";
};

SearchLog RunSearch(const TStandIns& standIns, const SearchPlan& r,
                    std::shared_ptr<TNoticeChannel> channel = std::make_shared<TNoticeChannel>()) {
  THttpSearchThread::Start(channel, r.code, 1, 1, r.interval, r.lastPage, r.keys, r.settings, r.batch,
                           StandInHooks(standIns));
  return CollectSearch(channel);
}

std::unique_ptr<TStandIns> LateStandIns(int delayMs, std::vector<int> hits = kTenLinks) {
  TStandInOptions options;
  options.hits = std::move(hits);
  options.keyword = "vantrel";
  auto standIns = std::make_unique<TStandIns>(options);
  standIns->Server().SetDelayMs(delayMs);
  return standIns;
}

// Lets a stand-in answer that was held back, also when a test ends early;
// declared after the stand-ins, so that it goes first.
struct ReleaseAtEnd {
  std::atomic<bool>& release;
  ~ReleaseAtEnd() { release = true; }
};

bool IsListRequest(const TestRequest& r) {
  for (const char* prefix : {"/s?", "/f/search/res?", "/search?", "/search_engine/", "/search.php?"})
    if (r.target.rfind(prefix, 0) == 0) return true;
  return false;
}

}  // namespace

TEST(HarvestOverlap, EachServiceGivesTheSameTableAsOneRequestAtATime) {
  for (int32_t code : {1127, 1128, 1129, 1131, 1132}) {
    SCOPED_TRACE(code);
    auto sequentialStandIns = LateStandIns(2);
    const SearchLog sequential = RunSearch(*sequentialStandIns, SearchPlan{code});
    ASSERT_EQ(sequential.results.size(), 3u * 7u);
    for (THarvestSettings settings : {THarvestSettings{4, 4, false}, THarvestSettings{16, 4, true}}) {
      SCOPED_TRACE(settings.Connections);
      auto standIns = LateStandIns(2);
      SearchPlan run{code};
      run.settings = settings;
      const SearchLog overlapped = RunSearch(*standIns, run);
      EXPECT_EQ(overlapped.results, sequential.results);
      EXPECT_EQ(overlapped.statuses, sequential.statuses);
      EXPECT_EQ(overlapped.End().counts, sequential.End().counts);
      // The same requests, in another order.
      std::multiset<std::string> a, b;
      for (const std::string& r : ReceivedRequests(*standIns)) a.insert(r);
      for (const std::string& r : ReceivedRequests(*sequentialStandIns)) b.insert(r);
      EXPECT_EQ(a, b);
    }
  }
}

TEST(HarvestOverlap, NeverMoreInFlightThanTheLimitsAndListPagesKeepTheirPauses) {
  struct Case {
    int32_t code;
    THarvestSettings settings;
    int expectedMost;  // on the busiest host
  };
  // The forum's links all lead to its own host; the web search's first to
  // the engine, then to the target site.
  const std::vector<Case> cases = {{1128, {1, 4, false}, 1}, {1128, {3, 4, false}, 3}, {1128, {16, 4, false}, 4},
                                   {1128, {8, 2, true}, 2},  {1127, {16, 4, true}, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " N=" + std::to_string(c.settings.Connections) +
                 " cap=" + std::to_string(c.settings.PerHostCap));
    auto standIns = LateStandIns(20);
    SearchPlan run{c.code};
    run.settings = c.settings;
    run.interval = 60;
    const SearchLog log = RunSearch(*standIns, run);
    EXPECT_EQ(log.results.size(), 21u);
    const TestHttpServer& server = standIns->Server();
    EXPECT_LE(server.MaxInFlight(), c.settings.Connections);
    int most = 0;
    for (const char* host : {"www.baidu.com", "www.example.com", "tieba.baidu.com"}) {
      EXPECT_LE(server.MaxInFlightFor(host), c.settings.PerHostCap) << host;
      most = std::max(most, server.MaxInFlightFor(host));
    }
    EXPECT_EQ(most, c.expectedMost);

    // A list page is asked for at least the interval after the answer to
    // the list page before it (which comes 20 ms after the request); one
    // request at a time also waits for every request of the page before.
    const std::vector<TestRequest> requests = standIns->Requests();
    std::vector<size_t> lists;
    for (size_t i = 0; i < requests.size(); ++i)
      if (IsListRequest(requests[i])) lists.push_back(i);
    ASSERT_EQ(lists.size(), 3u);
    for (size_t k = 1; k < lists.size(); ++k) {
      const TestRequest& list = requests[lists[k]];
      EXPECT_GE(list.received - requests[lists[k - 1]].received, std::chrono::milliseconds(60 + 20));
      if (c.settings.Connections > 1) continue;
      EXPECT_FALSE(IsListRequest(requests[lists[k] - 1]));
      EXPECT_GE(list.received - requests[lists[k] - 1].received, std::chrono::milliseconds(60 + 20));
    }
  }
}

TEST(HarvestOverlap, ListPagesOverlapTheLinksBeforeThemOneAtATimeInOrderAndRowsKeepTheirOrder) {
  // Six list pages of 24 links over 6 hosts, answers after 20 ms, 30 ms
  // between list pages. Eight connections: the next list page goes out
  // while the links of the page before are still being fetched.
  constexpr int kPages = 6, kLinks = 24, kHosts = 6, kDelayMs = 20, kIntervalMs = 30;
  Rows expected;
  for (int page = 1; page <= kPages; ++page)
    for (int link = 0; link < kLinks; ++link)
      expected.emplace_back(TManyHosts::ResultAddress("vantrel", page, link, kHosts),
                            static_cast<int32_t>(expected.size() + 1));
  std::vector<std::string> statuses;
  for (int page = 2; page <= kPages + 1; ++page) statuses.push_back("当前搜索页面: " + std::to_string(page));

  for (THarvestSettings settings : {THarvestSettings{1, 4, false}, THarvestSettings{8, 4, false},
                                    THarvestSettings{8, 4, true}}) {
    SCOPED_TRACE(std::to_string(settings.Connections) + (settings.KeepConnections ? " kept" : ""));
    TManyHosts service(kLinks, kHosts, kDelayMs);
    auto channel = std::make_shared<TNoticeChannel>();
    THttpSearchThread::Start(channel, service.Search(kPages, kIntervalMs, settings), service.Hooks());
    const SearchLog log = CollectSearch(channel);
    EXPECT_EQ(log.results, expected);
    EXPECT_EQ(log.statuses, statuses);
    EXPECT_EQ(log.End().counts.linksChecked, kPages * kLinks);
    // Each page's status follows its last row.
    size_t rows = 0;
    for (const TSearchNotice& n : log.notices) {
      if (n.kind == TSearchNotice::Kind::Result) ++rows;
      if (n.kind == TSearchNotice::Kind::Status) {
        EXPECT_EQ(rows % kLinks, 0u);
      }
    }

    const std::vector<TestRequest> requests = service.Server().requests();
    EXPECT_EQ(service.Server().MaxInFlightFor(kManyHostsService), 1);
    EXPECT_LE(service.Server().MaxInFlight(), settings.Connections);
    std::vector<size_t> lists;
    for (size_t i = 0; i < requests.size(); ++i)
      if (TManyHosts::IsListRequest(requests[i])) lists.push_back(i);
    ASSERT_EQ(lists.size(), size_t{kPages});
    int overlapped = 0;
    for (size_t k = 0; k < lists.size(); ++k) {
      const TestRequest& list = requests[lists[k]];
      EXPECT_EQ(list.target, "/s?q=vantrel&p=" + std::to_string(k + 1));
      if (k == 0) continue;
      EXPECT_GE(list.received - requests[lists[k - 1]].received, std::chrono::milliseconds(kDelayMs + kIntervalMs));
      // A link of the page before asked for after this list request.
      const std::string before = "/p/vantrel/" + std::to_string(k) + "-";
      for (size_t i = lists[k] + 1; i < requests.size(); ++i)
        if (requests[i].target.rfind(before, 0) == 0) {
          ++overlapped;
          break;
        }
    }
    if (settings.Connections == 1) EXPECT_EQ(overlapped, 0);
    else EXPECT_EQ(overlapped, kPages - 1);
  }
}

TEST(HarvestOverlap, TheNextListRequestDoesNotWaitForAConnectionBehindTheLinksBeforeIt) {
  // Answers after 300 ms, 1 ms between list pages, 8 connections: when the
  // first list page answers, its 24 links would take every connection and
  // the second list request, due 1 ms later, would wait a whole answer for
  // one. One connection is left to it instead: it goes out right after the
  // seventh link, and the eighth link waits for the first answer.
  constexpr int kLinks = 24, kHosts = 6, kDelayMs = 300;
  TManyHosts service(kLinks, kHosts, kDelayMs);
  auto channel = std::make_shared<TNoticeChannel>();
  THttpSearchThread::Start(channel, service.Search(2, 1, THarvestSettings{8, 4, true}), service.Hooks());
  const SearchLog log = CollectSearch(channel);
  EXPECT_EQ(log.results.size(), size_t{2 * kLinks});
  const std::vector<TestRequest> requests = service.Server().requests();
  std::vector<size_t> lists, firstLinks;
  for (size_t i = 0; i < requests.size(); ++i) {
    if (TManyHosts::IsListRequest(requests[i])) lists.push_back(i);
    else if (requests[i].target.rfind("/p/vantrel/1-", 0) == 0) firstLinks.push_back(i);
  }
  ASSERT_EQ(lists.size(), 2u);
  ASSERT_EQ(firstLinks.size(), size_t{kLinks});
  EXPECT_LT(lists[1], firstLinks[7]);
  EXPECT_LE(service.Server().MaxInFlight(), 8);
}

TEST(HarvestOverlap, ABatchOverlapsItsKeywordsAndKeepsTheirOrder) {
  constexpr int kLinks = 12, kHosts = 3;
  TManyHosts service(kLinks, kHosts, 10);
  TSearchRequest request = service.Search(2, 1, THarvestSettings{8, 4, true});
  request.Batch.Keywords = {"one", "two"};
  request.Batch.SiteCodes = {kManyHostsSiteCode};
  request.BatchProfiles = {service.Profile()};
  auto channel = std::make_shared<TNoticeChannel>();
  THttpSearchThread::Start(channel, request, service.Hooks());
  const SearchLog log = CollectSearch(channel);

  Rows expected;
  for (const std::string keyword : {"one", "two"})
    for (int page = 1; page <= 2; ++page)
      for (int link = 0; link < kLinks; ++link)
        expected.emplace_back(TManyHosts::ResultAddress(keyword, page, link, kHosts),
                              static_cast<int32_t>(expected.size() + 1));
  EXPECT_EQ(log.results, expected);
  for (const TSearchNotice& n : log.notices)
    if (n.kind == TSearchNotice::Kind::Result) {
      EXPECT_EQ(n.keyword, n.text.find("/one/") != std::string::npos ? "one" : "two");
    }
  EXPECT_EQ(log.End().resumeKeyword, 2u);
  EXPECT_EQ(log.End().counts.pagesDone, 4);

  // The second keyword's first list page went out while links of the
  // first keyword's last page were still to be asked for.
  const std::vector<TestRequest> requests = service.Server().requests();
  std::vector<std::string> lists;
  size_t twoFirst = 0;
  for (size_t i = 0; i < requests.size(); ++i) {
    if (!TManyHosts::IsListRequest(requests[i])) continue;
    lists.push_back(requests[i].target);
    if (requests[i].target == "/s?q=two&p=1") twoFirst = i;
  }
  EXPECT_EQ(lists, (std::vector<std::string>{"/s?q=one&p=1", "/s?q=one&p=2", "/s?q=two&p=1", "/s?q=two&p=2"}));
  bool later = false;
  for (size_t i = twoFirst + 1; i < requests.size(); ++i) later |= requests[i].target.rfind("/p/one/2-", 0) == 0;
  EXPECT_TRUE(later);
}

TEST(HarvestOverlap, KeptConnectionsOpenAtMostThePerHostCapOnEachHost) {
  // 24 links over 6 hosts, ten list pages: with connections kept, each of
  // the 7 hosts (the service and 6 result hosts) gets at most as many
  // connections as may be open to it at once, for the whole run.
  constexpr int kLinks = 24, kHosts = 6;
  struct Case {
    THarvestSettings settings;
    size_t perHost;  // most connections any host may get
  };
  for (const Case& c : {Case{{1, 4, true}, 1}, Case{{8, 2, true}, 2}, Case{{16, 4, true}, 4}}) {
    SCOPED_TRACE(std::to_string(c.settings.Connections) + " cap " + std::to_string(c.settings.PerHostCap));
    TManyHosts service(kLinks, kHosts);
    auto channel = std::make_shared<TNoticeChannel>();
    THttpSearchThread::Start(channel, service.Search(10, 1, c.settings), service.Hooks());
    const SearchLog log = CollectSearch(channel);
    EXPECT_EQ(log.results.size(), size_t{10 * kLinks});
    std::map<std::string, std::set<int>> connections;
    for (const TestRequest& r : service.Server().requests()) connections[r.host].insert(r.connection);
    ASSERT_EQ(connections.size(), size_t{kHosts + 1});
    for (const auto& [host, ids] : connections) {
      EXPECT_GE(ids.size(), 1u);
      EXPECT_LE(ids.size(), c.perHost) << host;
    }
    EXPECT_LE(service.Server().connectionCount(), static_cast<int>((kHosts + 1) * c.perHost));
    if (c.settings.Connections == 1) {
      EXPECT_EQ(service.Server().connectionCount(), kHosts + 1);
    }
  }
}

TEST(HarvestOverlap, KeptConnectionsUseOneConnectionPerHost) {
  auto standIns = LateStandIns(0);
  SearchPlan run{1127, 50};
  run.settings.KeepConnections = true;
  const SearchLog log = RunSearch(*standIns, run);
  EXPECT_EQ(log.results.size(), 50u * 7u);
  std::map<std::string, std::set<int>> connections;
  for (const TestRequest& r : standIns->Requests()) connections[r.host].insert(r.connection);
  ASSERT_EQ(connections.size(), 2u);
  for (const auto& [host, ids] : connections) EXPECT_EQ(ids.size(), 1u) << host;
  EXPECT_EQ(standIns->Server().connectionCount(), 2);
}

TEST(HarvestOverlap, CountsOfTheRunIncludeFailedRequests) {
  // Two list pages of three links: one result page with the keyword, one
  // without, one address that cannot be fetched (https); the third list
  // page's request is refused by the server closing the connection.
  TStandInOptions options;
  options.hits = {1, 0};
  options.keyword = "vantrel";
  options.listPage = [](const TestRequest& r) -> std::optional<std::string> {
    if (r.target.find("&pn=20") != std::string::npos) return std::string();
    return "<dl class=\"result-item\">.........\n<a href=\"http://zhidao.baidu.com/question/1000.html\">\n"
           "<a href=\"http://zhidao.baidu.com/question/1001.html\">\n"
           "<a href=\"https://zhidao.baidu.com/question/1002.html\">\n";
  };
  for (int32_t connections : {1, 8}) {
    SCOPED_TRACE(connections);
    TStandIns standIns(options);
    SearchPlan run{1129, 3};
    run.settings.Connections = connections;
    const SearchLog log = RunSearch(standIns, run);
    TSearchCounts expected;
    expected.pagesPlanned = 3;
    expected.pagesDone = 3;
    expected.linksChecked = 6;
    expected.found = 2;
    expected.failed = 2;
    EXPECT_EQ(log.End().counts, expected);
    ASSERT_EQ(log.statuses.size(), 3u);
    EXPECT_EQ(log.notices[log.notices.size() - 2].counts, expected);
    EXPECT_FALSE(log.End().stopped);
  }
}

TEST(HarvestOverlap, FirstStopFinishesThePageSecondStopAbandonsItAtOnce) {
  // Result links 0 and 2 answer; link 1 never does. The first Stop lets
  // the page go on; the second ends the search within a second, keeping
  // the result of link 0 (and, fetched at once, of link 2).
  for (int32_t connections : {1, 8}) {
    SCOPED_TRACE(connections);
    auto channel = std::make_shared<TNoticeChannel>();
    std::atomic<bool> hung{false};
    std::atomic<bool> release{false};
    TStandInOptions options;
    options.hits = {1, 1, 1};
    options.keyword = "vantrel";
    options.onRequest = [&](const TestRequest& r) {
      if (r.target != "/question/1001.html") return;
      hung = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    TStandIns standIns(options);
    ReleaseAtEnd releaseAtEnd{release};
    SearchPlan run{1129, 5};
    run.settings.Connections = connections;
    THttpSearchThread::Start(channel, run.code, 1, 1, 1, run.lastPage, run.keys, run.settings, run.batch,
                             StandInHooks(standIns));
    while (!hung) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    channel->SearchStopped.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<TSearchNotice> early = channel->TakeAll();
    for (const TSearchNotice& n : early)
      EXPECT_NE(n.kind, TSearchNotice::Kind::Finished) << "the first Stop lets the page finish";
    const auto cancelled = std::chrono::steady_clock::now();
    channel->Abandoned.store(true);
    const SearchLog log = CollectSearch(channel, std::move(early));
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(1));
    ASSERT_FALSE(log.results.empty());
    EXPECT_EQ(log.results[0], std::make_pair(TStandIns::ResultAddress(1129, 0, 0), 1));
    EXPECT_EQ(log.results.size(), connections == 1 ? 1u : 2u);
    EXPECT_TRUE(log.statuses.empty());
    EXPECT_TRUE(log.End().stopped);
  }
}

TEST(HarvestOverlap, SecondStopEndsAListPageThatNeverComes) {
  for (bool keep : {false, true}) {
    auto channel = std::make_shared<TNoticeChannel>();
    std::atomic<bool> hung{false};
    std::atomic<bool> release{false};
    TStandInOptions options;
    options.onRequest = [&](const TestRequest&) {
      hung = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    TStandIns standIns(options);
    ReleaseAtEnd releaseAtEnd{release};
    SearchPlan run{1129, 5};
    run.settings.KeepConnections = keep;
    THttpSearchThread::Start(channel, run.code, 1, 1, 1, run.lastPage, run.keys, run.settings, run.batch,
                             StandInHooks(standIns));
    while (!hung) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    channel->SearchStopped.store(true);
    const auto cancelled = std::chrono::steady_clock::now();
    channel->Abandoned.store(true);
    const SearchLog log = CollectSearch(channel);
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(1));
    EXPECT_EQ(log.notices.size(), 1u);
  }
}

TEST(HarvestBatch, StoppedBatchResumesWhereItStoppedAndEndsAsAnUninterruptedOne) {
  // Two keywords on two services, two list pages each: the second keyword
  // finds the same pages as the first, which are left out as duplicates.
  TSearchBatch batch;
  batch.Keywords = {"vantrel", "go"};
  batch.SiteCodes = {1128, 1129};
  auto make = [] {
    TStandInOptions options;
    options.hits = {1, 0, 2};
    options.keyword = "vantrel go";
    return options;
  };
  for (int32_t width : {1, 4}) {
    SCOPED_TRACE(width);
    SearchPlan plan{1128, 2};
    plan.batch = batch;
    plan.settings.Connections = width;
    TStandIns whole(make());
    const SearchLog uninterrupted = RunSearch(whole, plan);
    ASSERT_EQ(uninterrupted.results.size(), 8u);
    EXPECT_EQ(uninterrupted.End().counts.duplicates, 8);
    EXPECT_EQ(uninterrupted.End().counts.pagesDone, 8);
    EXPECT_EQ(uninterrupted.End().resumeKeyword, 2u);
    for (const TSearchNotice& n : uninterrupted.notices)
      if (n.kind == TSearchNotice::Kind::Result) {
        EXPECT_EQ(n.keyword, "vantrel");
        EXPECT_EQ(n.siteCode, n.text.find("tieba") != std::string::npos ? 1128 : 1129);
      }

    // Stop while the first page of the second service is searched: every
    // page begun is finished, and the batch goes on after the last of them
    // (one request at a time: the page in progress; with more, the list
    // pages already begun beyond it as well).
    auto channel = std::make_shared<TNoticeChannel>();
    TStandInOptions options = make();
    options.onRequest = [channel](const TestRequest& r) {
      if (r.target.rfind("/question/", 0) == 0) channel->SearchStopped.store(true);
    };
    TStandIns first(options);
    const SearchLog stopped = RunSearch(first, plan, channel);
    const TSearchNotice& end = stopped.End();
    EXPECT_TRUE(end.stopped);
    const size_t job = end.resumeKeyword * 2 + end.resumeSite;
    const int64_t finished = static_cast<int64_t>(job) * 2 + (end.resumePage > 0 ? end.resumePage - 1 : 0);
    EXPECT_EQ(end.counts.pagesDone, finished);
    if (width == 1) {
      EXPECT_EQ(end.resumeKeyword, 0u);
      EXPECT_EQ(end.resumeSite, 1u);
      EXPECT_EQ(end.resumePage, 2);
    } else {
      EXPECT_GE(finished, 3);
    }

    // Go on from there with the rows listed so far.
    SearchPlan rest = plan;
    rest.batch.ResumeKeyword = end.resumeKeyword;
    rest.batch.ResumeSite = end.resumeSite;
    rest.batch.ResumePage = end.resumePage;
    for (const auto& [address, n] : stopped.results) rest.batch.Known.insert(address);
    rest.batch.Found = static_cast<int32_t>(stopped.results.size());
    TStandIns second(make());
    const SearchLog resumed = RunSearch(second, rest);
    ASSERT_FALSE(second.Requests().empty());
    if (width == 1) {
      EXPECT_EQ(second.Requests().front().target, "/search?word=vantrel&lm=0&rn=10&sort=0&ie=gbk&pn=10");
    }
    // The pages searched in both runs are those of the uninterrupted one.
    std::vector<std::string> lists;
    for (const TStandIns* run : {&first, &second})
      for (const TestRequest& r : run->Requests())
        if (IsListRequest(r)) lists.push_back(r.host + r.target);
    std::vector<std::string> wholeLists;
    for (const TestRequest& r : whole.Requests())
      if (IsListRequest(r)) wholeLists.push_back(r.host + r.target);
    EXPECT_EQ(lists, wholeLists);
    Rows all = stopped.results;
    all.insert(all.end(), resumed.results.begin(), resumed.results.end());
    EXPECT_EQ(all, uninterrupted.results);
    EXPECT_EQ(resumed.End().resumeKeyword, 2u);
    EXPECT_FALSE(resumed.End().stopped);
  }
}
