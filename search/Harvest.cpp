#include <algorithm>
#include <limits>
#include <memory>

#include "search/CodePage.h"
#include "search/FetchPool.h"
#include "search/HarvestSteps.h"
#include "search/LargePages.h"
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
  const THttpClientOptions options = RunOptions(profile);
  THttpClient listClient(options);
  THttpClient pageClient(options);
  // Cookies the user's browser got for the service (a cleared verification)
  // go with the requests of both.
  for (const auto& [host, pairs] : Settings.Cookies) {
    listClient.AddCookies(host, pairs);
    pageClient.AddCookies(host, pairs);
  }
  // With connections kept, every request of the run goes through one pool,
  // which keeps the connections and resolved names from page to page.
  // Overlapped fetches without it get a fresh pool for each list page.
  const TFetchPoolLimits limits{Settings.Connections, Settings.PerHostCap};
  std::unique_ptr<TFetchPool> runPool;
  if (Settings.KeepConnections) runPool = std::make_unique<TFetchPool>(options, limits, pageClient);
  const bool overlapped = Settings.KeepConnections || Settings.Connections > 1;

  const std::string addressKeys = JobKeys(profile.KeysInAddress);
  const std::string countKeys = JobKeys(profile.KeysInCount);
  const std::string runTemplate = BuildRunTemplate(profile, addressKeys);

  while (!SearchStopped()) {
    const std::string pageAddress = PageAddress(runTemplate, PageValueOf(profile.PageValue, CurrentPage));

    // A negative interval is a very long wait; Stop cuts any wait short.
    WaitInterruptible(static_cast<uint32_t>(SearchInterval));
    if (SearchCancelled()) return;

    bool ok = false;
    std::string listText =
        runPool ? runPool->FetchOne(listClient, pageAddress, ok) : FetchText(listClient, pageAddress, ok);
    if (!ok) ++Counts.failed;
    if (SearchCancelled()) return;
    // A verification instead of the list: the search pauses at this page.
    if (Blocked(profile, listClient, pageAddress, listText)) return;
    if (profile.ListIsUtf8) listText = Utf8ToLocal(listText);

    // A page once begun is finished, all its links included, whatever Stop
    // says meanwhile; only a second Stop abandons it.
    const std::vector<std::string> links = LinksToFetch(profile, ProfileArea(profile, listText));
    if (overlapped) {
      if (runPool) {
        FetchLinksOverlapped(profile, links, countKeys, *runPool);
      } else {
        TFetchPool pagePool(options, limits, pageClient);
        FetchLinksOverlapped(profile, links, countKeys, pagePool);
      }
    } else {
      for (const std::string& link : links) {
        if (SearchCancelled()) return;
        ++Counts.linksChecked;
        std::string address = link;
        std::string resultText = FetchText(pageClient, address, ok);
        if (!ok) ++Counts.failed;
        if (profile.ViaRedirect && Blocked(profile, pageClient, address, resultText)) return;
        if (profile.ViaRedirect) {
          std::optional<std::string> target =
              RedirectTargetOf(profile, resultText, pageClient.ResultCode(), pageClient.Headers());
          if (!target) continue;
          address = std::move(*target);
          resultText = FetchText(pageClient, address, ok);
          if (!ok) ++Counts.failed;
        }
        if (CountKeys(resultText, countKeys) >= KeysCount) Report(address);
      }
    }
    // The pages of this list are done: what they took goes back to the
    // system, however large they were.
    ReturnFreedMemory();
    if (SearchCancelled() || !blockedPage_.empty()) return;

    // The page after the largest page number does not exist: the run ends
    // there instead of wrapping round to negative page numbers.
    const bool lastPossible = CurrentPage == std::numeric_limits<int32_t>::max();
    const int64_t nextPage = static_cast<int64_t>(CurrentPage) + 1;
    if (!lastPossible) CurrentPage = static_cast<int32_t>(nextPage);
    ++Counts.pagesDone;
    const bool last = lastPossible || CurrentPage > SearchPageCount;
    if (batch_) {
      Batch.ResumePage = last ? 0 : CurrentPage;
      if (last && ++Batch.ResumeSite >= Batch.SiteCodes.size()) {
        Batch.ResumeSite = 0;
        ++Batch.ResumeKeyword;
      }
    }
    PostPageStatus(kPageStatusPrefix + std::to_string(nextPage));
    if (last) break;
  }
}

void THttpSearchThread::FetchLinksOverlapped(const TSiteProfile& profile, const std::vector<std::string>& links,
                                             const std::string& countKeys, TFetchPool& pool) {
  struct Link {
    std::string address;
    bool redirected = false;
    bool done = false;
    bool hit = false;
  };
  std::vector<Link> state(links.size());
  size_t reported = 0;
  // A verification answer to link `blockedAt`: nothing from it on is
  // reported, and the list page is searched again once it is cleared.
  size_t blockedAt = links.size();
  // Results go out in the order of the links on the page, each as soon as
  // every link before it is done, so that the table is the same as with one
  // request at a time.
  auto reportReady = [&] {
    for (; reported < blockedAt && state[reported].done; ++reported)
      if (state[reported].hit) Report(state[reported].address);
  };
  for (size_t i = 0; i < links.size(); ++i) {
    state[i].address = links[i];
    pool.Add(i, links[i]);
    ++Counts.linksChecked;
  }
  const bool complete = pool.Run([&](size_t i, const std::string& address, std::string text, bool ok,
                                     const THttpClient& client) {
    if (!ok) ++Counts.failed;
    Link& link = state[i];
    if (blockedAt < links.size()) return;
    if (profile.ViaRedirect && !link.redirected && Blocked(profile, client, address, text)) {
      blockedAt = i;
      reportReady();
      return;
    }
    if (profile.ViaRedirect && !link.redirected) {
      std::optional<std::string> target = RedirectTargetOf(profile, text, client.ResultCode(), client.Headers());
      if (target) {
        link.redirected = true;
        link.address = *target;
        pool.Add(i, std::move(*target));
        return;
      }
      link.done = true;
    } else {
      link.address = address;
      link.hit = CountKeys(text, countKeys) >= KeysCount;
      link.done = true;
    }
    reportReady();
  });
  if (complete) return;
  // Abandoned by a second Stop: the results already found are kept.
  for (; reported < blockedAt; ++reported)
    if (state[reported].done && state[reported].hit) Report(state[reported].address);
}

void THttpSearchThread::Report(const std::string& address) {
  if (batch_ && !Batch.Known.insert(address).second) {
    ++Counts.duplicates;
    return;
  }
  ++Counts.found;
  TSearchNotice notice{TSearchNotice::Kind::Result, ++Batch.Found, address};
  if (batch_) {
    notice.keyword = jobKeyword_;
    notice.siteCode = jobSite_;
  }
  channel_->Post(std::move(notice));
}

void THttpSearchThread::RunJobs() {
  batch_ = !Batch.Keywords.empty() && !Batch.SiteCodes.empty();
  const int64_t pagesPerJob = std::max<int64_t>(1, int64_t{SearchPageCount} - CurrentPage + 1);
  if (!batch_) {
    Counts.pagesPlanned = pagesPerJob;
    if (profile_) Harvest(*profile_);
    else if (const TSiteProfile* profile = FindProfile(SiteCode)) Harvest(*profile);
    return;
  }
  const int32_t startPage = CurrentPage;
  const size_t jobs = Batch.Keywords.size() * Batch.SiteCodes.size();
  const size_t firstJob = Batch.ResumeKeyword * Batch.SiteCodes.size() + Batch.ResumeSite;
  if (firstJob >= jobs) return;
  Counts.pagesPlanned = static_cast<int64_t>(jobs - firstJob) * pagesPerJob;
  if (Batch.ResumePage > 0)
    Counts.pagesPlanned -= std::min<int64_t>(pagesPerJob - 1, std::max<int64_t>(0, int64_t{Batch.ResumePage} - startPage));
  while (!SearchStopped() && Batch.ResumeKeyword < Batch.Keywords.size()) {
    jobKeyword_ = Batch.Keywords[Batch.ResumeKeyword];
    SearchKeysUtf8 =
        Batch.ResumeKeyword < Batch.KeywordsUtf8.size() ? Batch.KeywordsUtf8[Batch.ResumeKeyword] : std::string();
    jobSite_ = Batch.SiteCodes[Batch.ResumeSite];
    SearchKeys = jobKeyword_;
    SiteCode = jobSite_;
    CurrentPage = Batch.ResumePage > 0 ? Batch.ResumePage : startPage;
    const auto listed = std::find_if(Batch.Profiles.begin(), Batch.Profiles.end(),
                                     [&](const TSiteProfile& p) { return p.SiteCode == SiteCode; });
    const TSiteProfile* profile = listed != Batch.Profiles.end() ? &*listed : FindProfile(SiteCode);
    if (!profile) {
      // A service this build does not know is passed over.
      Counts.pagesPlanned -= pagesPerJob;
      Batch.ResumePage = 0;
      if (++Batch.ResumeSite >= Batch.SiteCodes.size()) {
        Batch.ResumeSite = 0;
        ++Batch.ResumeKeyword;
      }
      continue;
    }
    Harvest(*profile);
    if (SearchCancelled() || !blockedPage_.empty()) return;
  }
}

}  // namespace vantrel
