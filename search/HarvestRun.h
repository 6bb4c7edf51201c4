// The harvest loop of one search, apart from the worker thread that runs
// it: result-list pages one at a time with the interval before each, their
// result links (and the redirect targets behind them) through one fetch
// pool, results reported in page and link order.
//
// At one connection every request waits for the one before it: a list page,
// then each of its links and the link's target, then the interval and the
// next list page. With more connections the next list page is begun as
// soon as the list page before it has answered, while the links of up to
// two earlier pages are still being fetched; a page's interval is counted
// from when it is begun, so result-list requests still go one at a time, in
// order, each at least the interval after the answer to the one before; the
// links leave the last free connection to a list request about to fall due
// rather than make it wait a whole answer for one. A batch runs its
// keywords and services as one sequence of list pages. Results are reported
// in the order one request at a time gives them: a row waits for the rows
// before it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "search/FetchPool.h"
#include "search/NoticeChannel.h"
#include "search/THttpSearchThread.h"

namespace vantrel {

class THarvestRun {
 public:
  // `options` are those of every client of the run (with the cancel flag of
  // `channel`).
  THarvestRun(const TSearchRequest& request, TNoticeChannel& channel, THttpClientOptions options);
  ~THarvestRun();
  THarvestRun(const THarvestRun&) = delete;
  THarvestRun& operator=(const THarvestRun&) = delete;

  // Runs the search to its end, a Stop or its abandonment. Raises nothing
  // but allocation failures.
  void Run();

  const TSearchCounts& Counts() const { return counts_; }
  // Where a batch goes on (unchanged for a single search).
  size_t ResumeKeyword() const { return resumeKeyword_; }
  size_t ResumeSite() const { return resumeSite_; }
  int32_t ResumePage() const { return resumePage_; }
  // When the service asked for a verification: the page it answered so
  // instead, and the verification page to open; empty otherwise. The run
  // pauses there, and the resume point is that page.
  const std::string& BlockedPage() const { return blockedPage_; }
  const std::string& VerifyAddress() const { return verifyAddress_; }
  // Puts the counts, the resume point and the verification asked for (if
  // any) as they stand now into `notice`.
  void Describe(TSearchNotice& notice) const;

 private:
  // One (keyword, service) pair of the run; a single search has one.
  struct Job;
  // A list page begun, and what became of its links.
  struct Page;
  // The next list page of the run.
  struct Cursor {
    size_t job = 0;
    int32_t page = 0;
    bool end = false;
  };

  bool Stopped() const;
  size_t JobCount() const;
  Cursor Successor(const Cursor& at) const;
  // Makes the job of the next list page when the cursor reaches it; jobs
  // without a profile are passed over, each finished in its turn.
  void SkipUnknownJobs();
  bool MayBeginPage() const;
  void BeginPage();
  void OnFetched(size_t tag, const std::string& address, std::string text, bool ok, const THttpClient& client);
  void OnListPage(Page& page, const std::string& address, std::string text, bool ok, const THttpClient& client);
  // When `client`'s answer for `address` is the service's verification:
  // marks `page` blocked at link `at` (0: its list) and returns true.
  bool Blocked(Page& page, size_t at, const std::string& address, std::string_view body, const THttpClient& client);
  // The blocked page has come to the front: the run pauses there.
  void Pause(const Page& page);
  // Reports what the first pages found, in order, and finishes every page
  // whose links are all done.
  void Advance();
  void FinishPage(const Page& page);
  void Report(const Page& page, const std::string& address);
  // Abandoned: the results of the page in progress that are already known
  // are kept.
  void KeepWhatWasFound();
  Page* PageOf(uint64_t seq);

  const TSearchRequest& request_;
  TNoticeChannel& channel_;
  const bool batch_;
  std::vector<Job> jobs_;
  int64_t pagesPerJob_ = 1;
  TFetchPool pool_;
  std::shared_ptr<const Job> current_;  // the job of the next list page
  std::deque<Page> pages_;              // begun and not finished, in order
  uint64_t nextSeq_ = 1;
  Cursor next_;
  TSearchCounts counts_;
  size_t resumeKeyword_ = 0;
  size_t resumeSite_ = 0;
  int32_t resumePage_ = 0;
  std::unordered_set<std::string> known_;
  std::string blockedPage_;
  std::string verifyAddress_;
  bool blocking_ = false;  // a page begun is blocked: no further page begins
  bool paused_ = false;
  int32_t found_ = 0;
  size_t bytesSinceTrim_ = 0;  // page text fetched since memory last went back
};

}  // namespace vantrel
