// A loopback HTTP/1.1 server for tests. It records the raw bytes of every
// request it receives and lets each test answer in any way it likes, down to
// single bytes on the socket (stalls, resets, malformed responses).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace vantrel::test {

// Certificate chain and key (PEM files) that make a server speak TLS.
struct TestTlsFiles {
  std::string certFile;
  std::string keyFile;
};

struct TestRequest {
  std::string raw;  // request line, header lines and the empty line, as received
  std::string method;
  std::string target;                              // raw request target
  std::string host;                                // value of the Host header ("" when absent)
  std::map<std::string, std::string> headers;      // names lower-cased
  int connection = 0;                              // 1 for the first accepted connection, 2 for the next, ...
  std::chrono::steady_clock::time_point received;  // when the request was complete
};

class TestConnection {
 public:
  // Sends bytes; false once the peer is gone or the server stops.
  bool Send(std::string_view bytes);
  // Closes the connection after the handler returns (a clean FIN).
  void Close() { closeAfter_ = true; }
  // Resets the connection at once (RST) and ends its thread.
  void Reset();
  // Sleeps up to `ms`, returning early (false) when the server stops.
  bool Sleep(int ms);
  int id() const { return id_; }

 private:
  friend class TestHttpServer;
  int fd_ = -1;
  SSL* ssl_ = nullptr;  // set when the server speaks TLS
  int id_ = 0;
  bool closeAfter_ = false;
  bool reset_ = false;
  const std::atomic<bool>* stopping_ = nullptr;
  // Runs once, just before the first byte of an answer goes out: the server
  // counts a request as in flight until then, so that a client which has its
  // whole answer can never be seen to overlap it with the next request.
  std::function<void()> beforeAnswer_;
};

class TestHttpServer {
 public:
  using Handler = std::function<void(TestConnection&, const TestRequest&)>;

  // Listens on 127.0.0.1 on a free port; each connection is served on its
  // own thread and may carry several requests (keep-alive).
  explicit TestHttpServer(Handler handler);
  // The same over TLS with the given certificate: the recorded requests are
  // the bytes inside the TLS stream. A failed handshake records nothing.
  TestHttpServer(Handler handler, const TestTlsFiles& tls);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" ("https://" for a TLS server)
  std::string base() const;
  std::vector<TestRequest> requests() const;
  int connectionCount() const { return connections_.load(); }
  void Stop();

  // Every request waits `ms` before its handler runs: a server that answers
  // late. Set before the first request.
  void SetDelayMs(int ms) { delayMs_.store(ms); }
  // The most requests the server held at once, from a request's arrival to
  // the end of its handler: in all, and for one Host header value.
  int MaxInFlight() const;
  int MaxInFlightFor(const std::string& host) const;

  // A complete response with Content-Length (unless `headers` already names
  // a length or a transfer encoding).
  static std::string Response(int status, std::string_view body, const std::vector<std::string>& headers = {});

 private:
  void AcceptLoop();
  void Serve(int fd, int id);

  Handler handler_;
  SSL_CTX* tls_ = nullptr;
  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread acceptThread_;
  mutable std::mutex mutex_;
  std::vector<TestRequest> requests_;
  std::atomic<int> delayMs_{0};
  int inFlight_ = 0;
  int maxInFlight_ = 0;
  std::map<std::string, std::pair<int, int>> hostInFlight_;  // host: now, most
  std::vector<std::thread> workers_;
  std::vector<int> openFds_;
};

}  // namespace vantrel::test
