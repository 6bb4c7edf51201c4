// Servers that nobody controls: stalls, endless and gigantic bodies, giant
// header lines, garbage, resets and redirect loops. A fetch always ends with
// what arrived (never more than the body cap), and a search over such pages
// goes on, ends, and ends soon after Stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "search/HttpClient.h"
#include "search/THttpSearchThread.h"
#include "tests/support/TestHttpServer.h"

using namespace vantrel;
using vantrel::test::TestConnection;
using vantrel::test::TestHttpServer;
using vantrel::test::TestRequest;

namespace {

constexpr size_t kMiB = 1024 * 1024;

// Sends `bytes` again and again until the client goes away or the server
// stops.
void SendForever(TestConnection& c, const std::string& bytes) {
  while (c.Send(bytes)) {
  }
}

// One handler for every kind of misbehaviour, chosen by the target's path.
void Hostile(TestConnection& c, const TestRequest& r) {
  const std::string path = r.target.substr(0, r.target.find('?'));
  if (path == "/stall-after-headers") {
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
    c.Sleep(60000);
  } else if (path == "/endless-chunked") {
    c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    SendForever(c, "4000\r\n" + std::string(0x4000, 'x') + "\r\n");
  } else if (path == "/huge-page") {
    // Announces 400 MB and keeps sending.
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 419430400\r\n\r\n");
    SendForever(c, std::string(64 * 1024, 'y'));
  } else if (path == "/giant-header") {
    c.Send("HTTP/1.1 200 OK\r\nX-Filler: ");
    std::string filler(64 * 1024, 'h');
    for (int i = 0; i < 64 && c.Send(filler); ++i) {
    }
    c.Send("\r\nContent-Length: 4\r\n\r\nbody");
    c.Close();
  } else if (path == "/endless-headers") {
    c.Send("HTTP/1.1 200 OK\r\n");
    SendForever(c, "X-More: header line\r\n");
  } else if (path == "/garbage") {
    static const char kGarbage[] = "\x01\x02 not a status line \xff\r\n";
    SendForever(c, std::string(kGarbage, sizeof kGarbage - 1));
  } else if (path == "/reset-mid-body") {
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nbegin of the body vantrel vantrel vantrel\n");
    c.Reset();
  } else if (path == "/redirect-loop") {
    c.Send(TestHttpServer::Response(302, "<a href=\"/redirect-loop\">again</a>", {"Location: /redirect-loop"}));
  } else if (path == "/drip-body") {
    // One body byte at a time, each well within the idle time.
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
    while (c.Sleep(100) && c.Send("d")) {
    }
  } else if (path == "/drip-headers") {
    c.Send("HTTP/1.1 200 OK\r\n");
    while (c.Sleep(100) && c.Send("X-Drip: 1\r\n")) {
    }
  } else if (path == "/drip-continue") {
    while (c.Sleep(100) && c.Send("HTTP/1.1 100 Continue\r\n\r\n")) {
    }
  } else if (path == "/good") {
    c.Send(TestHttpServer::Response(200, "vantrel vantrel vantrel"));
  } else {
    c.Send(TestHttpServer::Response(404, "missing"));
  }
}

THttpClientOptions ShortTimeouts() {
  THttpClientOptions o;
  o.idleTimeoutMs = 500;
  o.connectTimeoutMs = 2000;
  o.totalTimeoutMs = 1500;
  return o;
}

TEST(HostileServer, EveryFetchEndsWithWhatArrivedUpToTheCap) {
  TestHttpServer server(Hostile);
  struct Case {
    std::string path;
    std::string text;
    size_t textBytes = 0;  // for texts too large to compare
  };
  const size_t cap = 2 * kMiB;
  // A body cut at the cap is kept up to it, with the line end after it.
  const std::vector<Case> cases = {
      {"/stall-after-headers", ""},
      {"/endless-chunked", "", cap + 2},
      {"/huge-page", "", cap + 2},
      {"/giant-header", ""},
      {"/endless-headers", ""},
      {"/garbage", ""},
      {"/reset-mid-body", "begin of the body vantrel vantrel vantrel\r\n"},
      {"/redirect-loop", "<a href=\"/redirect-loop\">again</a>\r\n"},
      {"/good", "vantrel vantrel vantrel\r\n"},
  };
  THttpClientOptions options = ShortTimeouts();
  options.maxBodyBytes = cap;
  THttpClient client(options);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string text = FetchText(client, server.base() + c.path);
    EXPECT_LT(client.Headers().size(), 100000u);
    if (c.textBytes > 0) {
      EXPECT_EQ(text.size(), c.textBytes);
    } else {
      EXPECT_EQ(text, c.text);
    }
  }
  // The redirect loop was not followed: one request for it.
  int loops = 0;
  for (const TestRequest& r : server.requests()) loops += r.target == "/redirect-loop";
  EXPECT_EQ(loops, 1);
  server.Stop();
}

TEST(HostileServer, DripFeedEndsAtTheOverallDeadline) {
  // Every byte re-arms the idle watchdog; only the deadline of the whole
  // fetch ends these.
  TestHttpServer server(Hostile);
  THttpClient client(ShortTimeouts());
  for (const char* path : {"/drip-body", "/drip-headers", "/drip-continue"}) {
    SCOPED_TRACE(path);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.HTTPMethod("GET", server.base() + path));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(1400));
    EXPECT_LT(took, std::chrono::milliseconds(4000));
  }
  server.Stop();
}

TEST(HostileServer, CancelEndsAFetchAtOnceAndRefusesTheNext) {
  TestHttpServer server(Hostile);
  THttpClientOptions options = ShortTimeouts();
  options.totalTimeoutMs = 60000;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  options.cancel = cancel;
  THttpClient client(options);
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel->store(true);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.HTTPMethod("GET", server.base() + "/drip-body"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  canceller.join();
  EXPECT_FALSE(client.HTTPMethod("GET", server.base() + "/good"));
  EXPECT_EQ(server.requests().size(), 1u);
  server.Stop();
}

TEST(HostileServer, CookieFloodKeepsABoundedJar) {
  TestHttpServer server([](TestConnection& c, const TestRequest&) {
    std::vector<std::string> headers;
    for (int i = 0; i < 500; ++i) headers.push_back("Set-Cookie: c" + std::to_string(i) + "=v; path=/");
    headers.push_back("Set-Cookie: big=" + std::string(8000, 'b'));
    c.Send(TestHttpServer::Response(200, "ok", headers));
  });
  THttpClient client(ShortTimeouts());
  EXPECT_EQ(FetchText(client, server.base() + "/"), "ok\r\n");
  const std::vector<std::string> jar = client.CookiesFor("127.0.0.1");
  EXPECT_EQ(jar.size(), 64u);
  for (const std::string& cookie : jar) EXPECT_EQ(cookie.rfind("big=", 0), std::string::npos);
  // Requests go on with the jar that was kept.
  EXPECT_EQ(FetchText(client, server.base() + "/"), "ok\r\n");
  server.Stop();
}

TEST(HostileServer, CookieStoreStaysBoundedAcrossHostsDroppingTheOldest) {
  // Every host sets `perHost` cookies of `bytes` bytes each.
  struct Case {
    int hosts, perHost, bytes;
  };
  for (const Case& c : {Case{kMaxCookieHosts + 50, 1, 10}, Case{40, 64, 4000}}) {
    SCOPED_TRACE(c.hosts);
    TestHttpServer server([&](TestConnection& conn, const TestRequest&) {
      std::vector<std::string> headers;
      for (int i = 0; i < c.perHost; ++i)
        headers.push_back("Set-Cookie: c" + std::to_string(i) + "=" + std::string(c.bytes, 'v'));
      conn.Send(TestHttpServer::Response(200, "ok", headers));
    });
    THttpClientOptions options = ShortTimeouts();
    options.connectTo = {"::127.0.0.1:" + std::to_string(server.port())};
    THttpClient client(options);
    auto host = [](int i) { return "h" + std::to_string(i) + ".test"; };
    for (int i = 0; i < c.hosts; ++i) ASSERT_EQ(FetchText(client, "http://" + host(i) + "/"), "ok\r\n");
    size_t hostsKept = 0, bytesKept = 0;
    for (int i = 0; i < c.hosts; ++i) {
      const auto jar = client.CookiesFor(host(i));
      hostsKept += !jar.empty();
      for (const std::string& cookie : jar) bytesKept += cookie.size() - 1;
    }
    EXPECT_LE(hostsKept, kMaxCookieHosts);
    EXPECT_LE(bytesKept, kMaxCookieStoreBytes);
    EXPECT_TRUE(client.CookiesFor(host(0)).empty()) << "the oldest host went first";
    EXPECT_EQ(client.CookiesFor(host(c.hosts - 1)).size(), size_t(c.perHost)) << "the newest host is kept";
    server.Stop();
  }
}

TEST(HostileServer, ProductionCapKeepsAtLeastSixteenMebibytes) {
  TestHttpServer server(Hostile);
  // The cap ends this fetch, not a deadline: 16 MiB and more may take longer
  // than the short deadlines on a loaded machine or under a sanitizer.
  THttpClientOptions options = ShortTimeouts();
  options.totalTimeoutMs = 60000;
  options.idleTimeoutMs = 10000;
  THttpClient client(options);
  const std::string text = FetchText(client, server.base() + "/huge-page");
  EXPECT_GE(text.size(), 16 * kMiB);
  EXPECT_LE(text.size(), THttpClientOptions{}.maxBodyBytes + 2);
  server.Stop();
}

// A forum-search service whose result links lead to every hostile page and
// one good page holding the keyword three times.
class HostileSearch : public ::testing::Test {
 protected:
  HostileSearch()
      : server_([](TestConnection& c, const TestRequest& r) {
          if (r.target.rfind("/f/search/res", 0) == 0) {
            std::string page = "<html><div class=\"s_post_list\">....";
            for (const char* path : {"/endless-chunked", "/stall-after-headers", "/huge-page", "/giant-header",
                                     "/endless-headers", "/garbage", "/reset-mid-body", "/redirect-loop", "/good"})
              page += std::string("<a href=\"") + path + "?cid=1\">x</a>\n";
            c.Send(TestHttpServer::Response(200, page));
          } else {
            Hostile(c, r);
          }
        }) {}

  TSearchTestHooks Hooks() {
    TSearchTestHooks hooks;
    hooks.http = ShortTimeouts();
    hooks.http.connectTo = {"tieba.baidu.com:80:127.0.0.1:" + std::to_string(server_.port())};
    return hooks;
  }

  // Notices of one search until its end notice; `onStatus` runs at each
  // page's status notice.
  std::vector<TSearchNotice> Run(int32_t lastPage, const std::function<void()>& onStatus = {}) {
    THttpSearchThread::Start(channel_, 1128, 1, 3, 1, lastPage, "vantrel", Hooks());
    std::vector<TSearchNotice> notices;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (notices.empty() || notices.back().kind != TSearchNotice::Kind::Finished) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the search did not end";
        channel_->SearchStopped = true;
        break;
      }
      for (TSearchNotice& n : channel_->TakeAll()) {
        if (n.kind == TSearchNotice::Kind::Status && onStatus) onStatus();
        notices.push_back(std::move(n));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return notices;
  }

  TestHttpServer server_;
  std::shared_ptr<TNoticeChannel> channel_ = std::make_shared<TNoticeChannel>();
};

TEST_F(HostileSearch, SearchGoesOnPastEveryHostilePage) {
  const auto notices = Run(2);
  std::vector<std::string> results;
  int statuses = 0;
  for (const TSearchNotice& n : notices) {
    if (n.kind == TSearchNotice::Kind::Result) results.push_back(n.text);
    statuses += n.kind == TSearchNotice::Kind::Status;
  }
  // The good page on each of the two list pages is found, and so is the
  // part of the body that arrived before the reset (it holds the keyword
  // three times).
  const std::string base = "http://tieba.baidu.com";
  EXPECT_EQ(results, (std::vector<std::string>{base + "/reset-mid-body?cid=1", base + "/good?cid=1",
                                               base + "/reset-mid-body?cid=1", base + "/good?cid=1"}));
  EXPECT_EQ(statuses, 2);
  server_.Stop();
}

TEST_F(HostileSearch, StopEndsTheSearchAtTheNextPage) {
  // Stop as soon as the first page has been searched; the search was asked
  // for 999 pages.
  const auto notices = Run(999, [this] { channel_->SearchStopped = true; });
  int statuses = 0;
  for (const TSearchNotice& n : notices) statuses += n.kind == TSearchNotice::Kind::Status;
  EXPECT_LE(statuses, 2);
  int lists = 0;
  for (const TestRequest& r : server_.requests()) lists += r.target.rfind("/f/search/res", 0) == 0;
  EXPECT_LE(lists, 2);
  server_.Stop();
}

}  // namespace
