#include "project/gui/TProjectCommands.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>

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
// The "$" list first (the default), then CSV for spreadsheets.
const QString kListFilter =
    QStringLiteral("搜索结果列表文件(*.lst;*.txt)|*.lst;*.txt|CSV 表格文件(*.csv)|*.csv");
const QString kListExtension = QStringLiteral(".txt");

bool IsCsvName(const QString& fileName) { return fileName.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive); }

// The header row of a CSV list: the titles of the list columns.
TCsvTitles CsvTitles() {
  TCsvTitles titles;
  for (int col = kFirstListColumn; col <= kLastListColumn; ++col)
    titles.push_back(TResultTable::HeaderTexts()[col].trimmed().toStdString());
  return titles;
}

// A memo's text with CR LF line breaks, every character as typed.
QString MemoText(const QPlainTextEdit* memo) {
  QString text = memo->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return text;
}

void SetMemoText(QPlainTextEdit* memo, QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (memo->document()->toRawText() != text) memo->setPlainText(text);
}

// Puts a text into a box; a box whose text changes loses its edited flag,
// a box that already holds the text keeps it.
void SetBoxText(QLineEdit* box, const QString& text, bool* editedFlag = nullptr) {
  if (box->text() == text) return;
  box->setText(text);
  if (editedFlag) *editedFlag = false;
}

TProjectFields FieldsOf(const TProjectControls& c) {
  TProjectFields f;
  f.SearchUrl = c.cbbUrl->currentIndex();
  f.SearchKeys = c.edtKeys->text();
  f.StartPage = c.edtPage->text();
  f.KeysCount = c.edtFreq->text();
  f.SearchInterval = c.edtWait->text();
  f.SearchPageCount = c.edtPageCount->text();
  f.Vendor = c.edtVendor->text();
  f.Username = c.edtUser->text();
  f.Password = c.edtPass->text();
  f.Subject = c.edtTitle->text();
  f.Content = MemoText(c.mmoContent);
  f.WebSite = c.edtWeb->text();
  f.Mail = c.edtMail->text();
  f.QQ = c.edtQQ->text();
  f.Desc1 = MemoText(c.mmoDesc1);
  f.Desc2 = MemoText(c.mmoDesc2);
  return f;
}

using TTextField = QString TProjectFields::*;

// The texts of the settings tab: the two numbers and the prepared texts.
constexpr TTextField kSettingsTexts[] = {
    &TProjectFields::SearchInterval, &TProjectFields::SearchPageCount, &TProjectFields::Vendor,
    &TProjectFields::Username,       &TProjectFields::Password,        &TProjectFields::Subject,
    &TProjectFields::Content,        &TProjectFields::WebSite,         &TProjectFields::Mail,
    &TProjectFields::QQ,             &TProjectFields::Desc1,           &TProjectFields::Desc2};
// The batch and the connection settings (the selected service is compared
// on its own: it is a number).
constexpr TTextField kSearchSettings[] = {&TProjectFields::Connections, &TProjectFields::KeepConnections,
                                          &TProjectFields::BatchKeys, &TProjectFields::BatchSites};
// The prepared texts New leaves as they are.
constexpr TTextField kKeptByNew[] = {&TProjectFields::Vendor, &TProjectFields::Password, &TProjectFields::WebSite,
                                     &TProjectFields::Mail, &TProjectFields::QQ};

template <std::size_t N>
bool Differ(const TProjectFields& a, const TProjectFields& b, const TTextField (&fields)[N]) {
  for (TTextField field : fields)
    if (a.*field != b.*field) return true;
  return false;
}

// Adds `extension` to a chosen name that does not contain it anywhere.
QString WithExtension(QString fileName, const QString& extension) {
  if (!fileName.contains(extension, Qt::CaseSensitive)) fileName += extension;
  return fileName;
}

}  // namespace

TProjectCommands::TProjectCommands(const TProjectControls& controls, TResultTable& table, QLabel& countPanel,
                                   TDialogs& dialogs, QObject* parent)
    : QObject(parent), c_(controls), table_(table), countPanel_(countPanel), dialogs_(dialogs) {
  connect(c_.edtKeys, &QLineEdit::textEdited, this, [this] { edtKeysEdited = true; });
  connect(c_.edtPage, &QLineEdit::textEdited, this, [this] { edtPageEdited = true; });
  connect(c_.edtFreq, &QLineEdit::textEdited, this, [this] { edtFreqEdited = true; });
  for (QLineEdit* box : {c_.edtKeys, c_.edtPage, c_.edtFreq, c_.edtWait, c_.edtPageCount, c_.edtVendor, c_.edtUser,
                         c_.edtPass, c_.edtTitle, c_.edtWeb, c_.edtMail, c_.edtQQ})
    connect(box, &QLineEdit::textChanged, this, &TProjectCommands::NoteChange);
  for (QPlainTextEdit* memo : {c_.mmoContent, c_.mmoDesc1, c_.mmoDesc2})
    connect(memo, &QPlainTextEdit::textChanged, this, &TProjectCommands::NoteChange);
  connect(c_.cbbUrl, &QComboBox::currentIndexChanged, this, &TProjectCommands::NoteChange);
  connect(&table_, &QAbstractItemModel::modelReset, this, &TProjectCommands::NoteChange);
  connect(&table_, &QAbstractItemModel::dataChanged, this, &TProjectCommands::NoteChange);
  connect(&table_, &QAbstractItemModel::rowsRemoved, this, &TProjectCommands::NoteChange);
  saved_ = Current();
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
  TProjectFields f = FieldsOf(c_);
  if (addFields) addFields(f);
  return f;
}

void TProjectCommands::MarkSaved() {
  saved_ = Current();
  NoteChange();
}

bool TProjectCommands::PreparedTextsModified() const { return Differ(FieldsOf(c_), saved_, kSettingsTexts); }

bool TProjectCommands::SearchSettingsModified() const {
  const TProjectFields now = Current();
  return now.SearchUrl != saved_.SearchUrl || Differ(now, saved_, kSearchSettings);
}

void TProjectCommands::New() {
  TProjectFields f = FieldsOf(c_);
  // New empties the prepared texts: texts typed since the last load or save
  // are only dropped after a question.
  if (PreparedTextsModified() && !(f.Content.isEmpty() && f.Desc1.isEmpty() && f.Desc2.isEmpty())) {
    const auto answer = dialogs_.Message(
        QStringLiteral("内容、描述1 和 描述2 中的文字尚未保存, 新建项目会清空它们。\n\n是否仍然新建项目?"), kAppTitle,
        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
  }
  f.SearchUrl = -1;
  f.SearchKeys.clear();
  f.KeysCount = QString::number(kNewSearch.KeysCount);
  f.StartPage = QString::number(kNewSearch.StartPage);
  f.Subject = QStringLiteral("Vantrel工作室");
  f.Username = QStringLiteral("Lumako");
  f.SearchInterval = QString::number(kNewSearch.IntervalMs);
  f.SearchPageCount = QString::number(kNewSearch.PageCount);
  f.Content.clear();
  f.Desc1.clear();
  f.Desc2.clear();
  Put(f);
  // What New puts in is nothing to lose; the texts it keeps (vendor,
  // password, web site, mail, QQ) count as before.
  TProjectFields saved = Current();
  for (TTextField field : kKeptByNew) saved.*field = saved_.*field;
  saved_ = saved;
  // The keyword box counts as untouched after New, even when it was empty.
  edtKeysEdited = false;
  projectFile_.clear();
  projectStamp_.reset();
  NoteChange();
  emit ProjectReplaced();
}

void TProjectCommands::Put(const TProjectFields& f) {
  // Numbers outside the list select no entry. An entry beyond the list
  // belongs to a profile file this computer does not have: the load goes
  // on, with a note.
  c_.cbbUrl->setCurrentIndex(f.SearchUrl >= 0 && f.SearchUrl < c_.cbbUrl->count() ? f.SearchUrl : -1);
  if (f.SearchUrl >= c_.cbbUrl->count())
    dialogs_.Message(QStringLiteral("项目选择的搜索网址 (第 %1 项) 在本机的站点配置中没有; 未选择搜索网址。")
                         .arg(f.SearchUrl + 1),
                     kAppTitle, QMessageBox::Information);
  SetBoxText(c_.edtKeys, f.SearchKeys, &edtKeysEdited);
  SetBoxText(c_.edtPage, f.StartPage, &edtPageEdited);
  SetBoxText(c_.edtFreq, f.KeysCount, &edtFreqEdited);
  SetBoxText(c_.edtWait, f.SearchInterval);
  SetBoxText(c_.edtPageCount, f.SearchPageCount);
  SetBoxText(c_.edtVendor, f.Vendor);
  SetBoxText(c_.edtUser, f.Username);
  SetBoxText(c_.edtPass, f.Password);
  SetBoxText(c_.edtTitle, f.Subject);
  SetMemoText(c_.mmoContent, f.Content);
  SetBoxText(c_.edtWeb, f.WebSite);
  SetBoxText(c_.edtMail, f.Mail);
  SetBoxText(c_.edtQQ, f.QQ);
  SetMemoText(c_.mmoDesc1, f.Desc1);
  SetMemoText(c_.mmoDesc2, f.Desc2);
  // A file with a table gives it back whole; an older file, without one,
  // leaves the table as it is.
  if (f.Table) {
    table_.Modify([&](TResultRows& rows) { rows = f.Table->Rows; });
    table_.MarkUnexported(false);
  }
  if (putFields) putFields(f);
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
  if (projectFileUsed) projectFileUsed(fileName);
}

bool TProjectCommands::MayReplace(const QString& fileName) {
  if (!QFileInfo::exists(fileName)) return true;
  const auto answer = dialogs_.Message(
      QStringLiteral("文件 \"%1\" 已经存在。\n要替换它吗?").arg(QFileInfo(fileName).fileName()), kAppTitle,
      QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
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
    const auto answer = dialogs_.Message(
        QStringLiteral("项目文件 \"%1\" 在本窗口打开或保存之后已被修改 (也许是另一个窗口保存的)。\n\n"
                       "是: 仍然替换它\n否: 另存为其他文件名\n取消: 不保存")
            .arg(QFileInfo(fileName).fileName()),
        kAppTitle, QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) break;
    if (answer != QMessageBox::No) return false;
  }
  if (!Write(fileName)) return false;
  if (projectFileUsed) projectFileUsed(fileName);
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
  edtKeysEdited = edtPageEdited = edtFreqEdited = false;
  NoteChange();
  return true;
}

void TProjectCommands::Load(const QString& fileName) {
  TProjectFields fields = FieldsOf(c_);
  TProjectReadNotes notes;
  // The fields read before an error keep their new values; a password that
  // could not be opened is reported either way.
  auto apply = [&] {
    Put(fields);
    if (notes.passwordUnreadable)
      dialogs_.Message(notes.keyProblem.isEmpty()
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
  TProjectFields fields = FieldsOf(c_);
  fields.Table = TProjectTable{table_.Rows(), {}};
  if (addFields) addFields(fields);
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
  const QStringList lost = UnsavedWork();
  if (lost.isEmpty()) return true;
  const QString text = lost.size() == 1 && Modified()
                           ? QStringLiteral("项目内容已经修改过,请确认是否需要保存?")
                           : QStringLiteral("以下内容尚未保存:\n· ") + lost.join(QStringLiteral("\n· ")) +
                                 QStringLiteral("\n\n请确认是否需要保存?");
  switch (dialogs_.AskToSave(text)) {
    case QMessageBox::Save:
      return SaveCurrent();
    case QMessageBox::Discard:
      return true;
    default:
      return false;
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
  auto work = [this, fileName, csv, titles](const TResultRows& rows,
                                           TJobControl& control) -> TResultTable::TJobFinish {
    std::optional<std::size_t> lineCount;
    try {
      lineCount = csv ? ExportResultCsv(fileName, rows, titles, &control)
                      : ExportResultList(fileName, rows, &control);
    } catch (const TFileError& e) {
      return [this, text = e.Text()] { dialogs_.Error(text); };
    }
    if (!lineCount) return {};
    return [this, count = *lineCount] {
      dialogs_.Message(QStringLiteral("成功导出 %1 个搜索到的URL地址!").arg(count), kAppTitle, QMessageBox::NoIcon);
    };
  };
  auto interrupted = [this, fileName] {
    dialogs_.Message(QStringLiteral("结果表在导出时发生了变化, 导出已中止; 文件 \"%1\" 未改变, 请重新导出。").arg(fileName),
                     kAppTitle, QMessageBox::Warning);
  };
  if (!table_.StartJob(QStringLiteral("导出"), std::move(work), std::move(interrupted)))
    dialogs_.Message(QStringLiteral("表格正在处理中, 请等它完成或取消后再导出。"), kAppTitle,
                     QMessageBox::Information);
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
      countPanel_.setText(QStringLiteral("当前搜索结果: %1").arg(lineCount));
      dialogs_.Message(QStringLiteral("总共导入记录数: %1").arg(lineCount), kAppTitle, QMessageBox::Information);
    };
  };
  if (!table_.StartJob(QStringLiteral("导入"), std::move(work)))
    dialogs_.Message(QStringLiteral("表格正在处理中, 请等它完成或取消后再导入。"), kAppTitle,
                     QMessageBox::Information);
}

}  // namespace vantrel
