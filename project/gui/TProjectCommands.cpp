#include "project/gui/TProjectCommands.h"

#include <QComboBox>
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
  fileName_.clear();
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

bool TProjectCommands::Save() {
  const std::optional<QString> chosen = dialogs_.Save(QStringLiteral("保存 - Vantrel搜索项目"), kProjectFilter);
  if (!chosen) return false;
  const QString fileName = WithExtension(*chosen, kProjectExtension);
  if (!Write(fileName)) return false;
  if (projectFileUsed) projectFileUsed(fileName);
  return true;
}

bool TProjectCommands::SaveCurrent() { return fileName_.isEmpty() ? Save() : Write(fileName_); }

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
  // A file that fails part-way is not the project's file: a save asks for
  // a name again.
  fileName_.clear();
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
  fileName_ = fileName;
  NoteChange();
  emit ProjectReplaced();
}

void TProjectCommands::SaveTo(const QString& fileName) {
  const TProjectFields fields = Current();
  SaveProjectFile(fileName, fields, TPasswordVault());
  saved_ = fields;
  fileName_ = fileName;
  NoteChange();
}

QStringList TProjectCommands::UnsavedWork() const {
  QStringList lost;
  if (Modified()) lost << QStringLiteral("项目的搜索关键字、起始页或出现频率");
  if (PreparedTextsModified()) lost << QStringLiteral("参数设置中的文字 (内容、描述等)");
  if (SearchSettingsModified()) lost << QStringLiteral("搜索网址、批量关键字、批量网站或连接设置");
  if (table_.HasUnexportedRows())
    lost << QStringLiteral("结果表中导入或采集的 %1 行数据 (尚未导出)").arg(table_.FilledRowCount());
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
  std::size_t lineCount = 0;
  try {
    if (IsCsvName(*chosen)) {
      const std::string text = ResultCsvText(table_.Rows(), CsvTitles(), lineCount);
      WriteWholeFile(*chosen, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    } else {
      lineCount = ExportResultList(WithExtension(*chosen, kListExtension), table_.Rows());
    }
  } catch (const TFileError& e) {
    dialogs_.Error(e.Text());
    return;
  }
  table_.MarkUnexported(false);
  dialogs_.Message(QStringLiteral("成功导出 %1 个搜索到的URL地址!").arg(lineCount), kAppTitle, QMessageBox::NoIcon);
}

void TProjectCommands::ImportList() {
  const std::optional<QString> fileName = dialogs_.Open(QStringLiteral("打开 - 导入搜索的结果"), kListFilter);
  if (!fileName) return;
  ImportListFile(*fileName);
}

void TProjectCommands::ImportListFile(const QString& fileName) {
  // The table changes only once the whole file has been read without an
  // error: a list's rows are made beside it, a CSV file is read whole first.
  const bool csv = IsCsvName(fileName);
  TFileBytes csvData;
  TResultRows listRows;
  std::size_t lineCount = 0;
  try {
    if (csv) {
      csvData = ReadLargeFile(fileName, kMaxListFileBytes);
      ListLineCount(csvData.View());
    } else {
      // A list written in UTF-8 is read as such instead of as code page 936.
      listRows = ReadResultListFile(fileName, table_.Rows(), lineCount);
    }
  } catch (const TFileError& e) {
    dialogs_.Error(e.Text());
    return;
  }
  table_.Modify([&](TResultRows& rows) {
    if (csv) lineCount = ImportResultCsv(csvData.View(), CsvTitles(), rows);
    else rows = std::move(listRows);
  });
  table_.MarkUnexported(lineCount > 0);
  countPanel_.setText(QStringLiteral("当前搜索结果: %1").arg(lineCount));
  dialogs_.Message(QStringLiteral("总共导入记录数: %1").arg(lineCount), kAppTitle, QMessageBox::Information);
}

}  // namespace vantrel
