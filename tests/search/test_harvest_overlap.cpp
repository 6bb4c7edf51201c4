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
#include "tests/support/SearchRun.h"
#include "tests/support/StandIns.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

using Rows = std::vector<std::pair<std::string, int32_t>>;

const std::vector<int> kTenLinks = {3, 0, 1, 5, 0, 2, 4, 0, 3, 1};

struct SearchSpec {
  int32_t code = 1128;
  int32_t lastPage = 3;
  int32_t interval = 1;
  THarvestSettings settings = {};
  TSearchBatch batch = {};
  std::string keys = "vantrel";
};

SearchLog RunSearch(const TStandIns& standIns, const SearchSpec& r,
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
    const SearchLog sequential = RunSearch(*sequentialStandIns, SearchSpec{code});
    ASSERT_EQ(sequential.results.size(), 3u * 7u);
    for (THarvestSettings settings : {THarvestSettings{4, 4, false}, THarvestSettings{16, 4, true}}) {
      SCOPED_TRACE(settings.Connections);
      auto standIns = LateStandIns(2);
      SearchSpec run{code};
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
  const std::vector<Case> cases = {
      {1128, {3, 4, false}, 3}, {1128, {16, 4, false}, 4}, {1128, {8, 2, true}, 2}, {1127, {16, 4, true}, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " N=" + std::to_string(c.settings.Connections) +
                 " cap=" + std::to_string(c.settings.PerHostCap));
    auto standIns = LateStandIns(20);
    SearchSpec run{c.code};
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

    // A list page is asked for only after every request of the page
    // before it, and at least the interval after the last of them.
    const std::vector<TestRequest> requests = standIns->Requests();
    int lists = 0;
    for (size_t i = 0; i < requests.size(); ++i) {
      if (!IsListRequest(requests[i])) continue;
      ++lists;
      if (i == 0) continue;
      EXPECT_FALSE(IsListRequest(requests[i - 1]));
      EXPECT_GE(requests[i].received - requests[i - 1].received, std::chrono::milliseconds(60 + 20));
    }
    EXPECT_EQ(lists, 3);
  }
}

TEST(HarvestOverlap, KeptConnectionsUseOneConnectionPerHost) {
  auto standIns = LateStandIns(0);
  SearchSpec run{1127, 50};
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
    SearchSpec run{1129, 3};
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
    SearchSpec run{1129, 5};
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
    SearchSpec run{1129, 5};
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
  SearchSpec plan{1128, 2};
  plan.batch = batch;
  plan.settings.Connections = 4;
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

  // Stop while the first page of the second service is searched.
  auto channel = std::make_shared<TNoticeChannel>();
  TStandInOptions options = make();
  options.onRequest = [channel](const TestRequest& r) {
    if (r.target.rfind("/question/", 0) == 0) channel->SearchStopped.store(true);
  };
  TStandIns first(options);
  const SearchLog stopped = RunSearch(first, plan, channel);
  const TSearchNotice& end = stopped.End();
  EXPECT_TRUE(end.stopped);
  EXPECT_EQ(end.resumeKeyword, 0u);
  EXPECT_EQ(end.resumeSite, 1u);
  EXPECT_EQ(end.resumePage, 2);

  // Go on from there with the rows listed so far.
  SearchSpec rest = plan;
  rest.batch.ResumeKeyword = end.resumeKeyword;
  rest.batch.ResumeSite = end.resumeSite;
  rest.batch.ResumePage = end.resumePage;
  for (const auto& [address, n] : stopped.results) rest.batch.Known.insert(address);
  rest.batch.Found = static_cast<int32_t>(stopped.results.size());
  TStandIns second(make());
  const SearchLog resumed = RunSearch(second, rest);
  ASSERT_FALSE(second.Requests().empty());
  EXPECT_EQ(second.Requests().front().target, "/search?word=vantrel&lm=0&rn=10&sort=0&ie=gbk&pn=10");
  Rows all = stopped.results;
  all.insert(all.end(), resumed.results.begin(), resumed.results.end());
  EXPECT_EQ(all, uninterrupted.results);
  EXPECT_EQ(resumed.End().resumeKeyword, 2u);
  EXPECT_FALSE(resumed.End().stopped);
}
