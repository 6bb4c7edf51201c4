#include "project/ResultListFile.h"

#include <QByteArray>

#include "base/Text.h"
#include "common/FileAccess.h"

namespace vantrel {

namespace {

bool ListCellsEmpty(const TResultRow& row) {
  for (int col = kFirstListColumn; col <= kLastListColumn; ++col)
    if (!row[col].empty()) return false;
  return true;
}

void FillRow(std::string_view line, TResultRow& row) {
  int col = kFirstListColumn;
  while (col <= kLastListColumn) {
    const std::size_t dollar = line.find('$');
    if (dollar == std::string_view::npos) {
      row[col].assign(line);
      return;
    }
    row[col].assign(line.substr(0, dollar));
    line.remove_prefix(dollar + 1);
    ++col;
  }
}

}  // namespace

std::string ResultListText(const TResultRows& rows, std::size_t& lineCount) {
  std::string text;
  lineCount = 0;
  for (const TResultRow& row : rows) {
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
  ForEachLine(text, [&](std::string_view line) { FillRow(line, rows[index++]); });
  return lineCount;
}

}  // namespace vantrel
