#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

#include "search/CodePage.h"
#include "search/HarvestRun.h"
#include "search/HarvestSteps.h"
#include "search/LargePages.h"

namespace vantrel {

namespace {

using Clock = std::chrono::steady_clock;

// "当前搜索页面: " in code page 936: the text of status panel 1 before the page number.
constexpr char kPageStatusPrefix[] = "\xB5\xB1\xC7\xB0\xCB\xD1\xCB\xF7\xD2\xB3\xC3\xE6: ";

// A request's tag: the page's sequence number above, the link's index plus
// one below (0: the list page itself). No page of the body cap can hold
// 2^24 links.
constexpr int kLinkBits = 24;
constexpr size_t kMaxLinks = (size_t{1} << kLinkBits) - 1;
size_t Tag(uint64_t seq, size_t link) { return static_cast<size_t>(seq << kLinkBits) | link; }

// List pages whose links may still be fetched when the next one is begun,
// with more than one connection: enough that the links of the next page are
// there before those of the page in progress run out, few enough that a
// Stop, which lets every page begun finish, ends soon.
constexpr size_t kPagesAhead = 2;

// Longest single wait of the loop while a list page waits for its
// interval, so that Stop cuts the wait short soon; and while requests are
// only in flight (an answer or the cancel flag ends that wait sooner).
constexpr int kWaitSliceMs = 20;
constexpr int kTransferWaitMs = 50;

// Page text fetched after which a finished list page gives freed memory
// back: the free memory the allocator keeps at the top of its heap anyway
// (PrepareAllocatorForLargePages).
constexpr size_t kTrimAfterBytes = 4 * 1024 * 1024;

}  // namespace

struct THarvestRun::Job {
  size_t index = 0;
  const TSiteProfile* profile = nullptr;
  std::string keyword;       // code page 936
  std::string typedKeyword;  // as typed (UTF-8)
  int32_t site = 0;
  std::string runTemplate;
  std::string countKeys;
  // The request form of its service (empty: the fixed one).
  std::shared_ptr<const std::vector<std::string>> headers;
  // Its service's proxy.
  std::shared_ptr<const TProxySetting> proxy;
};

struct THarvestRun::Page {
  struct Link {
    std::string address;
    bool redirected = false;
    bool done = false;
    bool hit = false;
  };
  uint64_t seq = 0;
  std::shared_ptr<const Job> job;
  int32_t number = 0;
  bool skip = false;      // a job without a profile, passed over in its turn
  Clock::time_point due;  // when its list request may go out
  bool listQueued = false;
  bool listDone = false;
  std::vector<Link> links;
  size_t pending = 0;   // links not done
  size_t reported = 0;  // links whose result is reported
  int64_t linksChecked = 0;
  int64_t failed = 0;
  bool listFailed = false;  // the list request itself failed
  // A verification answered the list (0) or link `blockedAt` (from 1): the
  // links before it are still reported; the page is searched again later.
  size_t blockedAt = SIZE_MAX;
  std::string blockedAddress;
  std::string verifyAddress;
};

namespace {

TFetchPoolLimits LimitsOf(const THarvestSettings& settings) {
  return {settings.Connections, settings.PerHostCap, settings.KeepConnections};
}

}  // namespace

THarvestRun::THarvestRun(const TSearchRequest& request, TNoticeChannel& channel, THttpClientOptions options)
    : request_(request),
      channel_(channel),
      batch_(!request.Batch.Keywords.empty() && !request.Batch.SiteCodes.empty()),
      pool_(options, LimitsOf(request.Settings)),
      resumeKeyword_(request.Batch.ResumeKeyword),
      resumeSite_(request.Batch.ResumeSite),
      resumePage_(request.Batch.ResumePage),
      known_(request.Batch.Known),
      found_(request.Batch.Found) {
  pagesPerJob_ = std::max<int64_t>(1, int64_t{request.SearchPageCount} - request.StartPage + 1);
}

THarvestRun::~THarvestRun() = default;

bool THarvestRun::Stopped() const { return channel_.SearchStopped.load(); }

size_t THarvestRun::JobCount() const {
  return batch_ ? request_.Batch.Keywords.size() * request_.Batch.SiteCodes.size() : 1;
}

THarvestRun::Cursor THarvestRun::Successor(const Cursor& at) const {
  // The page after the largest page number does not exist: the job ends
  // there instead of wrapping round to negative page numbers.
  const bool last = at.page == std::numeric_limits<int32_t>::max() || at.page + 1 > request_.SearchPageCount;
  if (!last) return {at.job, at.page + 1, false};
  return {at.job + 1, request_.StartPage, at.job + 1 >= JobCount()};
}

void THarvestRun::Run() {
  if (batch_) {
    const size_t sites = request_.Batch.SiteCodes.size();
    const size_t jobs = JobCount();
    const size_t first = request_.Batch.ResumeKeyword * sites + request_.Batch.ResumeSite;
    if (first >= jobs) return;
    next_ = {first, request_.Batch.ResumePage > 0 ? request_.Batch.ResumePage : request_.StartPage, false};
    counts_.pagesPlanned = static_cast<int64_t>(jobs - first) * pagesPerJob_;
    if (request_.Batch.ResumePage > 0)
      counts_.pagesPlanned -= std::min<int64_t>(
          pagesPerJob_ - 1, std::max<int64_t>(0, int64_t{request_.Batch.ResumePage} - request_.StartPage));
  } else {
    next_ = {0, request_.StartPage, false};
    counts_.pagesPlanned = pagesPerJob_;
  }

  // A link counts as checked when its first request goes out.
  pool_.SetStartHandler([this](size_t tag) {
    Page* page = PageOf(tag >> kLinkBits);
    const size_t index = tag & kMaxLinks;
    if (page && index > 0 && !page->links[index - 1].redirected) ++page->linksChecked;
  });
  const TFetchPool::Done done = [this](size_t tag, const std::string& address, std::string text, bool ok,
                                       const THttpClient& client) {
    OnFetched(tag, address, std::move(text), ok, client);
  };
  for (;;) {
    SkipUnknownJobs();
    Advance();
    if (MayBeginPage()) BeginPage();
    // The page waiting for its interval goes out when the interval has
    // passed or Stop cuts it short.
    int waitMs = kTransferWaitMs;
    std::optional<Clock::time_point> listDue;
    for (Page& page : pages_) {
      if (page.skip || page.listQueued) continue;
      const Clock::time_point now = Clock::now();
      if (Stopped() || now >= page.due) {
        const TSiteProfile& profile = *page.job->profile;
        pool_.Add(Tag(page.seq, 0), PageAddress(page.job->runTemplate, PageValueOf(profile.PageValue, page.number)),
                  TFetchOrder{}, TFetchPool::TLane::List, page.job->headers, page.job->proxy);
        page.listQueued = true;
      } else {
        // Rounded up: the request never goes out before its time.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(page.due - now).count();
        waitMs = static_cast<int>(std::min<int64_t>(kWaitSliceMs, left));
        listDue = page.due;
      }
    }
    // The links of the pages before may not take every connection when
    // the list request would then wait for one.
    pool_.ExpectList(listDue);
    if (paused_) return;
    if (pages_.empty() && (next_.end || Stopped())) return;
    if (!pool_.Pump(done, waitMs)) {
      KeepWhatWasFound();
      return;
    }
  }
}

void THarvestRun::SkipUnknownJobs() {
  while (!next_.end && !Stopped() && (!current_ || current_->index != next_.job)) {
    // The job is made when the cursor first reaches it.
    auto job = std::make_shared<Job>();
    job->index = next_.job;
    if (batch_) {
      const size_t sites = request_.Batch.SiteCodes.size();
      job->keyword = request_.Batch.Keywords[next_.job / sites];
      job->site = request_.Batch.SiteCodes[next_.job % sites];
      job->profile = request_.ProfileFor(job->site);
    } else {
      job->keyword = request_.SearchKeys;
      job->site = request_.SiteCode;
      job->profile = request_.Profile ? &*request_.Profile : request_.ProfileFor(request_.SiteCode);
    }
    // The keyword as typed, for the services that take UTF-8 and for the
    // rows' origins.
    const size_t keyIndex = batch_ ? next_.job / request_.Batch.SiteCodes.size() : 0;
    const std::string& typed =
        batch_ ? (keyIndex < request_.Batch.KeywordsUtf8.size() ? request_.Batch.KeywordsUtf8[keyIndex] : std::string())
               : request_.Settings.KeysUtf8;
    job->typedKeyword = typed.empty() ? LocalToUtf8(job->keyword) : typed;
    if (job->profile) {
      const TSiteProfile& profile = *job->profile;
      const std::string& utf8 = job->typedKeyword;
      job->runTemplate = BuildRunTemplate(profile, profile.KeysInAddress == TKeysForm::Utf8 ? utf8 : job->keyword);
      job->countKeys = profile.KeysInCount == TKeysForm::Utf8 ? utf8 : job->keyword;
      job->headers = std::make_shared<const std::vector<std::string>>(RequestHeaderLines(profile));
      job->proxy = std::make_shared<const TProxySetting>(ProxyFor(profile, request_.Settings.Proxy));
      current_ = std::move(job);
      return;
    }
    // A service this build does not know is passed over, in its turn.
    Page skip;
    skip.seq = nextSeq_++;
    skip.job = std::move(job);
    skip.number = next_.page;
    skip.skip = true;
    skip.listDone = true;
    pages_.push_back(std::move(skip));
    next_ = {next_.job + 1, request_.StartPage, next_.job + 1 >= JobCount()};
  }
}

bool THarvestRun::MayBeginPage() const {
  if (blocking_ || next_.end || Stopped() || !current_ || current_->index != next_.job) return false;
  const int32_t width = request_.Settings.Connections;
  size_t begun = 0;
  for (const Page& page : pages_) {
    if (page.skip) continue;
    if (!page.listDone) return false;  // one list request at a time
    ++begun;
  }
  return begun <= (width > 1 ? kPagesAhead : 0);
}

void THarvestRun::BeginPage() {
  Page page;
  page.seq = nextSeq_++;
  page.job = current_;
  page.number = next_.page;
  // A negative interval is a very long wait; Stop cuts any wait short.
  page.due = Clock::now() + std::chrono::milliseconds(static_cast<uint32_t>(request_.SearchInterval));
  pages_.push_back(std::move(page));
  next_ = Successor(next_);
}

THarvestRun::Page* THarvestRun::PageOf(uint64_t seq) {
  if (pages_.empty() || seq < pages_.front().seq || seq - pages_.front().seq >= pages_.size()) return nullptr;
  return &pages_[seq - pages_.front().seq];
}

void THarvestRun::OnFetched(size_t tag, const std::string& address, std::string text, bool ok,
                            const THttpClient& client) {
  Page* page = PageOf(tag >> kLinkBits);
  if (!page) return;
  bytesSinceTrim_ += text.size();
  const size_t index = tag & kMaxLinks;
  if (index == 0) {
    OnListPage(*page, address, std::move(text), ok, client);
    return;
  }
  if (!ok) ++page->failed;
  const TSiteProfile& profile = *page->job->profile;
  Page::Link& link = page->links[index - 1];
  if (index > page->blockedAt) {
    // After a verification of the page: not reported, searched again.
    link.done = true;
    --page->pending;
    return;
  }
  if (profile.ViaRedirect && !link.redirected && Blocked(*page, index, address, text, client)) {
    link.done = true;
    --page->pending;
    return;
  }
  if (profile.ViaRedirect && !link.redirected) {
    // The first answer is the redirect page; the target it names is fetched
    // next, before any later link.
    std::optional<std::string> target = RedirectTargetOf(profile, text, client.ResultCode(), client.Headers());
    if (target) {
      link.redirected = true;
      link.address = *target;
      pool_.Add(tag, std::move(*target), TFetchOrder{page->seq, 2 * index + 1}, TFetchPool::TLane::Link,
                page->job->headers, page->job->proxy);
      return;
    }
  } else {
    link.address = address;
    link.hit = THttpSearchThread::CountKeys(text, page->job->countKeys) >= request_.KeysCount;
  }
  link.done = true;
  --page->pending;
}

bool THarvestRun::Blocked(Page& page, size_t at, const std::string& address, std::string_view body,
                          const THttpClient& client) {
  if (!IsVerification(*page.job->profile, client.ResultCode(), client.Headers(), body)) return false;
  if (at < page.blockedAt) {
    page.blockedAt = at;
    page.blockedAddress = address;
    page.verifyAddress = VerificationAddress(address, client.ResultCode(), client.Headers());
  }
  blocking_ = true;
  return true;
}

void THarvestRun::Pause(const Page& page) {
  paused_ = true;
  blockedPage_ = page.blockedAddress;
  verifyAddress_ = page.verifyAddress;
  // The blocked page is where the search goes on once the check is done.
  if (batch_) {
    const size_t sites = request_.Batch.SiteCodes.size();
    resumeKeyword_ = page.job->index / sites;
    resumeSite_ = page.job->index % sites;
  }
  resumePage_ = page.number;
  counts_.linksChecked += page.linksChecked;
  counts_.failed += page.failed;
  TSearchNotice notice{TSearchNotice::Kind::Status, 1, UnicodeUtf8ToLocal("服务要求验证: ") + blockedPage_};
  Describe(notice);
  channel_.Post(std::move(notice));
}

void THarvestRun::Describe(TSearchNotice& notice) const {
  notice.counts = counts_;
  notice.resumeKeyword = resumeKeyword_;
  notice.resumeSite = resumeSite_;
  notice.resumePage = resumePage_;
  notice.blockedPage = blockedPage_;
  notice.verifyAddress = verifyAddress_;
}

void THarvestRun::OnListPage(Page& page, const std::string& address, std::string text, bool ok,
                             const THttpClient& client) {
  if (!ok) {
    ++page.failed;
    page.listFailed = true;
  }
  const TSiteProfile& profile = *page.job->profile;
  // A verification instead of the list: the search pauses at this page.
  if (Blocked(page, 0, address, text, client)) {
    page.listDone = true;
    return;
  }
  if (profile.ListIsUtf8) text = Utf8ToLocal(text);
  std::vector<std::string> links = LinksToFetch(profile, ProfileArea(profile, text));
  if (links.size() > kMaxLinks - 1) links.resize(kMaxLinks - 1);
  page.links.resize(links.size());
  for (size_t i = 0; i < links.size(); ++i) {
    page.links[i].address = links[i];
    pool_.Add(Tag(page.seq, i + 1), std::move(links[i]), TFetchOrder{page.seq, 2 * (i + 1)}, TFetchPool::TLane::Link,
              page.job->headers, page.job->proxy);
  }
  page.pending = links.size();
  page.listDone = true;
}

void THarvestRun::Advance() {
  while (!pages_.empty()) {
    Page& front = pages_.front();
    const size_t reportable = std::min(
        front.links.size(), front.blockedAt == SIZE_MAX ? SIZE_MAX : front.blockedAt - (front.blockedAt > 0 ? 1 : 0));
    for (; front.reported < reportable && front.links[front.reported].done; ++front.reported)
      if (front.links[front.reported].hit) Report(front, front.links[front.reported].address);
    if (front.blockedAt != SIZE_MAX && front.listDone && front.reported == reportable) {
      Pause(front);
      return;
    }
    if (!front.listDone || front.pending > 0) return;
    FinishPage(front);
    pages_.pop_front();
  }
}

void THarvestRun::FinishPage(const Page& page) {
  const Cursor after = page.skip ? Cursor{page.job->index + 1, 0, false} : Successor({page.job->index, page.number});
  if (batch_) {
    // The one place the batch's resume point is written: after each page,
    // in page order.
    const size_t sites = request_.Batch.SiteCodes.size();
    resumeKeyword_ = after.job / sites;
    resumeSite_ = after.job % sites;
    resumePage_ = after.job == page.job->index ? after.page : 0;
  }
  if (page.skip) {
    counts_.pagesPlanned -= pagesPerJob_;
    return;
  }
  // The pages of this list are done: what they took goes back to the
  // system, however large they were, once they come to more than the
  // allocator keeps free anyway (the trim walks the whole heap, a good part
  // of a millisecond that every request in flight waits for).
  if (bytesSinceTrim_ >= kTrimAfterBytes) {
    ReturnFreedMemory();
    bytesSinceTrim_ = 0;
  }
  counts_.linksChecked += page.linksChecked;
  counts_.failed += page.failed;
  ++counts_.pagesDone;
  counts_.pagesFailed += page.listFailed;
  TSearchNotice notice{TSearchNotice::Kind::Status, 1,
                       kPageStatusPrefix + std::to_string(static_cast<int64_t>(page.number) + 1)};
  Describe(notice);
  channel_.Post(std::move(notice));
  // A caller that keeps the batch's state has it saved before the run goes on.
  if (batch_ && request_.Batch.AfterPage) request_.Batch.AfterPage();
}

void THarvestRun::Report(const Page& page, const std::string& address) {
  if (batch_ && !known_.insert(address).second) {
    ++counts_.duplicates;
    return;
  }
  ++counts_.found;
  TSearchNotice notice{TSearchNotice::Kind::Result, ++found_, address};
  if (batch_) {
    notice.keyword = page.job->typedKeyword;
    notice.siteCode = page.job->site;
  }
  channel_.Post(std::move(notice));
}

void THarvestRun::KeepWhatWasFound() {
  if (pages_.empty()) return;
  Page& front = pages_.front();
  // The requests of the page cut off count as failed.
  for (size_t tag : pool_.Abandoned())
    if (tag >> kLinkBits == front.seq) ++front.failed;
  for (; front.reported < front.links.size(); ++front.reported)
    if (front.links[front.reported].done && front.links[front.reported].hit)
      Report(front, front.links[front.reported].address);
  counts_.linksChecked += front.linksChecked;
  counts_.failed += front.failed;
}

}  // namespace vantrel
