// The order of the result table's rows by one column, as the grid sorts
// them: by the Chinese collation with numbers compared by value, stable,
// empty cells last in either direction. Plain work on the rows, meant to
// run off the window's thread.
#pragma once

#include <QtCore/qnamespace.h>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/JobControl.h"
#include "base/ResultRows.h"

namespace vantrel {

// The new order of `rows` (element i is the index of the row that goes to
// place i), or nothing when `control` was cancelled. Reports its steps
// through `control`.
std::optional<std::vector<std::uint32_t>> SortedRowOrder(const TResultRows& rows, int column, Qt::SortOrder order,
                                                         TJobControl* control = nullptr);

}  // namespace vantrel
