// What differs between the five web services the search can walk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace re2 {
class RE2;
}

namespace vantrel {

enum class TKeysForm { Utf8, Local };
enum class TPageValue { TenPerPage, PageMinusOne, PageNumber };
enum class TLinkFilterKind { SkipIfContains, KeepIfContains };
// How the target of an intermediate redirect page is found: its first
// href="…", the Location header of a 3xx answer, a script's
// location.replace("…") or location.href = "…", a meta refresh's URL=.
enum class TRedirectKind { FirstHref, LocationHeader, ScriptLocation, MetaRefresh };

// A regular expression (RE2 syntax) that links are matched against; the
// empty pattern is no rule at all.
struct TLinkPattern {
  std::string text;
  std::shared_ptr<const re2::RE2> compiled;  // null when `text` is empty
  bool empty() const { return !compiled; }
};

// Compiles `text`; an empty text gives the empty pattern. Returns false and
// RE2's reason in `error` when the text is not a valid expression.
bool CompileLinkPattern(const std::string& text, TLinkPattern& out, std::string& error);

struct TSiteProfile {
  int32_t SiteCode = 0;
  std::string Name;           // the service's name as the address list shows it (UTF-8)
  std::string Host;           // setting: host name of the service
  std::string Selector;       // setting: lower-case fragment found only in this service's list entry
  std::string QueryTemplate;  // path and query with ${Keys} and ${Page}
  TKeysForm KeysInAddress = TKeysForm::Local;
  TPageValue PageValue = TPageValue::TenPerPage;
  bool ListIsUtf8 = false;
  std::string AreaMarker;
  char LinkQuote = '"';
  TLinkFilterKind LinkFilter = TLinkFilterKind::SkipIfContains;
  std::vector<std::string> LinkFilterFragments;
  bool UnescapeAmp = false;
  bool PrefixBase = false;
  bool ViaRedirect = false;
  TKeysForm KeysInCount = TKeysForm::Local;

  // What today's pages need; every default keeps the rules above as they are.
  std::string Scheme = "http";     // "http" or "https"
  bool PercentEncodeKeys = false;  // keyword in the address percent-encoded (RFC 3986) instead of raw
  bool TolerantScan = false;       // href with blanks around "=", either quote or none
  std::string ItemStart;           // when set, only links between it and the next ItemEnd count
  std::string ItemEnd;
  TLinkPattern KeepPattern;    // when set, only links it matches are followed
  TLinkPattern SkipPattern;    // links it matches are not followed
  bool AbsoluteLinks = false;  // relative links are resolved against the base address
  std::vector<TRedirectKind> RedirectKinds = {TRedirectKind::FirstHref};  // tried in this order
  std::string AreaEnd;          // when set, the result area ends at its first occurrence
  bool FilterResolved = false;  // keep and skip patterns see the resolved address
  // Header lines of every request ("Name", "value"), User-Agent first; the
  // text ${BrowserUserAgent} in a value stands for the browse window's own
  // User-Agent. Empty: the program's fixed request form of the built-in
  // services.
  std::vector<std::pair<std::string, std::string>> RequestHeaders;
  // How the service asks for a verification instead of answering: a 3xx
  // answer whose Location this pattern matches, or a page holding one of
  // the markers (UTF-8 as the page is sent).
  TLinkPattern BlockLocation;
  std::vector<std::string> BlockMarkers;
  // With no proxy named by the user, the desktop's proxy variables are
  // followed (false: no proxy at all).
  bool DesktopProxy = true;
  std::string Origin;  // file the profile came from; empty for a built-in one

  // The scheme, "://" and the host, no trailing slash.
  std::string BaseAddress() const { return Scheme + "://" + Host; }
};

// The five built-in profiles, in increasing order of SiteCode.
const std::vector<TSiteProfile>& SiteProfiles();

// The profile that carries `siteCode`, or nullptr when none does.
const TSiteProfile* FindProfile(int32_t siteCode);

// The text of a profile's entry in the address list (UTF-8): base address,
// one blank, the name in parentheses.
std::string AddressListEntry(const TSiteProfile& profile);

// Site selection: lower-cases `entryText` and returns the code of the last
// profile (in SiteCode order) whose selector it contains; 0 when none does.
int32_t SelectSiteCode(const std::string& entryText);

}  // namespace vantrel
