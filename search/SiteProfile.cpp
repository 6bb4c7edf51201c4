/*
 * Keeps the five built-in service profiles as a table built once, with lookups over it by site
 * code and by address-list text, and builds an entry's text. It also compiles the RE2 link
 * patterns a profile can carry. SiteProfiles makes the table on its first call and every lookup
 * walks it in SiteCode order, so SelectSiteCode's rule that the last match wins depends on that
 * order.
 */
#include "search/SiteProfile.h"

#include <re2/re2.h>

#include <algorithm>

#include "base/ServiceHosts.h"
#include "base/Text.h"

namespace vantrel {

namespace {

// One row per service, in increasing order of SiteCode.
std::vector<TSiteProfile> BuildProfiles() {
  using enum TKeysForm;
  using enum TPageValue;
  using enum TLinkFilterKind;
  // clang-format off
  return {
      {.SiteCode = 1127, .Name = "百度搜索", .Host = kWebSearchHost, .Selector = "w.baidu",
       .QueryTemplate = "/s?wd=${Keys}&pn=${Page}&tn=baiduhome_pg&ie=utf-8",
       .KeysInAddress = Utf8, .PageValue = TenPerPage, .ListIsUtf8 = true,
       .AreaMarker = "id=\"content_left\"", .LinkQuote = '"',
       .LinkFilter = SkipIfContains, .LinkFilterFragments = {kPageCacheFragment},
       .UnescapeAmp = false, .PrefixBase = false, .ViaRedirect = true, .KeysInCount = Local},
      {.SiteCode = 1128, .Name = "百度贴吧", .Host = kForumHost, .Selector = "a.baidu",
       .QueryTemplate = "/f/search/res?isnew=1&kw=&qw=${Keys}&rn=10&un=&sm=1&sd=&ed=&pn=${Page}",
       .KeysInAddress = Local, .PageValue = TenPerPage, .ListIsUtf8 = false,
       .AreaMarker = "class=\"s_post_list\"", .LinkQuote = '"',
       .LinkFilter = KeepIfContains, .LinkFilterFragments = {"cid="},
       .UnescapeAmp = true, .PrefixBase = true, .ViaRedirect = false, .KeysInCount = Local},
      {.SiteCode = 1129, .Name = "百度知道", .Host = kAnswersHost, .Selector = "o.baidu",
       .QueryTemplate = "/search?word=${Keys}&lm=0&rn=10&sort=0&ie=gbk&pn=${Page}",
       .KeysInAddress = Local, .PageValue = TenPerPage, .ListIsUtf8 = false,
       .AreaMarker = "class=\"result-item\"", .LinkQuote = '"',
       .LinkFilter = KeepIfContains, .LinkFilterFragments = {"/question/"},
       .UnescapeAmp = false, .PrefixBase = false, .ViaRedirect = false, .KeysInCount = Local},
      {.SiteCode = 1131, .Name = "新浪爱问", .Host = kAskHost, .Selector = "iask.",
       .QueryTemplate = "/search_engine/search_knowledge_engine.php?key=${Keys}&classid=0&type=3"
                        "&ps=2130770162&pf=2130770155&g_time=&tag=0&site=5&page=${Page}",
       .KeysInAddress = Local, .PageValue = PageMinusOne, .ListIsUtf8 = false,
       .AreaMarker = "&g_time=y\"", .LinkQuote = '"',
       .LinkFilter = SkipIfContains, .LinkFilterFragments = {kForeignEngineFragment, "/search?", "/interstitial?"},
       .UnescapeAmp = false, .PrefixBase = false, .ViaRedirect = false, .KeysInCount = Local},
      {.SiteCode = 1132, .Name = "雅虎知识", .Host = kKnowledgeHost, .Selector = "ks.cn.yahoo",
       .QueryTemplate = "/search.php?keyword=${Keys}&page=${Page}",
       .KeysInAddress = Utf8, .PageValue = PageNumber, .ListIsUtf8 = true,
       .AreaMarker = "tabswitch-content\"", .LinkQuote = '\'',
       .LinkFilter = KeepIfContains, .LinkFilterFragments = {"/question/"},
       .UnescapeAmp = false, .PrefixBase = true, .ViaRedirect = false, .KeysInCount = Utf8},
  };
  // clang-format on
}

}  // namespace

// `out` is reset first, so an empty text and a failed compile both leave the empty pattern;
// `error` is written only on failure. Logging is switched off so RE2's reason reaches the caller
// through `error` only. The shared_ptr lets copies of a profile share one compiled expression.
bool CompileLinkPattern(const std::string& text, TLinkPattern& out, std::string& error) {
  out = TLinkPattern{};
  if (text.empty()) return true;
  RE2::Options options;
  options.set_log_errors(false);
  auto compiled = std::make_shared<const re2::RE2>(text, options);
  if (!compiled->ok()) {
    error = compiled->error();
    return false;
  }
  // The text is kept only together with a compiled expression, so `text` is never set without
  // `compiled`.
  out.text = text;
  out.compiled = std::move(compiled);
  return true;
}

const std::vector<TSiteProfile>& SiteProfiles() {
  // A function-local static: built once, on the first call, and the returned reference stays valid
  // for the whole run. DesktopProxy is cleared here against the member default of true.
  static const std::vector<TSiteProfile> profiles = [] {
    std::vector<TSiteProfile> built = BuildProfiles();
    // The built-in services keep their fixed request form: a proxy only
    // when the user names one.
    for (TSiteProfile& p : built) p.DesktopProxy = false;
    return built;
  }();
  return profiles;
}

// Looks only at the built-in table: a code that only a profile file adds, or one such as 0 or
// 1130, gives nullptr.
const TSiteProfile* FindProfile(int32_t siteCode) {
  for (const TSiteProfile& p : SiteProfiles())
    if (p.SiteCode == siteCode) return &p;
  return nullptr;
}

std::string AddressListEntry(const TSiteProfile& profile) { return profile.BaseAddress() + " (" + profile.Name + ")"; }

// Only the entry text is lower-cased, so selectors must be stored in lower case. The loop does not
// stop at a match: a text holding the selectors of both 1127 and 1129 gives 1129. An empty
// selector is passed over, since find("") would match every text.
int32_t SelectSiteCode(const std::string& entryText) {
  const std::string lower = LowerAscii(entryText);
  int32_t code = 0;
  for (const TSiteProfile& p : SiteProfiles())
    if (!p.Selector.empty() && lower.find(p.Selector) != std::string::npos) code = p.SiteCode;
  return code;
}

}  // namespace vantrel
