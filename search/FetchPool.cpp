#include "search/FetchPool.h"

#include <curl/curl.h>

#include <algorithm>
#include <deque>
#include <map>
#include <new>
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
  struct Job {
    size_t tag = 0;
    std::string address;
    std::string host;
  };
  struct Running {
    THttpClient* client = nullptr;
    Job job;
    bool external = false;  // the caller's client (FetchOne)
    bool done = false;
    CURLcode result = CURLE_OK;
  };

  std::shared_ptr<const std::atomic<bool>> cancel;
  TFetchPoolLimits limits;
  CURLM* multi = nullptr;
  std::vector<std::unique_ptr<THttpClient>> clients;
  std::vector<THttpClient*> idle;
  std::deque<Job> queue;
  std::map<CURL*, Running> running;
  std::map<std::string, int> perHost;

  ~Impl() {
    for (auto& [handle, r] : running) curl_multi_remove_handle(multi, handle);
    running.clear();
    // The clients' handles go before the multi handle that holds their
    // connections.
    clients.clear();
    if (multi) curl_multi_cleanup(multi);
  }

  bool Cancelled() const { return cancel && cancel->load(); }

  // Starts `job` on `client`; false when its request cannot be made.
  bool Start(THttpClient& client, Job job, bool external) {
    ResetRequest(client);
    CURL* handle = static_cast<CURL*>(client.BeginRequest("GET", job.address));
    if (!handle || curl_multi_add_handle(multi, handle) != CURLM_OK) return false;
    ++perHost[job.host];
    running.emplace(handle, Running{&client, std::move(job), external});
    return true;
  }

  // Starts queued jobs, oldest first, while the limits allow; jobs whose
  // request cannot be made are finished at once through `done`.
  void StartWhatFits(const Done& done) {
    std::vector<std::pair<Job, THttpClient*>> refused;
    for (auto it = queue.begin(); it != queue.end() && !idle.empty();) {
      if (!it->host.empty() && perHost[it->host] >= limits.perHost) {
        ++it;
        continue;
      }
      THttpClient* client = idle.back();
      Job job = std::move(*it);
      it = queue.erase(it);
      idle.pop_back();
      if (!Start(*client, job, false)) {
        refused.emplace_back(std::move(job), client);
        idle.push_back(client);
      }
    }
    for (auto& [job, client] : refused) done(job.tag, job.address, BodyToText(client->TakeDocument()), false, *client);
  }

  // One round of the multi handle: transfers advance, finished ones are
  // marked. Returns true when some transfer finished.
  bool Step() {
    int still = 0;
    curl_multi_perform(multi, &still);
    bool finished = false;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      auto it = running.find(message->easy_handle);
      if (it == running.end()) continue;
      it->second.done = true;
      it->second.result = message->data.result;
      finished = true;
    }
    return finished;
  }

  void Wait() { curl_multi_poll(multi, nullptr, 0, 50, nullptr); }

  // Takes a finished transfer off the multi handle; returns its body and
  // sets `ok`.
  std::string Collect(std::map<CURL*, Running>::iterator it, bool& ok) {
    Running& r = it->second;
    curl_multi_remove_handle(multi, it->first);
    --perHost[r.job.host];
    ok = r.client->EndRequest(r.result);
    std::string text = BodyToText(r.client->TakeDocument());
    if (!r.external) idle.push_back(r.client);
    running.erase(it);
    return text;
  }

  void DropAll() {
    for (auto it = running.begin(); it != running.end();) {
      curl_multi_remove_handle(multi, it->first);
      --perHost[it->second.job.host];
      if (!it->second.external) idle.push_back(it->second.client);
      it = running.erase(it);
    }
    queue.clear();
  }
};

TFetchPool::TFetchPool(const THttpClientOptions& options, TFetchPoolLimits limits, const THttpClient& cookiesOf)
    : impl_(std::make_unique<Impl>()) {
  limits.inFlight = std::clamp(limits.inFlight, 1, 16);
  limits.perHost = std::max(1, limits.perHost);
  impl_->limits = limits;
  impl_->cancel = options.cancel;
  static const bool globalInit = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)globalInit;
  impl_->multi = curl_multi_init();
  if (!impl_->multi) throw std::bad_alloc();
  // Idle connections kept: one per request slot, and room for the result-list
  // connection besides.
  curl_multi_setopt(impl_->multi, CURLMOPT_MAXCONNECTS, static_cast<long>(limits.inFlight + 4));
  curl_multi_setopt(impl_->multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(limits.perHost));
  for (int i = 0; i < limits.inFlight; ++i) {
    impl_->clients.push_back(std::make_unique<THttpClient>(options, cookiesOf));
    impl_->idle.push_back(impl_->clients.back().get());
  }
  std::reverse(impl_->idle.begin(), impl_->idle.end());
}

TFetchPool::~TFetchPool() = default;

void TFetchPool::Add(size_t tag, std::string address) {
  std::string host = HostKey(address);
  impl_->queue.push_back(Impl::Job{tag, std::move(address), std::move(host)});
}

bool TFetchPool::Run(const Done& done) {
  Impl& d = *impl_;
  for (;;) {
    if (d.Cancelled()) {
      d.DropAll();
      return false;
    }
    d.StartWhatFits(done);
    if (d.running.empty()) {
      if (d.queue.empty()) return true;
      continue;  // every queued request was refused and reported
    }
    if (!d.Step()) {
      d.Wait();
      continue;
    }
    for (auto it = d.running.begin(); it != d.running.end();) {
      if (!it->second.done || it->second.external) {
        ++it;
        continue;
      }
      const size_t tag = it->second.job.tag;
      const std::string address = it->second.job.address;
      const THttpClient& client = *it->second.client;
      auto next = std::next(it);
      bool ok = false;
      std::string text = d.Collect(it, ok);
      it = next;
      // The client is idle again, but no request starts before `done` has
      // returned, so its response is still there.
      done(tag, address, std::move(text), ok, client);
    }
  }
}

std::string TFetchPool::FetchOne(THttpClient& client, const std::string& address, bool& ok) {
  Impl& d = *impl_;
  ok = false;
  if (!d.Start(client, Impl::Job{0, address, HostKey(address)}, true)) return BodyToText(client.TakeDocument());
  CURL* handle = nullptr;
  for (const auto& [h, r] : d.running)
    if (r.client == &client) handle = h;
  for (;;) {
    auto it = d.running.find(handle);
    if (d.Cancelled()) {
      curl_multi_remove_handle(d.multi, handle);
      --d.perHost[it->second.job.host];
      d.running.erase(it);
      client.EndRequest(CURLE_ABORTED_BY_CALLBACK);
      return BodyToText(client.TakeDocument());
    }
    if (it->second.done) return d.Collect(it, ok);
    if (!d.Step()) d.Wait();
  }
}

}  // namespace vantrel
