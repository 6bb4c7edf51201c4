/*
 * Runs a loopback HTTP/1.1 server. One accept thread hands each connection to its own worker
 * thread. The worker splits the incoming bytes into request heads, records each one under the
 * shared mutex and passes it, with a TestConnection, to the test's handler. The flags the handler
 * sets through Close or Reset decide whether the worker reads another keep-alive request.
 * In-flight counters rise when a request is recorded and fall at the first byte of its answer.
 * Stop must finish before the members go away, because the workers use this object, and the
 * destructor calls it.
 */
#include "tests/support/TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace vantrel::test {

bool TestConnection::Send(std::string_view bytes) {
  // Runs the in-flight hook once, before any byte goes out, even when bytes is empty; later sends
  // find it null.
  if (beforeAnswer_) std::exchange(beforeAnswer_, nullptr)();
  size_t sent = 0;
  while (sent < bytes.size()) {
    if (stopping_ && stopping_->load()) return false;
    // MSG_NOSIGNAL stops a peer that has closed from raising SIGPIPE; a partial send loops on from
    // where it stopped.
    const ssize_t n = ssl_ ? SSL_write(ssl_, bytes.data() + sent, static_cast<int>(bytes.size() - sent))
                           : ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    // SSL_write reports failure with n <= 0 rather than through errno, so it ends the send without
    // the EINTR retry.
    if (ssl_ && n <= 0) return false;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  return true;
}

void TestConnection::Reset() {
  // Linger on with a zero timeout makes the later close drop unsent data and send RST; reset_ ends
  // Serve's loop and makes it skip close_notify and the FIN.
  linger l{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  reset_ = true;
}

bool TestConnection::Sleep(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Sleeps in steps of at most 5 ms, so Stop is seen within one step; Sleep(12) takes steps of
  // about 5, 5 and 2 ms.
  for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
    if (stopping_ && stopping_->load()) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(5)));
  }
  return true;
}

TestHttpServer::TestHttpServer(Handler handler) : handler_(std::move(handler)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("socket failed");
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname then reads back into port_.
  addr.sin_port = 0;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0)
    throw std::runtime_error("bind/listen failed");
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, once the socket listens and port_ is known.
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

TestHttpServer::TestHttpServer(Handler handler, const TestTlsFiles& tls) : TestHttpServer(std::move(handler)) {
  // OpenSSL writes to the socket without MSG_NOSIGNAL: a client that drops
  // the handshake must not end the test program with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, tls.certFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, tls.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(ctx);
    // The delegated constructor has already started the accept thread, so it must be joined here;
    // the destructor's later Stop call returns at once.
    Stop();
    throw std::runtime_error("TLS set-up failed for " + tls.certFile);
  }
  // Set under the mutex because the accept thread is already running and Serve reads tls_ under
  // the same lock.
  std::lock_guard<std::mutex> lock(mutex_);
  tls_ = ctx;
}

TestHttpServer::~TestHttpServer() {
  Stop();
  SSL_CTX_free(tls_);
}

void TestHttpServer::Stop() {
  // The exchange makes every call after the first return at once.
  if (stopping_.exchange(true)) return;
  ::shutdown(listenFd_, SHUT_RDWR);
  // Joining the accept thread before closing the listening socket keeps accept4 away from a closed
  // descriptor.
  if (acceptThread_.joinable()) acceptThread_.join();
  ::close(listenFd_);
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Shutting down the open connections wakes workers blocked in a read or send, so they see
    // stopping_ and exit.
    for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
    // Workers are joined outside the lock because each one takes the mutex on its way out.
    workers.swap(workers_);
  }
  for (std::thread& t : workers)
    if (t.joinable()) t.join();
}

int TestHttpServer::MaxInFlight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return maxInFlight_;
}

int TestHttpServer::MaxInFlightFor(const std::string& host) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = hostInFlight_.find(host);
  // A host never seen gives 0; second holds the peak, first the current count.
  return it == hostInFlight_.end() ? 0 : it->second.second;
}

std::string TestHttpServer::base() const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

std::vector<TestRequest> TestHttpServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::string TestHttpServer::Response(int status, std::string_view body, const std::vector<std::string>& headers) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
  bool haveLength = false;
  for (const std::string& h : headers) {
    std::string lower = h;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // A case-insensitive prefix test: "Transfer-Encoding: chunked" suppresses the added
    // Content-Length and leaves framing to the caller's body.
    if (lower.rfind("content-length:", 0) == 0 || lower.rfind("transfer-encoding:", 0) == 0) haveLength = true;
    out += h + "\r\n";
  }
  if (!haveLength) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "\r\n";
  out += body;
  return out;
}

void TestHttpServer::AcceptLoop() {
  while (!stopping_.load()) {
    pollfd p{listenFd_, POLLIN, 0};
    // The 50 ms timeout lets the loop see stopping_ even when no connection arrives.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Ids start at 1 and count every accepted connection, including one closed below.
    const int id = ++connections_;
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked again under the lock, so a connection accepted after Stop began is closed rather
    // than served.
    if (stopping_.load()) {
      ::close(fd);
      break;
    }
    openFds_.push_back(fd);
    workers_.emplace_back([this, fd, id] { Serve(fd, id); });
  }
}

void TestHttpServer::Serve(int fd, int id) {
  std::string buffer;
  TestConnection conn;
  conn.fd_ = fd;
  conn.id_ = id;
  conn.stopping_ = &stopping_;
  SSL_CTX* tls = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Read under the lock because the TLS constructor may set tls_ after this thread starts.
    tls = tls_;
  }
  if (tls) {
    conn.ssl_ = SSL_new(tls);
    // A refused handshake (unknown CA, wrong name, expired) ends the
    // connection before any request.
    if (!conn.ssl_ || SSL_set_fd(conn.ssl_, fd) != 1 || SSL_accept(conn.ssl_) != 1) conn.reset_ = true;
  }
  char chunk[4096];
  while (!stopping_.load() && !conn.reset_) {
    size_t end = buffer.find("\r\n\r\n");
    if (end == std::string::npos) {
      // Bytes that OpenSSL has already decrypted sit in its buffer, not in the socket, so poll
      // would miss them; poll runs only when none are pending.
      if (!conn.ssl_ || SSL_pending(conn.ssl_) == 0) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, 50);
        if (r == 0) continue;
        if (r < 0 && errno == EINTR) continue;
      }
      const ssize_t n = conn.ssl_ ? SSL_read(conn.ssl_, chunk, sizeof chunk) : ::recv(fd, chunk, sizeof chunk, 0);
      // Zero means the peer closed and a negative value is an error; either ends the connection
      // and drops any partial head.
      if (n <= 0) break;
      buffer.append(chunk, static_cast<size_t>(n));
      continue;
    }
    TestRequest req;
    // Only the head up to the blank line is taken; bytes after it stay in buffer for the next
    // pass.
    req.raw = buffer.substr(0, end + 4);
    buffer.erase(0, end + 4);
    req.connection = id;
    const size_t lineEnd = req.raw.find("\r\n");
    const std::string line = req.raw.substr(0, lineEnd);
    // The method runs up to the first space and the target lies between the first and last space,
    // so "GET /a b HTTP/1.1" gives "/a b"; a line with one space leaves both empty.
    const size_t s1 = line.find(' ');
    const size_t s2 = line.rfind(' ');
    if (s1 != std::string::npos && s2 != std::string::npos && s2 > s1) {
      req.method = line.substr(0, s1);
      req.target = line.substr(s1 + 1, s2 - s1 - 1);
    }
    size_t pos = lineEnd + 2;
    while (pos < req.raw.size()) {
      const size_t e = req.raw.find("\r\n", pos);
      if (e == std::string::npos || e == pos) break;
      const std::string h = req.raw.substr(pos, e - pos);
      const size_t colon = h.find(':');
      if (colon != std::string::npos) {
        std::string name = h.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value = h.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        // A repeated header name keeps its last value; only leading spaces are trimmed.
        req.headers[name] = value;
      }
      pos = e + 2;
    }
    req.host = req.headers.count("host") ? req.headers["host"] : std::string();
    req.received = std::chrono::steady_clock::now();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(req);
      // Counting starts when the head is complete, so any SetDelayMs wait and any handler time
      // before the first Send count as in flight.
      maxInFlight_ = std::max(maxInFlight_, ++inFlight_);
      auto& [now, most] = hostInFlight_[req.host];
      most = std::max(most, ++now);
    }
    // Captures the host by value because req ends with this iteration; it undoes exactly the two
    // increments above.
    conn.beforeAnswer_ = [this, host = req.host] {
      std::lock_guard<std::mutex> lock(mutex_);
      --inFlight_;
      --hostInFlight_[host].first;
    };
    if (const int delay = delayMs_.load()) conn.Sleep(delay);
    handler_(conn, req);
    // A handler that never sends still releases its in-flight counts here.
    if (conn.beforeAnswer_) std::exchange(conn.beforeAnswer_, nullptr)();
    if (conn.reset_ || conn.closeAfter_) break;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Removed before close, so Stop never shuts down a descriptor number the kernel has given to
    // another socket.
    openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
  }
  if (conn.ssl_) {
    // After a reset no close_notify and no FIN go out, so the linger-0 close becomes an RST.
    if (!conn.reset_) SSL_shutdown(conn.ssl_);
    SSL_free(conn.ssl_);
    // Clears the errors that failed reads or writes left on this thread's OpenSSL queue.
    ERR_clear_error();
  }
  if (!conn.reset_) ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

}  // namespace vantrel::test
