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

struct TSearchNotice {
  enum class Kind { Result, Status, Finished };
  Kind kind = Kind::Finished;
  int32_t number = 0;  // PostResult: running number n; PostStatus: panel index
  std::string text;    // PostResult: the address; PostStatus: the panel text
};

// Shared by the main window and the worker (through shared_ptr), so that
// neither outlives what it uses. The worker only appends notices and reads
// SearchStopped; the user-interface thread drains the queue in order.
class TNoticeChannel {
 public:
  // Stop asked for, or search over. Cleared by Start, set by Stop and by the
  // worker at its end.
  std::atomic<bool> SearchStopped{false};
  // Nobody waits for the search any more (the window is closing): fetches
  // under way are cancelled and no further one starts.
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
