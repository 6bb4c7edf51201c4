#include "search/FetchPool.h"

#include <curl/curl.h>

#include <algorithm>
#include <map>
#include <new>
#include <set>
#include <vector>

#include "base/Text.h"

namespace vantrel {

namespace {

// The key the per-host limit counts by: lower-cased host and port; empty for
// an address that cannot be fetched.
std::string HostKey(const std::string& address) {
  THttpAddress parsed;
  if (!ParseHttpAddress(address, parsed)) return {};
  return (parsed.tls ? "https://" : "http://") + LowerAscii(parsed.host) + ":" + std::to_string(parsed.port);
}

}  // namespace

struct TFetchPool::Impl {
  using Clock = std::chrono::steady_clock;
  struct Job {
    size_t tag = 0;
    std::string address;
    std::string host;
    TLane lane = TLane::Link;
    std::shared_ptr<const std::vector<std::string>> headers;
    std::shared_ptr<const TProxySetting> proxy;
  };
  struct Running {
    THttpClient* client = nullptr;
    Job job;
    Clock::time_point start;
    bool done = false;
    CURLcode result = CURLE_OK;
  };

  std::shared_ptr<const std::atomic<bool>> cancel;
  TFetchPoolLimits limits;
  CURLM* multi = nullptr;
  // Without kept connections the result-list client keeps its connection
  // in a cache of its own, apart from the link requests' connections.
  CURLSH* listConnections = nullptr;
  std::unique_ptr<THttpClient> listClient;
  bool listBusy = false;
  std::vector<std::unique_ptr<THttpClient>> linkClients;
  std::vector<THttpClient*> idle;
  std::multimap<TFetchOrder, Job> queue;
  std::map<CURL*, Running> running;
  std::vector<CURL*> finished;  // in the order libcurl reported them
  std::map<std::string, int> perHost;
  std::set<std::string> hostsSeen;
  std::function<void(size_t)> started;
  std::vector<size_t> abandoned;
  std::optional<Clock::time_point> listDue;
  // What a request takes from its start to its end, a moving average of
  // the requests finished so far; none before the first.
  std::optional<Clock::duration> answerTime;

  ~Impl() {
    for (auto& [handle, r] : running) curl_multi_remove_handle(multi, handle);
    running.clear();
    // The clients' handles go before the multi handle and the cache that
    // hold their connections.
    linkClients.clear();
    listClient.reset();
    if (multi) curl_multi_cleanup(multi);
    if (listConnections) curl_share_cleanup(listConnections);
  }

  bool Cancelled() const { return cancel && cancel->load(); }

  // Kept connections: room for every host seen so far with as many
  // connections as may be open to it at once.
  void SizeCache() {
    const long perHostOpen = std::min(limits.perHost, limits.inFlight);
    const long wanted = static_cast<long>(hostsSeen.size()) * perHostOpen;
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, std::clamp<long>(wanted, limits.inFlight, kMaxKeptConnections));
  }

  // Starts `job` on `client`; false when its request cannot be made.
  bool Start(THttpClient& client, Job& job) {
    if (started) started(job.tag);
    ResetRequest(client);
    client.RequestHeaders = job.headers;
    client.RequestProxy = job.proxy;
    CURL* handle = static_cast<CURL*>(client.BeginRequest("GET", job.address));
    if (!handle) return false;
    if (job.lane == TLane::List && listConnections) curl_easy_setopt(handle, CURLOPT_SHARE, listConnections);
    if (curl_multi_add_handle(multi, handle) != CURLM_OK) return false;
    ++perHost[job.host];
    running.emplace(handle, Running{&client, std::move(job), Clock::now()});
    return true;
  }

  // True when a link request must leave the last free connection to the
  // result-list request due at `listDue`: no connection is expected to come
  // free before then, the link's own included.
  bool HoldForList(Clock::time_point now) const {
    if (!listDue || listBusy || limits.inFlight < 2 || running.size() + 1 < static_cast<size_t>(limits.inFlight))
      return false;
    if (!answerTime) return true;
    if (now + *answerTime <= *listDue) return false;
    for (const auto& [handle, r] : running)
      if (r.start + *answerTime <= *listDue) return false;
    return true;
  }

  void Answered(const Running& r) {
    const Clock::duration took = Clock::now() - r.start;
    answerTime = answerTime ? (*answerTime * 3 + took) / 4 : took;
  }

  // Starts queued jobs, smallest order first, while the limits allow; jobs
  // whose request cannot be made are finished at once through `done`.
  void StartWhatFits(const Done& done) {
    std::vector<std::pair<Job, THttpClient*>> refused;
    const Clock::time_point now = Clock::now();
    for (auto it = queue.begin(); it != queue.end() && running.size() < static_cast<size_t>(limits.inFlight);) {
      Job& job = it->second;
      const bool list = job.lane == TLane::List;
      if ((list ? listBusy : idle.empty() || HoldForList(now)) ||
          (!job.host.empty() && perHost[job.host] >= limits.perHost)) {
        ++it;
        continue;
      }
      THttpClient* client = list ? listClient.get() : idle.back();
      if (list) listBusy = true;
      else idle.pop_back();
      Job taken = std::move(job);
      it = queue.erase(it);
      if (!Start(*client, taken)) refused.emplace_back(std::move(taken), client);
    }
    for (auto& [job, client] : refused) {
      const std::string text = BodyToText(client->TakeDocument());
      Release(job.lane, client);
      done(job.tag, job.address, text, false, *client);
    }
  }

  void Release(TLane lane, THttpClient* client) {
    if (lane == TLane::List) listBusy = false;
    else idle.push_back(client);
  }

  // One round of the multi handle: transfers advance, finished ones are
  // marked. Returns true when some transfer finished.
  bool Step() {
    int still = 0;
    curl_multi_perform(multi, &still);
    int queued = 0;
    const size_t before = finished.size();
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      auto it = running.find(message->easy_handle);
      if (it == running.end() || it->second.done) continue;
      it->second.done = true;
      it->second.result = message->data.result;
      finished.push_back(message->easy_handle);
    }
    return finished.size() > before;
  }

  void DropAll() {
    for (auto it = running.begin(); it != running.end();) {
      abandoned.push_back(it->second.job.tag);
      curl_multi_remove_handle(multi, it->first);
      --perHost[it->second.job.host];
      Release(it->second.job.lane, it->second.client);
      it = running.erase(it);
    }
    finished.clear();
    queue.clear();
  }
};

TFetchPool::TFetchPool(const THttpClientOptions& options, TFetchPoolLimits limits) : impl_(std::make_unique<Impl>()) {
  limits.inFlight = std::clamp(limits.inFlight, 1, 16);
  limits.perHost = std::max(1, limits.perHost);
  Impl& d = *impl_;
  d.limits = limits;
  d.cancel = options.cancel;
  static const bool globalInit = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)globalInit;
  d.multi = curl_multi_init();
  if (!d.multi) throw std::bad_alloc();
  // The per-host limit is kept here, by host name and port. libcurl's own
  // (CURLMOPT_MAX_HOST_CONNECTIONS) counts by the address it connects to,
  // so that hosts behind one address or proxy would share one limit and
  // close each other's idle connections.
  if (limits.keepConnections) {
    d.SizeCache();
  } else {
    curl_multi_setopt(d.multi, CURLMOPT_MAXCONNECTS, static_cast<long>(limits.inFlight));
    d.listConnections = curl_share_init();
    if (!d.listConnections ||
        curl_share_setopt(d.listConnections, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK)
      throw std::bad_alloc();
  }
  d.listClient = std::make_unique<THttpClient>(options);
  for (int i = 0; i < limits.inFlight; ++i) {
    d.linkClients.push_back(i == 0 ? std::make_unique<THttpClient>(options)
                                   : std::make_unique<THttpClient>(options, *d.linkClients.front()));
    d.idle.push_back(d.linkClients.back().get());
  }
  // The first client is the first one taken.
  std::reverse(d.idle.begin(), d.idle.end());
}

TFetchPool::~TFetchPool() = default;

void TFetchPool::SetStartHandler(std::function<void(size_t tag)> started) { impl_->started = std::move(started); }

void TFetchPool::Add(size_t tag, std::string address, TFetchOrder order, TLane lane,
                     std::shared_ptr<const std::vector<std::string>> headers,
                     std::shared_ptr<const TProxySetting> proxy) {
  Impl& d = *impl_;
  std::string host = HostKey(address);
  if (d.limits.keepConnections && !host.empty() && d.hostsSeen.insert(host).second) d.SizeCache();
  d.queue.emplace(order,
                  Impl::Job{tag, std::move(address), std::move(host), lane, std::move(headers), std::move(proxy)});
}

bool TFetchPool::Pump(const Done& done, int waitMs) {
  Impl& d = *impl_;
  if (d.Cancelled()) {
    d.DropAll();
    return false;
  }
  d.StartWhatFits(done);
  if (d.running.empty()) {
    // Nothing to transfer: only the wait (curl_multi_poll sleeps for it).
    if (waitMs > 0 && d.queue.empty()) curl_multi_poll(d.multi, nullptr, 0, waitMs, nullptr);
    return true;
  }
  if (!d.Step() && waitMs > 0) {
    curl_multi_poll(d.multi, nullptr, 0, waitMs, nullptr);
    d.Step();
  }
  // A transfer that ended because the search was abandoned is not an
  // answer.
  if (d.Cancelled()) {
    d.DropAll();
    return false;
  }
  std::vector<CURL*> finished;
  finished.swap(d.finished);
  for (CURL* handle : finished) {
    auto it = d.running.find(handle);
    Impl::Running& r = it->second;
    curl_multi_remove_handle(d.multi, handle);
    --d.perHost[r.job.host];
    d.Answered(r);
    const bool ok = r.client->EndRequest(r.result);
    std::string text = BodyToText(r.client->TakeDocument());
    THttpClient& client = *r.client;
    const Impl::Job job = std::move(r.job);
    d.running.erase(it);
    d.Release(job.lane, &client);
    // The client is free again, but no request starts before `done` has
    // returned, so its status and header lines are still there.
    done(job.tag, job.address, std::move(text), ok, client);
  }
  return true;
}

void TFetchPool::ExpectList(std::optional<std::chrono::steady_clock::time_point> due) { impl_->listDue = due; }

bool TFetchPool::Run(const Done& done) {
  while (Busy())
    if (!Pump(done, 50)) return false;
  return !impl_->Cancelled();
}

const std::vector<size_t>& TFetchPool::Abandoned() const { return impl_->abandoned; }

bool TFetchPool::Busy() const { return !impl_->queue.empty() || !impl_->running.empty(); }

const THttpClient& TFetchPool::ListClient() const { return *impl_->listClient; }

const THttpClient& TFetchPool::LinkClient() const { return *impl_->linkClients.front(); }

}  // namespace vantrel
