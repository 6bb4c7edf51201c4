// One search of the main window at a time: starts the worker with a request,
// passes its notices on as signals on the window's thread, and carries Stop,
// the second Stop and the abandoning of a search nobody waits for any more.
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>
#include <utility>

#include "search/NoticeChannel.h"
#include "search/SiteProfile.h"
#include "search/THttpSearchThread.h"

namespace vantrel {

class TSearchSession : public QObject {
  Q_OBJECT
 public:
  explicit TSearchSession(QObject* parent = nullptr);
  // Detaches the worker's wake-up, so that it never reaches a destroyed
  // session; the worker ends on its own.
  ~TSearchSession() override;

  // Starts a worker for `request`; refused (false) while one runs.
  bool Start(TSearchRequest request);
  bool Running() const { return running_; }
  bool StopRequested() const { return channel_->SearchStopped.load(); }
  // Stop: the first lets the page in progress finish; the second abandons
  // the requests in flight. Returns the number of presses of this search.
  int Stop();
  // Nobody waits for the search any more: it stops, and what is in flight
  // is cancelled.
  void Abandon();
  // Applies every queued worker notice, in order (normally called through
  // the worker's wake-up).
  void ApplyNotices();

  // Test seams: what the next workers run with (loopback mapping, short
  // time-outs, a replacement harvest), and a notice posted as a worker
  // posts it (from any thread).
  TSearchTestHooks testHooks;
  void PostForTest(TSearchNotice notice) { channel_->Post(std::move(notice)); }

 signals:
  void Started();
  void Result(const vantrel::TSearchNotice& notice);
  void Status(const vantrel::TSearchNotice& notice);
  void Finished(const vantrel::TSearchNotice& notice);

 private:
  std::shared_ptr<TNoticeChannel> channel_;
  bool running_ = false;
  int stopPresses_ = 0;
};

}  // namespace vantrel
