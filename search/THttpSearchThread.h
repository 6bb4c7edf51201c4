// The background worker that runs one search.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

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

// The settings of a search beyond the six values the window has always
// passed. The defaults are one request at a time over the connections of
// two clients, one keyword on one service.
struct THarvestSettings {
  THarvestSettings() = default;
  THarvestSettings(int32_t connections, int32_t perHostCap, bool keepConnections)
      : Connections(connections), PerHostCap(perHostCap), KeepConnections(keepConnections) {}

  int32_t Connections = 1;       // result links fetched at once (1 to 16)
  int32_t PerHostCap = 4;        // at most this many of them on one host
  bool KeepConnections = false;  // one connection pool and DNS cache for the run
  // The proxy the user named (kind None: none named; then a profile that
  // follows the desktop's proxy variables does so, the others use none).
  TProxySetting Proxy;
  // Cookies the run starts with, per host: "name=value" pairs, such as
  // those a verification page set in the browse window.
  std::map<std::string, std::vector<std::string>> Cookies;
  // The single search's keyword as typed (UTF-8); when empty it is made
  // from the code page 936 keyword.
  std::string KeysUtf8;
};

// A batch: every keyword on every service, keyword by keyword, as one job
// whose results accumulate. Empty lists run the single search of the six
// values.
struct TSearchBatch {
  std::vector<std::string> Keywords;  // code page 936
  // The same keywords as typed (UTF-8), for the services that take UTF-8;
  // when empty they are made from Keywords.
  std::vector<std::string> KeywordsUtf8;
  std::vector<int32_t> SiteCodes;
  // The profiles of the site codes, as the program's profile set has them;
  // a code without a profile here uses the built-in one.
  std::vector<TSiteProfile> Profiles;
  // Where a stopped batch goes on: the pair (keyword, service) and the
  // list page to search first for it.
  size_t ResumeKeyword = 0;
  size_t ResumeSite = 0;
  int32_t ResumePage = 0;  // 0: the start page
  // Addresses already listed, which are not reported again, and the number
  // of the last result listed.
  std::unordered_set<std::string> Known;
  int32_t Found = 0;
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
  // The same with the further settings and, when its lists are not empty,
  // a batch (on the built-in profiles of its site codes) instead of the
  // single search.
  static void Start(std::shared_ptr<TNoticeChannel> channel, int32_t siteCode, int32_t startPage,
                    int32_t keysCount, int32_t searchInterval, int32_t searchPageCount, std::string searchKeys,
                    THarvestSettings settings, TSearchBatch batch, TSearchTestHooks hooks = {},
                    std::optional<TSiteProfile> profile = std::nullopt);

  ~THttpSearchThread();

  int32_t SiteCode;
  int32_t CurrentPage;
  int32_t KeysCount;
  int32_t SearchInterval;
  int32_t SearchPageCount;
  std::string SearchKeys;  // code page 936, exactly as typed
  // The keyword as typed (UTF-8); when empty it is made from SearchKeys.
  std::string SearchKeysUtf8;
  THarvestSettings Settings;
  TSearchBatch Batch;
  TSearchCounts Counts;    // of the whole run

  // Runs one search with `profile`; returns when the run ends. Raises nothing.
  void Harvest(const TSiteProfile& profile);

  // Keyword occurrence count of `keys` in `pageText` (both byte strings in
  // the same encoding).
  static int CountKeys(std::string_view pageText, std::string_view keys);

  // Notices to the user-interface thread, applied there in the order sent.
  void PostResult(const std::string& address, int32_t n);
  void PostStatus(int32_t panel, const std::string& text);
  // A page status with the counts of the run so far.
  void PostPageStatus(const std::string& text);
  // `stopped`: Stop ended the search before its end.
  void PostFinished(bool stopped = false);

  bool SearchStopped() const;
  bool SearchCancelled() const;
  // Waits up to `ms` milliseconds (an unsigned 32-bit count); returns early
  // when SearchStopped is set or found set.
  void WaitInterruptible(uint32_t ms) const;

  // The options of the run's clients: the test hooks' settings, cancelled
  // when the search is abandoned, cut short a few seconds after Stop.
  THttpClientOptions HttpOptions() const;
  // The same with the request headers of `profile` and the proxy it uses.
  THttpClientOptions RunOptions(const TSiteProfile& profile) const;

  // When the service asked for a verification: the page that was blocked
  // and the verification page to open; empty otherwise.
  const std::string& BlockedPage() const { return blockedPage_; }

 private:
  THttpSearchThread(std::shared_ptr<TNoticeChannel> channel, int32_t siteCode, int32_t startPage,
                    int32_t keysCount, int32_t searchInterval, int32_t searchPageCount, std::string searchKeys,
                    TSearchTestHooks hooks, std::optional<TSiteProfile> profile);
  void Execute();

  // The batch, or the single search, job by job.
  void RunJobs();
  // Reports `address` unless it is already listed; in a batch with the row's
  // keyword and service.
  void Report(const std::string& address);
  // Fetches the result links of one list page, several at once, and
  // reports the results in the order of the links.
  void FetchLinksOverlapped(const TSiteProfile& profile, const std::vector<std::string>& links,
                            const std::string& countKeys, class TFetchPool& pool);

  // When `client`'s last answer, brought by `address`, is the service's
  // verification: records it, keeps the page as the resume point, tells
  // the window and returns true.
  bool Blocked(const TSiteProfile& profile, const THttpClient& client, const std::string& address,
               std::string_view body);
  // The keyword in the form `form` of the job under way.
  std::string JobKeys(TKeysForm form) const;

  std::shared_ptr<TNoticeChannel> channel_;
  std::string blockedPage_;
  std::string verifyAddress_;
  std::string jobKeyword_;  // the batch keyword being searched
  int32_t jobSite_ = 0;
  bool batch_ = false;
  TSearchTestHooks hooks_;
  std::optional<TSiteProfile> profile_;
};

}  // namespace vantrel
