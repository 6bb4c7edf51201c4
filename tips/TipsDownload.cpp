/*
 * Fetches the tips body over HTTP on a detached thread and hands it to a callback. Start stores
 * the callback, then the thread runs FetchTipsBody and calls and clears the callback under the
 * mutex. Cancel clears it under that same mutex, so it either waits out a running call or prevents
 * it. The thread's own shared_ptr keeps the object alive until the thread ends.
 */
#include "tips/TipsDownload.h"

#include "tips/TipsFile.h"

#include <exception>
#include <thread>

namespace vantrel {

const char* const kTipsUserAgent = "URLCheck";
const char* const kTipsPath = "/tips.asp";

THttpClientOptions TipsHttpOptions() {
  THttpClientOptions options;
  options.idleTimeoutMs = 30000;
  options.connectTimeoutMs = 15000;
  // Bounds what the transfer keeps to kMaxTipsBytes, 1 MiB.
  options.maxBodyBytes = kMaxTipsBytes;
  return options;
}

std::string FetchTipsBody(const std::string& serviceAddress, const THttpClientOptions& options) {
  try {
    THttpClient client(options);
    ResetRequest(client);
    client.UserAgent = kTipsUserAgent;
    client.HTTPMethod("GET", serviceAddress + kTipsPath);
    return client.Document();
  } catch (const std::exception&) {
    // A download that fails in any way leaves no tips; it is not reported.
    return {};
  }
}

std::shared_ptr<TTipsDownload> TTipsDownload::Start(std::string serviceAddress, THttpClientOptions options, Done done) {
  std::shared_ptr<TTipsDownload> download(new TTipsDownload);
  download->done_ = std::move(done);
  std::thread([download, address = std::move(serviceAddress), options = std::move(options)] {
    std::string body = FetchTipsBody(address, options);
    {
      std::lock_guard lock(download->mutex_);
      if (download->done_) download->done_(std::move(body));
      download->done_ = nullptr;
    }
    // Set only after the callback has returned or been dropped and the lock released.
    download->finished_.store(true);
  }).detach();
  return download;
}

void TTipsDownload::Cancel() {
  std::lock_guard lock(mutex_);
  done_ = nullptr;
}

}  // namespace vantrel
