// The result list import on any bytes, into a table that already holds rows:
// one row per line, every row fifteen cells, columns 0 and 1 untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/FileAccess.h"
#include "project/ResultListFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vantrel::TResultRows rows(3);
  for (auto& row : rows)
    for (auto& cell : row) cell = "old";
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 0;
  try {
    lines = vantrel::ImportResultList(text, rows);
  } catch (const vantrel::TFileError&) {
    // Too many lines: the rows stay as they were.
    if (rows.size() != 3) std::abort();
    return 0;
  }
  if (rows.size() != lines) std::abort();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const char* before = i < 3 ? "old" : "";
    if (rows[i][0] != before || rows[i][1] != before) std::abort();
  }
  return 0;
}
