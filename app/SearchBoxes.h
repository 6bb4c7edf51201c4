// The search numbers as the boxes hold them, turned into a search's numbers:
// plain values, no widget.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "project/ProjectFile.h"
#include "search/THttpSearchThread.h"

namespace vantrel {

// Strict whole-number conversion (see ParseInt32); throws
// std::invalid_argument with "'%s' is not a valid integer value" otherwise.
int32_t StrToInt(const QString& text);

// Fills the start page, keyword count, interval and last page of `request`
// from `boxes` (an empty box means its default). Returns the text for the
// user when a box holds no whole number or a number out of its range.
std::optional<QString> ReadSearchNumbers(const TProjectFields& boxes, TSearchRequest& request);

}  // namespace vantrel
