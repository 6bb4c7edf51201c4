// The result table's data as plain values: rows of fifteen code page 936
// texts. Row 0 of the grid is the header and is not stored here, so data row
// n of the grid is element n - 1.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace vantrel {

constexpr int kResultColumns = 15;
constexpr int kAddressColumn = 5;
using TResultRow = std::array<std::string, kResultColumns>;
using TResultRows = std::vector<TResultRow>;

}  // namespace vantrel
