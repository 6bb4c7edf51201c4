// vantrel-harvest: a search or a keyword batch without a window, on the
// same search core as the window. Plain C++ over the core libraries.
#pragma once

#include <atomic>
#include <iostream>
#include <string>
#include <vector>

#include "search/HttpClient.h"

namespace vantrel {

// How many times Ctrl+C was pressed: once stops like Stop, twice abandons
// the requests in flight like Stop's second press.
struct THarvestInterrupts {
  std::atomic<int> count{0};
};

// Runs the command for `args` (without the program name). Results go to
// `out` or the --out file (the "$" list in code page 936, CSV or JSON lines
// in UTF-8), progress and messages to `err` (UTF-8). With --project (and
// no --keys) the batch is kept in the project file and goes on where an
// earlier run of it stopped. Returns 0 when the search reached its end, 1
// when it was stopped, 2 on an error in the arguments or the files,
// kHarvestBlocked when the service asked for a verification (the rows found
// until then are written), kHarvestUnreachable when the search ran to its
// end but not one result-list request got an answer. `in` is read for "--keys-file -".
// `http` carries the tests' loopback settings; production passes the
// defaults.
inline constexpr int kHarvestBlocked = 3;
inline constexpr int kHarvestUnreachable = 4;
int RunHarvestCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      const THarvestInterrupts& interrupts, const THttpClientOptions& http = {},
                      std::istream& in = std::cin);

}  // namespace vantrel
