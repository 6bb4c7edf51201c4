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

// How a search fetches. The defaults are one request at a time, the
// result-list pages over a connection of their own.
struct THarvestSettings {
  THarvestSettings() = default;
  THarvestSettings(int32_t connections, int32_t perHostCap, bool keepConnections)
      : Connections(connections), PerHostCap(perHostCap), KeepConnections(keepConnections) {}

  int32_t Connections = 1;       // requests in flight at once (1 to 16); above 1 the next
                                 // result-list page overlaps the links of the one before
  int32_t PerHostCap = 4;        // at most this many of them on one host
  bool KeepConnections = false;  // one connection cache and DNS cache for the run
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
// whose results accumulate. Empty lists run the single search.
struct TSearchBatch {
  std::vector<std::string> Keywords;  // code page 936
  // The same keywords as typed (UTF-8), for the services that take UTF-8;
  // when empty they are made from Keywords.
  std::vector<std::string> KeywordsUtf8;
  std::vector<int32_t> SiteCodes;
  // The profiles of the site codes, as the program's profile set has them
  // (looked up before the search's BatchProfiles and the built-in ones).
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
  // When set, called on the worker's thread after each list page's status
  // notice and before the next page: a caller that keeps the batch's state
  // (the position and the rows of that notice) waits there until it is kept,
  // so that no page is searched before the one before it is safe.
  std::function<void()> AfterPage;
};

// One search, as the worker is handed it: a value, copied when the worker
// starts, that nothing changes while it runs.
struct TSearchRequest {
  int32_t SiteCode = 0;  // the service of the single search
  // Its profile (a copy: a reload of the profile file does not touch a
  // running search); none: the built-in profile of SiteCode.
  std::optional<TSiteProfile> Profile;
  std::string SearchKeys;       // code page 936, exactly as typed
  int32_t StartPage = 1;        // the first result-list page
  int32_t SearchPageCount = 1;  // the last result-list page
  int32_t KeysCount = 3;        // occurrences a page needs to be listed
  int32_t SearchInterval = 1;   // milliseconds before each result-list page
  THarvestSettings Settings;
  // When its lists are not empty, the batch searched instead of the single
  // search, and where it goes on.
  TSearchBatch Batch;
  // The profiles the batch's site codes stand for; a code not found here
  // takes its built-in profile, and a code with neither is passed over.
  std::vector<TSiteProfile> BatchProfiles;
  // The profile of `siteCode` as this search sees it; nullptr when none.
  const TSiteProfile* ProfileFor(int32_t siteCode) const;
};

class THttpSearchThread {
 public:
  // Starts a worker for `request` on a thread of its own. The worker frees
  // itself when its search has ended and the end notice is sent; the
  // caller keeps no reference to it.
  static void Start(std::shared_ptr<TNoticeChannel> channel, TSearchRequest request, TSearchTestHooks hooks = {});
  // The same with the six values the window has always passed, in this
  // order, and optionally the service's profile.
  static void Start(std::shared_ptr<TNoticeChannel> channel, int32_t siteCode, int32_t startPage, int32_t keysCount,
                    int32_t searchInterval, int32_t searchPageCount, std::string searchKeys,
                    TSearchTestHooks hooks = {}, std::optional<TSiteProfile> profile = std::nullopt);
  // The same with the further settings and, when its lists are not empty,
  // a batch (on the built-in profiles of its site codes) instead of the
  // single search.
  static void Start(std::shared_ptr<TNoticeChannel> channel, int32_t siteCode, int32_t startPage, int32_t keysCount,
                    int32_t searchInterval, int32_t searchPageCount, std::string searchKeys, THarvestSettings settings,
                    TSearchBatch batch, TSearchTestHooks hooks = {},
                    std::optional<TSiteProfile> profile = std::nullopt);

  ~THttpSearchThread();

  // The search this worker runs.
  const TSearchRequest Request;

  // Keyword occurrence count of `keys` in `pageText` (both byte strings in
  // the same encoding).
  static int CountKeys(std::string_view pageText, std::string_view keys);

  // Notices to the user-interface thread, applied there in the order sent.
  void PostResult(const std::string& address, int32_t n);
  void PostStatus(int32_t panel, const std::string& text);

  bool SearchStopped() const;
  // Waits up to `ms` milliseconds; returns early when SearchStopped is set
  // or found set.
  void WaitInterruptible(uint32_t ms) const;

 private:
  THttpSearchThread(std::shared_ptr<TNoticeChannel> channel, TSearchRequest request, TSearchTestHooks hooks);
  void Execute();

  std::shared_ptr<TNoticeChannel> channel_;
  TSearchTestHooks hooks_;
};

}  // namespace vantrel
