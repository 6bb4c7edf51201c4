#include "tests/support/SearchRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "search/CodePage.h"

namespace vantrel::test {

TSearchTestHooks StandInHooks(const TStandIns& standIns) {
  TSearchTestHooks hooks;
  hooks.http.connectTo = standIns.ConnectTo();
  hooks.http.connectTimeoutMs = 2000;
  hooks.http.idleTimeoutMs = 5000;
  return hooks;
}

SearchLog CollectSearch(const std::shared_ptr<TNoticeChannel>& channel, std::vector<TSearchNotice> taken,
                        std::chrono::seconds deadline) {
  SearchLog run;
  run.notices = std::move(taken);
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (run.notices.empty() || run.notices.back().kind != TSearchNotice::Kind::Finished) {
    if (std::chrono::steady_clock::now() > end) {
      ADD_FAILURE() << "the search did not end";
      run.notices.push_back({});
      break;
    }
    for (TSearchNotice& n : channel->TakeAll()) run.notices.push_back(std::move(n));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (const TSearchNotice& n : run.notices) {
    if (n.kind == TSearchNotice::Kind::Result) run.results.emplace_back(n.text, n.number);
    if (n.kind == TSearchNotice::Kind::Status) {
      EXPECT_EQ(n.number, 1);
      run.statuses.push_back(LocalToUtf8(n.text));
    }
  }
  return run;
}

std::vector<std::string> ReceivedRequests(const TStandIns& standIns) {
  std::vector<std::string> out;
  for (const TestRequest& r : standIns.Requests()) out.push_back(r.host + " " + r.target);
  return out;
}

}  // namespace vantrel::test
