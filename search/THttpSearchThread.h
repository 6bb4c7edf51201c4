// The background worker that runs one search.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "search/HttpClient.h"
#include "search/NoticeChannel.h"
#include "search/SiteProfile.h"

namespace vantrel {

class THttpSearchThread;

// Settings that tests change and users cannot: the HTTP options of the two
// clients of a run (loopback mapping, short time-outs) and a replacement for
// the harvest loop.
struct TSearchTestHooks {
  THttpClientOptions http;
  std::function<void(THttpSearchThread&)> harvest;
};

class THttpSearchThread {
 public:
  // Creates a worker with the six values in this order and starts its thread
  // once construction has completed. The worker frees itself when Execute
  // returns; the caller keeps no reference to it. The run uses `profile`
  // when given (a copy: a reload of the profile file does not touch a
  // running search), else the built-in profile with the site code.
  static void Start(std::shared_ptr<TNoticeChannel> channel, int32_t siteCode, int32_t startPage,
                    int32_t keysCount, int32_t searchInterval, int32_t searchPageCount, std::string searchKeys,
                    TSearchTestHooks hooks = {}, std::optional<TSiteProfile> profile = std::nullopt);

  ~THttpSearchThread();

  int32_t SiteCode;
  int32_t CurrentPage;
  int32_t KeysCount;
  int32_t SearchInterval;
  int32_t SearchPageCount;
  std::string SearchKeys;  // code page 936, exactly as typed

  // Runs one search with `profile`; returns when the run ends. Raises nothing.
  void Harvest(const TSiteProfile& profile);

  // Keyword occurrence count of `keys` in `pageText` (both byte strings in
  // the same encoding).
  static int CountKeys(std::string_view pageText, std::string_view keys);

  // Notices to the user-interface thread, applied there in the order sent.
  void PostResult(const std::string& address, int32_t n);
  void PostStatus(int32_t panel, const std::string& text);
  void PostFinished();

  bool SearchStopped() const;
  // Waits up to `ms` milliseconds (an unsigned 32-bit count); returns early
  // when SearchStopped is set or found set.
  void WaitInterruptible(uint32_t ms) const;

  // The options of the run's clients: the test hooks' settings, cancelled
  // when the search is abandoned.
  THttpClientOptions HttpOptions() const;

 private:
  THttpSearchThread(std::shared_ptr<TNoticeChannel> channel, int32_t siteCode, int32_t startPage,
                    int32_t keysCount, int32_t searchInterval, int32_t searchPageCount, std::string searchKeys,
                    TSearchTestHooks hooks, std::optional<TSiteProfile> profile);
  void Execute();

  std::shared_ptr<TNoticeChannel> channel_;
  TSearchTestHooks hooks_;
  std::optional<TSiteProfile> profile_;
};

}  // namespace vantrel
