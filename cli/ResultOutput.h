// The result rows vantrel-harvest writes: the "$" list the window exports,
// CSV with a header row, or one JSON object a line, each carrying the
// row's number, keyword and service.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class TProfileSet;

enum class TOutputFormat { List, Csv, Jsonl };

// "list", "csv" or "jsonl"; nothing for any other name.
std::optional<TOutputFormat> OutputFormatNamed(std::string_view name);

// One result as it is written: the keyword as typed (UTF-8), the address
// in code page 936.
struct TOutputRow {
  int64_t number = 0;
  std::string keyword;
  int32_t site = 0;
  std::string address;
};

// What the output starts with: the CSV header row (UTF-8), nothing for the
// other formats.
std::string OutputHeader(TOutputFormat format);
// The line of one row: the "$" list line in code page 936 (address in its
// column, as the window exports it), a CSV record in UTF-8 (number,
// keyword, service, address; CR LF), or a JSON object in UTF-8 with the
// keys n, keyword, site, service and address (LF). The service is named as
// `profiles` name the row's site code (empty for a code it lacks).
std::string OutputLine(TOutputFormat format, const TOutputRow& row, const TProfileSet& profiles);

}  // namespace vantrel
