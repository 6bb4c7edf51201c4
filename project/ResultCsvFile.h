// The result table as a CSV file for spreadsheets: UTF-8 with a byte order
// mark, a header row with the column titles, then one record per table row
// with the columns 2 to 14 of the "$" list; fields quoted as RFC 4180 asks
// (when they hold a comma, a quote or a line break), records ending CR LF.
// Also the recognition of "$" list files written in UTF-8.
#pragma once

#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/JobControl.h"
#include "base/ResultRows.h"

namespace vantrel {

// Limit of an imported CSV file: it is read whole and split into records
// before its rows are made, which takes several times its size.
inline constexpr long long kMaxCsvFileBytes = 64LL * 1024 * 1024;

// Titles of the columns 2 to 14 in UTF-8, for the header row.
using TCsvTitles = std::vector<std::string>;

// The CSV text (UTF-8 with BOM) for `rows`, whose cells are code page 936;
// rows whose columns 2 to 14 are all empty are passed over. `lineCount` gets
// the number of records after the header.
std::string ResultCsvText(const TResultRows& rows, const TCsvTitles& titles, std::size_t& lineCount);
// The header row (with the byte order mark before it), and the record of
// one row appended to `text` (false, with nothing appended, for a row
// whose columns 2 to 14 are all empty).
std::string CsvHead(const TCsvTitles& titles);
bool AppendCsvRecord(const TResultCells& row, std::string& text);
// The CSV file of the rows, written in pieces as WriteRowLines does: the
// number of records, or nothing when cancelled. Throws TFileError.
std::optional<std::size_t> ExportResultCsv(const QString& fileName, const TResultRows& rows, const TCsvTitles& titles,
                                           TJobControl* control = nullptr);

// Splits RFC 4180 text into records of fields. Quoted fields may hold
// commas, doubled quotes and line breaks; records end at CR LF, LF or CR; a
// last record without an end counts too. A byte order mark is skipped.
std::vector<std::vector<std::string>> ParseCsv(std::string_view text);

// Fills `rows` from CSV text (UTF-8, with or without BOM): a first record
// equal to `titles` is the header and is skipped; every other record
// becomes a row whose columns 2 to 14 take its fields (converted to code
// page 936; missing fields leave the cell empty, extra ones are dropped).
// Rows past the last record are removed, missing rows are added empty.
// Returns the number of rows read.
std::size_t ImportResultCsv(std::string_view text, const TCsvTitles& titles, TResultRows& rows);

// True when a list file's bytes are UTF-8 rather than code page 936: they
// start with a UTF-8 byte order mark, or they are valid UTF-8 with at least
// one non-ASCII character and are not valid code page 936 text.
bool IsUtf8ListText(std::string_view text);

// The same judgement made piece by piece over a text given in pieces that
// each end at a line end (the byte order mark, if any, in the first), so
// that a large file is judged without being held whole. Line ends are
// ASCII, so no character of either encoding is ever split between pieces.
class TListEncodingProbe {
 public:
  void Add(std::string_view piece);
  bool IsUtf8() const { return bom_ || (validUtf8_ && nonAscii_ && notLocal_); }

 private:
  bool first_ = true;
  bool bom_ = false;
  bool validUtf8_ = true;
  bool nonAscii_ = false;
  bool notLocal_ = false;  // some piece is no valid code page 936 text
};

// A piece of a list file's text in code page 936, given the judgement on
// the whole file: UTF-8 text is converted into `converted` (the first
// piece without its byte order mark), anything else is returned as it is.
std::string_view ListPieceAsLocal(std::string_view piece, bool utf8, bool first, std::string& converted);

// A list file's text in code page 936: UTF-8 text (as above, without its
// byte order mark) is converted into `converted`, which the result then
// views; anything else is returned as it is, without a copy.
std::string_view ListTextAsLocal(std::string_view text, std::string& converted);

}  // namespace vantrel
