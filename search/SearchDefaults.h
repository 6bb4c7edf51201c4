// The numbers of a search said once: what a new project shows, and what an
// empty box (or a missing value in a project) stands for.
#pragma once

#include <cstdint>

namespace vantrel {

struct TSearchNumbers {
  int32_t StartPage;
  int32_t KeysCount;
  int32_t IntervalMs;
  int32_t PageCount;
};

// A new project's boxes.
inline constexpr TSearchNumbers kNewSearch{1, 3, 500, 50};
// An empty box: the same, except that no interval means 1 ms.
inline constexpr TSearchNumbers kEmptyBoxSearch{1, 3, 1, 50};

}  // namespace vantrel
