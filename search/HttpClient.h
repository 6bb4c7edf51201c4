// The HTTP client the search fetches every page with: plain HTTP/1.1 GET with
// a fixed request form, one connection and one cookie store per object.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Bounds of a client's cookie store as a whole (each host also keeps at most
// 64 cookies of 4 KB): hosts, and bytes of names and values. Beyond them the
// hosts that got their first cookie longest ago are dropped.
inline constexpr size_t kMaxCookieHosts = 300;
inline constexpr size_t kMaxCookieStoreBytes = 4u * 1024u * 1024u;

// What a search must know when Stop is pressed: the stop flag, and when a
// client of the run first saw it. Shared by every client of one run.
struct TStopSignal {
  std::shared_ptr<const std::atomic<bool>> flag;
  std::atomic<int64_t> seenAtMs{-1};  // steady-clock milliseconds; -1: not yet
};

// The proxy of a run: a named one ("http://", "https://" or "socks5h://"
// host and port; user and password apart), none, or the desktop's proxy
// variables (http_proxy, https_proxy, all_proxy, no_proxy).
struct TProxySetting {
  enum class Kind { Desktop, None, Named };
  Kind kind = Kind::None;
  std::string address;
  std::string user;
  std::string password;
};

// Checks a proxy address a user typed: the scheme http, https or socks5h,
// a host and a port, no path; user and password in it go to `out`'s own
// fields. Returns false and the reason in `error` otherwise.
bool ParseProxyAddress(std::string_view text, TProxySetting& out, std::string& error);

// Settings of a run's clients. Production sets the request headers and the
// proxy from the profile and the user's settings; the rest are tests'
// settings (loopback mapping, short time-outs).
struct THttpClientOptions {
  // Wait for data from the server: the transfer fails when no byte arrives
  // for this long.
  long idleTimeoutMs = 90000;
  long connectTimeoutMs = 30000;
  // Longest time one whole fetch may take, however slowly a server keeps
  // sending: three minutes.
  long totalTimeoutMs = 3 * 60 * 1000;
  // When set and true, a transfer under way ends at once (within a second)
  // and no new one starts: whoever wanted the page has gone.
  std::shared_ptr<const std::atomic<bool>> cancel;
  // Largest response body kept; what arrives beyond it is dropped and the
  // transfer ends (the part up to the cap is kept).
  size_t maxBodyBytes = 32u * 1024u * 1024u;
  // Test only: libcurl CONNECT_TO entries ("host:port:127.0.0.1:port") that
  // send a service's host name to a loopback stand-in.
  std::vector<std::string> connectTo;
  // Seconds a resolved host name stays in libcurl's DNS cache (-1: for the
  // life of the connection pool).
  long dnsCacheTimeoutSec = 60;
  // Test only: a file of CA certificates trusted instead of the system's CA
  // store. Certificates are always verified, host name included.
  std::string caFile;
  // Header lines ("Name: value") sent instead of the fixed User-Agent line;
  // empty: the fixed request form.
  std::vector<std::string> requestHeaders;
  TProxySetting proxy;
  // When set, a transfer still under way this long after Stop was first
  // seen ends, and no new one starts after that: however slowly a server
  // drips its answer, Stop ends the search within a few seconds.
  std::shared_ptr<TStopSignal> stop;
  long stopGraceMs = 3000;
  // Cookies every client starts with, per host ("name=value" pairs).
  std::map<std::string, std::vector<std::string>> initialCookies;
};

// The parts of an http or https address that a request needs.
struct THttpAddress {
  bool tls = false;    // https: TLS with a verified certificate
  std::string host;    // as written in the address (IPv6 with brackets)
  int port = 80;       // 443 by default for https
  std::string target;  // raw request target, never empty
  bool hasUserInfo = false;
  std::string user;
  std::string password;
};

// Splits an "http://[user[:password]@]host[:port][/target]" address (or the
// same with "https://"). Returns false for another scheme, a malformed host or port, and for any control
// byte (below 0x20 or 0x7F) anywhere in the address, so that such bytes can
// never reach the wire.
bool ParseHttpAddress(std::string_view address, THttpAddress& out);

class THttpClient {
 public:
  explicit THttpClient(THttpClientOptions options = {});
  // A client that keeps its cookies in the store of `cookiesOf`: both see
  // and set the same cookies. Use both on one thread only.
  THttpClient(THttpClientOptions options, const THttpClient& cookiesOf);
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  // Request settings of the next requests. Protocol is
  // "1.1" or "1.0"; an empty UserAgent sends no User-Agent line.
  std::string Protocol = "1.1";
  std::string UserAgent;
  // When set, the header lines of the next requests instead of the
  // options' (see THttpClientOptions::requestHeaders).
  std::shared_ptr<const std::vector<std::string>> RequestHeaders;
  // When set, the proxy of the next requests instead of the options'.
  std::shared_ptr<const TProxySetting> RequestProxy;

  // Empties the response headers, status and document of the last request.
  void ClearResponse();

  // Sends one request for `address` (http:// or https://
  // [user[:pass]@]host[:port][/target]) and keeps the response body in Document. Only "GET" is supported.
  // Returns false when the request failed; Document then holds whatever part
  // of the body arrived. Never throws.
  bool HTTPMethod(const std::string& method, const std::string& address);

  const std::string& Document() const;
  // Hands the document over, leaving it empty.
  std::string TakeDocument();
  // Status of the last final response; 0 when none arrived.
  int ResultCode() const;
  // Header lines of the last response (interim responses included), without
  // their line ends.
  const std::vector<std::string>& Headers() const;

  // Cookies held for `host` as "name=value" pairs in the order first set.
  // A cookie set over https with the Secure attribute is only ever sent over
  // https.
  std::vector<std::string> CookiesFor(std::string_view host) const;
  // Puts "name=value" pairs into the store for `host`, as if the host had
  // set them over https (the store's bounds hold; a malformed pair is
  // passed over).
  void AddCookies(std::string_view host, const std::vector<std::string>& pairs);

  // HTTPMethod in two halves, for a caller that runs the transfer itself
  // (several clients' requests at once on one libcurl multi handle):
  // BeginRequest prepares the request exactly as HTTPMethod sends it and
  // returns the libcurl easy handle to run, or nullptr when the request
  // cannot be made (HTTPMethod would return false). EndRequest takes the
  // CURLcode the transfer ended with and returns what HTTPMethod returns.
  void* BeginRequest(const std::string& method, const std::string& address);
  bool EndRequest(int curlResult);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

extern const char* const kSearchUserAgent;
// The User-Agent of the browse window, which the present-day profiles send
// too: to the service, the harvest and the browse window are one browser.
extern const char* const kBrowserUserAgent;

// Prepares `client` for a new request: no header of an earlier response is
// sent again, protocol 1.1, the search user agent, empty document.
void ResetRequest(THttpClient& client);

// GETs `address` and returns its body as text (see BodyToText), made from
// the client's document, which is left empty. Never throws and never
// reports: a failure gives the empty text or the part that arrived.
std::string FetchText(THttpClient& client, const std::string& address);
// The same, also telling whether the request succeeded.
std::string FetchText(THttpClient& client, const std::string& address, bool& ok);

// Splits `body` into lines at CR, LF or CR LF and joins them, each followed
// by CR LF. The first zero byte ends the text.
std::string BodyToText(std::string_view body);
// The same, done within the body's own memory when the body has at least
// `inPlaceFrom` bytes and its capacity has room for the line ends that are
// added, so that a large page is never held twice; otherwise as above
// (below a mebibyte a copy costs little memory and is made faster).
inline constexpr size_t kBodyInPlaceFrom = 1024 * 1024;
std::string BodyToText(std::string&& body, size_t inPlaceFrom = kBodyInPlaceFrom);

}  // namespace vantrel
