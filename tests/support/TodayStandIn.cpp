/*
 * Serves a local imitation of a web search service and its result pages for tests, plus a
 * forwarding proxy that sends every requested host to those two servers. TTodayStandIn wires two
 * TestHttpServers to AnswerSearch and AnswerTarget. The search server uses TLS with the shared
 * test certificates unless `tls` is false. BlockList changes, under blockMutex_, which list page
 * answers with a verification instead of results. TTestProxy accepts on its own thread and gives
 * each client a worker thread that parses HTTP CONNECT, absolute-form requests or SOCKS5, records
 * the host, then relays bytes to port443_ or port80_.
 */
#include "tests/support/TodayStandIn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vantrel::test {

namespace {

const TestPki& Pki() {
  static const TestPki pki = MakeTestPki({"www.baidu.com", "wappass.baidu.com"});
  return pki;
}

// The request target without "http://host" when it came in absolute form
// (through a proxy).
std::string Path(const TestRequest& r) {
  const size_t scheme = r.target.find("://");
  if (scheme == std::string::npos) return r.target;
  const size_t slash = r.target.find('/', scheme + 3);
  return slash == std::string::npos ? "/" : r.target.substr(slash);
}

// Wraps `text` in n paragraphs, one per line; n of 0 gives an empty string, so the page holds no
// copy of the keyword.
std::string Repeat(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "<p>" + text + "</p>\n";
  return out;
}

}  // namespace

// keyword_, the block fields and scheme_ are declared before search_ and target_, so they are
// built before the servers and destroyed after them, while the handlers that capture `this` may
// still read them; search_ is a pointer because the TLS and plain servers use different
// constructors.
TTodayStandIn::TTodayStandIn(std::string keyword, bool tls)
    : keyword_(std::move(keyword)),
      scheme_(tls ? "https" : "http"),
      search_(tls ? std::make_unique<TestHttpServer>(
                        [this](TestConnection& c, const TestRequest& r) { AnswerSearch(c, r); }, Pki().valid)
                  : std::make_unique<TestHttpServer>(
                        [this](TestConnection& c, const TestRequest& r) { AnswerSearch(c, r); })),
      target_([this](TestConnection& c, const TestRequest& r) { AnswerTarget(c, r); }) {}

// All four fields change together under the lock, so a concurrent AnswerSearch copies one
// consistent block and never a mix of old and new values.
void TTodayStandIn::BlockList(int pageValue, Block kind, std::string cookie, std::string location) {
  std::lock_guard lock(blockMutex_);
  cookie_ = std::move(cookie);
  location_ = std::move(location);
  block_ = kind;
  blockedPage_ = pageValue;
}

// Each entry has the form host:port:address:port, sending the search host on 443 and the target
// host on 80 to the loopback ports the two servers actually bound.
std::vector<std::string> TTodayStandIn::ConnectTo() const {
  return {"www.baidu.com:443:127.0.0.1:" + std::to_string(search_->port()),
          "www.example.com:80:127.0.0.1:" + std::to_string(target_.port())};
}

const std::string& TTodayStandIn::CaFile() const { return Pki().caFile; }

// Page p's title links lead to targets ending in p+"a", p+"b" and p+"c". Only a and c are listed,
// because AnswerTarget gives the b target no copy of the keyword. Expected(10) gives ".../p10a"
// and ".../p10c".
std::vector<std::string> TTodayStandIn::Expected(int pageValue) {
  const std::string p = std::to_string(pageValue);
  return {"http://www.example.com/p" + p + "a", "http://www.example.com/p" + p + "c"};
}

void TTodayStandIn::AnswerSearch(TestConnection& c, const TestRequest& r) {
  const std::string path = Path(r);
  // A list page's number is the integer after the first "pn=" in the path, 0 when absent:
  // "/s?wd=x&pn=20" is page 20 and "/s?wd=x" is page 0.
  if (path.rfind("/s?", 0) == 0) {
    const size_t at = path.find("pn=");
    const int pn = at == std::string::npos ? 0 : std::stoi(path.substr(at + 3));
    // The block is copied and the lock released before anything is sent, so a slow client never
    // holds blockMutex_ while BlockList waits for it.
    std::unique_lock lock(blockMutex_);
    const int blockedPage = blockedPage_;
    const Block block = block_;
    const std::string clearing = cookie_, location = location_;
    lock.unlock();
    const auto cookie = r.headers.find("cookie");
    // A request counts as cleared when its Cookie header contains the configured cookie as a
    // substring; for example "a=1; verified=1" contains "verified=1".
    const bool cleared = cookie != r.headers.end() && cookie->second.find(clearing) != std::string::npos;
    // Only the blocked page is held back, and only until a request carries the cookie; every other
    // page answers normally throughout.
    if (pn == blockedPage && !cleared) {
      // Redirect answers 302 to `location`. Page answers 200 with a verification page instead of
      // results, so a client has to judge by the content and not by the status.
      if (block == Block::Redirect) {
        c.Send(TestHttpServer::Response(302, "", {"Location: " + location}));
      } else {
        c.Send(TestHttpServer::Response(
            200,
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>百度安全验证</title></head>"
            "<body><div class=\"timeout\">网络不给力，请稍后重试</div></body></html>",
            {"Content-Type: text/html; charset=utf-8"}));
      }
      return;
    }
    // The three title links quote href in different ways: double quotes with spaces around '='
    // after a line break, single quotes, and another attribute before href. The cache and footer
    // links lie outside the h3 titles. Link ids are "L" + page + letter, so page 10 gives L10a,
    // L10b and L10c.
    const std::string p = std::to_string(pn);
    const std::string body =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + keyword_ +
        "_百度搜索</title></head><body>\n"
        "<div id=\"head\"><a href=\"https://www.baidu.com/more/\">更多</a></div>\n"
        "<div id=\"content_left\">\n"
        "<div class=\"result c-container\"><h3 class=\"t\"><a\n   href = \"" +
        scheme_ + "://www.baidu.com/link?url=L" + p +
        "a\" target=\"_blank\">第一</a></h3>\n"
        "<a href=\"http://cache.baiducontent.com/c?m=" +
        p +
        "\">百度快照</a></div>\n"
        "<div class=\"result c-container\"><h3 class=\"t\"><a href='" +
        scheme_ + "://www.baidu.com/link?url=L" + p +
        "b'>第二</a></h3></div>\n"
        "<div class=\"result c-container\"><h3 class=\"t\"><a data-click=\"{}\" href=\"" +
        scheme_ + "://www.baidu.com/link?url=L" + p +
        "c\">第三</a></h3></div>\n"
        "</div>\n<div id=\"foot\"><a href=\"http://www.example.com/footer\">帮助</a></div></body></html>\n";
    c.Send(TestHttpServer::Response(200, body, {"Content-Type: text/html; charset=utf-8"}));
    return;
  }
  // Sets the current cookie with Path=/ so later list requests carry it and pass the block; it is
  // read under the lock because BlockList may change it meanwhile.
  if (path.rfind("/verify", 0) == 0) {
    std::unique_lock lock(blockMutex_);
    const std::string setCookie = "Set-Cookie: " + cookie_ + "; Path=/";
    lock.unlock();
    c.Send(TestHttpServer::Response(200, "<html><body>verified</body></html>", {setCookie, "Content-Type: text/html"}));
    return;
  }
  // The id after the 11-character prefix "/link?url=L" keeps page and letter: "/link?url=L10a"
  // gives id "10a" and target ".../p10a". The last letter picks the redirect kind: 'a' a Location
  // header, 'b' a script, any other a meta refresh.
  if (path.rfind("/link?url=L", 0) == 0) {
    const std::string id = path.substr(11);
    const std::string target = "http://www.example.com/p" + id;
    switch (id.back()) {
      case 'a': c.Send(TestHttpServer::Response(302, "", {"Location: " + target})); return;
      case 'b':
        c.Send(TestHttpServer::Response(200, "<script>window.location.replace(\"" + target + "\")</script>"));
        return;
      default:
        c.Send(TestHttpServer::Response(
            200, "<html><head><meta http-equiv=\"refresh\" content=\"0;URL='" + target + "'\"></head></html>"));
        return;
    }
  }
  // Every other path on the search server answers 404.
  c.Send(TestHttpServer::Response(404, "not here"));
}

void TTodayStandIn::AnswerTarget(TestConnection& c, const TestRequest& r) {
  const std::string path = Path(r);
  // A path ending in 'b' gets a page without the keyword and every other path gets it three times,
  // matching the 3, 0, 3 counts of the three title links.
  const int hits = path.back() == 'b' ? 0 : 3;
  c.Send(TestHttpServer::Response(
      200, "<html><head><meta charset=\"utf-8\"></head><body>\n" + Repeat(keyword_, hits) + "</body></html>\n",
      {"Content-Type: text/html; charset=utf-8"}));
}

// ---------------------------------------------------------------------------

namespace {

// One side of a proxied connection: a socket, with TLS on the client's side
// of an https proxy.
struct Peer {
  int fd = -1;
  SSL* ssl = nullptr;
  // Both paths return a positive byte count, or 0 or less on close or error; ReadExactly and
  // Tunnel treat 0 or less alike, as the end.
  ssize_t Recv(void* out, size_t n) { return ssl ? SSL_read(ssl, out, static_cast<int>(n)) : ::recv(fd, out, n, 0); }
  // Decrypted bytes already buffered by TLS are invisible to poll on the socket; Pending reports
  // them so they are still read.
  bool Pending() const { return ssl && SSL_pending(ssl) > 0; }
};

// Loops over short reads until exactly n bytes have arrived; a close or error part-way returns
// false, leaving the bytes read so far in `out`.
bool ReadExactly(Peer& peer, void* out, size_t n) {
  auto* p = static_cast<unsigned char*>(out);
  while (n > 0) {
    const ssize_t got = peer.Recv(p, n);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE on plain sockets; the TLS path instead
// relies on SIGPIPE being ignored by a TLS proxy's constructor.
bool SendAll(Peer& peer, const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    const ssize_t sent = peer.ssl ? SSL_write(peer.ssl, p, static_cast<int>(n)) : ::send(peer.fd, p, n, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    p += sent;
    n -= static_cast<size_t>(sent);
  }
  return true;
}

// A refused connection closes the new socket and returns -1, which callers check before relaying.
int ConnectLoopback(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Copies bytes both ways until either side closes.
void Tunnel(Peer& a, Peer& b, const std::atomic<bool>& stopping) {
  // The 100 ms poll time-out lets the loop recheck `stopping` about ten times a second; when TLS
  // holds buffered bytes the time-out drops to 0 so they are drained at once.
  char buffer[16384];
  Peer* peers[2] = {&a, &b};
  pollfd fds[2] = {{a.fd, POLLIN, 0}, {b.fd, POLLIN, 0}};
  while (!stopping) {
    // Bytes TLS has already read from the socket are not seen by poll.
    const bool pending = a.Pending() || b.Pending();
    if (::poll(fds, 2, pending ? 0 : 100) < 0) return;
    for (int i = 0; i < 2; ++i) {
      // A side is read when poll flags it readable, hung up or failed, or when TLS holds bytes; a
      // hang-up then makes Recv return 0. The first failed read or write ends both directions.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && !peers[i]->Pending()) continue;
      const ssize_t got = peers[i]->Recv(buffer, sizeof buffer);
      if (got <= 0 || !SendAll(*peers[1 - i], buffer, static_cast<size_t>(got))) return;
    }
  }
}

}  // namespace

TTestProxy::TTestProxy(uint16_t port443, uint16_t port80, std::string searchHost, bool tls)
    : port443_(port443), port80_(port80), searchHost_(std::move(searchHost)) {
  if (tls) {
    // OpenSSL writes without MSG_NOSIGNAL: a client that goes away must
    // not end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    // A failure at any step frees the context and throws, so no half-set-up proxy is built;
    // freeing a null context does nothing.
    tls_ = SSL_CTX_new(TLS_server_method());
    if (!tls_ || SSL_CTX_use_certificate_chain_file(tls_, Pki().valid.certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls_, Pki().valid.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      SSL_CTX_free(tls_);
      throw std::runtime_error("test proxy: TLS set-up failed");
    }
  }
  // The address keeps port 0 from its zero initialisation, so the system picks a free loopback
  // port and getsockname reads it back into port_.
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 16) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("test proxy: cannot listen");
  port_ = ntohs(address.sin_port);
  // The accept thread starts last, after every field it reads has been set.
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

TTestProxy::~TTestProxy() {
  stopping_ = true;
  ::shutdown(listenFd_, SHUT_RDWR);
  ::close(listenFd_);
  // Order matters: stopping_ ends the accept loop within one poll period and closing the listener
  // admits no new clients. Joining the accept thread before touching workers_ means no worker is
  // added while they are joined.
  acceptThread_.join();
  {
    // A browser keeps its connections open: they are ended here, so that
    // no worker waits on them for ever.
    std::lock_guard lock(mutex_);
    for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
  }
  // Workers end once their client sockets are shut down or Tunnel sees stopping_; the TLS context
  // is freed only after every worker that uses it has been joined.
  for (std::thread& t : workers_) t.join();
  SSL_CTX_free(tls_);
}

std::vector<std::string> TTestProxy::Hosts() const {
  std::lock_guard lock(mutex_);
  // Returned as a copy under the lock, since workers append hosts while a test reads.
  return hosts_;
}

// Each accepted client gets its own worker, recorded in workers_ and openFds_ under mutex_. The
// worker removes its descriptor from openFds_ and closes it while holding the lock, so the
// destructor never shuts down a closed, possibly reused number.
void TTestProxy::AcceptLoop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    // Poll time-outs and failed accepts simply retry, so the loop notices stopping_ within 100 ms.
    if (::poll(&p, 1, 100) <= 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    openFds_.push_back(fd);
    workers_.emplace_back([this, fd] {
      Serve(fd);
      std::lock_guard done(mutex_);
      std::erase(openFds_, fd);
      ::close(fd);
    });
  }
}

namespace {

// Reads up to and including the empty line that ends a head; false when
// the peer closes first.
bool ReadHead(Peer& peer, std::string& head) {
  // Reads one byte at a time so nothing past the blank line is consumed; a body or tunnelled bytes
  // stay for later reads. A head reaching 65536 bytes stops the loop and returns true without a
  // blank line.
  char c = 0;
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    if (!ReadExactly(peer, &c, 1)) return false;
    head += c;
  }
  return true;
}

}  // namespace

void TTestProxy::Serve(int fd) {
  Peer client{fd, nullptr};
  // TlsEnd shuts down and frees the TLS session on every return path, failed handshakes included,
  // then clears this thread's OpenSSL error queue.
  struct TlsEnd {
    SSL* ssl;
    ~TlsEnd() {
      if (!ssl) return;
      SSL_shutdown(ssl);
      SSL_free(ssl);
      ERR_clear_error();
    }
  } tlsEnd{tls_ ? SSL_new(tls_) : nullptr};
  if (tls_) {
    // A refused handshake (a client that does not trust the test CA) ends
    // the connection before any request.
    if (!tlsEnd.ssl || SSL_set_fd(tlsEnd.ssl, fd) != 1 || SSL_accept(tlsEnd.ssl) != 1) return;
    client.ssl = tlsEnd.ssl;
  }
  // The first byte picks the protocol: 5 starts a SOCKS5 greeting, and any other byte is taken as
  // the start of an HTTP request line.
  unsigned char first = 0;
  if (!ReadExactly(client, &first, 1)) return;
  std::string host;
  int port = 0;
  if (first == 5) {
    // SOCKS5: no authentication, then CONNECT to a host name.
    unsigned char count = 0;
    std::string methods;
    // The greeting is a method count and that many method bytes, read and ignored; the answer
    // selects no authentication whatever was offered.
    if (!ReadExactly(client, &count, 1)) return;
    methods.resize(count);
    if (!ReadExactly(client, methods.data(), count) || !SendAll(client, "\x05\x00", 2)) return;
    unsigned char head[5];
    // The request head holds version, command, a reserved byte, address type and name length. Only
    // command 1 (CONNECT) with address type 3 (a domain name) is accepted, so the proxy sees host
    // names and not addresses.
    if (!ReadExactly(client, head, 5) || head[1] != 1 || head[3] != 3) return;  // only CONNECT by name
    host.resize(head[4]);
    unsigned char portBytes[2];
    if (!ReadExactly(client, host.data(), host.size()) || !ReadExactly(client, portBytes, 2)) return;
    // The port comes in network byte order: bytes 0x01 0xBB give 1 << 8 | 187 = 443.
    port = portBytes[0] << 8 | portBytes[1];
    // A fixed ten-byte reply tells the client the connect succeeded; from then on the same socket
    // carries the tunnel.
    if (!SendAll(client, "\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10)) return;
  } else {
    // The first byte was already consumed, so the head starts with it.
    std::string head(1, static_cast<char>(first));
    for (;;) {
      if (!ReadHead(client, head)) return;
      const size_t space = head.find(' ');
      const std::string method = head.substr(0, space);
      const std::string target = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
      std::string authority = target;
      if (method != "CONNECT") {
        const size_t scheme = target.find("://");
        authority = target.substr(scheme + 3, target.find('/', scheme + 3) - scheme - 3);
      }
      const size_t colon = authority.rfind(':');
      host = authority.substr(0, colon);
      // The port follows the last colon, 80 when there is none: "h.test" goes to 80 and
      // "h.test:443" to 443.
      port = colon == std::string::npos ? 80 : std::stoi(authority.substr(colon + 1));
      {
        std::lock_guard lock(mutex_);
        hosts_.push_back(host);
      }
      if (method == "CONNECT") {
        // 39 is the exact length of this reply, both CRLFs included.
        if (!SendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n", 39)) return;
        break;
      }
      // A plain request in absolute form: one upstream connection per
      // request, since the next one on this connection may name another
      // host. The answer is relayed by its Content-Length.
      Peer server{ConnectLoopback(port == 443 || host == searchHost_ ? port443_ : port80_), nullptr};
      if (server.fd < 0) return;
      std::string answer;
      // The client's head is forwarded unchanged, absolute target included. "Content-Length: " (16
      // characters) is matched case-sensitively: "Content-Length: 42" reads 42 body bytes, and
      // without the header the body is taken as empty.
      const bool relayed = SendAll(server, head.data(), head.size()) && ReadHead(server, answer);
      size_t length = 0;
      const size_t at = answer.find("Content-Length: ");
      if (at != std::string::npos) length = std::stoul(answer.substr(at + 16));
      std::string body(length, '\0');
      const bool whole = relayed && ReadExactly(server, body.data(), length);
      ::close(server.fd);
      // Nothing reaches the client unless the whole answer arrived; afterwards the head is cleared
      // so the next request on this client connection starts fresh.
      if (!whole || !SendAll(client, answer.data(), answer.size()) || !SendAll(client, body.data(), body.size()))
        return;
      head.clear();
    }
  }
  // SOCKS5 hosts are recorded only after their handshake succeeded; HTTP hosts were recorded when
  // their request line was parsed.
  if (first == 5) {
    std::lock_guard lock(mutex_);
    hosts_.push_back(host);
  }
  // Port 443, or the search host on any port, goes to port443_; everything else goes to port80_.
  Peer server{ConnectLoopback(port == 443 || host == searchHost_ ? port443_ : port80_), nullptr};
  if (server.fd < 0) return;
  // Tunnel returns on a close, an error or stopping_. The upstream socket is closed here, and the
  // client socket by the worker in AcceptLoop.
  Tunnel(client, server, stopping_);
  ::close(server.fd);
}

}  // namespace vantrel::test
