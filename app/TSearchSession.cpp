/*
 * Bridges one worker thread to the window's thread through a shared notice channel: Start resets
 * the channel's stop flags and launches the worker, and each wake-up queues ApplyNotices on this
 * object, which turns notices into signals.
 */
#include "app/TSearchSession.h"

#include <utility>

namespace vantrel {

TSearchSession::TSearchSession(QObject* parent) : QObject(parent), channel_(std::make_shared<TNoticeChannel>()) {
  // Notices arrive from the worker thread; each wake-up posts one drain to
  // this object's thread.
  channel_->SetWake([this] {
    QMetaObject::invokeMethod(
        this, [this] { ApplyNotices(); }, Qt::QueuedConnection);
  });
}

TSearchSession::~TSearchSession() { channel_->SetWake({}); }

bool TSearchSession::Start(TSearchRequest request) {
  if (running_) return false;
  channel_->SearchStopped.store(false);
  channel_->Abandoned.store(false);
  stopPresses_ = 0;
  running_ = true;
  emit Started();
  THttpSearchThread::Start(channel_, std::move(request), testHooks);
  return true;
}

int TSearchSession::Stop() {
  // Only presses while running count: the first returns 1 and only sets SearchStopped, the second
  // returns 2 and also abandons; when idle the count is left as it was.
  if (running_ && ++stopPresses_ >= 2) channel_->Abandoned.store(true);
  channel_->SearchStopped.store(true);
  return stopPresses_;
}

void TSearchSession::Abandon() {
  channel_->Abandoned.store(true);
  channel_->SearchStopped.store(true);
}

void TSearchSession::ApplyNotices() {
  for (const TSearchNotice& notice : channel_->TakeAll()) {
    switch (notice.kind) {
      case TSearchNotice::Kind::Result: emit Result(notice); break;
      case TSearchNotice::Kind::Status: emit Status(notice); break;
      case TSearchNotice::Kind::Finished:
        // Cleared before the signal is emitted, so a Finished handler may Start again.
        running_ = false;
        emit Finished(notice);
        break;
    }
  }
}

}  // namespace vantrel
