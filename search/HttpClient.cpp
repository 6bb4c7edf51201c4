#include "search/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <set>
#include <utility>

#include "base/Text.h"

namespace vantrel {

const char* const kSearchUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; Maxthon;)";

// The engine of the browse window is Chromium 102 (Qt WebEngine 6.4); the
// browse window sends this string instead of the engine's own, which names
// Qt WebEngine, so that both look like the same everyday browser.
const char* const kBrowserUserAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/102.0.5005.177 Safari/537.36";

namespace {

using Clock = std::chrono::steady_clock;

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool HasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
  return true;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

bool IsHostNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

bool IsIpv6Char(char c) {
  return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' || c == '.';
}

std::string Base64(std::string_view in) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const uint32_t v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i < in.size()) {
    uint32_t v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// "%XX" sequences decoded (user information in an address); others stay.
std::string PercentDecoded(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

curl_slist* Append(curl_slist* list, const std::string& line) {
  curl_slist* next = curl_slist_append(list, line.c_str());
  if (!next) throw std::bad_alloc();
  return next;
}

}  // namespace

bool ParseProxyAddress(std::string_view text, TProxySetting& out, std::string& error) {
  out = TProxySetting{};
  if (HasControl(text)) {
    error = "the proxy address holds control characters";
    return false;
  }
  const size_t schemeEnd = text.find("://");
  const std::string scheme = LowerAscii(text.substr(0, schemeEnd == std::string_view::npos ? 0 : schemeEnd));
  if (scheme != "http" && scheme != "https" && scheme != "socks5h") {
    error = "the proxy address must start with http://, https:// or socks5h://";
    return false;
  }
  // The rest is read as an http address, so that host, port and user
  // information follow one rule.
  THttpAddress parsed;
  std::string_view rest = text.substr(schemeEnd + 3);
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.find_first_of("/?#") != std::string_view::npos || !ParseHttpAddress("http://" + std::string(rest), parsed)) {
    error = "the proxy address must be SCHEME://[USER[:PASSWORD]@]HOST[:PORT]";
    return false;
  }
  const size_t at = rest.rfind('@');
  const std::string_view hostPort = at == std::string_view::npos ? rest : rest.substr(at + 1);
  const size_t close = hostPort.rfind(']');
  const bool portGiven = hostPort.find(':', close == std::string_view::npos ? 0 : close) != std::string_view::npos;
  const int port = portGiven ? parsed.port : (scheme == "socks5h" ? 1080 : scheme == "https" ? 443 : 8080);
  out.kind = TProxySetting::Kind::Named;
  out.address = scheme + "://" + parsed.host + ":" + std::to_string(port);
  out.user = PercentDecoded(parsed.user);
  out.password = PercentDecoded(parsed.password);
  return true;
}

bool ParseHttpAddress(std::string_view address, THttpAddress& out) {
  out = THttpAddress{};
  static constexpr std::string_view kPlain = "http://";
  static constexpr std::string_view kTls = "https://";
  if (HasControl(address)) return false;
  std::string_view rest;
  if (StartsWithNoCase(address, kPlain)) {
    rest = address.substr(kPlain.size());
  } else if (StartsWithNoCase(address, kTls)) {
    rest = address.substr(kTls.size());
    out.tls = true;
    out.port = 443;
  } else {
    return false;
  }
  const size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view authority = rest.substr(0, authorityEnd);
  const std::string_view tail = rest.substr(authorityEnd);
  // An address with no path gets the target "/". (Built with push_back:
  // assigning a literal here trips a false -Wrestrict in g++ 12.)
  if (tail.empty() || tail.front() != '/') out.target.push_back('/');
  if (!tail.empty() && tail.front() != '#') out.target.append(tail);

  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view userInfo = authority.substr(0, at);
    const size_t colon = userInfo.find(':');
    out.hasUserInfo = true;
    out.user = std::string(userInfo.substr(0, colon));
    if (colon != std::string_view::npos) out.password = std::string(userInfo.substr(colon + 1));
    authority.remove_prefix(at + 1);
  }

  std::string_view host;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    host = authority.substr(0, close + 1);
    if (!std::all_of(host.begin() + 1, host.end() - 1, IsIpv6Char)) return false;
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      port = after.substr(1);
    }
  } else {
    const size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostNameChar)) return false;
  }
  if (!port.empty()) {
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    out.port = std::stoi(std::string(port));
    if (out.port < 1 || out.port > 65535) return false;
  }
  out.host = std::string(host);
  return true;
}

struct THttpClient::Impl {
  static constexpr size_t kMaxCookiesPerHost = 64;
  static constexpr size_t kMaxCookieBytes = 4096;
  using Jar = std::vector<std::pair<std::string, std::string>>;

  THttpClientOptions options;
  CURL* curl = nullptr;
  curl_slist* headerList = nullptr;
  curl_slist* connectTo = nullptr;
  std::string document;
  std::vector<std::string> headers;
  int resultCode = 0;
  bool bodyCapped = false;
  // Cookies per lower-cased host, in the order first set, the hosts of
  // `cookies` oldest first and the store's bytes, and the names of the
  // cookies per lower-cased host that were set over https with the Secure
  // attribute (never sent over plain http). The store may be shared with
  // other clients of the same thread.
  struct SharedCookies {
    std::map<std::string, Jar> cookies;
    std::deque<std::string> hostOrder;
    size_t storeBytes = 0;
    std::map<std::string, std::set<std::string>> secure;
  };
  std::shared_ptr<SharedCookies> cookieStore;
  std::map<std::string, Jar>& cookies;
  std::deque<std::string>& hostOrder;
  size_t& storeBytes;
  std::map<std::string, std::set<std::string>>& secureCookies;
  std::string cookieHost;   // host of the request under way
  bool requestTls = false;  // the request under way goes over https
  std::string endpoint;     // "host:port" of the open handle's connection
  Clock::time_point lastActivity;
  CURLM* ownMulti = nullptr;  // runs the transfers of a cancellable client

  explicit Impl(std::shared_ptr<SharedCookies> store)
      : cookieStore(std::move(store)),
        cookies(cookieStore->cookies),
        hostOrder(cookieStore->hostOrder),
        storeBytes(cookieStore->storeBytes),
        secureCookies(cookieStore->secure) {}

  ~Impl() {
    if (ownMulti) curl_multi_cleanup(ownMulti);
    if (curl) curl_easy_cleanup(curl);
    curl_slist_free_all(headerList);
    curl_slist_free_all(connectTo);
  }

  void StoreCookie(std::string_view headerValue) {
    const std::string_view pair = headerValue.substr(0, headerValue.find(';'));
    const size_t eq = pair.find('=');
    const std::string_view name = Trim(pair.substr(0, eq));
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : Trim(pair.substr(eq + 1));
    // A control byte would break our own Cookie line; such a cookie is not kept.
    if (name.empty() || HasControl(name) || HasControl(value)) return;
    // A server cannot make the jar grow without bound: oversized cookies and
    // new names beyond the per-host limit are not kept.
    if (name.size() + value.size() > kMaxCookieBytes) return;
    auto found = cookies.find(cookieHost);
    const bool knownHost = found != cookies.end();
    auto it = knownHost ? std::find_if(found->second.begin(), found->second.end(),
                                       [&](const auto& c) { return c.first == name; })
                        : Jar::iterator();
    const bool known = knownHost && it != found->second.end();
    if (!known && !value.empty() && knownHost && found->second.size() >= kMaxCookiesPerHost) return;
    // Over plain http a server cannot set a Secure cookie, nor replace one.
    const auto secureFound = secureCookies.find(cookieHost);
    const bool wasSecure = secureFound != secureCookies.end() && secureFound->second.count(std::string(name)) != 0;
    if (!requestTls && (wasSecure || HasSecureAttribute(headerValue))) return;
    if (!known && value.empty()) return;
    if (!knownHost) {
      found = cookies.emplace(cookieHost, Jar{}).first;
      hostOrder.push_back(cookieHost);
      it = found->second.end();
    }
    Jar& jar = found->second;
    if (requestTls && HasSecureAttribute(headerValue) && !value.empty())
      secureCookies[cookieHost].insert(std::string(name));
    else if (wasSecure) secureFound->second.erase(std::string(name));
    if (value.empty()) {
      storeBytes -= it->first.size() + it->second.size();
      jar.erase(it);
      if (jar.empty()) DropHost(cookieHost);
    } else if (known) {
      storeBytes = storeBytes - it->second.size() + value.size();
      it->second = std::string(value);
    } else {
      jar.emplace_back(std::string(name), std::string(value));
      storeBytes += name.size() + value.size();
    }
    // The whole store is bounded too: the hosts that got their first cookie
    // longest ago go first.
    while (cookies.size() > kMaxCookieHosts || storeBytes > kMaxCookieStoreBytes) {
      const auto oldest =
          std::find_if(hostOrder.begin(), hostOrder.end(), [&](const auto& h) { return h != cookieHost; });
      if (oldest == hostOrder.end()) break;
      DropHost(std::string(*oldest));
    }
  }

  void DropHost(const std::string& host) {
    auto found = cookies.find(host);
    if (found != cookies.end()) {
      for (const auto& [name, value] : found->second) storeBytes -= name.size() + value.size();
      cookies.erase(found);
    }
    secureCookies.erase(host);
    hostOrder.erase(std::find(hostOrder.begin(), hostOrder.end(), host));
  }

  // True when the attributes after the cookie's name and value name Secure.
  static bool HasSecureAttribute(std::string_view headerValue) {
    size_t at = headerValue.find(';');
    while (at != std::string_view::npos) {
      headerValue.remove_prefix(at + 1);
      at = headerValue.find(';');
      const std::string_view attribute = Trim(headerValue.substr(0, at));
      if (attribute.size() == 6 && StartsWithNoCase(attribute, "secure")) return true;
    }
    return false;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Impl*>(user);
    const size_t n = size * count;
    self->lastActivity = Clock::now();
    try {
      std::string_view line(data, n);
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
      if (line.empty()) return n;
      self->headers.emplace_back(line);
      static constexpr std::string_view kSetCookie = "set-cookie:";
      if (StartsWithNoCase(line, kSetCookie)) self->StoreCookie(line.substr(kSetCookie.size()));
    } catch (...) {
      return 0;
    }
    return n;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Impl*>(user);
    const size_t n = size * count;
    self->lastActivity = Clock::now();
    try {
      std::string& doc = self->document;
      const size_t cap = self->options.maxBodyBytes;
      const size_t room = cap - std::min(cap, doc.size());
      const size_t take = std::min(n, room);
      // Grow by doubling, but never past the cap, so that a body at the cap
      // holds no more memory than the cap itself (a plain append or reserve
      // may double past it); past half the cap straight to the cap, so that
      // a large body is never held twice for a last small step. A sixteenth
      // more is reserved for the line ends that BodyToText adds in place; it
      // is only address space until then.
      if (doc.size() + take > doc.capacity()) {
        std::string grown;
        size_t size = std::min(cap, std::max(doc.size() + take, 2 * doc.capacity()));
        if (size > cap / 2) size = cap;
        grown.reserve(size + size / 16 + 2);
        grown.append(doc);
        doc.swap(grown);
      }
      doc.append(data, take);
      if (n > room) {
        self->bodyCapped = true;
        return 0;  // ends the transfer; the part up to the cap is kept
      }
    } catch (...) {
      return 0;
    }
    return n;
  }

  bool Cancelled() const { return (options.cancel && options.cancel->load()) || PastStopGrace(); }

  // True once Stop has been seen for longer than the grace time; the first
  // client to see it starts the clock for every client of the run.
  bool PastStopGrace() const {
    TStopSignal* stop = options.stop.get();
    if (!stop || !stop->flag || !stop->flag->load()) return false;
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    int64_t seen = -1;
    if (!stop->seenAtMs.compare_exchange_strong(seen, now)) return now - seen > options.stopGraceMs;
    return options.stopGraceMs < 0;
  }

  // Idle watchdog: fails the transfer when no byte has arrived for the idle
  // time. Header and body callbacks re-arm it. A cancelled transfer ends
  // here too; the overall deadline is libcurl's own time-out.
  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* self = static_cast<Impl*>(user);
    if (self->Cancelled()) return 1;
    const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - self->lastActivity);
    return idle.count() > self->options.idleTimeoutMs ? 1 : 0;
  }

  // One handle keeps at most one connection. A request to another host or
  // port starts a new handle, which closes the connection to the old one.
  bool Open(const std::string& hostPort) {
    if (curl && hostPort == endpoint) return true;
    if (ownMulti) curl_multi_cleanup(ownMulti);
    ownMulti = nullptr;
    if (curl) curl_easy_cleanup(curl);
    curl = nullptr;
    endpoint.clear();
    GlobalInit();
    if (!connectTo)
      for (const std::string& entry : options.connectTo) connectTo = Append(connectTo, entry);
    curl = curl_easy_init();
    if (!curl) return false;
    endpoint = hostPort;
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // TLS: the peer's certificate chain and host name are always checked,
    // against the system's CA store unless a test names its own CA file.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!options.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(curl, CURLOPT_MAXCONNECTS, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXAGE_CONN, 300L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_DNS_CACHE_TIMEOUT, options.dnsCacheTimeoutSec);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    if (connectTo) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo);
    return true;
  }

  // A named proxy with its credentials apart from the address; no proxy
  // at all; or, with the proxy options at libcurl's defaults, libcurl's
  // reading of the desktop's proxy variables. Set for every request: the
  // requests of one handle may go to services with different proxy rules.
  void SetProxy(const TProxySetting& proxy) {
    const bool named = proxy.kind == TProxySetting::Kind::Named;
    curl_easy_setopt(curl, CURLOPT_PROXY,
                     named                                     ? proxy.address.c_str()
                     : proxy.kind == TProxySetting::Kind::None ? ""
                                                               : nullptr);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, named ? "" : nullptr);
    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, named && !proxy.user.empty() ? proxy.user.c_str() : nullptr);
    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, named && !proxy.password.empty() ? proxy.password.c_str() : nullptr);
    if (!named) return;
    // An https proxy's certificate is checked like a server's.
    curl_easy_setopt(curl, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) curl_easy_setopt(curl, CURLOPT_PROXY_CAINFO, options.caFile.c_str());
  }

  void PrepareGet(const THttpAddress& address, const std::string& protocol, const std::string& userAgent,
                  const std::vector<std::string>* requestHeaders, const TProxySetting& proxy) {
    SetProxy(proxy);
    const bool defaultPort = address.port == (address.tls ? 443 : 80);
    const std::string hostLine = address.host + (defaultPort ? "" : ":" + std::to_string(address.port));
    const std::string url =
        (address.tls ? "https://" : "http://") + address.host + ":" + std::to_string(address.port) + "/";
    cookieHost = LowerAscii(address.host);
    requestTls = address.tls;

    // Our own header lines in their fixed order; curl places Host directly
    // after the request line and "Accept:" removes curl's own Accept line.
    curl_slist_free_all(headerList);
    headerList = nullptr;
    headerList = Append(headerList, "Host: " + hostLine);
    if (address.hasUserInfo)
      headerList = Append(headerList, "Authorization: Basic " + Base64(address.user + ":" + address.password));
    headerList = Append(headerList, "Keep-Alive: 300");
    headerList = Append(headerList, "Connection: keep-alive");
    auto jar = cookies.find(cookieHost);
    if (jar != cookies.end() && !jar->second.empty()) {
      const std::set<std::string>& secure = secureCookies[cookieHost];
      std::string line;
      for (const auto& [name, value] : jar->second) {
        if (!requestTls && secure.count(name)) continue;
        line += (line.empty() ? "Cookie: " : "; ") + name + "=" + value;
      }
      if (!line.empty()) headerList = Append(headerList, line);
    }
    const std::vector<std::string>& lines = requestHeaders ? *requestHeaders : options.requestHeaders;
    if (lines.empty()) {
      if (!userAgent.empty()) headerList = Append(headerList, "User-Agent: " + userAgent);
      headerList = Append(headerList, "Accept:");
    } else {
      bool accept = false;
      for (const std::string& line : lines) {
        headerList = Append(headerList, line);
        accept = accept || StartsWithNoCase(line, "accept:");
      }
      if (!accept) headerList = Append(headerList, "Accept:");
    }

    if (proxy.kind == TProxySetting::Kind::None) {
      // The request target goes out byte for byte as the address has it.
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      curl_easy_setopt(curl, CURLOPT_REQUEST_TARGET, address.target.c_str());
    } else {
      // Through a proxy libcurl writes the target itself: the whole address
      // to an HTTP proxy, the path to the server through a tunnel.
      const std::string whole = url.substr(0, url.size() - 1) + address.target;
      curl_easy_setopt(curl, CURLOPT_URL, whole.c_str());
      curl_easy_setopt(curl, CURLOPT_REQUEST_TARGET, nullptr);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, protocol == "1.0" ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);

    bodyCapped = false;
    lastActivity = Clock::now();
  }

  // Runs the prepared transfer. A cancellable client runs it on a multi
  // handle of its own, so that the cancel flag is seen within one poll
  // interval rather than at libcurl's next progress call; the bytes on the
  // wire are the same.
  CURLcode Perform() {
    if (!options.cancel && !options.stop) return curl_easy_perform(curl);
    if (!ownMulti && !(ownMulti = curl_multi_init())) return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(ownMulti, curl) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    for (int running = 1; running;) {
      if (Cancelled()) break;
      if (curl_multi_perform(ownMulti, &running) != CURLM_OK) break;
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(ownMulti, &queued))
        if (message->msg == CURLMSG_DONE) result = message->data.result;
      if (running) curl_multi_poll(ownMulti, nullptr, 0, 50, nullptr);
    }
    curl_multi_remove_handle(ownMulti, curl);
    return result;
  }

  bool Finish(CURLcode rc) {
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    resultCode = static_cast<int>(code);
    return rc == CURLE_OK && !bodyCapped;
  }
};

THttpClient::THttpClient(THttpClientOptions options)
    : impl_(std::make_unique<Impl>(std::make_shared<Impl::SharedCookies>())) {
  impl_->options = std::move(options);
  for (const auto& [host, pairs] : impl_->options.initialCookies) AddCookies(host, pairs);
}

THttpClient::THttpClient(THttpClientOptions options, const THttpClient& cookiesOf)
    : impl_(std::make_unique<Impl>(cookiesOf.impl_->cookieStore)) {
  impl_->options = std::move(options);
}

THttpClient::~THttpClient() = default;

void THttpClient::ClearResponse() {
  // Releases the memory of a large earlier body instead of keeping it for the
  // life of the client.
  if (impl_->document.capacity() > 1024 * 1024) std::string().swap(impl_->document);
  impl_->document.clear();
  impl_->headers.clear();
  impl_->resultCode = 0;
}

bool THttpClient::HTTPMethod(const std::string& method, const std::string& address) {
  try {
    if (!BeginRequest(method, address)) return false;
    return EndRequest(impl_->Perform());
  } catch (...) {
    return false;
  }
}

void* THttpClient::BeginRequest(const std::string& method, const std::string& address) {
  try {
    ClearResponse();
    THttpAddress parsed;
    if (impl_->Cancelled() || method != "GET" || !ParseHttpAddress(address, parsed)) return nullptr;
    if (HasControl(UserAgent) || (Protocol != "1.1" && Protocol != "1.0")) return nullptr;
    const std::string scheme = parsed.tls ? "https://" : "http://";
    if (!impl_->Open(scheme + LowerAscii(parsed.host) + ":" + std::to_string(parsed.port))) return nullptr;
    impl_->PrepareGet(parsed, Protocol, UserAgent, RequestHeaders.get(),
                      RequestProxy ? *RequestProxy : impl_->options.proxy);
    return impl_->curl;
  } catch (...) {
    return nullptr;
  }
}

bool THttpClient::EndRequest(int curlResult) { return impl_->Finish(static_cast<CURLcode>(curlResult)); }

const std::string& THttpClient::Document() const { return impl_->document; }

std::string THttpClient::TakeDocument() { return std::exchange(impl_->document, std::string()); }
int THttpClient::ResultCode() const { return impl_->resultCode; }
const std::vector<std::string>& THttpClient::Headers() const { return impl_->headers; }

std::vector<std::string> THttpClient::CookiesFor(std::string_view host) const {
  std::vector<std::string> out;
  auto it = impl_->cookies.find(LowerAscii(host));
  if (it != impl_->cookies.end())
    for (const auto& [name, value] : it->second) out.push_back(name + "=" + value);
  return out;
}

void THttpClient::AddCookies(std::string_view host, const std::vector<std::string>& pairs) {
  Impl& d = *impl_;
  const std::string before = std::exchange(d.cookieHost, LowerAscii(host));
  const bool tls = std::exchange(d.requestTls, true);
  try {
    for (const std::string& pair : pairs)
      if (pair.find(';') == std::string::npos) d.StoreCookie(pair);
  } catch (...) {
  }
  d.cookieHost = before;
  d.requestTls = tls;
}

void ResetRequest(THttpClient& client) {
  client.ClearResponse();
  client.Protocol = "1.1";
  client.UserAgent = kSearchUserAgent;
  client.RequestHeaders = nullptr;
}

std::string FetchText(THttpClient& client, const std::string& address) {
  bool ok = false;
  return FetchText(client, address, ok);
}

std::string FetchText(THttpClient& client, const std::string& address, bool& ok) {
  ok = false;
  try {
    ResetRequest(client);
    ok = client.HTTPMethod("GET", address);
    return BodyToText(client.TakeDocument());
  } catch (...) {
    ok = false;
    return {};
  }
}

std::string BodyToText(std::string_view body) {
  const size_t zero = body.find('\0');
  if (zero != std::string_view::npos) body = body.substr(0, zero);
  std::string out;
  if (body.empty()) return out;
  out.reserve(body.size() + body.size() / 16 + 2);
  ForEachLine(body, [&out](std::string_view line) {
    out.append(line);
    out += "\r\n";
  });
  return out;
}

std::string BodyToText(std::string&& body, size_t inPlaceFrom) {
  if (body.size() < inPlaceFrom) return BodyToText(std::string_view(body));
  const size_t zero = body.find('\0');
  if (zero != std::string::npos) body.resize(zero);
  if (body.empty()) return std::move(body);
  // Every lone CR or LF becomes CR LF, and a last line without an end gets
  // one: the bytes that adds are counted first.
  const char* const begin = body.data();
  const char* const end = begin + body.size();
  auto find = [end](const char* from, char c) {
    return static_cast<const char*>(std::memchr(from, c, static_cast<size_t>(end - from)));
  };
  const bool endless = end[-1] != '\r' && end[-1] != '\n';
  size_t added = endless ? 2 : 0;
  for (const char* at = find(begin, '\r'); at; at = find(at + 1, '\r')) added += at + 1 == end || at[1] != '\n';
  for (const char* at = find(begin, '\n'); at; at = find(at + 1, '\n')) added += at == begin || at[-1] != '\r';
  if (added == 0) return std::move(body);
  if (body.size() + added > body.capacity()) return BodyToText(std::string_view(body));
  // The text moves towards its new end from the back, a line at a time, so
  // nothing is overwritten before it has moved. The last CR and the last LF
  // before the point reached are each found with memrchr and kept until
  // passed, so every byte is looked at most twice.
  size_t read = body.size();
  body.resize(read + added);
  char* const data = body.data();
  size_t write = body.size();
  if (endless) {
    data[--write] = '\n';
    data[--write] = '\r';
  }
  auto after = [data](size_t before, char c) -> size_t {
    const void* at = memrchr(data, c, before);
    return at ? static_cast<size_t>(static_cast<const char*>(at) - data) + 1 : 0;
  };
  size_t cr = after(read, '\r');
  size_t lf = after(read, '\n');
  while (read > 0) {
    if (cr > read) cr = after(read, '\r');
    if (lf > read) lf = after(read, '\n');
    const size_t lineStart = std::max(cr, lf);
    write -= read - lineStart;
    std::memmove(data + write, data + lineStart, read - lineStart);
    read = lineStart;
    if (read == 0) break;
    // A CR LF, a lone CR and a lone LF each become CR LF.
    read -= (data[read - 1] == '\n' && read >= 2 && data[read - 2] == '\r') ? 2 : 1;
    data[--write] = '\n';
    data[--write] = '\r';
  }
  return std::move(body);
}

}  // namespace vantrel
