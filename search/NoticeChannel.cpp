/*
 * Guards the notice queue and the wake-up function with one mutex. Post calls the wake-up only
 * when the queue goes from empty to holding one notice, and TakeAll moves out the whole batch.
 */
#include "search/NoticeChannel.h"

#include <utility>

namespace vantrel {

void TNoticeChannel::Post(TSearchNotice notice) {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool wasEmpty = queue_.empty();
  queue_.push_back(std::move(notice));
  // One wake-up per batch: the receiver drains everything that is queued.
  if (wasEmpty && wake_) wake_();
}

std::vector<TSearchNotice> TNoticeChannel::TakeAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The queue is cleared after the move, so the next Post finds it empty and wakes the receiver
  // again.
  std::vector<TSearchNotice> out(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
  queue_.clear();
  return out;
}

void TNoticeChannel::SetWake(std::function<void()> wake) {
  std::lock_guard<std::mutex> lock(mutex_);
  wake_ = std::move(wake);
}

}  // namespace vantrel
