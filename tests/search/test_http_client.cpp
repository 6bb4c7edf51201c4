// THttpClient and FetchText against the loopback test server, which records
// the raw bytes of every request.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "search/HttpClient.h"
#include "tests/support/TestHttpServer.h"

namespace vantrel {
namespace {

using test::TestConnection;
using test::TestHttpServer;
using test::TestRequest;

// The User-Agent line that every request in the first test is expected to end with, just before
// the blank line. Setting client.UserAgent replaces it, as the second test shows.
const std::string kUa = std::string("User-Agent: ") + kSearchUserAgent + "\r\n";

// Options that send the named host:port pairs to the test server.
THttpClientOptions MapTo(const TestHttpServer& server, const std::vector<std::string>& hostPorts) {
  THttpClientOptions options;
  for (const std::string& hp : hostPorts)
    options.connectTo.push_back(hp + ":127.0.0.1:" + std::to_string(server.port()));
  return options;
}

// Every request gets status 200 with body "ok". FetchText hands that back as "ok\r\n", because
// each line of text ends in CR LF.
void AnswerOk(TestConnection& c, const TestRequest&) { c.Send(TestHttpServer::Response(200, "ok")); }

// The server's record of the raw bytes must match the expected request exactly. The header order
// is Host, then Authorization when the address has user info, then Keep-Alive, Connection,
// User-Agent and the blank line.
TEST(HttpClientRequest, SendsExactlyTheFixedRequestLines) {
  struct Case {
    std::string address;
    std::string expected;
  };
  // Port 80 is left out of the Host line while 8080 is kept. An address with no path asks for "/",
  // and a query right after the port (":80?x=1") becomes "/?x=1". The scheme matches whatever its
  // letter case. User info adds an Authorization line even when no password follows the user.
  const std::vector<Case> cases = {
      {"http://www.example.test/s?wd=abc",
       "GET /s?wd=abc HTTP/1.1\r\nHost: www.example.test\r\nKeep-Alive: 300\r\nConnection: keep-alive\r\n" + kUa +
           "\r\n"},
      {"http://www.example.test",
       "GET / HTTP/1.1\r\nHost: www.example.test\r\nKeep-Alive: 300\r\n"
       "Connection: keep-alive\r\n" +
           kUa + "\r\n"},
      {"HTTP://www.example.test:80?x=1",
       "GET /?x=1 HTTP/1.1\r\nHost: www.example.test\r\nKeep-Alive: 300\r\n"
       "Connection: keep-alive\r\n" +
           kUa + "\r\n"},
      {"http://www.example.test:8080/a/b.html",
       "GET /a/b.html HTTP/1.1\r\nHost: www.example.test:8080\r\nKeep-Alive: 300\r\nConnection: keep-alive\r\n" + kUa +
           "\r\n"},
      // Bytes above 127, blanks, "+ & %", dot segments and "#" go out as they stand.
      {"http://www.example.test/s?wd=\xB0\xD9\xB6\xC8 x+y&z=%41/../q#f",
       "GET /s?wd=\xB0\xD9\xB6\xC8 x+y&z=%41/../q#f HTTP/1.1\r\nHost: www.example.test\r\nKeep-Alive: 300\r\n"
       "Connection: keep-alive\r\n" +
           kUa + "\r\n"},
      {"http://user:pa:ss@www.example.test/private",
       "GET /private HTTP/1.1\r\nHost: www.example.test\r\nAuthorization: Basic dXNlcjpwYTpzcw==\r\n"
       "Keep-Alive: 300\r\nConnection: keep-alive\r\n" +
           kUa + "\r\n"},
      {"http://user@www.example.test:8080/",
       "GET / HTTP/1.1\r\nHost: www.example.test:8080\r\nAuthorization: Basic dXNlcjo=\r\n"
       "Keep-Alive: 300\r\nConnection: keep-alive\r\n" +
           kUa + "\r\n"},
  };
  TestHttpServer server(AnswerOk);
  // Both ports map to the one server, so every case lands in the same request record.
  THttpClient client(MapTo(server, {"www.example.test:80", "www.example.test:8080"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // Counting before each fetch lets the newest record be matched to this case's request alone.
    const size_t before = server.requests().size();
    EXPECT_EQ(FetchText(client, c.address), "ok\r\n");
    const auto requests = server.requests();
    // Exactly one request per fetch: the client neither retries nor sends anything extra.
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().raw, c.expected);
  }
}

// A caller's UserAgent replaces the fixed one. HTTPMethod reports success, and Document() gives
// the bare body "ok", not the CR LF text. The recorded header names are looked up in lower case.
TEST(HttpClientRequest, CallersUserAgentGoesOut) {
  TestHttpServer server(AnswerOk);
  THttpClient client;
  client.UserAgent = "URLCheck";
  EXPECT_TRUE(client.HTTPMethod("GET", server.base() + "/tips.asp"));
  EXPECT_EQ(client.Document(), "ok");
  EXPECT_EQ(client.ResultCode(), 200);
  EXPECT_EQ(server.requests().at(0).headers.at("user-agent"), "URLCheck");
}

// The steps show how cookies are kept. Cookies set on a.example.test go back there, but not to
// b.example.test and not from the second client. The host matches in any letter case. At /change,
// "A=" with an empty value removes A, B is replaced and C is added, so the last request carries
// "B=3; C=4".
TEST(HttpClientRequest, CookiesAreKeptPerClientAndHost) {
  TestHttpServer server([](TestConnection& c, const TestRequest& r) {
    if (r.target == "/set")
      c.Send(TestHttpServer::Response(
          200, "", {"Set-Cookie: A=1; path=/; expires=Thu, 01 Jan 2030 00:00:00 GMT", "Set-Cookie: B=2"}));
    else if (r.target == "/change")
      c.Send(TestHttpServer::Response(200, "", {"Set-Cookie: A=; path=/", "Set-Cookie: B=3", "Set-Cookie: C=4"}));
    else c.Send(TestHttpServer::Response(200, ""));
  });
  THttpClient client(MapTo(server, {"a.example.test:80", "b.example.test:80"}));
  THttpClient other(MapTo(server, {"a.example.test:80"}));
  struct Step {
    THttpClient* client;
    std::string address;
    // The step runs with whichever of the two clients it names, and the cookieLine is what its
    // request must carry.
    std::string cookieLine;  // "" when no Cookie line is expected
  };
  const std::vector<Step> steps = {
      {&client, "http://a.example.test/set", ""},
      {&client, "http://a.example.test/next", "A=1; B=2"},
      {&client, "http://b.example.test/", ""},
      {&other, "http://a.example.test/", ""},
      {&client, "http://A.Example.Test/change", "A=1; B=2"},
      {&client, "http://a.example.test/last", "B=3; C=4"},
  };
  // The fetched text does not matter here; only the recorded requests are checked, in the same
  // order as the steps.
  for (const Step& s : steps) FetchText(*s.client, s.address);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i].address);
    // A request with no Cookie header counts as "".
    const auto it = requests[i].headers.find("cookie");
    EXPECT_EQ(it == requests[i].headers.end() ? "" : it->second, steps[i].cookieLine);
    if (!steps[i].cookieLine.empty()) {
      // Besides its value, the Cookie line must sit between Connection and User-Agent.
      EXPECT_NE(requests[i].raw.find("Connection: keep-alive\r\nCookie: " + steps[i].cookieLine + "\r\nUser-Agent: "),
                std::string::npos);
    }
  }
}

// Every address here is refused without a single byte sent. The refused cases are CR, LF, NUL, tab
// or DEL anywhere, a scheme other than http, no scheme at all, an empty host, a port out of range
// or not made of digits, and a blank in the host.
TEST(HttpClientRequest, UnsafeOrForeignAddressesNeverReachTheWire) {
  TestHttpServer server(AnswerOk);
  const std::string base = server.base();
  THttpClient client(MapTo(server, {"www.example.test:80"}));
  const std::vector<std::string> refused = {
      "http://www.example.test/a\r\nX-Forged: 1",
      "http://www.example.test/a\nX-Forged: 1",
      "http://www.example.test/a\rX-Forged: 1",
      std::string("http://www.example.test/a\0b", 28),
      "http://www.example.test/a\tb",
      "http://www.example.test/a\x7f",
      "http://www.exa\r\nmple.test/",
      "http://us\r\ner@www.example.test/",
      "ftp://" + base.substr(7) + "/",
      "file:///etc/passwd",
      "javascript:location='" + base + "'",
      base.substr(7) + "/",
      "http://",
      "http://www.example.test:99999/",
      "http://www.example.test:8o/",
      "http://www example.test/",
  };
  for (const std::string& address : refused) {
    SCOPED_TRACE(address);
    EXPECT_EQ(FetchText(client, address), "");
  }
  // Checked once after all refused addresses: none produced even a partial request.
  EXPECT_TRUE(server.requests().empty());
  // A CR LF in the caller's UserAgent makes the whole request fail before connecting.
  client.UserAgent = "X\r\nX-Forged: 1";
  EXPECT_FALSE(client.HTTPMethod("GET", "http://www.example.test/"));
  EXPECT_TRUE(server.requests().empty());
}

// The pairs give each target and the number of the server connection it must arrive on. /last
// closes with "Connection: close", so /3 opens connection 2. /quiet closes without warning, and /4
// still gets its page on connection 3. So the client reconnects and sends again rather than
// failing.
TEST(HttpClientConnection, ReusesOneConnectionUntilTheServerClosesIt) {
  TestHttpServer server([](TestConnection& c, const TestRequest& r) {
    if (r.target == "/last") {
      c.Send(TestHttpServer::Response(200, "bye", {"Connection: close"}));
      c.Close();
    } else if (r.target == "/quiet") {
      // Closes without saying so: the next request finds the connection gone.
      c.Send(TestHttpServer::Response(200, r.target));
      c.Close();
    } else {
      c.Send(TestHttpServer::Response(200, r.target));
    }
  });
  THttpClient client;
  const std::vector<std::pair<std::string, int>> fetches = {{"/1", 1},     {"/2", 1}, {"/last", 1}, {"/3", 2},
                                                            {"/quiet", 2}, {"/4", 3}, {"/5", 3}};
  for (const auto& [target, connection] : fetches) {
    SCOPED_TRACE(target);
    // Each answer's body is its own target, except /last, which answers "bye".
    EXPECT_EQ(FetchText(client, server.base() + target), (target == "/last" ? "bye" : target) + "\r\n");
    EXPECT_EQ(server.requests().back().connection, connection);
  }
  EXPECT_EQ(server.connectionCount(), 3);
}

// Going first, second, first gives the first server two connections: a change of host drops the
// open connection instead of keeping one per host.
TEST(HttpClientConnection, ChangingHostReconnects) {
  TestHttpServer first(AnswerOk);
  TestHttpServer second(AnswerOk);
  THttpClient client;
  for (const TestHttpServer* s : {&first, &second, &first}) FetchText(client, s->base() + "/");
  EXPECT_EQ(first.connectionCount(), 2);
  EXPECT_EQ(second.connectionCount(), 1);
}

// Bodies arrive by Content-Length, chunked, or until the connection closes. An interim 100 is
// skipped. 204 and 304 carry no body. Redirects are not followed, and their body is returned. A
// cut-off body gives what arrived, with status 200. A non-HTTP reply gives status 0 and "". The
// closing /length case shows the client works again after the garbage.
TEST(HttpClientResponse, BodyFormsAndStatuses) {
  TestHttpServer server([](TestConnection& c, const TestRequest& r) {
    const std::string& t = r.target;
    if (t == "/length") {
      c.Send(TestHttpServer::Response(200, "hello\nworld"));
    } else if (t == "/chunked") {
      // The chunk sizes are hex; the 7-byte chunk is "\r\nworld", so the body is "hello\r\nworld"
      // and its text equals that of /length.
      c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n7\r\n\r\nworld\r\n0\r\n\r\n");
    } else if (t == "/until-close") {
      c.Send("HTTP/1.1 200 OK\r\n\r\nuntil close");
      c.Close();
    } else if (t == "/continue") {
      c.Send("HTTP/1.1 100 Continue\r\n\r\n");
      c.Send(TestHttpServer::Response(200, "after interim"));
    } else if (t == "/no-content") {
      c.Send("HTTP/1.1 204 No Content\r\n\r\n");
    } else if (t == "/not-modified") {
      // A Content-Length of 7 is announced but no bytes follow; a 304 has no body, so the client
      // must not wait for them.
      c.Send("HTTP/1.1 304 Not Modified\r\nContent-Length: 7\r\n\r\n");
    } else if (t == "/redirect") {
      c.Send(TestHttpServer::Response(302, "<a href=\"/moved\">here</a>", {"Location: /moved"}));
    } else if (t == "/moved-permanently") {
      c.Send(TestHttpServer::Response(301, "gone", {"Location: http://elsewhere.test/"}));
    } else if (t == "/error") {
      c.Send(TestHttpServer::Response(500, "server error page"));
    } else if (t == "/cut") {
      c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial\nbody");
      c.Close();
    } else if (t == "/cut-chunked") {
      // Hex 10 promises 16 bytes but only "ial" arrives before the close, so the text is "part"
      // plus "ial", which makes "partial".
      c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\npart\r\n10\r\nial");
      c.Close();
    } else if (t == "/garbage") {
      c.Send("not http at all\r\n\r\n");
      c.Close();
    } else {
      c.Send(TestHttpServer::Response(404, "missing"));
    }
  });
  struct Case {
    std::string target;
    int status;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"/length", 200, "hello\r\nworld\r\n"},
      {"/chunked", 200, "hello\r\nworld\r\n"},
      {"/until-close", 200, "until close\r\n"},
      {"/continue", 200, "after interim\r\n"},
      {"/no-content", 204, ""},
      {"/not-modified", 304, ""},
      {"/redirect", 302, "<a href=\"/moved\">here</a>\r\n"},
      {"/moved-permanently", 301, "gone\r\n"},
      {"/error", 500, "server error page\r\n"},
      {"/cut", 200, "partial\r\nbody\r\n"},
      {"/cut-chunked", 200, "partial\r\n"},
      {"/garbage", 0, ""},
      {"/length", 200, "hello\r\nworld\r\n"},
  };
  THttpClient client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(FetchText(client, server.base() + c.target), c.text);
    EXPECT_EQ(client.ResultCode(), c.status);
  }
  // No request ever asked for /moved, and the count check below allows exactly one request per
  // case.
  for (const TestRequest& r : server.requests()) EXPECT_NE(r.target, "/moved");
  EXPECT_EQ(server.requests().size(), cases.size());
}

// With a cap of 4 the call reports failure, yet Document() keeps the first 4 bytes, "0123".
TEST(HttpClientResponse, BodyBeyondTheCapIsDropped) {
  TestHttpServer server(
      [](TestConnection& c, const TestRequest&) { c.Send(TestHttpServer::Response(200, "0123456789")); });
  THttpClientOptions options;
  options.maxBodyBytes = 4;
  THttpClient client(options);
  EXPECT_FALSE(client.HTTPMethod("GET", server.base() + "/"));
  EXPECT_EQ(client.Document(), "0123");
}

// The idle time is 600 ms. /silent never answers and gives "". /stall-body sends its head and
// "first part", then stalls, and that part is returned. /trickle sends 12 bytes at 100 ms each,
// about 1.2 s in all, but no single gap reaches 600 ms.
TEST(HttpClientTimeouts, SilentServerGivesWhatArrived) {
  TestHttpServer server([](TestConnection& c, const TestRequest& r) {
    if (r.target == "/trickle") {
      // Each byte re-arms the idle watchdog, so a slow but steady answer
      // outlasts the idle time as a whole.
      c.Send("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n");
      for (char ch : std::string("slow but ok!")) {
        // The handler gives up on the rest of the body once Sleep returns false.
        if (!c.Sleep(100)) return;
        c.Send(std::string(1, ch));
      }
      return;
    }
    if (r.target == "/stall-body") c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst part");
    // A stall of 60000 ms, far beyond the idle time, so only the client's watchdog ends these
    // fetches.
    c.Sleep(60000);
  });
  THttpClientOptions options;
  options.idleTimeoutMs = 600;
  THttpClient client(options);
  EXPECT_EQ(FetchText(client, server.base() + "/silent"), "");
  EXPECT_EQ(FetchText(client, server.base() + "/stall-body"), "first part\r\n");
  EXPECT_EQ(FetchText(client, server.base() + "/trickle"), "slow but ok!\r\n");
  server.Stop();
}

// Binding port 0 lets the kernel pick a free loopback port; getsockname reads it back, and after
// close nothing listens there.
TEST(HttpClientTimeouts, UnreachableAddressGivesEmptyText) {
  // A loopback port that was just free: the connection is refused.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  THttpClient client;
  EXPECT_EQ(FetchText(client, "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/"), "");
  // No response at all leaves the result code at 0.
  EXPECT_EQ(client.ResultCode(), 0);
  // The same client goes on with the next address.
  TestHttpServer server(AnswerOk);
  // The failed connect leaves the client usable for the next address.
  EXPECT_EQ(FetchText(client, server.base() + "/"), "ok\r\n");
}

}  // namespace
}  // namespace vantrel
