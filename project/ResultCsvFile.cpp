/*
 * Converts the result table to and from CSV text, and judges whether list-file bytes are UTF-8 or
 * code page 936. On export, CsvHead writes the BOM and title row, and AppendCsvRecord turns each
 * row's list columns into one record, converting non-ASCII cells from code page 936 to UTF-8.
 * ResultCsvText and ExportResultCsv drive AppendCsvRecord over every row. On import, ParseCsv
 * splits the text into records and ImportResultCsv stores their fields in the rows as code page
 * 936. TListEncodingProbe builds its verdict across pieces, and the ListPieceAsLocal helpers use
 * that verdict to convert list text.
 */
#include "project/ResultCsvFile.h"

#include <algorithm>

#include "project/ResultListFile.h"
#include "search/CodePage.h"

namespace vantrel {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Quotes only when the field holds a comma, quote, CR or LF, doubling each inner quote, so a"b
// becomes "a""b"; any other field is copied bare.
void AppendField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Strips one byte order mark, and only at the very start; a shorter text compares unequal and is
// returned as it is.
std::string_view WithoutBom(std::string_view text) {
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  return text;
}

// Lead bytes C0, C1 and anything above F4 are refused outright, so two-byte overlong forms never
// reach the range test below. nonAscii is set at the first byte of 0x80 or more, even when the
// text then proves invalid.
bool IsValidUtf8(std::string_view text, bool& nonAscii) {
  nonAscii = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    nonAscii = true;
    int extra;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) extra = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) extra = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) extra = 3, cp = c & 0x07;
    else return false;
    // A sequence cut off by the end of the text is invalid: for a three-byte lead at i, bytes i+1
    // and i+2 must both exist.
    if (i + static_cast<std::size_t>(extra) >= text.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto t = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

}  // namespace

std::string CsvHead(const TCsvTitles& titles) {
  std::string text(kBom);
  for (std::size_t i = 0; i < titles.size(); ++i) {
    if (i > 0) text += ',';
    AppendField(text, titles[i]);
  }
  text += "\r\n";
  return text;
}

bool AppendCsvRecord(const TResultCells& row, std::string& text) {
  bool empty = true;
  // Stops at the first non-empty column; a row whose list columns are all empty yields no record,
  // and nothing has been appended by then.
  for (int col = kFirstListColumn; col <= kLastListColumn && empty; ++col) empty = row[col].empty();
  if (empty) return false;
  for (int col = kFirstListColumn; col <= kLastListColumn; ++col) {
    if (col > kFirstListColumn) text += ',';
    // ASCII text (addresses, mail, numbers) is the same in UTF-8.
    const std::string_view cell = row[col];
    if (std::all_of(cell.begin(), cell.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      AppendField(text, cell);
    else
      AppendField(text, LocalToUtf8(cell));
  }
  text += "\r\n";
  return true;
}

std::string ResultCsvText(const TResultRows& rows, const TCsvTitles& titles, std::size_t& lineCount) {
  std::string text = CsvHead(titles);
  // Counts only records written, so the header and rows skipped as empty are excluded.
  lineCount = 0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (AppendCsvRecord(rows.Cells(i), text)) ++lineCount;
  return text;
}

std::optional<std::size_t> ExportResultCsv(const QString& fileName, const TResultRows& rows, const TCsvTitles& titles,
                                           TJobControl* control) {
  return WriteRowLines(fileName, rows, CsvHead(titles), AppendCsvRecord, control);
}

std::vector<std::vector<std::string>> ParseCsv(std::string_view text) {
  text = WithoutBom(text);
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  std::size_t i = 0;
  bool recordOpen = false;
  // Clearing after the move leaves field empty for the next field, whatever state the move left it
  // in.
  auto endField = [&] {
    record.push_back(std::move(field));
    field.clear();
  };
  auto endRecord = [&] {
    endField();
    records.push_back(std::move(record));
    record.clear();
    // Resetting recordOpen keeps a final line end from adding an empty record: "a,b\r\n" gives the
    // single record a, b.
    recordOpen = false;
  };
  while (i < text.size()) {
    recordOpen = true;
    // A quote opens a quoted field only at the field's start; inside unquoted text it is an
    // ordinary character. An unclosed quote runs to the end of the text.
    if (text[i] == '"' && field.empty()) {
      // A quoted field: up to the quote that is not doubled.
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
      // Anything between the closing quote and the next separator is kept.
      while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') field += text[i++];
      continue;
    }
    const char c = text[i];
    if (c == ',') {
      endField();
      ++i;
    } else if (c == '\r' || c == '\n') {
      endRecord();
      // CR LF counts as one line end, and a lone CR or LF also ends a record, so an empty line
      // gives a record with one empty field.
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    } else {
      field += c;
      ++i;
    }
  }
  // Text without a final line end still yields its last record; "a," ends with two fields, a and
  // an empty one.
  if (recordOpen) endRecord();
  return records;
}

std::size_t ImportResultCsv(std::string_view text, const TCsvTitles& titles, TResultRows& rows) {
  std::vector<std::vector<std::string>> records = ParseCsv(text);
  std::size_t first = 0;
  // The first record is taken as the header only when it equals the titles exactly, field count
  // included; otherwise it is imported as a row.
  if (!records.empty() && records.front() == titles) first = 1;
  const std::size_t count = records.size() - first;
  rows.resize(count);
  for (std::size_t r = 0; r < count; ++r) {
    const std::vector<std::string>& fields = records[first + r];
    TResultRow row = rows[r];
    for (int col = kFirstListColumn; col <= kLastListColumn; ++col) {
      const auto f = static_cast<std::size_t>(col - kFirstListColumn);
      // Fields map in order from kFirstListColumn; missing fields clear the cell, and fields past
      // kLastListColumn are ignored.
      row[col] = f < fields.size() ? UnicodeUtf8ToLocal(fields[f]) : std::string();
    }
    rows.SetRow(r, row);
  }
  return count;
}

void TListEncodingProbe::Add(std::string_view piece) {
  // Only the first piece is tested for a byte order mark.
  if (first_) {
    first_ = false;
    bom_ = piece.substr(0, kBom.size()) == kBom;
  }
  // Once a BOM is seen or a piece fails as UTF-8, the verdict is fixed and later pieces are not
  // examined.
  if (bom_ || !validUtf8_) return;
  bool nonAscii = false;
  if (!IsValidUtf8(piece, nonAscii)) {
    validUtf8_ = false;
    return;
  }
  if (!nonAscii) return;
  nonAscii_ = true;
  // Valid code page 936 text decodes without a replacement character.
  if (!notLocal_) notLocal_ = LocalToUtf8(piece).find(kReplacement) != std::string::npos;
}

bool IsUtf8ListText(std::string_view text) {
  TListEncodingProbe probe;
  probe.Add(text);
  return probe.IsUtf8();
}

std::string_view ListPieceAsLocal(std::string_view piece, bool utf8, bool first, std::string& converted) {
  if (!utf8) return piece;
  // Only the first piece can carry the BOM, so later pieces are converted whole.
  converted = UnicodeUtf8ToLocal(first ? WithoutBom(piece) : piece);
  return converted;
}

std::string_view ListTextAsLocal(std::string_view text, std::string& converted) {
  // The whole text is judged as a single piece, which is also the first.
  return ListPieceAsLocal(text, IsUtf8ListText(text), true, converted);
}

}  // namespace vantrel
