// The hand-off between the search worker and the user-interface thread: one
// first-in, first-out queue of notices, plus the stop flag both threads use.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vantrel {

// What a search has done so far; sent with the page status after each
// result-list page and with the end notice.
struct TSearchCounts {
  int64_t pagesPlanned = 0;  // result-list pages the search means to walk
  int64_t pagesDone = 0;     // result-list pages searched
  int64_t linksChecked = 0;  // result links followed
  int64_t found = 0;         // results reported
  int64_t failed = 0;        // requests that failed (network error, time-out, refused address)
  int64_t duplicates = 0;    // results left out because their address was already listed
  int64_t pagesFailed = 0;   // of pagesDone, those whose list request failed
  bool operator==(const TSearchCounts&) const = default;
};

struct TSearchNotice {
  enum class Kind { Result, Status, Finished };
  Kind kind = Kind::Finished;
  int32_t number = 0;         // PostResult: running number n; PostStatus: panel index
  std::string text;           // PostResult: the address; PostStatus: the panel text
  TSearchCounts counts = {};  // Status of panel 1 and Finished: the counts at that time
  // PostResult in a batch: the keyword (as typed, UTF-8) and service of the row.
  std::string keyword = {};
  int32_t siteCode = 0;
  // Status of panel 1 and Finished in a batch: where it goes on when it is
  // started again (keyword index, service index, list page; done when the
  // keyword index is past the last).
  size_t resumeKeyword = 0;
  size_t resumeSite = 0;
  int32_t resumePage = 0;
  // Finished: Stop was pressed before the search reached its end.
  bool stopped = false;
  // Finished, and the page status that says so: the service asked for a
  // verification instead of the page `blockedPage` (UTF-8 addresses); the
  // search paused there. `verifyAddress` is the page to open for it.
  std::string blockedPage = {};
  std::string verifyAddress = {};
};

// Shared by the main window and the worker (through shared_ptr), so that
// neither outlives what it uses. The worker only appends notices and reads
// SearchStopped; the user-interface thread drains the queue in order.
class TNoticeChannel {
 public:
  // Stop asked for, or search over. Cleared by Start, set by Stop and by the
  // worker at its end.
  std::atomic<bool> SearchStopped{false};
  // Stop pressed a second time, or nobody waits for the search any more
  // (the window is closing): fetches under way are cancelled at once and no
  // further one starts. Cleared by Start.
  std::atomic<bool> Abandoned{false};

  // Appends a notice and, when the queue was empty, calls the wake-up
  // function so that the user-interface thread drains it. Never waits for
  // the notice to be applied.
  void Post(TSearchNotice notice);

  // Takes every queued notice, oldest first.
  std::vector<TSearchNotice> TakeAll();

  // Sets the function that tells the user-interface thread that notices are
  // waiting; an empty function detaches the receiver.
  void SetWake(std::function<void()> wake);

 private:
  std::mutex mutex_;
  std::deque<TSearchNotice> queue_;
  std::function<void()> wake_;
};

}  // namespace vantrel
