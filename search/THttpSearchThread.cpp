#include "search/THttpSearchThread.h"

#include <chrono>
#include <thread>
#include <utility>

#include "search/HarvestRun.h"
#include "search/HarvestSteps.h"
#include "search/LargePages.h"

namespace vantrel {

const TSiteProfile* TSearchRequest::ProfileFor(int32_t siteCode) const {
  for (const TSiteProfile& profile : Batch.Profiles)
    if (profile.SiteCode == siteCode) return &profile;
  for (const TSiteProfile& profile : BatchProfiles)
    if (profile.SiteCode == siteCode) return &profile;
  return FindProfile(siteCode);
}

THttpSearchThread::THttpSearchThread(std::shared_ptr<TNoticeChannel> channel, TSearchRequest request,
                                     TSearchTestHooks hooks)
    : Request(std::move(request)), channel_(std::move(channel)), hooks_(std::move(hooks)) {}

THttpSearchThread::~THttpSearchThread() = default;

void THttpSearchThread::Start(std::shared_ptr<TNoticeChannel> channel, TSearchRequest request, TSearchTestHooks hooks) {
  PrepareAllocatorForLargePages();
  // The object is complete before its thread exists, so Execute always sees
  // every field set.
  auto* worker = new THttpSearchThread(std::move(channel), std::move(request), std::move(hooks));
  std::thread([worker] {
    worker->Execute();
    delete worker;
  }).detach();
}

void THttpSearchThread::Start(std::shared_ptr<TNoticeChannel> channel, int32_t siteCode, int32_t startPage,
                              int32_t keysCount, int32_t searchInterval, int32_t searchPageCount,
                              std::string searchKeys, TSearchTestHooks hooks, std::optional<TSiteProfile> profile) {
  Start(std::move(channel), siteCode, startPage, keysCount, searchInterval, searchPageCount, std::move(searchKeys),
        THarvestSettings{}, TSearchBatch{}, std::move(hooks), std::move(profile));
}

void THttpSearchThread::Start(std::shared_ptr<TNoticeChannel> channel, int32_t siteCode, int32_t startPage,
                              int32_t keysCount, int32_t searchInterval, int32_t searchPageCount,
                              std::string searchKeys, THarvestSettings settings, TSearchBatch batch,
                              TSearchTestHooks hooks, std::optional<TSiteProfile> profile) {
  TSearchRequest request;
  request.SiteCode = siteCode;
  request.Profile = std::move(profile);
  request.SearchKeys = std::move(searchKeys);
  request.StartPage = startPage;
  request.SearchPageCount = searchPageCount;
  request.KeysCount = keysCount;
  request.SearchInterval = searchInterval;
  request.Settings = settings;
  request.Batch = std::move(batch);
  Start(std::move(channel), std::move(request), std::move(hooks));
}

void THttpSearchThread::Execute() {
  // The end notice: nothing done, the batch where it was, unless the
  // harvest says otherwise.
  TSearchNotice notice{TSearchNotice::Kind::Finished, 0, {}};
  notice.resumeKeyword = Request.Batch.ResumeKeyword;
  notice.resumeSite = Request.Batch.ResumeSite;
  notice.resumePage = Request.Batch.ResumePage;
  try {
    if (hooks_.harvest) {
      hooks_.harvest(*this);
    } else {
      THttpClientOptions options = hooks_.http;
      options.cancel = std::shared_ptr<const std::atomic<bool>>(channel_, &channel_->Abandoned);
      // A connection cache for the run keeps resolved names for the run too.
      if (Request.Settings.KeepConnections) options.dnsCacheTimeoutSec = -1;
      // A few seconds after Stop the page in progress is cut short.
      options.stop = std::make_shared<TStopSignal>();
      options.stop->flag = std::shared_ptr<const std::atomic<bool>>(channel_, &channel_->SearchStopped);
      // Each request carries its own service's request form and proxy (see
      // THarvestRun); cookies of cleared verifications go with every request.
      options.initialCookies = Request.Settings.Cookies;
      THarvestRun run(Request, *channel_, std::move(options));
      try {
        run.Run();
      } catch (...) {
        // A failing harvest ends the search like a finished one, with what
        // it did so far.
      }
      run.Describe(notice);
    }
  } catch (...) {
  }
  // The end is announced however the harvest ended; the stop flag goes up
  // before the end notice so that the window sees a finished search.
  notice.stopped = channel_->SearchStopped.exchange(true);
  channel_->Post(std::move(notice));
  // What the search took goes back to the system after the end is
  // announced, so that nobody waits for it.
  ReturnFreedMemory();
}

void THttpSearchThread::PostResult(const std::string& address, int32_t n) {
  channel_->Post({TSearchNotice::Kind::Result, n, address});
}

void THttpSearchThread::PostStatus(int32_t panel, const std::string& text) {
  channel_->Post({TSearchNotice::Kind::Status, panel, text});
}

bool THttpSearchThread::SearchStopped() const { return channel_->SearchStopped.load(); }

void THttpSearchThread::WaitInterruptible(uint32_t ms) const {
  using clock = std::chrono::steady_clock;
  const auto end = clock::now() + std::chrono::milliseconds(ms);
  while (!SearchStopped()) {
    const auto now = clock::now();
    if (now >= end) return;
    // The remaining time at full precision: truncated to milliseconds the
    // last fraction of a millisecond would be a busy loop of zero sleeps.
    const clock::duration left = end - now;
    std::this_thread::sleep_for(std::min<clock::duration>(left, std::chrono::milliseconds(20)));
  }
}

}  // namespace vantrel
