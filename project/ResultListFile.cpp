#include "project/ResultListFile.h"

#include <QByteArray>

#include "base/Text.h"
#include "common/FileAccess.h"

namespace vantrel {

namespace {

bool ListCellsEmpty(const TResultCells& row) {
  for (int col = kFirstListColumn; col <= kLastListColumn; ++col)
    if (!row[col].empty()) return false;
  return true;
}

// Fields are short, so a plain byte loop finds the separators faster than a
// library call per field.
void FillRow(std::string_view line, TResultCells& row) {
  int col = kFirstListColumn;
  const char* field = line.data();
  const char* const end = field + line.size();
  for (const char* at = field; at != end; ++at) {
    if (*at != '$') continue;
    row[col] = std::string_view(field, static_cast<std::size_t>(at - field));
    field = at + 1;
    if (++col > kLastListColumn) return;
  }
  row[col] = std::string_view(field, static_cast<std::size_t>(end - field));
}

}  // namespace

std::string ResultListText(const TResultRows& rows, std::size_t& lineCount) {
  std::string text;
  lineCount = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TResultCells row = rows.Cells(i);
    if (ListCellsEmpty(row)) continue;
    for (int col = kFirstListColumn; col <= kLastListColumn; ++col) {
      if (col > kFirstListColumn) text += '$';
      text += row[col];
    }
    text += "\r\n";
    ++lineCount;
  }
  return text;
}

std::size_t ExportResultList(const QString& fileName, const TResultRows& rows) {
  std::size_t lineCount = 0;
  const std::string text = ResultListText(rows, lineCount);
  WriteWholeFile(fileName, QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
  return lineCount;
}

std::size_t ListLineCount(std::string_view text) {
  std::size_t lineCount = 0;
  ForEachLine(text, [&](std::string_view) { ++lineCount; });
  if (lineCount > kMaxListLines)
    throw TFileError(QStringLiteral("列表文件有 %1 行, 最多可导入 %2 行; 表格未改变").arg(lineCount).arg(kMaxListLines));
  return lineCount;
}

std::size_t ImportResultList(std::string_view text, TResultRows& rows) {
  const std::size_t lineCount = ListLineCount(text);
  rows.resize(lineCount);
  std::size_t index = 0;
  ForEachLine(text, [&](std::string_view line) {
    TResultCells row = rows.Cells(index);
    FillRow(line, row);
    rows.SetCells(index++, row);
  });
  return lineCount;
}

}  // namespace vantrel
