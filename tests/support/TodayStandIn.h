// A stand-in of today's web search over HTTPS (a test CA): UTF-8 list pages
// with the result area and title links written as today's pages write them,
// "/link?url=" answers of each redirect kind, the target pages on a plain
// HTTP server, and on demand the service's verification for one list page.
// Also a forwarding proxy (HTTP CONNECT and SOCKS5 with host names) that
// sends every host it is asked for to these servers.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestHttpServer.h"
#include "tests/support/TestPki.h"

namespace vantrel::test {

class TTodayStandIn {
 public:
  enum class Block { None, Redirect, Page };

  // Every list page has three title links (redirects by Location header,
  // script and meta refresh) to target pages holding `keyword` (UTF-8) 3, 0
  // and 3 times, and a page-cache link and a footer link that are not
  // followed.
  // `tls` false: the service answers plain HTTP and its links are http.
  explicit TTodayStandIn(std::string keyword = "vantrel", bool tls = true);

  // List page `pageValue` (the pn= value) answers with a verification until
  // a request carries the cookie `cookie` (name=value).
  // A redirect goes to `location` (by default the service's verification
  // host); "/verify" on the service's own server sets the cookie.
  void BlockList(int pageValue, Block kind, std::string cookie = "verified=1",
                 std::string location = "https://wappass.baidu.com/static/captcha/tuxing.html?ak=1&backurl=%2Fs");

  // CONNECT_TO entries for the web search (443) and the target host (80),
  // and the CA file to trust.
  std::vector<std::string> ConnectTo() const;
  const std::string& CaFile() const;

  // The addresses a search reports for list page `pageValue`, in order.
  static std::vector<std::string> Expected(int pageValue);

  std::vector<TestRequest> SearchRequests() const { return search_->requests(); }
  std::vector<TestRequest> TargetRequests() const { return target_.requests(); }
  uint16_t SearchPort() const { return search_->port(); }
  uint16_t TargetPort() const { return target_.port(); }

 private:
  void AnswerSearch(TestConnection& c, const TestRequest& r);
  void AnswerTarget(TestConnection& c, const TestRequest& r);

  std::string keyword_;
  // The block, set by the test while the servers' threads answer.
  mutable std::mutex blockMutex_;
  int blockedPage_ = -1;
  Block block_ = Block::None;
  std::string cookie_;
  std::string location_;
  std::string scheme_;
  std::unique_ptr<TestHttpServer> search_;
  TestHttpServer target_;
};

// A forwarding proxy on loopback: HTTP CONNECT, SOCKS5 with a host name
// (what socks5h sends) and plain HTTP requests in absolute form. Every host
// is sent to `port443` when asked for port 443, else to `port80`; with a
// `searchHost`, that host on port 80 goes to `port443` too (a plain
// stand-in of the service). Records the host names it was asked for.
// With `tls`, its clients reach it over TLS (an https:// proxy) with a
// certificate for 127.0.0.1 from the stand-in's test CA (CaFile()).
class TTestProxy {
 public:
  TTestProxy(uint16_t port443, uint16_t port80, std::string searchHost = {}, bool tls = false);
  ~TTestProxy();
  uint16_t port() const { return port_; }
  std::vector<std::string> Hosts() const;

 private:
  void AcceptLoop();
  void Serve(int fd);

  uint16_t port443_, port80_;
  std::string searchHost_;
  SSL_CTX* tls_ = nullptr;
  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  mutable std::mutex mutex_;
  std::vector<std::string> hosts_;
  std::vector<std::thread> workers_;
  std::vector<int> openFds_;  // client connections, shut down at the end
};

}  // namespace vantrel::test
