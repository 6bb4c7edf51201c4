#include "project/ResultListFile.h"

#include <QByteArray>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/Text.h"
#include "common/FileAccess.h"
#include "project/ResultCsvFile.h"

namespace vantrel {

namespace {

bool ListCellsEmpty(const TResultCells& row) {
  for (int col = kFirstListColumn; col <= kLastListColumn; ++col)
    if (!row[col].empty()) return false;
  return true;
}

// The separators are found eight bytes at a time: each word is turned into
// one flag bit per byte that is a "$" (the top bit of a byte that the xor
// makes zero, found without carries between bytes), and the flags are taken
// lowest first, which is the first byte in memory on a little-endian
// machine. The bytes after the last whole word are looked at one by one.
void FillRow(std::string_view line, TResultCells& row) {
  int col = kFirstListColumn;
  const char* field = line.data();
  const char* const end = field + line.size();
  auto take = [&](const char* at) {
    row[col] = std::string_view(field, static_cast<std::size_t>(at - field));
    field = at + 1;
    return ++col > kLastListColumn;
  };
  const char* at = field;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kDollars = 0x2424242424242424ULL;
    for (; end - at >= 8; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, at, 8);
      const std::uint64_t x = word ^ kDollars;
      for (std::uint64_t flags = ~(((x & kLow7) + kLow7) | x | kLow7); flags != 0; flags &= flags - 1)
        if (take(at + std::countr_zero(flags) / 8)) return;
    }
  }
  for (; at != end; ++at)
    if (*at == '$' && take(at)) return;
  row[col] = std::string_view(field, static_cast<std::size_t>(end - field));
}

}  // namespace

bool AppendListLine(const TResultCells& row, std::string& text) {
  if (ListCellsEmpty(row)) return false;
  for (int col = kFirstListColumn; col <= kLastListColumn; ++col) {
    if (col > kFirstListColumn) text += '$';
    text += row[col];
  }
  text += "\r\n";
  return true;
}

std::string ResultListText(const TResultRows& rows, std::size_t& lineCount) {
  // The text's size first, so that it is made in one block instead of
  // growing through copies of itself.
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TResultCells row = rows.Cells(i);
    if (ListCellsEmpty(row)) continue;
    for (int col = kFirstListColumn; col <= kLastListColumn; ++col) bytes += row[col].size() + 1;
    bytes += 1;
  }
  std::string text;
  text.reserve(bytes);
  lineCount = 0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (AppendListLine(rows.Cells(i), text)) ++lineCount;
  return text;
}

std::optional<std::size_t> WriteRowLines(const QString& fileName, const TResultRows& rows, std::string_view head,
                                         const TAppendLine& appendLine, TJobControl* control) {
  TDurableFile file(fileName);
  std::string piece(head);
  piece.reserve(kListPieceBytes + 64 * 1024);
  std::size_t lineCount = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (appendLine(rows.Cells(i), piece)) ++lineCount;
    if (piece.size() >= kListPieceBytes) {
      if (control) {
        if (control->Cancelled()) return std::nullopt;
        control->Progress(i, rows.size());
      }
      file.Write(piece);
      piece.clear();
    }
  }
  file.Write(piece);
  if (control && control->Cancelled()) return std::nullopt;
  file.Commit();
  return lineCount;
}

std::optional<std::size_t> ExportResultList(const QString& fileName, const TResultRows& rows, TJobControl* control) {
  return WriteRowLines(fileName, rows, {}, AppendListLine, control);
}

namespace {

QString TooManyLinesText(std::size_t lineCount) {
  return QStringLiteral("列表文件有 %1 行, 最多可导入 %2 行; 表格未改变").arg(lineCount).arg(kMaxListLines);
}

// Builds the rows of an import line by line from the rows the table has:
// line n fills row n, whose cells the line does not reach keep their text.
// Lines past the limit are only counted, for the message.
class TListRowsBuilder {
 public:
  explicit TListRowsBuilder(const TResultRows& rows) : rows_(rows) {}
  void Add(std::string_view text) {
    ForEachLine(text, [&](std::string_view line) {
      if (lineCount_++ >= kMaxListLines) return;
      TResultCells row = lineCount_ <= rows_.size() ? rows_.Cells(lineCount_ - 1) : TResultCells{};
      FillRow(line, row);
      built_.AppendCells(row);
    });
  }
  // The rows; throws TFileError beyond kMaxListLines.
  TResultRows Finish() {
    if (lineCount_ > kMaxListLines) throw TFileError(TooManyLinesText(lineCount_));
    return std::move(built_);
  }
  std::size_t LineCount() const { return lineCount_; }

 private:
  const TResultRows& rows_;
  TResultRows built_;
  std::size_t lineCount_ = 0;
};

// One pass over the list file, its pieces taken as `utf8` says. The probe,
// when given, judges the encoding on the way.
TResultRows ReadListRows(TLinePieceReader& reader, const TResultRows& rows, bool utf8, TListEncodingProbe* probe,
                         std::size_t& lineCount, TJobControl* control) {
  TListRowsBuilder builder(rows);
  std::string converted;
  bool first = true;
  const auto size = static_cast<std::uint64_t>(std::max<qint64>(reader.FileSize(), 1));
  for (std::string_view piece = reader.Next(); !piece.empty(); piece = reader.Next()) {
    if (control) {
      if (control->Cancelled()) return {};
      control->Progress(std::min(static_cast<std::uint64_t>(reader.BytesRead()), size), size);
    }
    if (probe) probe->Add(piece);
    builder.Add(ListPieceAsLocal(piece, utf8, first, converted));
    first = false;
  }
  lineCount = builder.LineCount();
  return builder.Finish();
}

}  // namespace

std::size_t ListLineCount(std::string_view text) {
  std::size_t lineCount = 0;
  ForEachLine(text, [&](std::string_view) { ++lineCount; });
  if (lineCount > kMaxListLines) throw TFileError(TooManyLinesText(lineCount));
  return lineCount;
}

std::size_t ImportResultList(std::string_view text, TResultRows& rows) {
  TListRowsBuilder builder(rows);
  builder.Add(text);
  rows = builder.Finish();
  return builder.LineCount();
}

TResultRows ReadResultListFile(const QString& fileName, const TResultRows& rows, std::size_t& lineCount,
                               std::size_t pieceBytes, TJobControl* control) {
  TLinePieceReader reader(fileName, kMaxListFileBytes, pieceBytes);
  // The pieces are first taken as code page 936, the usual case; a file that
  // turns out to be UTF-8 is read once more and converted.
  TListEncodingProbe probe;
  TResultRows read = ReadListRows(reader, rows, false, &probe, lineCount, control);
  if (!probe.IsUtf8() || (control && control->Cancelled())) return read;
  read = TResultRows();
  if (!reader.Rewind())
    throw TFileError(QStringLiteral("无法再次读取文件 \"%1\" 以转换其 UTF-8 文本").arg(fileName));
  return ReadListRows(reader, rows, true, nullptr, lineCount, control);
}

}  // namespace vantrel
