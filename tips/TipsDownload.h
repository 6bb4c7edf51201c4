// The once-per-run download of the tips file from the tips service, on a
// thread of its own so that a slow service never holds up the window.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "search/HttpClient.h"

namespace vantrel {

extern const char* const kTipsUserAgent;
extern const char* const kTipsPath;

// Time-outs of the tips download: finite, so that the download always ends.
THttpClientOptions TipsHttpOptions();

// GETs `serviceAddress` followed by "/tips.asp" with the user agent
// "URLCheck" and returns the body as it arrived, whatever the status. Never
// throws and never reports: a failure gives the part of the body that
// arrived, possibly nothing.
std::string FetchTipsBody(const std::string& serviceAddress, const THttpClientOptions& options);

class TTipsDownload {
 public:
  using Done = std::function<void(std::string body)>;

  // Starts FetchTipsBody on its own thread and calls `done` on that thread
  // with the body when it has ended, unless Cancel came first.
  static std::shared_ptr<TTipsDownload> Start(std::string serviceAddress, THttpClientOptions options, Done done);

  // Once Cancel returns, `done` is not running and will never be called. The
  // thread itself ends on its own when the transfer does (its time-outs
  // bound that); nothing it uses belongs to the caller.
  void Cancel();
  bool Finished() const { return finished_.load(); }

 private:
  TTipsDownload() = default;

  std::mutex mutex_;
  Done done_;
  std::atomic<bool> finished_{false};
};

}  // namespace vantrel
