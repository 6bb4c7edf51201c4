// Export and import of the result table as a result list file.
#include "app/TFormMain.h"
#include "project/FileAccess.h"
#include "project/ResultListFile.h"

namespace vantrel {

namespace {

const QString kListFilter = QStringLiteral("搜索结果列表文件(*.lst;*.txt)|*.lst;*.txt");
const QString kListExtension = QStringLiteral(".txt");

}  // namespace

void TFormMain::btnResultClick() {
  const std::optional<QString> chosen = dialogs.Save(QStringLiteral("保存 - 导出搜索的结果"), kListFilter);
  if (!chosen) return;
  QString fileName = *chosen;
  if (!fileName.contains(kListExtension, Qt::CaseSensitive)) fileName += kListExtension;
  std::size_t lineCount = 0;
  try {
    lineCount = ExportResultList(fileName, resultTable->Rows());
  } catch (const TFileError& e) {
    dialogs.Error(e.Text());
    return;
  }
  dialogs.Message(QStringLiteral("成功导出 %1 个搜索到的URL地址!").arg(lineCount), kAppTitle, QMessageBox::NoIcon);
}

void TFormMain::btnImportClick() {
  const std::optional<QString> fileName = dialogs.Open(QStringLiteral("打开 - 导入搜索的结果"), kListFilter);
  if (!fileName) return;
  QByteArray data;
  try {
    data = ReadWholeFile(*fileName);
  } catch (const TFileError& e) {
    dialogs.Error(e.Text());
    return;
  }
  std::size_t lineCount = 0;
  resultTable->Modify([&](TResultRows& rows) {
    lineCount = ImportResultList(std::string_view(data.constData(), static_cast<std::size_t>(data.size())), rows);
  });
  SetStatusPanelText(0, QStringLiteral("当前搜索结果: %1").arg(lineCount));
  dialogs.Message(QStringLiteral("总共导入记录数: %1").arg(lineCount), kAppTitle, QMessageBox::Information);
}

}  // namespace vantrel
