#include "project/gui/TProjectCommands.h"

#include <QFileInfo>

#include "common/AppInfo.h"
#include "common/FileAccess.h"
#include "project/ProjectFile.h"
#include "project/ResultCsvFile.h"
#include "project/ResultListFile.h"
#include "search/SearchDefaults.h"
#include "widgets/TDialogs.h"
#include "widgets/TResultTable.h"

namespace vantrel {

namespace {

const QString kProjectFilter = QStringLiteral("Vantrel搜索项目(*.vxp)|*.vxp");
const QString kProjectExtension = QStringLiteral(".vxp");
// The name of the table's work while a list is exported.
const QString kExportJob = QStringLiteral("导出");
// The "$" list first (the default), then CSV for spreadsheets.
const QString kListFilter = QStringLiteral("搜索结果列表文件(*.lst;*.txt)|*.lst;*.txt|CSV 表格文件(*.csv)|*.csv");
const QString kListExtension = QStringLiteral(".txt");

bool IsCsvName(const QString& fileName) { return fileName.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive); }

// The header row of a CSV list: the titles of the list columns.
TCsvTitles CsvTitles() {
  TCsvTitles titles;
  for (int col = kFirstListColumn; col <= kLastListColumn; ++col)
    titles.push_back(TResultTable::HeaderTexts()[col].trimmed().toStdString());
  return titles;
}

// The fields the window's boxes show: what a file's missing optional
// elements leave as they are and what New starts from (the batch, the
// connections and the table start empty).
TProjectFields BoxFields(const TProjectFields& shown) {
  TProjectFields f;
  f.SearchUrl = shown.SearchUrl;
  f.SearchKeys = shown.SearchKeys;
  f.StartPage = shown.StartPage;
  f.KeysCount = shown.KeysCount;
  f.Settings.SearchInterval = shown.Settings.SearchInterval;
  f.Settings.SearchPageCount = shown.Settings.SearchPageCount;
  f.Texts = shown.Texts;
  return f;
}

// The texts of the settings tab: the two numbers and the prepared texts.
bool SettingsTextsDiffer(const TProjectFields& a, const TProjectFields& b) {
  return a.Texts != b.Texts || a.Settings.SearchInterval != b.Settings.SearchInterval ||
         a.Settings.SearchPageCount != b.Settings.SearchPageCount;
}

// The service, the batch and the connection settings.
bool SearchSettingsDiffer(const TProjectFields& a, const TProjectFields& b) {
  return a.SearchUrl != b.SearchUrl || a.Settings.Connections != b.Settings.Connections ||
         a.Settings.KeepConnections != b.Settings.KeepConnections || a.BatchKeys != b.BatchKeys ||
         a.BatchSites != b.BatchSites;
}

using TText = QString TPreparedTexts::*;
// The prepared texts New leaves as they are.
constexpr TText kKeptByNew[] = {&TPreparedTexts::Vendor, &TPreparedTexts::Password, &TPreparedTexts::WebSite,
                                &TPreparedTexts::Mail, &TPreparedTexts::QQ};

// Adds `extension` to a chosen name that does not contain it anywhere.
QString WithExtension(QString fileName, const QString& extension) {
  if (!fileName.contains(extension, Qt::CaseSensitive)) fileName += extension;
  return fileName;
}

}  // namespace

TProjectCommands::TProjectCommands(IProjectView& view, TResultTable& table, TDialogs& dialogs, QObject* parent)
    : QObject(parent), view_(view), table_(table), dialogs_(dialogs) {
  connect(&table_, &QAbstractItemModel::modelReset, this, &TProjectCommands::NoteChange);
  connect(&table_, &QAbstractItemModel::dataChanged, this, &TProjectCommands::NoteChange);
  connect(&table_, &QAbstractItemModel::rowsRemoved, this, &TProjectCommands::NoteChange);
  saved_ = Current();
}

void TProjectCommands::BoxEdited(TSearchBox box) {
  (box == TSearchBox::Keys ? keysEdited_ : box == TSearchBox::StartPage ? pageEdited_ : freqEdited_) = true;
  NoteChange();
}

void TProjectCommands::NoteChange() {
  if (changeNoted_) return;
  changeNoted_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        changeNoted_ = false;
        emit StateChanged();
      },
      Qt::QueuedConnection);
}

TProjectFields TProjectCommands::Current() const {
  TProjectFields f;
  view_.ReadProject(f);
  return f;
}

void TProjectCommands::MarkSaved() {
  saved_ = Current();
  NoteChange();
}

bool TProjectCommands::PreparedTextsModified() const { return SettingsTextsDiffer(Current(), saved_); }

bool TProjectCommands::SearchSettingsModified() const { return SearchSettingsDiffer(Current(), saved_); }

void TProjectCommands::New() {
  TProjectFields f = BoxFields(Current());
  // New empties the prepared texts: texts typed since the last load or save
  // are only dropped after a question.
  if (SettingsTextsDiffer(f, saved_) &&
      !(f.Texts.Content.isEmpty() && f.Texts.Desc1.isEmpty() && f.Texts.Desc2.isEmpty())) {
    const auto answer = dialogs_.Message(
        QStringLiteral("内容、描述1 和 描述2 中的文字尚未保存, 新建项目会清空它们。\n\n是否仍然新建项目?"), kAppTitle,
        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
  }
  TProjectFields fresh = NewProjectFields();
  for (TText text : kKeptByNew) fresh.Texts.*text = f.Texts.*text;
  Put(fresh);
  // What New puts in is nothing to lose; the texts it keeps (vendor,
  // password, web site, mail, QQ) count as before.
  TProjectFields saved = Current();
  for (TText text : kKeptByNew) saved.Texts.*text = saved_.Texts.*text;
  saved_ = saved;
  // The keyword box counts as untouched after New, even when it was empty.
  keysEdited_ = false;
  projectFile_.clear();
  projectStamp_.reset();
  NoteChange();
  emit ProjectReplaced();
}

void TProjectCommands::Put(const TProjectFields& f) {
  // An entry beyond the list belongs to a profile file this computer does
  // not have: the load goes on, with a note.
  if (f.SearchUrl >= view_.ServiceCount())
    dialogs_.Message(
        QStringLiteral("项目选择的搜索网址 (第 %1 项) 在本机的站点配置中没有; 未选择搜索网址。").arg(f.SearchUrl + 1),
        kAppTitle, QMessageBox::Information);
  // A search box whose text changes loses its edited flag; a box that
  // already holds the text keeps it.
  const TProjectFields shown = BoxFields(Current());
  if (shown.SearchKeys != f.SearchKeys) keysEdited_ = false;
  if (shown.StartPage != f.StartPage) pageEdited_ = false;
  if (shown.KeysCount != f.KeysCount) freqEdited_ = false;
  // A file with a table gives it back whole; an older file, without one,
  // leaves the table as it is.
  if (f.Table) {
    table_.Modify([&](TResultRows& rows) { rows = f.Table->Rows; });
    table_.MarkUnexported(false);
  }
  view_.ShowProject(f);
}

void TProjectCommands::Open() {
  const std::optional<QString> fileName = dialogs_.Open(QStringLiteral("打开 - Vantrel搜索项目"), kProjectFilter);
  if (!fileName) return;
  OpenFile(*fileName);
}

void TProjectCommands::OpenFile(const QString& fileName) {
  try {
    Load(fileName);
  } catch (const TFileError& e) {
    dialogs_.Error(e.Text());
    return;
  }
  emit ProjectFileUsed(fileName);
}

bool TProjectCommands::MayReplace(const QString& fileName) {
  if (!QFileInfo::exists(fileName)) return true;
  const auto answer =
      dialogs_.Message(QStringLiteral("文件 \"%1\" 已经存在。\n要替换它吗?").arg(QFileInfo(fileName).fileName()),
                       kAppTitle, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
  return answer == QMessageBox::Yes;
}

bool TProjectCommands::ChangedOnDisk(const QString& fileName) const {
  if (projectFile_.isEmpty() || !QFileInfo::exists(fileName)) return false;
  if (QFileInfo(fileName).canonicalFilePath() != QFileInfo(projectFile_).canonicalFilePath()) return false;
  return FileStampOf(fileName) != projectStamp_;
}

bool TProjectCommands::Save() {
  QString fileName;
  for (;;) {
    const std::optional<QString> chosen = dialogs_.Save(QStringLiteral("保存 - Vantrel搜索项目"), kProjectFilter);
    if (!chosen) return false;
    fileName = WithExtension(*chosen, kProjectExtension);
    if (!ChangedOnDisk(fileName)) {
      if (!MayReplace(fileName)) return false;
      break;
    }
    // Another window or program wrote the file since this window opened or
    // saved it: replacing it would drop what that one saved.
    const auto answer =
        dialogs_.Message(QStringLiteral("项目文件 \"%1\" 在本窗口打开或保存之后已被修改 (也许是另一个窗口保存的)。\n\n"
                                        "是: 仍然替换它\n否: 另存为其他文件名\n取消: 不保存")
                             .arg(QFileInfo(fileName).fileName()),
                         kAppTitle, QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) break;
    if (answer != QMessageBox::No) return false;
  }
  if (!Write(fileName)) return false;
  emit ProjectFileUsed(fileName);
  return true;
}

bool TProjectCommands::SaveCurrent() {
  return projectFile_.isEmpty() || ChangedOnDisk(projectFile_) ? Save() : Write(projectFile_);
}

bool TProjectCommands::Write(const QString& fileName) {
  try {
    SaveTo(fileName);
  } catch (const TFileError& e) {
    dialogs_.Error(e.Text());
    return false;
  }
  keysEdited_ = pageEdited_ = freqEdited_ = false;
  NoteChange();
  return true;
}

void TProjectCommands::Load(const QString& fileName) {
  TProjectFields fields = BoxFields(Current());
  TProjectReadNotes notes;
  // The fields read before an error keep their new values; a password that
  // could not be opened is reported either way.
  auto apply = [&] {
    Put(fields);
    if (notes.passwordUnreadable)
      dialogs_.Message(
          notes.keyProblem.isEmpty()
              ? QStringLiteral("项目文件中的登录口令是在其他用户帐户下保存的, 无法读出; 登录口令已清空, 请重新输入。")
              : notes.keyProblem + QStringLiteral("\n登录口令已清空, 请重新输入。"),
          kAppTitle, QMessageBox::Warning);
  };
  const std::optional<TFileStamp> stamp = FileStampOf(fileName);
  // A file that fails part-way is not the project's file: a save asks for
  // a name again.
  projectFile_.clear();
  projectStamp_.reset();
  try {
    LoadProjectFile(fileName, fields, TPasswordVault(), notes);
  } catch (const TFileError&) {
    apply();
    saved_ = Current();
    NoteChange();
    emit ProjectReplaced();
    throw;
  }
  apply();
  saved_ = Current();
  Remember(fileName, stamp);
  NoteChange();
  emit ProjectReplaced();
}

void TProjectCommands::SaveTo(const QString& fileName) {
  // The table goes in before the harvest's fields, which add each row's
  // keyword and service.
  TProjectFields fields;
  fields.Table = TProjectTable{table_.Rows(), {}};
  view_.ReadProject(fields);
  SaveProjectFile(fileName, fields, TPasswordVault());
  fields.Table.reset();
  saved_ = std::move(fields);
  table_.MarkUnexported(false);
  Remember(fileName, FileStampOf(fileName));
  NoteChange();
}

void TProjectCommands::Remember(const QString& fileName, const std::optional<TFileStamp>& stamp) {
  projectFile_ = fileName;
  projectStamp_ = stamp;
}

QStringList TProjectCommands::UnsavedWork() const {
  QStringList lost;
  if (Modified()) lost << QStringLiteral("项目的搜索关键字、起始页或出现频率");
  if (PreparedTextsModified()) lost << QStringLiteral("参数设置中的文字 (内容、描述等)");
  if (SearchSettingsModified()) lost << QStringLiteral("搜索网址、批量关键字、批量网站或连接设置");
  if (table_.HasUnexportedRows())
    lost << QStringLiteral("结果表中导入或采集的 %1 行数据 (尚未保存到项目)").arg(table_.FilledRowCount());
  return lost;
}

bool TProjectCommands::MayClose() {
  // An export under way ends with the window, and its file is not written:
  // the user decides.
  if (table_.JobRunning() && table_.JobName() == kExportJob &&
      dialogs_.Message(
          QStringLiteral("结果表正在导出, 尚未完成。\n现在退出将取消导出, 已有的文件保持不变。\n\n仍要退出吗?"),
          kAppTitle, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
    return false;
  const QStringList lost = UnsavedWork();
  if (lost.isEmpty()) return true;
  const QString text = lost.size() == 1 && Modified()
                           ? QStringLiteral("项目内容已经修改过,请确认是否需要保存?")
                           : QStringLiteral("以下内容尚未保存:\n· ") + lost.join(QStringLiteral("\n· ")) +
                                 QStringLiteral("\n\n请确认是否需要保存?");
  switch (dialogs_.AskToSave(text)) {
    case QMessageBox::Save: return SaveCurrent();
    case QMessageBox::Discard: return true;
    default: return false;
  }
}

void TProjectCommands::ExportList() {
  const std::optional<QString> chosen = dialogs_.Save(QStringLiteral("保存 - 导出搜索的结果"), kListFilter);
  if (!chosen) return;
  const bool csv = IsCsvName(*chosen);
  const QString fileName = csv ? *chosen : WithExtension(*chosen, kListExtension);
  if (!MayReplace(fileName)) return;
  ExportListFile(fileName);
}

void TProjectCommands::ExportListFile(const QString& fileName) {
  // The file is written off the window's thread, from the table as it is:
  // the table stays unchanged meanwhile (a change ends the export), and the
  // file is put in place only once it is whole, so that a cancel, a change
  // or an error leaves an earlier file as it was.
  const bool csv = IsCsvName(fileName);
  const TCsvTitles titles = CsvTitles();
  auto work = [this, fileName, csv, titles](const TResultRows& rows, TJobControl& control) -> TResultTable::TJobFinish {
    std::optional<std::size_t> lineCount;
    try {
      lineCount = csv ? ExportResultCsv(fileName, rows, titles, &control) : ExportResultList(fileName, rows, &control);
    } catch (const TFileError& e) {
      return [this, text = e.Text()] { dialogs_.Error(text); };
    }
    if (!lineCount) return {};
    return [this, count = *lineCount] {
      dialogs_.Message(QStringLiteral("成功导出 %1 个搜索到的URL地址!").arg(count), kAppTitle, QMessageBox::NoIcon);
    };
  };
  auto interrupted = [this, fileName] {
    dialogs_.Message(
        QStringLiteral("结果表在导出时发生了变化, 导出已中止; 文件 \"%1\" 未改变, 请重新导出。").arg(fileName),
        kAppTitle, QMessageBox::Warning);
  };
  if (!table_.StartJob(kExportJob, std::move(work), std::move(interrupted)))
    dialogs_.Message(QStringLiteral("表格正在处理中, 请等它完成或取消后再导出。"), kAppTitle, QMessageBox::Information);
}

void TProjectCommands::ImportList() {
  const std::optional<QString> fileName = dialogs_.Open(QStringLiteral("打开 - 导入搜索的结果"), kListFilter);
  if (!fileName) return;
  ImportListFile(*fileName);
}

void TProjectCommands::ImportListFile(const QString& fileName) {
  // The file is read off the window's thread, beside the table, which
  // changes only once the whole file has been read without an error (a CSV
  // file is read whole first). The rows replaced are kept for the undo.
  const bool csv = IsCsvName(fileName);
  const TCsvTitles titles = CsvTitles();
  auto work = [this, fileName, csv, titles](const TResultRows& current,
                                            TJobControl& control) -> TResultTable::TJobFinish {
    TResultRows rows;
    std::size_t lineCount = 0;
    try {
      if (csv) {
        const TFileBytes data = ReadLargeFile(fileName, kMaxCsvFileBytes);
        ListLineCount(data.View());
        rows = current;
        lineCount = ImportResultCsv(data.View(), titles, rows);
      } else {
        // A list written in UTF-8 is read as such instead of as code page 936.
        rows = ReadResultListFile(fileName, current, lineCount, kListPieceBytes, &control);
      }
    } catch (const TFileError& e) {
      return [this, text = e.Text()] { dialogs_.Error(text); };
    }
    return [this, rows = std::move(rows), lineCount]() mutable {
      table_.ReplaceRows(std::move(rows), QStringLiteral("导入"));
      table_.MarkUnexported(lineCount > 0);
      emit ListImported(static_cast<qsizetype>(lineCount));
      dialogs_.Message(QStringLiteral("总共导入记录数: %1").arg(lineCount), kAppTitle, QMessageBox::Information);
    };
  };
  if (!table_.StartJob(QStringLiteral("导入"), std::move(work)))
    dialogs_.Message(QStringLiteral("表格正在处理中, 请等它完成或取消后再导入。"), kAppTitle, QMessageBox::Information);
}

}  // namespace vantrel
