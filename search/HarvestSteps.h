// The text work of the harvest loop, free of any network access: the
// addresses of the result-list pages, the cut at the result area, the link
// scan with its filter and resolution, and the target of a redirect page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Text.h"
#include "search/HttpClient.h"
#include "search/SiteProfile.h"

namespace vantrel {

// `text` with every occurrence of `what` replaced by `with`, letters A to Z
// matched without regard to case. `what` must not be empty.
std::string ReplaceNoCase(std::string_view text, std::string_view what, std::string_view with);

// The profile's base address followed by its query template, with every
// "${Keys}" (any letter case) replaced by `keyword`: byte for byte, or
// percent-encoded when the profile says so.
std::string BuildRunTemplate(const TSiteProfile& profile, std::string_view keyword);

// The number that stands for result-list page `currentPage`. Computed in 64
// bits, so that no start page a user can type overflows it.
int64_t PageValueOf(TPageValue rule, int32_t currentPage);

// The run template with every "${Page}" (any letter case) replaced by the
// page value in decimal, then every blank replaced by "+".
std::string PageAddress(std::string_view runTemplate, int64_t pageValue);

// The part of a result-list page that the link scan reads: everything from
// 20 characters after the first character of the first `marker` on. Empty
// when there is no marker or the text ends before that point.
std::string_view ResultArea(std::string_view pageText, std::string_view marker);

// The result area of the profile: from its area marker as ResultArea cuts
// it up to the first occurrence of its area end (when it names one).
std::string_view ProfileArea(const TSiteProfile& profile, std::string_view pageText);

// The links of a result area in page order, each as the text between the
// link marker (href= and the profile's quote) and the next quote (empty
// when no quote follows).
std::vector<std::string_view> ScanLinks(std::string_view area, char quote);

// The same with a tolerant reading of the link marker: the attribute name
// href in either letter case, standing alone (after a blank, a tab, a line
// end or a quote), blanks allowed around "=", the value in double quotes, in
// apostrophes or unquoted (then up to the next blank or ">").
std::vector<std::string_view> ScanLinksTolerant(std::string_view area);

// The links the profile reads in `area`: with its quote or tolerantly, and
// when the profile names an item start, only inside each item (from the
// item start up to the next item end, or to the end of the area).
std::vector<std::string_view> ScanProfileLinks(const TSiteProfile& profile, std::string_view area);

// `text` percent-encoded: every byte except A-Z a-z 0-9 - . _ ~ as %XX.
std::string PercentEncode(std::string_view text);

// True when the profile's filter lets `link` through: its fragments are
// tested on the lower-cased copy, its keep and skip patterns on the link as
// it stands.
bool PassesFilter(const TSiteProfile& profile, std::string_view link);

// The address to fetch for a link that passed the filter: "&amp;" undone
// and the base address put in front, as the profile says; a profile with
// absolute links resolves a relative link against its base address and
// leaves an absolute one as it is.
std::string ResolveLink(const TSiteProfile& profile, std::string_view link);

// Every address the loop fetches first for the links of `area`, in order:
// scanned, filtered and resolved (resolved, then filtered, for a profile
// that filters resolved addresses).
std::vector<std::string> LinksToFetch(const TSiteProfile& profile, std::string_view area);

// The target of an intermediate redirect page: the text after its first
// href=" up to the next double quote (empty when none follows); nullopt
// when the page holds no href=" at all.
std::optional<std::string> RedirectTarget(std::string_view page);

// The target of an intermediate redirect page by the profile's redirect
// kinds, tried in order; the first that finds one wins. `status` and
// `headers` are those of the answer that brought `page`. A profile with
// absolute links resolves a relative target against its base address.
std::optional<std::string> RedirectTargetOf(const TSiteProfile& profile, std::string_view page, int status,
                                            const std::vector<std::string>& headers);

// True when an answer of the service is its verification page instead of
// the page asked for: a 3xx answer whose Location the profile's block
// pattern matches, or a body holding one of its block markers.
bool IsVerification(const TSiteProfile& profile, int status, const std::vector<std::string>& headers,
                    std::string_view body);

// The address a verification answer sends the user to: the Location of a
// 3xx answer (made absolute against `address`), else `address` itself.
std::string VerificationAddress(const std::string& address, int status, const std::vector<std::string>& headers);

// The request header lines ("Name: value") of the profile, with
// ${BrowserUserAgent} replaced by the browse window's User-Agent; empty
// for the fixed request form.
std::vector<std::string> RequestHeaderLines(const TSiteProfile& profile);

// The proxy of a service's requests: the one the user named (`named`, kind
// Named) for every service; else the desktop's proxy variables for a
// profile that follows them, and no proxy for the others (the built-in
// services).
TProxySetting ProxyFor(const TSiteProfile& profile, const TProxySetting& named);

// The keyword as the profile's address wants it: UTF-8 (exactly as typed)
// or code page 936. `utf8` is the keyword as typed; characters that code
// page 936 lacks become "?" only on the way to such a service.
std::string KeysFor(TKeysForm form, const std::string& utf8);

// The longest wait between two list pages a search takes (one hour).
inline constexpr int32_t kMaxSearchIntervalMs = 3600 * 1000;

// What a search can run with: start page and last page from 1, a keyword
// count from 0, a wait from 0 to kMaxSearchIntervalMs milliseconds. Returns
// the name of the first value outside that ("start", "count", "interval",
// "last"), or nullptr when every value is good.
const char* BadSearchValue(int32_t startPage, int32_t keysCount, int32_t intervalMs, int32_t lastPage);

// Splits a keyword into the pieces that are counted one after the other:
// "+", blanks and control characters separate pieces, a double quote at
// the start of a piece groups up to the next single double quote (a doubled
// one stands for one quote). Empty pieces are left out: they count nothing.
// A double quote that is never closed groups everything after it, up to the
// end of the keyword, into the last piece.
std::vector<std::string> SplitKeys(std::string_view keys);

// How often `piece` can be found and deleted in `text`, searching again
// from the start after every deletion, where the text closes up over each
// deleted occurrence. `text` is left as the deletions leave it. Runs in
// time linear in the text's length plus the piece's length.
int CountAndDeletePiece(std::string& text, std::string_view piece);

}  // namespace vantrel
