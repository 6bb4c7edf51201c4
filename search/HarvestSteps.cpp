#include "search/HarvestSteps.h"

#include <algorithm>

namespace vantrel {

namespace {

constexpr size_t kAreaOffset = 20;  // the scan starts this far after the marker's first character

bool Contains(std::string_view text, std::string_view fragment) { return text.find(fragment) != std::string_view::npos; }

}  // namespace

std::string ReplaceNoCase(std::string_view text, std::string_view what, std::string_view with) {
  const std::string lowerText = LowerAscii(text);
  const std::string lowerWhat = LowerAscii(what);
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t at = lowerText.find(lowerWhat); at != std::string::npos; at = lowerText.find(lowerWhat, from)) {
    out.append(text.substr(from, at - from));
    out.append(with);
    from = at + what.size();
  }
  out.append(text.substr(from));
  return out;
}

std::string BuildRunTemplate(const TSiteProfile& profile, std::string_view keyword) {
  return ReplaceNoCase(profile.BaseAddress() + profile.QueryTemplate, "${Keys}", keyword);
}

int64_t PageValueOf(TPageValue rule, int32_t currentPage) {
  const int64_t page = currentPage;
  switch (rule) {
    case TPageValue::TenPerPage:
      return 10 * (page - 1);
    case TPageValue::PageMinusOne:
      return page - 1;
    case TPageValue::PageNumber:
      break;
  }
  return page;
}

std::string PageAddress(std::string_view runTemplate, int64_t pageValue) {
  std::string address = ReplaceNoCase(runTemplate, "${Page}", std::to_string(pageValue));
  std::replace(address.begin(), address.end(), ' ', '+');
  return address;
}

std::string_view ResultArea(std::string_view pageText, std::string_view marker) {
  const size_t at = pageText.find(marker);
  if (at == std::string_view::npos || pageText.size() - at < kAreaOffset) return {};
  return pageText.substr(at + kAreaOffset);
}

std::vector<std::string_view> ScanLinks(std::string_view area, char quote) {
  const std::string marker = std::string("href=") + quote;
  std::vector<std::string_view> links;
  for (size_t at = area.find(marker); at != std::string_view::npos; at = area.find(marker)) {
    area.remove_prefix(at + marker.size());
    const size_t end = area.find(quote);
    // Without a closing quote the link is empty; the rest of the text is
    // still searched for further markers.
    links.push_back(end == std::string_view::npos ? std::string_view() : area.substr(0, end));
  }
  return links;
}

bool PassesFilter(const TSiteProfile& profile, std::string_view link) {
  const std::string lower = LowerAscii(link);
  const bool found = std::any_of(profile.LinkFilterFragments.begin(), profile.LinkFilterFragments.end(),
                                 [&](const std::string& fragment) { return Contains(lower, fragment); });
  return profile.LinkFilter == TLinkFilterKind::SkipIfContains ? !found : found;
}

std::string ResolveLink(const TSiteProfile& profile, std::string_view link) {
  std::string address = profile.UnescapeAmp ? ReplaceNoCase(link, "&amp;", "&") : std::string(link);
  if (profile.PrefixBase) address.insert(0, profile.BaseAddress());
  return address;
}

std::vector<std::string> LinksToFetch(const TSiteProfile& profile, std::string_view area) {
  std::vector<std::string> out;
  for (std::string_view link : ScanLinks(area, profile.LinkQuote))
    if (PassesFilter(profile, link)) out.push_back(ResolveLink(profile, link));
  return out;
}

std::optional<std::string> RedirectTarget(std::string_view page) {
  constexpr std::string_view kMarker = "href=\"";
  const size_t at = page.find(kMarker);
  if (at == std::string_view::npos) return std::nullopt;
  page.remove_prefix(at + kMarker.size());
  const size_t end = page.find('"');
  return std::string(end == std::string_view::npos ? std::string_view() : page.substr(0, end));
}

}  // namespace vantrel
