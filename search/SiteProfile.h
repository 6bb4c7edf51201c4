// What differs between the five web services the search can walk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

enum class TKeysForm { Utf8, Local };
enum class TPageValue { TenPerPage, PageMinusOne, PageNumber };
enum class TLinkFilterKind { SkipIfContains, KeepIfContains };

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

  // "http://" followed by the host, no trailing slash.
  std::string BaseAddress() const { return "http://" + Host; }
};

// The five profiles, in increasing order of SiteCode.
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
