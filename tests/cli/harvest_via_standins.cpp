// vantrel-harvest with its requests sent to loopback stand-ins, for tests
// that kill the program itself: the first argument names a file of libcurl
// CONNECT_TO entries, one a line; the rest are vantrel-harvest's own.
#include <csignal>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cli/HarvestCommand.h"

namespace {

vantrel::THarvestInterrupts interrupts;

extern "C" void OnInterrupt(int) { interrupts.count.fetch_add(1); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  vantrel::THttpClientOptions http;
  std::ifstream entries(argv[1]);
  for (std::string line; std::getline(entries, line);)
    if (!line.empty()) http.connectTo.push_back(line);
  http.connectTimeoutMs = 2000;
  http.idleTimeoutMs = 5000;
  std::vector<std::string> args(argv + 2, argv + argc);
  return vantrel::RunHarvestCommand(args, std::cout, std::cerr, interrupts, http);
}
