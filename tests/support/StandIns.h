// Loopback stand-ins of the five web services the search walks, on one test
// server that answers by the request's Host header: result-list pages in
// each service's own encoding with the result area, result links, footer
// links and links the service's filter must skip; the web search's redirect
// pages; result pages with and without the keyword.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/TestHttpServer.h"

namespace vantrel::test {

// Host of the sites the web search's redirect pages lead to.
inline constexpr const char* kTargetSiteHost = "www.example.com";

struct TStandInOptions {
  enum class Encoding { Service, Utf8, Local };

  // Every result-list page carries hits.size() result links; the page behind
  // result link i holds the keyword hits[i] times.
  std::vector<int> hits = {2, 0};
  // The keyword written into result pages, in code page 936 as typed.
  std::string keyword = "vantrel go";
  // The encoding of result pages: the service's own (code page 936 for the
  // forum, the two question services and the web search's target sites,
  // UTF-8 for the knowledge service), or one for all.
  Encoding resultEncoding = Encoding::Service;
  // When set and it returns a body, that body (bytes as sent) answers a
  // result-list request instead of the generated page.
  std::function<std::optional<std::string>(const TestRequest&)> listPage;
  // Called on the server's thread for every request, before it is answered.
  std::function<void(const TestRequest&)> onRequest;
};

class TStandIns {
 public:
  explicit TStandIns(TStandInOptions options = {});

  // CONNECT_TO entries that send the five service hosts and the target
  // site host, port 80, to this server.
  std::vector<std::string> ConnectTo() const;
  std::vector<TestRequest> Requests() const { return server_.requests(); }
  TestHttpServer& Server() { return server_; }

  // Number in the addresses of result link `link` on the list page with
  // page value `pageValue`.
  static int64_t ResultId(int64_t pageValue, int link) { return 1000 + 10 * pageValue + link; }
  // The address the search reports for that link of the service `siteCode`.
  static std::string ResultAddress(int32_t siteCode, int64_t pageValue, int link);

 private:
  void Answer(TestConnection& connection, const TestRequest& request);
  std::string ListPage(std::string_view host, int64_t pageValue) const;
  std::string ResultPage(std::string_view host, std::string_view target) const;

  TStandInOptions options_;
  TestHttpServer server_;
};

// UTF-8 text converted to GBK (for building pages of the GBK services).
std::string Gbk(std::string_view utf8);
// GBK bytes converted to UTF-8.
std::string Utf8FromGbk(std::string_view gbk);

// A loopback port that is bound but does not listen, while this lives:
// every connection to it is refused at once.
class TRefusingPort {
 public:
  TRefusingPort();
  ~TRefusingPort();
  TRefusingPort(const TRefusingPort&) = delete;
  TRefusingPort& operator=(const TRefusingPort&) = delete;
  // CONNECT_TO entries ("host:port:127.0.0.1:port") sent to this port.
  std::vector<std::string> Redirect(std::vector<std::string> connectTo) const;

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace vantrel::test
