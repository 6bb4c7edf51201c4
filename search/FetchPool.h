// Every request of a search run on one libcurl multi handle: at most a given
// number of requests in flight, at most a given number on any one host,
// queued requests started smallest order first, and the connections kept as
// the limits say.
#pragma once

#include <atomic>
#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "search/HttpClient.h"

namespace vantrel {

struct TFetchPoolLimits {
  int inFlight = 1;  // requests in flight at most (1 to 16), result-list requests included
  int perHost = 4;   // requests in flight at most on one host and port
  // One connection cache for every request of the pool, sized by the hosts
  // seen (each within the per-host limit, all together within
  // kMaxKeptConnections), so that a connection to a host, once open, stays
  // open for the pool's life. Without it the result-list requests keep one
  // connection of their own and the other requests keep as many connections
  // as requests may be in flight, the oldest closed first.
  bool keepConnections = false;
};

// The most idle connections a pool with kept connections holds at once.
inline constexpr int kMaxKeptConnections = 128;

// Where a queued request stands: the smaller starts first.
struct TFetchOrder {
  uint64_t major = 0;
  uint64_t minor = 0;
  auto operator<=>(const TFetchOrder&) const = default;
};

class TFetchPool {
 public:
  // Result-list requests go through one client of their own (its own
  // cookies); every other request through the link clients, which share one
  // cookie store.
  enum class TLane { Link, List };

  // Every client of the pool uses `options` (and its cancel flag).
  TFetchPool(const THttpClientOptions& options, TFetchPoolLimits limits);
  ~TFetchPool();
  TFetchPool(const TFetchPool&) = delete;
  TFetchPool& operator=(const TFetchPool&) = delete;

  // Called once for every finished request with its tag, its address, its
  // body as FetchText gives it, whether it succeeded, and the client that
  // made it (for its status and header lines). May queue further requests
  // with Add.
  using Done =
      std::function<void(size_t tag, const std::string& address, std::string text, bool ok, const THttpClient& client)>;

  // Called with a request's tag when it starts, also when its request
  // then cannot be made.
  void SetStartHandler(std::function<void(size_t tag)> started);

  // Queues a GET of `address`; `headers`, when given, are its request's
  // header lines instead of the options' (the service's request form), and
  // `proxy` its proxy instead of the options' (the service's proxy rule).
  void Add(size_t tag, std::string address, TFetchOrder order, TLane lane = TLane::Link,
           std::shared_ptr<const std::vector<std::string>> headers = nullptr,
           std::shared_ptr<const TProxySetting> proxy = nullptr);

  // Starts queued requests as the limits allow, advances the transfers and
  // calls `done` for each that finished; when none did, waits up to
  // `waitMs` for one to make progress first. Returns false when the cancel
  // flag is up: every queued and running request is then dropped without a
  // call to `done`.
  bool Pump(const Done& done, int waitMs);

  // The next result-list request falls due at `due` (nothing: none is
  // waiting). Until it is queued, a link request takes the last free
  // connection only when some connection is likely to come free before
  // then (by the time requests have taken so far), so that the list request
  // goes out on time instead of waiting a whole answer for a connection.
  void ExpectList(std::optional<std::chrono::steady_clock::time_point> due);

  // Pumps until no request is queued or running; false when cancelled.
  bool Run(const Done& done);

  // Requests queued or running.
  bool Busy() const;
  // The tags of the requests that were in flight when the cancel flag
  // dropped them.
  const std::vector<size_t>& Abandoned() const;

  // The client of the result-list requests, and the one whose cookie store
  // the link clients share.
  const THttpClient& ListClient() const;
  const THttpClient& LinkClient() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel
