/*
 * Turns profile settings and fetched page text into the addresses and decisions the harvest loop
 * needs, with no network access of its own. BuildRunTemplate fills in the keyword once per
 * keyword; PageValueOf and PageAddress then put each list page's number into that template. A
 * fetched list page is cut to its result area, scanned for links (literally or tolerantly, whole
 * or item by item), and filtered and resolved by LinksToFetch. Each answer can be tested for the
 * service's verification page, and a redirect page is read for its target by trying the profile's
 * redirect kinds in order. The helpers in the unnamed namespaces serve only these steps.
 */
#include "search/HarvestSteps.h"

#include <re2/re2.h>

#include <algorithm>

#include "search/CodePage.h"
#include "search/HttpClient.h"

namespace vantrel {

namespace {

// Fixed for every profile: ResultArea skips this many characters from where the marker begins,
// whatever the marker's length.
constexpr size_t kAreaOffset = 20;  // the scan starts this far after the marker's first character

bool Contains(std::string_view text, std::string_view fragment) {
  return text.find(fragment) != std::string_view::npos;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The quoted or unquoted value that starts at `at` (after any blanks):
// up to the matching quote, or to a blank, ";", ">" or quote.
std::string ValueAt(std::string_view text, size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  // Only blanks are left, so there is no value.
  if (at == text.size()) return {};
  // A quoted value with no closing quote yields an empty string, which each caller in this file
  // treats as no target found.
  if (text[at] == '"' || text[at] == '\'') {
    const char quote = text[at++];
    const size_t end = text.find(quote, at);
    return std::string(text.substr(at, end == std::string_view::npos ? 0 : end - at));
  }
  // An unquoted value ends at the first blank, ';', '>' or quote: ValueAt("url=/next; x", 4) gives
  // "/next".
  const size_t end = text.find_first_of(" \t\r\n;>\"'", at);
  return std::string(text.substr(at, end == std::string_view::npos ? text.size() - at : end - at));
}

// A script's location.replace("…"), location.assign("…"), location.href = "…"
// or location = "…".
std::optional<std::string> ScriptTarget(std::string_view page) {
  // Each occurrence of "location" is tried in page order, even inside a longer word, and the first
  // that yields a non-empty target wins.
  for (size_t at = page.find("location"); at != std::string_view::npos; at = page.find("location", at + 1)) {
    // 8 is the length of "location", so p is the character right after it.
    size_t p = at + 8;
    for (std::string_view call : {".replace(", ".assign("})
      if (page.substr(p, call.size()) == call) {
        std::string target = ValueAt(page, p + call.size());
        if (!target.empty()) return target;
      }
    // ".href" is stepped over so that both location.href = and location = reach the "=" test
    // below.
    if (page.substr(p, 5) == ".href") p += 5;
    while (p < page.size() && IsBlank(page[p])) ++p;
    // An "=" followed by a second "=" is a comparison, not an assignment, and is passed over.
    if (p < page.size() && page[p] == '=' && (p + 1 == page.size() || page[p + 1] != '=')) {
      std::string target = ValueAt(page, p + 1);
      if (!target.empty()) return target;
    }
  }
  return std::nullopt;
}

// The URL= part of the first <meta http-equiv="refresh" content="…">.
std::optional<std::string> MetaRefreshTarget(std::string_view page) {
  // Tags and attribute names are matched in the lowered copy, and the positions found there are
  // used on page unchanged below.
  const std::string lower = LowerAscii(page);
  for (size_t at = lower.find("<meta"); at != std::string::npos; at = lower.find("<meta", at + 1)) {
    // A tag with no closing '>' runs to the end of the text.
    const size_t end = std::min(lower.find('>', at), lower.size());
    const std::string_view tag = std::string_view(lower).substr(at, end - at);
    if (tag.find("refresh") == std::string_view::npos) continue;
    const size_t content = tag.find("content");
    // "url" is searched for only after "content", so a "url" in an attribute before it is not
    // taken.
    const size_t url = content == std::string_view::npos ? content : tag.find("url", content);
    if (url == std::string_view::npos) continue;
    size_t p = url + 3;
    while (p < tag.size() && IsBlank(tag[p])) ++p;
    if (p == tag.size() || tag[p] != '=') continue;
    // Read the value from the original text: the address keeps its case.
    std::string target = ValueAt(page.substr(0, end), at + p + 1);
    if (!target.empty()) return target;
  }
  return std::nullopt;
}

std::optional<std::string> LocationTarget(int status, const std::vector<std::string>& headers) {
  // Only 3xx answers are read: a Location header on a 200 answer gives nullopt.
  if (status < 300 || status > 399) return std::nullopt;
  // The last Location line belongs to the final answer.
  for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
    // Compares the first 9 characters with "location:" in any case; a line shorter than that
    // cannot match.
    if (LowerAscii(it->substr(0, std::min<size_t>(it->size(), 9))) != "location:") continue;
    std::string_view value = std::string_view(*it).substr(9);
    while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
    while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
    if (!value.empty()) return std::string(value);
  }
  return std::nullopt;
}

}  // namespace

std::string ReplaceNoCase(std::string_view text, std::string_view what, std::string_view with) {
  const std::string lowerText = LowerAscii(text);
  const std::string lowerWhat = LowerAscii(what);
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  // The search runs over the lowered copies, while the pieces appended to out come from text, so
  // the unreplaced parts keep their case: ("A${keys}B", "${Keys}", "x") gives "AxB".
  for (size_t at = lowerText.find(lowerWhat); at != std::string::npos; at = lowerText.find(lowerWhat, from)) {
    out.append(text.substr(from, at - from));
    out.append(with);
    // Matches never overlap, because the next search starts right after the replaced occurrence.
    from = at + what.size();
  }
  out.append(text.substr(from));
  return out;
}

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    // The byte is read unsigned so that bytes of 0x80 and above index the hex table correctly: the
    // UTF-8 byte 0xE4 becomes "%E4".
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string BuildRunTemplate(const TSiteProfile& profile, std::string_view keyword) {
  // Only ${Keys} is replaced here; ${Page} stays in the template for PageAddress to fill for each
  // page.
  const std::string keys = profile.PercentEncodeKeys ? PercentEncode(keyword) : std::string(keyword);
  return ReplaceNoCase(profile.BaseAddress() + profile.QueryTemplate, "${Keys}", keys);
}

int64_t PageValueOf(TPageValue rule, int32_t currentPage) {
  const int64_t page = currentPage;
  switch (rule) {
    // For page 3, TenPerPage gives 20, PageMinusOne gives 2 and PageNumber gives 3; computing in
    // 64 bits keeps 10 * (page - 1) in range for any int32 page.
    case TPageValue::TenPerPage: return 10 * (page - 1);
    case TPageValue::PageMinusOne: return page - 1;
    case TPageValue::PageNumber: break;
  }
  return page;
}

std::string PageAddress(std::string_view runTemplate, int64_t pageValue) {
  std::string address = ReplaceNoCase(runTemplate, "${Page}", std::to_string(pageValue));
  // Blanks, including any that a byte-for-byte keyword brought in, go out as "+"; a
  // percent-encoded keyword has none left.
  std::replace(address.begin(), address.end(), ' ', '+');
  return address;
}

std::string_view ResultArea(std::string_view pageText, std::string_view marker) {
  const size_t at = pageText.find(marker);
  // With the marker at 100 in a 110-character page, only 10 characters remain, fewer than 20, so
  // the area is empty; with the marker at 80, the area starts at 100 and holds 10 characters.
  if (at == std::string_view::npos || pageText.size() - at < kAreaOffset) return {};
  return pageText.substr(at + kAreaOffset);
}

std::string_view ProfileArea(const TSiteProfile& profile, std::string_view pageText) {
  std::string_view area = ResultArea(pageText, profile.AreaMarker);
  // When the area end is missing, find gives npos, which min turns into the whole area.
  if (!profile.AreaEnd.empty()) area = area.substr(0, std::min(area.size(), area.find(profile.AreaEnd)));
  return area;
}

std::vector<std::string_view> ScanLinks(std::string_view area, char quote) {
  const std::string marker = std::string("href=") + quote;
  std::vector<std::string_view> links;
  // Each found marker and everything before it are dropped from area, so the next find starts
  // after that marker.
  for (size_t at = area.find(marker); at != std::string_view::npos; at = area.find(marker)) {
    area.remove_prefix(at + marker.size());
    const size_t end = area.find(quote);
    // Without a closing quote the link is empty; the rest of the text is
    // still searched for further markers.
    links.push_back(end == std::string_view::npos ? std::string_view() : area.substr(0, end));
  }
  return links;
}

std::vector<std::string_view> ScanLinksTolerant(std::string_view area) {
  std::vector<std::string_view> links;
  const size_t n = area.size();
  // The bound keeps at least one character after "href" for the "=" test.
  for (size_t i = 0; i + 4 < n; ++i) {
    // OR with 0x20 folds ASCII upper case to lower, so "HREF" and "Href" match.
    if ((area[i] | 0x20) != 'h' || (area[i + 1] | 0x20) != 'r' || (area[i + 2] | 0x20) != 'e' ||
        (area[i + 3] | 0x20) != 'f')
      continue;
    // The name stands alone: not the tail of another attribute (data-href).
    if (i > 0 && !IsBlank(area[i - 1]) && area[i - 1] != '"' && area[i - 1] != '\'') continue;
    size_t at = i + 4;
    while (at < n && IsBlank(area[at])) ++at;
    if (at == n || area[at] != '=') continue;
    ++at;
    while (at < n && IsBlank(area[at])) ++at;
    // An "=" followed only by blanks ends the scan, since no text remains for a value.
    if (at == n) break;
    size_t end;
    if (area[at] == '"' || area[at] == '\'') {
      const char quote = area[at++];
      end = area.find(quote, at);
      if (end == std::string_view::npos) end = at;  // no closing quote: an empty link, as the literal scan has it
    } else {
      end = at;
      while (end < n && !IsBlank(area[end]) && area[end] != '>') ++end;
    }
    links.push_back(area.substr(at, end - at));
    // Scanning resumes after the value, so an "href" inside a quoted value is not read as another
    // link; with an unclosed quote, end equals at and the scan goes on right after the quote.
    i = std::max(i, end);
  }
  return links;
}

std::vector<std::string_view> ScanProfileLinks(const TSiteProfile& profile, std::string_view area) {
  auto scan = [&](std::string_view part) {
    return profile.TolerantScan ? ScanLinksTolerant(part) : ScanLinks(part, profile.LinkQuote);
  };
  // Without an item start, the whole area is scanned at once.
  if (profile.ItemStart.empty()) return scan(area);
  std::vector<std::string_view> links;
  for (size_t at = area.find(profile.ItemStart); at != std::string_view::npos; at = area.find(profile.ItemStart, at)) {
    at += profile.ItemStart.size();
    // With no item end set, or none found after this start, the item runs to the end of the area
    // and the loop then stops.
    size_t end = profile.ItemEnd.empty() ? std::string_view::npos : area.find(profile.ItemEnd, at);
    if (end == std::string_view::npos) end = area.size();
    for (std::string_view link : scan(area.substr(at, end - at))) links.push_back(link);
    // The next item start is searched for from this item's end, so items never overlap.
    at = end;
  }
  return links;
}

bool PassesFilter(const TSiteProfile& profile, std::string_view link) {
  const std::string lower = LowerAscii(link);
  const bool found = std::any_of(profile.LinkFilterFragments.begin(), profile.LinkFilterFragments.end(),
                                 [&](const std::string& fragment) { return Contains(lower, fragment); });
  // Rejects when the kind is SkipIfContains and a fragment is found, or when the kind is the other
  // one and no fragment is found; the patterns are tested only after this.
  if ((profile.LinkFilter == TLinkFilterKind::SkipIfContains) == found) return false;
  const re2::StringPiece piece(link.data(), link.size());
  // An empty pattern is not tested, so a profile with no keep pattern keeps every link that gets
  // this far.
  if (!profile.KeepPattern.empty() && !RE2::PartialMatch(piece, *profile.KeepPattern.compiled)) return false;
  return profile.SkipPattern.empty() || !RE2::PartialMatch(piece, *profile.SkipPattern.compiled);
}

namespace {

// `link` made absolute against the profile's base address: "//host/…"
// takes the profile's scheme, "/…" the base, "?…" and other relative
// links the base and "/". A link with a scheme stays as it is.
std::string Absolute(const TSiteProfile& profile, std::string address) {
  const size_t colon = address.find(':');
  const size_t stop = address.find_first_of("/?#");
  // A colon that is not the first character and comes before any '/', '?' or '#' marks a scheme,
  // as in "mailto:a"; the colon in "/a?b=c:d" does not.
  if (colon != std::string::npos && colon > 0 && (stop == std::string::npos || colon < stop)) return address;
  if (address.rfind("//", 0) == 0) return profile.Scheme + ":" + address;
  if (!address.empty() && address.front() == '/') return profile.BaseAddress() + address;
  // Other relative forms, such as "?q=1" or "page.html", get a "/" between the base address and
  // the link.
  return profile.BaseAddress() + "/" + address;
}

}  // namespace

std::string ResolveLink(const TSiteProfile& profile, std::string_view link) {
  // "&amp;" is undone before the base is put in front and before Absolute looks for a scheme.
  std::string address = profile.UnescapeAmp ? ReplaceNoCase(link, "&amp;", "&") : std::string(link);
  if (profile.PrefixBase) address.insert(0, profile.BaseAddress());
  if (profile.AbsoluteLinks) address = Absolute(profile, std::move(address));
  return address;
}

std::vector<std::string> LinksToFetch(const TSiteProfile& profile, std::string_view area) {
  std::vector<std::string> out;
  for (std::string_view link : ScanProfileLinks(profile, area)) {
    // This choice decides what the filter sees: the resolved address, or the link as the page
    // writes it.
    if (profile.FilterResolved) {
      std::string address = ResolveLink(profile, link);
      if (PassesFilter(profile, address)) out.push_back(std::move(address));
    } else if (PassesFilter(profile, link)) {
      out.push_back(ResolveLink(profile, link));
    }
  }
  return out;
}

bool IsVerification(const TSiteProfile& profile, int status, const std::vector<std::string>& headers,
                    std::string_view body) {
  if (!profile.BlockLocation.empty()) {
    const std::optional<std::string> location = LocationTarget(status, headers);
    // The Location pattern is tried only when the profile has one; the body markers are tested in
    // either case.
    if (location && RE2::PartialMatch(*location, *profile.BlockLocation.compiled)) return true;
  }
  return std::any_of(profile.BlockMarkers.begin(), profile.BlockMarkers.end(),
                     [&](const std::string& marker) { return Contains(body, marker); });
}

std::string VerificationAddress(const std::string& address, int status, const std::vector<std::string>& headers) {
  std::optional<std::string> location = LocationTarget(status, headers);
  if (!location) return address;
  // A Location that holds "://" is used as it stands.
  if (location->find("://") != std::string::npos) return *location;
  // A relative Location: against the scheme and host of the request.
  const size_t hostStart = address.find("://");
  const size_t hostEnd = hostStart == std::string::npos ? std::string::npos : address.find('/', hostStart + 3);
  const std::string base = address.substr(0, hostEnd);
  if (location->rfind("//", 0) == 0) return address.substr(0, hostStart + 1) + *location;
  return base + (location->empty() || location->front() != '/' ? "/" : "") + *location;
}

std::vector<std::string> RequestHeaderLines(const TSiteProfile& profile) {
  std::vector<std::string> lines;
  for (const auto& [name, value] : profile.RequestHeaders)
    lines.push_back(name + ": " + ReplaceNoCase(value, "${BrowserUserAgent}", kBrowserUserAgent));
  return lines;
}

TProxySetting ProxyFor(const TSiteProfile& profile, const TProxySetting& named) {
  // A named proxy takes precedence over every profile setting.
  if (named.kind == TProxySetting::Kind::Named) return named;
  TProxySetting proxy;
  proxy.kind = profile.DesktopProxy ? TProxySetting::Kind::Desktop : TProxySetting::Kind::None;
  return proxy;
}

// The values are checked in this order, so only the first bad one is named.
const char* BadSearchValue(int32_t startPage, int32_t keysCount, int32_t intervalMs, int32_t lastPage) {
  if (startPage < 1) return "start";
  if (keysCount < 0) return "count";
  if (intervalMs < 0 || intervalMs > kMaxSearchIntervalMs) return "interval";
  if (lastPage < 1) return "last";
  return nullptr;
}

std::string KeysFor(TKeysForm form, const std::string& utf8) {
  // Any form other than Utf8 goes through UnicodeUtf8ToLocal.
  return form == TKeysForm::Utf8 ? utf8 : UnicodeUtf8ToLocal(utf8);
}

std::optional<std::string> RedirectTarget(std::string_view page) {
  constexpr std::string_view kMarker = "href=\"";
  const size_t at = page.find(kMarker);
  if (at == std::string_view::npos) return std::nullopt;
  page.remove_prefix(at + kMarker.size());
  const size_t end = page.find('"');
  // An unclosed quote gives an empty target rather than nullopt, so the page still counts as a
  // redirect page.
  return std::string(end == std::string_view::npos ? std::string_view() : page.substr(0, end));
}

std::optional<std::string> RedirectTargetOf(const TSiteProfile& profile, std::string_view page, int status,
                                            const std::vector<std::string>& headers) {
  for (const TRedirectKind kind : profile.RedirectKinds) {
    std::optional<std::string> target;
    switch (kind) {
      case TRedirectKind::FirstHref: target = RedirectTarget(page); break;
      case TRedirectKind::LocationHeader: target = LocationTarget(status, headers); break;
      case TRedirectKind::ScriptLocation: target = ScriptTarget(page); break;
      case TRedirectKind::MetaRefresh: target = MetaRefreshTarget(page); break;
    }
    // Only a kind that finds nothing hands over to the next; an empty target that is found is
    // returned and ends the search.
    if (!target) continue;
    // An empty target is returned as it is, without the base address.
    if (profile.AbsoluteLinks && !target->empty()) *target = Absolute(profile, std::move(*target));
    return target;
  }
  return std::nullopt;
}

}  // namespace vantrel
