#include "search/SiteProfile.h"

#include <algorithm>

namespace vantrel {

const std::vector<TSiteProfile>& SiteProfiles() {
  // Filled in with the five services by the harvesting work.
  static const std::vector<TSiteProfile> profiles = [] {
    std::vector<TSiteProfile> p(5);
    const char* hosts[] = {"www.baidu.com", "tieba.baidu.com", "zhidao.baidu.com", "iask.sina.com.cn",
                           "ks.cn.yahoo.com"};
    const char* selectors[] = {"w.baidu", "a.baidu", "o.baidu", "iask.", "ks.cn.yahoo"};
    const char* names[] = {"百度搜索", "百度贴吧", "百度知道", "新浪爱问", "雅虎知识"};
    const int32_t codes[] = {1127, 1128, 1129, 1131, 1132};
    for (int i = 0; i < 5; ++i) {
      p[i].SiteCode = codes[i];
      p[i].Host = hosts[i];
      p[i].Selector = selectors[i];
      p[i].Name = names[i];
    }
    return p;
  }();
  return profiles;
}

const TSiteProfile* FindProfile(int32_t siteCode) {
  for (const TSiteProfile& p : SiteProfiles())
    if (p.SiteCode == siteCode) return &p;
  return nullptr;
}

std::string AddressListEntry(const TSiteProfile& profile) {
  return profile.BaseAddress() + " (" + profile.Name + ")";
}

int32_t SelectSiteCode(const std::string& entryText) {
  std::string lower = entryText;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c); });
  int32_t code = 0;
  for (const TSiteProfile& p : SiteProfiles())
    if (!p.Selector.empty() && lower.find(p.Selector) != std::string::npos) code = p.SiteCode;
  return code;
}

}  // namespace vantrel
