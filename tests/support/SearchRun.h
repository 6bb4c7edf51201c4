// Runs a search worker against the stand-ins and gathers what it tells the
// window.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "search/THttpSearchThread.h"
#include "tests/support/StandIns.h"

namespace vantrel::test {

struct SearchLog {
  std::vector<std::pair<std::string, int32_t>> results;  // address, n
  std::vector<std::string> statuses;                     // panel 1 texts, UTF-8
  std::vector<TSearchNotice> notices;
  const TSearchNotice& End() const { return notices.back(); }
};

// The hooks that send every service to `standIns`, with short time-outs.
TSearchTestHooks StandInHooks(const TStandIns& standIns);

// Collects the notices of a started worker until its end notice. The
// deadline only keeps a broken run from hanging the test. `taken`: notices
// the test took from the channel earlier.
SearchLog CollectSearch(const std::shared_ptr<TNoticeChannel>& channel, std::vector<TSearchNotice> taken = {},
                        std::chrono::seconds deadline = std::chrono::seconds(60));

// "host target" of every request the stand-ins received.
std::vector<std::string> ReceivedRequests(const TStandIns& standIns);

}  // namespace vantrel::test
