// Overlapped page fetches on one libcurl multi handle: at most a given
// number of requests in flight, at most a given number on any one host,
// and one connection pool and DNS cache for every request it runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "search/HttpClient.h"

namespace vantrel {

struct TFetchPoolLimits {
  int inFlight = 1;     // requests in flight at most (1 to 16)
  int perHost = 4;      // requests in flight at most on one host and port
};

class TFetchPool {
 public:
  // `cookiesOf` lends its cookie store to the pool's own clients; it must
  // outlive the pool. Every client of the pool uses `options` (and its
  // cancel flag).
  TFetchPool(const THttpClientOptions& options, TFetchPoolLimits limits, const THttpClient& cookiesOf);
  ~TFetchPool();
  TFetchPool(const TFetchPool&) = delete;
  TFetchPool& operator=(const TFetchPool&) = delete;

  // Called once for every finished request with its tag, its address, its
  // body as FetchText gives it, whether it succeeded, and the client that
  // made it (for its status and header lines). May queue further requests
  // with Add.
  using Done = std::function<void(size_t tag, const std::string& address, std::string text, bool ok,
                                  const THttpClient& client)>;

  // Queues a GET of `address`; requests start in the order queued, as the
  // limits allow.
  void Add(size_t tag, std::string address);

  // Runs every queued request (and those queued meanwhile) to its end.
  // Returns false when the cancel flag ended the run early; the requests
  // still queued or in flight are then dropped without a call to `done`.
  bool Run(const Done& done);

  // Fetches one address with `client` (which keeps its own cookies) over
  // the pool's connections, like FetchText.
  std::string FetchOne(THttpClient& client, const std::string& address, bool& ok);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel
