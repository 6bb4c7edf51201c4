// What long work done off the window's thread shares with the window: how
// far it has come, and whether it has been asked to stop.
#pragma once

#include <atomic>
#include <cstdint>

namespace vantrel {

struct TJobControl {
  // Set by the window; the work looks at it often and gives up.
  std::atomic<bool> cancel{false};
  // Steps done out of `total`, read by the window for its progress bar.
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> total{0};

  bool Cancelled() const { return cancel.load(std::memory_order_relaxed); }
  void Progress(std::uint64_t stepsDone, std::uint64_t stepsTotal) {
    total.store(stepsTotal, std::memory_order_relaxed);
    done.store(stepsDone, std::memory_order_relaxed);
  }
};

}  // namespace vantrel
