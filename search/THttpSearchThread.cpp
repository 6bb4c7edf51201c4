#include "search/THttpSearchThread.h"

#include <chrono>
#include <thread>
#include <utility>

#include "search/CodePage.h"
#include "search/HarvestSteps.h"
#include "search/LargePages.h"

namespace vantrel {

THttpSearchThread::THttpSearchThread(std::shared_ptr<TNoticeChannel> channel, int32_t siteCode, int32_t startPage,
                                     int32_t keysCount, int32_t searchInterval, int32_t searchPageCount,
                                     std::string searchKeys, TSearchTestHooks hooks,
                                     std::optional<TSiteProfile> profile)
    : SiteCode(siteCode),
      CurrentPage(startPage),
      KeysCount(keysCount),
      SearchInterval(searchInterval),
      SearchPageCount(searchPageCount),
      SearchKeys(std::move(searchKeys)),
      channel_(std::move(channel)),
      hooks_(std::move(hooks)),
      profile_(std::move(profile)) {}

THttpSearchThread::~THttpSearchThread() = default;

void THttpSearchThread::Start(std::shared_ptr<TNoticeChannel> channel, int32_t siteCode, int32_t startPage,
                              int32_t keysCount, int32_t searchInterval, int32_t searchPageCount,
                              std::string searchKeys, TSearchTestHooks hooks,
                              std::optional<TSiteProfile> profile) {
  Start(std::move(channel), siteCode, startPage, keysCount, searchInterval, searchPageCount, std::move(searchKeys),
        THarvestSettings{}, TSearchBatch{}, std::move(hooks), std::move(profile));
}

void THttpSearchThread::Start(std::shared_ptr<TNoticeChannel> channel, int32_t siteCode, int32_t startPage,
                              int32_t keysCount, int32_t searchInterval, int32_t searchPageCount,
                              std::string searchKeys, THarvestSettings settings, TSearchBatch batch,
                              TSearchTestHooks hooks, std::optional<TSiteProfile> profile) {
  PrepareAllocatorForLargePages();
  // The object is complete before its thread exists, so Execute always sees
  // every field set.
  auto* worker = new THttpSearchThread(std::move(channel), siteCode, startPage, keysCount, searchInterval,
                                       searchPageCount, std::move(searchKeys), std::move(hooks),
                                       std::move(profile));
  worker->Settings = settings;
  worker->SearchKeysUtf8 = settings.KeysUtf8;
  worker->Batch = std::move(batch);
  std::thread([worker] {
    worker->Execute();
    delete worker;
  }).detach();
}

void THttpSearchThread::Execute() {
  try {
    if (hooks_.harvest) {
      hooks_.harvest(*this);
    } else {
      RunJobs();
    }
  } catch (...) {
    // A failing harvest ends the search like a finished one.
  }
  ReturnFreedMemory();
  // The end is announced however the harvest ended; the stop flag goes up
  // before the end notice so that the window sees a finished search.
  const bool stopped = channel_->SearchStopped.exchange(true);
  PostFinished(stopped);
}

void THttpSearchThread::PostResult(const std::string& address, int32_t n) {
  channel_->Post({TSearchNotice::Kind::Result, n, address});
}

void THttpSearchThread::PostStatus(int32_t panel, const std::string& text) {
  channel_->Post({TSearchNotice::Kind::Status, panel, text});
}

void THttpSearchThread::PostPageStatus(const std::string& text) {
  TSearchNotice notice{TSearchNotice::Kind::Status, 1, text};
  notice.counts = Counts;
  notice.resumeKeyword = Batch.ResumeKeyword;
  notice.resumeSite = Batch.ResumeSite;
  notice.resumePage = Batch.ResumePage;
  channel_->Post(std::move(notice));
}

void THttpSearchThread::PostFinished(bool stopped) {
  TSearchNotice notice{TSearchNotice::Kind::Finished, 0, {}};
  notice.stopped = stopped;
  notice.blockedPage = blockedPage_;
  notice.verifyAddress = verifyAddress_;
  notice.counts = Counts;
  notice.resumeKeyword = Batch.ResumeKeyword;
  notice.resumeSite = Batch.ResumeSite;
  notice.resumePage = Batch.ResumePage;
  channel_->Post(std::move(notice));
}

bool THttpSearchThread::SearchStopped() const { return channel_->SearchStopped.load(); }

bool THttpSearchThread::SearchCancelled() const { return channel_->Abandoned.load(); }

THttpClientOptions THttpSearchThread::HttpOptions() const {
  THttpClientOptions options = hooks_.http;
  options.cancel = std::shared_ptr<const std::atomic<bool>>(channel_, &channel_->Abandoned);
  // A connection pool for the run keeps resolved names for the run too.
  if (Settings.KeepConnections) options.dnsCacheTimeoutSec = -1;
  if (!options.stop) {
    options.stop = std::make_shared<TStopSignal>();
    options.stop->flag = std::shared_ptr<const std::atomic<bool>>(channel_, &channel_->SearchStopped);
  }
  return options;
}

THttpClientOptions THttpSearchThread::RunOptions(const TSiteProfile& profile) const {
  THttpClientOptions options = HttpOptions();
  options.requestHeaders = RequestHeaderLines(profile);
  if (Settings.Proxy.kind == TProxySetting::Kind::Named) options.proxy = Settings.Proxy;
  else options.proxy.kind = profile.DesktopProxy ? TProxySetting::Kind::Desktop : TProxySetting::Kind::None;
  return options;
}

std::string THttpSearchThread::JobKeys(TKeysForm form) const {
  if (form == TKeysForm::Local) return SearchKeys;
  return SearchKeysUtf8.empty() ? LocalToUtf8(SearchKeys) : SearchKeysUtf8;
}

bool THttpSearchThread::Blocked(const TSiteProfile& profile, const THttpClient& client, const std::string& address,
                                std::string_view body) {
  if (!IsVerification(profile, client.ResultCode(), client.Headers(), body)) return false;
  blockedPage_ = address;
  verifyAddress_ = VerificationAddress(address, client.ResultCode(), client.Headers());
  // The blocked page is where the search goes on once the check is done.
  Batch.ResumePage = CurrentPage;
  TSearchNotice notice{TSearchNotice::Kind::Status, 1, UnicodeUtf8ToLocal("服务要求验证: ") + address};
  notice.counts = Counts;
  notice.resumeKeyword = Batch.ResumeKeyword;
  notice.resumeSite = Batch.ResumeSite;
  notice.resumePage = Batch.ResumePage;
  notice.blockedPage = blockedPage_;
  notice.verifyAddress = verifyAddress_;
  channel_->Post(std::move(notice));
  return true;
}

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
