// The keyword count done literally: search each piece, delete the first
// occurrence, search the closed-up text again from its start. Quadratic on
// large pages, but plainly the counting rule; the linear count is checked
// and measured against it.
#pragma once

#include <string>
#include <string_view>

#include "search/HarvestSteps.h"

namespace vantrel::test {

inline int LiteralCountKeys(std::string text, std::string_view keys) {
  int total = 0;
  for (const std::string& piece : SplitKeys(keys)) {
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece)) {
      text.erase(at, piece.size());
      ++total;
    }
  }
  return total;
}

}  // namespace vantrel::test
