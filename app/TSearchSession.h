// One search of the main window at a time: starts the worker with a request,
// passes its notices on as signals on the window's thread, and carries Stop,
// the second Stop and the abandoning of a search nobody waits for any more.
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "search/NoticeChannel.h"
#include "search/SearchDefaults.h"
#include "search/SiteProfile.h"
#include "search/THttpSearchThread.h"

namespace vantrel {

// What a search is asked to do, as the window's boxes give it.
struct TSearchRequest {
  int32_t SiteCode = 0;
  int32_t StartPage = kNewSearch.StartPage;
  int32_t KeysCount = kNewSearch.KeysCount;
  int32_t Interval = kNewSearch.IntervalMs;
  int32_t PageCount = kNewSearch.PageCount;
  std::string Keys;  // code page 936
  THarvestSettings Settings;
  TSearchBatch Batch;
  std::optional<TSiteProfile> Profile;
};

class TSearchSession : public QObject {
  Q_OBJECT
 public:
  explicit TSearchSession(QObject* parent = nullptr);
  // Detaches the worker's wake-up, so that it never reaches a destroyed
  // session; the worker ends on its own.
  ~TSearchSession() override;

  // Starts a worker; refused (false) while one runs.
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

  // Test seam: what the next workers run with (loopback mapping, short
  // time-outs, a replacement harvest).
  TSearchTestHooks testHooks;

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
