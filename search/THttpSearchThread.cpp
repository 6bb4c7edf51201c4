#include "search/THttpSearchThread.h"

#include <chrono>
#include <thread>
#include <utility>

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
  // The object is complete before its thread exists, so Execute always sees
  // every field set.
  auto* worker = new THttpSearchThread(std::move(channel), siteCode, startPage, keysCount, searchInterval,
                                       searchPageCount, std::move(searchKeys), std::move(hooks),
                                       std::move(profile));
  std::thread([worker] {
    worker->Execute();
    delete worker;
  }).detach();
}

void THttpSearchThread::Execute() {
  try {
    if (hooks_.harvest) {
      hooks_.harvest(*this);
    } else if (profile_) {
      Harvest(*profile_);
    } else if (const TSiteProfile* profile = FindProfile(SiteCode)) {
      Harvest(*profile);
    }
  } catch (...) {
    // A failing harvest ends the search like a finished one.
  }
  // The end is announced however the harvest ended; the stop flag goes up
  // before the end notice so that the window sees a finished search.
  channel_->SearchStopped.store(true);
  PostFinished();
}

void THttpSearchThread::PostResult(const std::string& address, int32_t n) {
  channel_->Post({TSearchNotice::Kind::Result, n, address});
}

void THttpSearchThread::PostStatus(int32_t panel, const std::string& text) {
  channel_->Post({TSearchNotice::Kind::Status, panel, text});
}

void THttpSearchThread::PostFinished() { channel_->Post({TSearchNotice::Kind::Finished, 0, {}}); }

THttpClientOptions THttpSearchThread::HttpOptions() const {
  THttpClientOptions options = hooks_.http;
  options.cancel = std::shared_ptr<const std::atomic<bool>>(channel_, &channel_->Abandoned);
  return options;
}

bool THttpSearchThread::SearchStopped() const { return channel_->SearchStopped.load(); }

void THttpSearchThread::WaitInterruptible(uint32_t ms) const {
  using clock = std::chrono::steady_clock;
  const auto end = clock::now() + std::chrono::milliseconds(ms);
  while (!SearchStopped()) {
    const auto now = clock::now();
    if (now >= end) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
    std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(left, std::chrono::milliseconds(20)));
  }
}

}  // namespace vantrel
