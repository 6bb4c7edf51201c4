// The scan of a result-list page for each of the five services and the
// present-day profiles: the result area, the links with their filter and
// resolution, and the redirect target.
// The first byte picks the profile.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "search/CodePage.h"
#include "search/HarvestSteps.h"
#include "search/ProfileFile.h"
#include "search/SiteProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The built-in profiles and the present-day ones (tolerant scan, items,
  // patterns, every redirect kind).
  static const std::vector<vantrel::TSiteProfile> profiles = [] {
    vantrel::TProfileSet set;
    std::string error;
    if (!set.AddFile(vantrel::PresentDayProfilesText(), vantrel::kPresentDayProfilesName, error)) std::abort();
    return set.Profiles();
  }();
  const vantrel::TSiteProfile& profile = profiles[data[0] % profiles.size()];
  std::string page(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (profile.ListIsUtf8) page = vantrel::Utf8ToLocal(page);
  const std::string_view area = vantrel::ResultArea(page, profile.AreaMarker);
  if (area.size() > page.size()) std::abort();
  for (const std::string& link : vantrel::LinksToFetch(profile, area)) {
    if (profile.PrefixBase && link.rfind(profile.BaseAddress(), 0) != 0) std::abort();
    (void)vantrel::RedirectTarget(link);
  }
  (void)vantrel::RedirectTarget(page);
  (void)vantrel::RedirectTargetOf(profile, page, 302, {std::string("Location:") + page.substr(0, 64)});
  return 0;
}
