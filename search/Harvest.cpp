#include <limits>

#include "search/CodePage.h"
#include "search/HarvestSteps.h"
#include "search/THttpSearchThread.h"

namespace vantrel {

namespace {

// "当前搜索页面: " in code page 936: the text of status panel 1 before the page number.
constexpr char kPageStatusPrefix[] = "\xB5\xB1\xC7\xB0\xCB\xD1\xCB\xF7\xD2\xB3\xC3\xE6: ";

}  // namespace

void THttpSearchThread::Harvest(const TSiteProfile& profile) {
  // The two clients live exactly as long as the run: one for the result-list
  // pages, which keeps its connection to the service between pages, and one
  // for everything the links lead to.
  THttpClient listClient(HttpOptions());
  THttpClient pageClient(HttpOptions());
  int32_t found = 0;

  const std::string addressKeys = profile.KeysInAddress == TKeysForm::Utf8 ? LocalToUtf8(SearchKeys) : SearchKeys;
  const std::string countKeys = profile.KeysInCount == TKeysForm::Utf8 ? LocalToUtf8(SearchKeys) : SearchKeys;
  const std::string runTemplate = BuildRunTemplate(profile, addressKeys);

  while (!SearchStopped()) {
    const std::string pageAddress = PageAddress(runTemplate, PageValueOf(profile.PageValue, CurrentPage));

    // A negative interval is a very long wait; Stop cuts any wait short.
    WaitInterruptible(static_cast<uint32_t>(SearchInterval));

    std::string listText = FetchText(listClient, pageAddress);
    if (profile.ListIsUtf8) listText = Utf8ToLocal(listText);

    // A page once begun is finished, all its links included, whatever Stop
    // says meanwhile.
    for (const std::string& link : LinksToFetch(profile, ResultArea(listText, profile.AreaMarker))) {
      std::string address = link;
      std::string resultText = FetchText(pageClient, address);
      if (profile.ViaRedirect) {
        std::optional<std::string> target =
            RedirectTargetOf(profile, resultText, pageClient.ResultCode(), pageClient.Headers());
        if (!target) continue;
        address = std::move(*target);
        resultText = FetchText(pageClient, address);
      }
      if (CountKeys(resultText, countKeys) >= KeysCount) PostResult(address, ++found);
    }

    // The page after the largest page number does not exist: the run ends
    // there instead of wrapping round to negative page numbers.
    const bool lastPossible = CurrentPage == std::numeric_limits<int32_t>::max();
    const int64_t nextPage = static_cast<int64_t>(CurrentPage) + 1;
    if (!lastPossible) CurrentPage = static_cast<int32_t>(nextPage);
    PostStatus(1, kPageStatusPrefix + std::to_string(nextPage));
    if (lastPossible || CurrentPage > SearchPageCount) break;
  }
}

}  // namespace vantrel
