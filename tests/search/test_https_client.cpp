// THttpClient over TLS against the loopback test server, with certificates
// made for this run: verification of chain, dates and host name, the
// request bytes inside TLS, and Secure cookies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/HttpClient.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestPki.h"

namespace vantrel {
namespace {

using test::TestConnection;
using test::TestHttpServer;
using test::TestRequest;

// The name the test certificates are made for, and the host every connectTo entry sends to a
// loopback server.
constexpr const char* kHost = "www.example.test";

// The function-local static builds the PKI once on first use, so every test shares one CA and its
// certificates.
const test::TestPki& Pki() {
  static const test::TestPki pki = test::MakeTestPki({kHost});
  return pki;
}

// The mapping sends kHost at the given port to the server. An empty caFile leaves verification to
// the system's CA store.
THttpClientOptions Options(const TestHttpServer& server, int port, const std::string& caFile) {
  THttpClientOptions options;
  options.connectTo.push_back(std::string(kHost) + ":" + std::to_string(port) +
                              ":127.0.0.1:" + std::to_string(server.port()));
  options.caFile = caFile;
  options.connectTimeoutMs = 5000;
  options.idleTimeoutMs = 5000;
  return options;
}

void AnswerOk(TestConnection& c, const TestRequest&) { c.Send(TestHttpServer::Response(200, "secret page")); }

// The same target over TLS and over plain http must give byte-identical requests. The Host line
// leaves out 443 just as it leaves out 80, and percent escapes in the target go out unchanged.
TEST(HttpsClient, TrustedCertificateGivesThePageWithThePlainRequestBytes) {
  TestHttpServer tls(AnswerOk, Pki().valid);
  TestHttpServer plain(AnswerOk);
  THttpClient overTls(Options(tls, 443, Pki().caFile));
  THttpClient overPlain(Options(plain, 80, ""));
  const std::string target = "/s?wd=%E4%B8%80&pn=10";
  EXPECT_EQ(FetchText(overTls, std::string("https://") + kHost + target), "secret page\r\n");
  EXPECT_EQ(overTls.ResultCode(), 200);
  EXPECT_EQ(FetchText(overPlain, std::string("http://") + kHost + target), "secret page\r\n");
  ASSERT_EQ(tls.requests().size(), 1u);
  ASSERT_EQ(plain.requests().size(), 1u);
  EXPECT_EQ(tls.requests()[0].raw, plain.requests()[0].raw);
  // The recorded host is the bare name, with no port.
  EXPECT_EQ(tls.requests()[0].host, kHost);

  // A port other than 443 is named in the Host line, as 80 is for http.
  TestHttpServer tls8443(AnswerOk, Pki().valid);
  THttpClient other(Options(tls8443, 8443, Pki().caFile));
  EXPECT_EQ(FetchText(other, std::string("https://") + kHost + ":8443/"), "secret page\r\n");
  ASSERT_EQ(tls8443.requests().size(), 1u);
  EXPECT_EQ(tls8443.requests()[0].host, std::string(kHost) + ":8443");
}

// Each failing check gives "" from FetchText and false from HTTPMethod. The server records no
// request, so nothing is sent until the certificate verifies.
TEST(HttpsClient, CertificateThatDoesNotVerifyIsAFailedFetch) {
  struct Case {
    const char* what;
    test::TestTlsFiles server;
    std::string caFile;  // "" is the system's CA store
  };
  const std::vector<Case> cases = {
      {"signed by a CA the client does not trust", Pki().unknownCa, Pki().caFile},
      {"test CA not in the system store", Pki().valid, ""},
      {"expired", Pki().expired, Pki().caFile},
      {"made for another host name", Pki().wrongHost, Pki().caFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh server per case presents that case's certificate files.
    TestHttpServer server(AnswerOk, c.server);
    THttpClient client(Options(server, 443, c.caFile));
    EXPECT_EQ(FetchText(client, std::string("https://") + kHost + "/"), "");
    EXPECT_FALSE(client.HTTPMethod("GET", std::string("https://") + kHost + "/"));
    EXPECT_TRUE(server.requests().empty());
  }
}

// The steps show Secure cookies staying on TLS. s (Secure, attribute written in capitals) and p
// are set over TLS. Over plain http only p goes out. The plain /set neither adds the Secure q nor
// replaces s. So the last TLS request still sends "s=1; p=2". Each server sees three requests.
TEST(HttpsClient, SecureCookiesNeverGoOverPlainHttp) {
  TestHttpServer tls(
      [](TestConnection& c, const TestRequest& r) {
        if (r.target == "/set")
          c.Send(TestHttpServer::Response(200, "", {"Set-Cookie: s=1; Path=/; SECURE", "Set-Cookie: p=2; Path=/"}));
        else c.Send(TestHttpServer::Response(200, "ok"));
      },
      Pki().valid);
  TestHttpServer plain([](TestConnection& c, const TestRequest& r) {
    // Over plain http a server can neither set a Secure cookie nor replace one.
    if (r.target == "/set")
      c.Send(TestHttpServer::Response(200, "", {"Set-Cookie: q=3; Secure", "Set-Cookie: s=forged"}));
    else c.Send(TestHttpServer::Response(200, "ok"));
  });
  THttpClientOptions options = Options(tls, 443, Pki().caFile);
  // Port 80 of the same host goes to the plain server, so one client, with one cookie store, talks
  // to both.
  options.connectTo.push_back(std::string(kHost) + ":80:127.0.0.1:" + std::to_string(plain.port()));
  THttpClient client(options);
  const std::string https = std::string("https://") + kHost;
  const std::string http = std::string("http://") + kHost;
  FetchText(client, https + "/set");
  FetchText(client, https + "/a");
  FetchText(client, http + "/b");
  FetchText(client, http + "/set");
  FetchText(client, http + "/c");
  FetchText(client, https + "/d");
  const std::vector<TestRequest> overTls = tls.requests();
  const std::vector<TestRequest> overPlain = plain.requests();
  ASSERT_EQ(overTls.size(), 3u);
  ASSERT_EQ(overPlain.size(), 3u);
  EXPECT_EQ(overTls[1].headers.at("cookie"), "s=1; p=2");
  EXPECT_EQ(overPlain[0].headers.at("cookie"), "p=2");
  EXPECT_EQ(overPlain[2].headers.at("cookie"), "p=2");
  EXPECT_EQ(overTls[2].headers.at("cookie"), "s=1; p=2");
}

}  // namespace
}  // namespace vantrel
