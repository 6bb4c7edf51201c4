// The CSV list import and the UTF-8 recognition of "$" lists on any bytes:
// one row per record after an optional header, fields written back as CSV
// read again into the same cells; a list turned into code page 936 still
// imports.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "project/ResultCsvFile.h"
#include "project/ResultListFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const vantrel::TCsvTitles titles = {"t2", "t3",  "t4",  "t5",  "t6",  "t7", "t8",
                                      "t9", "t10", "t11", "t12", "t13", "t14"};
  vantrel::TResultRows rows(2);
  const std::size_t count = vantrel::ImportResultCsv(text, titles, rows);
  if (rows.size() != count) std::abort();
  // Writing the rows and reading them back gives the same cells.
  std::size_t lines = 0;
  const std::string written = vantrel::ResultCsvText(rows, titles, lines);
  vantrel::TResultRows again;
  vantrel::ImportResultCsv(written, titles, again);
  std::size_t k = 0;
  for (const vantrel::TResultRow& row : rows) {
    bool empty = true;
    for (int c = vantrel::kFirstListColumn; c <= vantrel::kLastListColumn; ++c) empty = empty && row[c].empty();
    if (empty) continue;
    if (k >= again.size()) std::abort();
    for (int c = vantrel::kFirstListColumn; c <= vantrel::kLastListColumn; ++c)
      if (again[k][c] != row[c]) std::abort();
    ++k;
  }
  if (k != again.size()) std::abort();

  vantrel::TResultRows list;
  std::string converted;
  vantrel::ImportResultList(vantrel::ListTextAsLocal(text, converted), list);
  return 0;
}
