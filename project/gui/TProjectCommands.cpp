#include "project/gui/TProjectCommands.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>

#include "common/AppInfo.h"
#include "common/FileAccess.h"
#include "project/ProjectFile.h"
#include "project/ResultListFile.h"
#include "widgets/TDialogs.h"
#include "widgets/TResultTable.h"

namespace vantrel {

namespace {

const QString kProjectFilter = QStringLiteral("Vantrel搜索项目(*.vxp)|*.vxp");
const QString kProjectExtension = QStringLiteral(".vxp");
const QString kListFilter = QStringLiteral("搜索结果列表文件(*.lst;*.txt)|*.lst;*.txt");
const QString kListExtension = QStringLiteral(".txt");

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
}

void TProjectCommands::New() {
  TProjectFields f = FieldsOf(c_);
  f.SearchUrl = -1;
  f.SearchKeys.clear();
  f.KeysCount = QStringLiteral("3");
  f.StartPage = QStringLiteral("1");
  f.Subject = QStringLiteral("Vantrel工作室");
  f.Username = QStringLiteral("Lumako");
  f.SearchInterval = QStringLiteral("500");
  f.SearchPageCount = QStringLiteral("50");
  f.Content.clear();
  f.Desc1.clear();
  f.Desc2.clear();
  Put(f);
  // The keyword box counts as untouched after New, even when it was empty.
  edtKeysEdited = false;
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
  try {
    Load(*fileName);
  } catch (const TFileError& e) {
    dialogs_.Error(e.Text());
  }
}

void TProjectCommands::Save() {
  const std::optional<QString> chosen = dialogs_.Save(QStringLiteral("保存 - Vantrel搜索项目"), kProjectFilter);
  if (!chosen) return;
  try {
    SaveTo(WithExtension(*chosen, kProjectExtension));
  } catch (const TFileError& e) {
    dialogs_.Error(e.Text());
    return;
  }
  edtKeysEdited = edtPageEdited = edtFreqEdited = false;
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
  try {
    LoadProjectFile(fileName, fields, TPasswordVault(), notes);
  } catch (const TFileError&) {
    apply();
    throw;
  }
  apply();
}

void TProjectCommands::SaveTo(const QString& fileName) const {
  TProjectFields fields = FieldsOf(c_);
  if (addFields) addFields(fields);
  SaveProjectFile(fileName, fields, TPasswordVault());
}

bool TProjectCommands::MayClose() {
  if (!Modified()) return true;
  const auto answer = dialogs_.Message(QStringLiteral("项目内容已经修改过,请确认是否需要保存?"), kAppTitle,
                                       QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
  return answer == QMessageBox::No;
}

void TProjectCommands::ExportList() {
  const std::optional<QString> chosen = dialogs_.Save(QStringLiteral("保存 - 导出搜索的结果"), kListFilter);
  if (!chosen) return;
  std::size_t lineCount = 0;
  try {
    lineCount = ExportResultList(WithExtension(*chosen, kListExtension), table_.Rows());
  } catch (const TFileError& e) {
    dialogs_.Error(e.Text());
    return;
  }
  dialogs_.Message(QStringLiteral("成功导出 %1 个搜索到的URL地址!").arg(lineCount), kAppTitle, QMessageBox::NoIcon);
}

void TProjectCommands::ImportList() {
  const std::optional<QString> fileName = dialogs_.Open(QStringLiteral("打开 - 导入搜索的结果"), kListFilter);
  if (!fileName) return;
  QByteArray data;
  try {
    data = ReadWholeFile(*fileName, kMaxListFileBytes);
    ListLineCount(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
  } catch (const TFileError& e) {
    dialogs_.Error(e.Text());
    return;
  }
  std::size_t lineCount = 0;
  table_.Modify([&](TResultRows& rows) {
    lineCount = ImportResultList(std::string_view(data.constData(), static_cast<std::size_t>(data.size())), rows);
  });
  countPanel_.setText(QStringLiteral("当前搜索结果: %1").arg(lineCount));
  dialogs_.Message(QStringLiteral("总共导入记录数: %1").arg(lineCount), kAppTitle, QMessageBox::Information);
}

}  // namespace vantrel
