// Export and import of the result table as a result list file ("$" list,
// the default) or as a CSV file, chosen by the file's type.
#include "app/TFormMain.h"
#include "project/FileAccess.h"
#include "project/ResultCsvFile.h"
#include "project/ResultListFile.h"

namespace vantrel {

namespace {

// Two choices, with the result list first; it is the file name (IsCsvName), not the chosen choice,
// that decides the format.
const QString kListFilter =
    QStringLiteral("搜索结果列表文件(*.lst;*.txt)|*.lst;*.txt|CSV 表格文件(*.csv)|*.csv");
const QString kListExtension = QStringLiteral(".txt");

// Only the ending counts, in any case: "a.CSV" is read as CSV, while "a.csv.txt" is read as a
// list.
bool IsCsvName(const QString& fileName) { return fileName.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive); }

// The header texts of the list columns, trimmed and in column order; export and import both use
// them, so a written header row is recognised when it is read again.
TCsvTitles CsvTitles() {
  TCsvTitles titles;
  for (int col = kFirstListColumn; col <= kLastListColumn; ++col)
    titles.push_back(TResultTable::HeaderTexts()[col].trimmed().toStdString());
  return titles;
}

}  // namespace

void TFormMain::btnResultClick() {
  const std::optional<QString> chosen = dialogs.Save(QStringLiteral("保存 - 导出搜索的结果"), kListFilter);
  if (!chosen) return;
  QString fileName = *chosen;
  const bool csv = IsCsvName(fileName);
  // A plain substring test that is case-sensitive: "report" becomes "report.txt", "a.txt.bak"
  // stays as it is, and "A.TXT" becomes "A.TXT.txt".
  if (!csv && !fileName.contains(kListExtension, Qt::CaseSensitive)) fileName += kListExtension;
  std::size_t lineCount = 0;
  try {
    if (csv) {
      // The CSV is built whole in memory and replaced in one step by WriteWholeFile; the list goes
      // through ExportResultList, which writes the file itself.
      const std::string text = ResultCsvText(resultTable->Rows(), CsvTitles(), lineCount);
      WriteWholeFile(fileName, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    } else {
      lineCount = ExportResultList(fileName, resultTable->Rows());
    }
  } catch (const TFileError& e) {
    dialogs.Error(e.Text());
    return;
  }
  // The table counts as exported only once the file has been written; after any error it stays
  // unexported.
  resultTable->MarkUnexported(false);
  dialogs.Message(QStringLiteral("成功导出 %1 个搜索到的URL地址!").arg(lineCount), kAppTitle, QMessageBox::NoIcon);
}

void TFormMain::btnImportClick() {
  const std::optional<QString> fileName = dialogs.Open(QStringLiteral("打开 - 导入搜索的结果"), kListFilter);
  if (!fileName) return;
  ImportList(*fileName);
}

void TFormMain::ImportList(const QString& fileName) {
  QByteArray data;
  try {
    // No size limit is passed, so a file of any size is read whole.
    data = ReadWholeFile(fileName);
  } catch (const TFileError& e) {
    dialogs.Error(e.Text());
    return;
  }
  const std::string_view bytes(data.constData(), static_cast<std::size_t>(data.size()));
  std::size_t lineCount = 0;
  resultTable->Modify([&](TResultRows& rows) {
    if (IsCsvName(fileName)) {
      lineCount = ImportResultCsv(bytes, CsvTitles(), rows);
    } else {
      // A list written in UTF-8 is read as such instead of as code page 936.
      lineCount = ImportResultList(ListTextAsLocal(bytes), rows);
    }
  });
  // The table counts as unexported only when at least one record came in.
  resultTable->MarkUnexported(lineCount > 0);
  SetStatusPanelText(0, QStringLiteral("当前搜索结果: %1").arg(lineCount));
  dialogs.Message(QStringLiteral("总共导入记录数: %1").arg(lineCount), kAppTitle, QMessageBox::Information);
}

}  // namespace vantrel
