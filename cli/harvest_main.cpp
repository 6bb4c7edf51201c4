// vantrel-harvest: the search without a window (see HarvestCommand.h).
#include <csignal>
#include <iostream>

#include "cli/HarvestCommand.h"

namespace {

vantrel::THarvestInterrupts interrupts;

// The handler only bumps the atomic counter; RunHarvestCommand reads the count.
extern "C" void OnInterrupt(int) { interrupts.count.fetch_add(1); }

}  // namespace

int main(int argc, char** argv) {
  // Zeroed, so no flags are set and nothing is masked while the handler runs.
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  std::vector<std::string> args(argv + 1, argv + argc);
  return vantrel::RunHarvestCommand(args, std::cout, std::cerr, interrupts);
}
