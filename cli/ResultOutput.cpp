/*
 * Turns one result row into the text of the chosen format and gives the CSV header. A list line
 * goes through the window's own list writer for a one-row table. CSV and JSON lines convert the
 * address from code page 936 to UTF-8. The keyword is already UTF-8, and the site code is named
 * through the profiles.
 */
#include "cli/ResultOutput.h"

#include <nlohmann/json.hpp>

#include "base/ResultRows.h"
#include "project/ResultListFile.h"
#include "search/CodePage.h"
#include "search/ProfileFile.h"
#include "search/SiteProfile.h"

namespace vantrel {

namespace {

std::string ServiceName(const TProfileSet& profiles, int32_t code) {
  const TSiteProfile* p = profiles.Find(code);
  return p ? p->Name : std::string();
}

std::string CsvField(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    // A quote is doubled inside the quoted field, e.g. a"b becomes "a""b".
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

}  // namespace

std::optional<TOutputFormat> OutputFormatNamed(std::string_view name) {
  if (name == "list") return TOutputFormat::List;
  if (name == "csv") return TOutputFormat::Csv;
  if (name == "jsonl") return TOutputFormat::Jsonl;
  return std::nullopt;
}

std::string OutputHeader(TOutputFormat format) {
  return format == TOutputFormat::Csv ? "\"序号\",\"关键字\",\"网站\",\"相关URL\"\r\n" : std::string();
}

std::string OutputLine(TOutputFormat format, const TOutputRow& row, const TProfileSet& profiles) {
  switch (format) {
    case TOutputFormat::List: {
      // The lines count filled in by ResultListText is not used.
      TResultRows rows(1);
      rows.SetCell(0, kAddressColumn, row.address);
      std::size_t lines = 0;
      return ResultListText(rows, lines);
    }
    case TOutputFormat::Csv:
      return std::to_string(row.number) + "," + CsvField(row.keyword) + "," +
             CsvField(ServiceName(profiles, row.site)) + "," + CsvField(LocalToUtf8(row.address)) + "\r\n";
    case TOutputFormat::Jsonl: {
      const nlohmann::ordered_json object = {{"n", row.number},
                                             {"keyword", row.keyword},
                                             {"site", row.site},
                                             {"service", ServiceName(profiles, row.site)},
                                             {"address", LocalToUtf8(row.address)}};
      // Compact output with non-ASCII kept as is; invalid UTF-8 is replaced, not thrown on.
      return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    }
  }
  // Only a value outside the enumerators reaches this, and it writes nothing.
  return {};
}

}  // namespace vantrel
