// Project commands of the main window: New, Open, Save, the modified state
// that the close question asks about, and the transfer between the controls
// and the project file.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>

#include "app/TFormMain.h"
#include "app/TMainWindowDesktop.h"
#include "project/FileAccess.h"
#include "project/ProjectFile.h"

namespace vantrel {

namespace {

const QString kProjectFilter = QStringLiteral("Vantrel搜索项目(*.vxp)|*.vxp");
const QString kProjectExtension = QStringLiteral(".vxp");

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

TProjectFields FieldsOf(const TFormMain& form) {
  TProjectFields f;
  f.SearchUrl = form.cbbUrl->currentIndex();
  f.SearchKeys = form.edtKeys->text();
  f.StartPage = form.edtPage->text();
  f.KeysCount = form.edtFreq->text();
  f.SearchInterval = form.edtWait->text();
  f.SearchPageCount = form.edtPageCount->text();
  f.Vendor = form.edtVendor->text();
  f.Username = form.edtUser->text();
  f.Password = form.edtPass->text();
  f.Subject = form.edtTitle->text();
  f.Content = MemoText(form.mmoContent);
  f.WebSite = form.edtWeb->text();
  f.Mail = form.edtMail->text();
  f.QQ = form.edtQQ->text();
  f.Desc1 = MemoText(form.mmoDesc1);
  f.Desc2 = MemoText(form.mmoDesc2);
  return f;
}

void PutFields(TFormMain& form, const TProjectFields& f) {
  // Numbers outside the list select no entry.
  form.cbbUrl->setCurrentIndex(f.SearchUrl >= 0 && f.SearchUrl < form.cbbUrl->count() ? f.SearchUrl : -1);
  SetBoxText(form.edtKeys, f.SearchKeys, &form.edtKeysEdited);
  SetBoxText(form.edtPage, f.StartPage, &form.edtPageEdited);
  SetBoxText(form.edtFreq, f.KeysCount, &form.edtFreqEdited);
  SetBoxText(form.edtWait, f.SearchInterval);
  SetBoxText(form.edtPageCount, f.SearchPageCount);
  SetBoxText(form.edtVendor, f.Vendor);
  SetBoxText(form.edtUser, f.Username);
  SetBoxText(form.edtPass, f.Password);
  SetBoxText(form.edtTitle, f.Subject);
  SetMemoText(form.mmoContent, f.Content);
  SetBoxText(form.edtWeb, f.WebSite);
  SetBoxText(form.edtMail, f.Mail);
  SetBoxText(form.edtQQ, f.QQ);
  SetMemoText(form.mmoDesc1, f.Desc1);
  SetMemoText(form.mmoDesc2, f.Desc2);
}

// The settings tab's texts, compared with those of the last load or save.
QStringList SettingsTexts(const TFormMain& form) {
  const TProjectFields f = FieldsOf(form);
  return {f.SearchInterval, f.SearchPageCount, f.Vendor, f.Username, f.Password, f.Subject,
          f.Content,        f.WebSite,         f.Mail,   f.QQ,       f.Desc1,    f.Desc2};
}

}  // namespace

bool TFormMain::PreparedTextsModified() const { return SettingsTexts(*this) != savedSettingsTexts; }

void TFormMain::SetupProject() {
  savedSettingsTexts = SettingsTexts(*this);
  connect(edtKeys, &QLineEdit::textEdited, this, [this] { edtKeysEdited = true; });
  connect(edtPage, &QLineEdit::textEdited, this, [this] { edtPageEdited = true; });
  connect(edtFreq, &QLineEdit::textEdited, this, [this] { edtFreqEdited = true; });
}

void TFormMain::btnNewClick() {
  TProjectFields f = FieldsOf(*this);
  // New empties the prepared texts: texts typed since the last load or save
  // are only dropped after a question.
  if (PreparedTextsModified() && !(f.Content.isEmpty() && f.Desc1.isEmpty() && f.Desc2.isEmpty())) {
    const auto answer = dialogs.Message(
        QStringLiteral("内容、描述1 和 描述2 中的文字尚未保存, 新建项目会清空它们。\n\n是否仍然新建项目?"), kAppTitle,
        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
  }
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
  PutFields(*this, f);
  // The texts New puts in are nothing to lose; the texts it keeps (vendor,
  // password, web site, mail, QQ) count as before.
  const QStringList now = SettingsTexts(*this);
  for (int i : {0, 1, 3, 5, 6, 10, 11}) savedSettingsTexts[i] = now[i];
  // The keyword box counts as untouched after New, even when it was empty.
  edtKeysEdited = false;
}

void TFormMain::btnOpenClick() {
  const std::optional<QString> fileName = dialogs.Open(QStringLiteral("打开 - Vantrel搜索项目"), kProjectFilter);
  if (!fileName) return;
  OpenProjectFile(*fileName);
}

void TFormMain::OpenProjectFile(const QString& fileName) {
  try {
    LoadProject(fileName);
  } catch (const TFileError& e) {
    dialogs.Error(e.Text());
    return;
  }
  TMainWindowDesktop::AddRecentProject(fileName);
}

void TFormMain::btnSaveClick() {
  const std::optional<QString> chosen = dialogs.Save(QStringLiteral("保存 - Vantrel搜索项目"), kProjectFilter);
  if (!chosen) return;
  QString fileName = *chosen;
  if (!fileName.contains(kProjectExtension, Qt::CaseSensitive)) fileName += kProjectExtension;
  try {
    SaveProject(fileName);
  } catch (const TFileError& e) {
    dialogs.Error(e.Text());
    return;
  }
  TMainWindowDesktop::AddRecentProject(fileName);
  edtKeysEdited = edtPageEdited = edtFreqEdited = false;
}

void TFormMain::LoadProject(const QString& fileName) {
  TProjectFields fields = FieldsOf(*this);
  TProjectReadNotes notes;
  // The fields read before an error keep their new values; a password that
  // could not be opened is reported either way.
  auto apply = [&] {
    PutFields(*this, fields);
    if (notes.passwordUnreadable)
      dialogs.Message(
          QStringLiteral("项目文件中的登录口令是在其他用户帐户下保存的, 无法读出; 登录口令已清空, 请重新输入。"),
          kAppTitle, QMessageBox::Warning);
  };
  try {
    LoadProjectFile(fileName, fields, TPasswordVault(), notes);
  } catch (const TFileError&) {
    apply();
    savedSettingsTexts = SettingsTexts(*this);
    throw;
  }
  apply();
  savedSettingsTexts = SettingsTexts(*this);
}

void TFormMain::SaveProject(const QString& fileName) {
  SaveProjectFile(fileName, FieldsOf(*this), TPasswordVault());
  savedSettingsTexts = SettingsTexts(*this);
}

bool TFormMain::ProjectModified() const { return edtKeysEdited || edtPageEdited || edtFreqEdited; }

}  // namespace vantrel
