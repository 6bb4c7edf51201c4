/*
 * Builds the group box that edits a TPreparedTexts: seven line edits and three plain-text memos
 * set out in a grid, each beside its label. Texts reads every widget back, turning the memos' line
 * breaks into CR LF, and SetTexts writes the values in, turning CR LF into LF and leaving alone
 * any widget whose text already matches. Every text change in any field is passed on through the
 * Changed signal.
 */
#include "project/gui/TPreparedTextsBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>

#include "widgets/Accessibility.h"

namespace vantrel {

namespace {

QLineEdit* NewEdit(const char* name) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

QPlainTextEdit* NewMemo(const char* name) {
  auto* memo = new QPlainTextEdit;
  memo->setObjectName(QString::fromLatin1(name));
  // Tab moves on to the next field instead of typing a tab character into the memo.
  memo->setTabChangesFocus(true);
  // One line at least, rather than the height of a scroll bar, so that the
  // settings fit a low screen; the memos grow with the window.
  memo->setMinimumHeight(memo->fontMetrics().lineSpacing() + 2 * memo->frameWidth() + 8);
  return memo;
}

// A memo's text with CR LF line breaks, every character as typed.
QString MemoText(const QPlainTextEdit* memo) {
  // The raw text keeps every character as typed, with block breaks as paragraph separators.
  QString text = memo->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  // Both separator kinds become "\n" before this step, so each break ends up as exactly one CR LF:
  // "a" U+2029 "b" becomes "a\r\nb".
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return text;
}

void SetMemoText(QPlainTextEdit* memo, QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // setPlainText only runs when the raw text differs, because it clears the memo's undo history
  // and emits textChanged, which fires Changed.
  if (memo->document()->toRawText() != text) memo->setPlainText(text);
}

void SetBoxText(QLineEdit* box, const QString& text) {
  // The comparison keeps the cursor and undo history of a box that already holds the text.
  if (box->text() != text) box->setText(text);
}

}  // namespace

TPreparedTextsBox::TPreparedTextsBox(QWidget* beside, QWidget* parent)
    : QGroupBox(QStringLiteral("内容设置"), parent),
      edtVendor(NewEdit("edtVendor")),
      edtUser(NewEdit("edtUser")),
      edtPass(NewEdit("edtPass")),
      edtTitle(NewEdit("edtTitle")),
      mmoContent(NewMemo("mmoContent")),
      edtWeb(NewEdit("edtWeb")),
      edtMail(NewEdit("edtMail")),
      edtQQ(NewEdit("edtQQ")),
      mmoDesc1(NewMemo("mmoDesc1")),
      mmoDesc2(NewMemo("mmoDesc2")) {
  setObjectName(QStringLiteral("grp2"));
  edtPass->setEchoMode(QLineEdit::Password);
  auto* form = new QGridLayout(this);
  form->setVerticalSpacing(3);
  form->setContentsMargins(6, 3, 6, 3);
  // Each field beside its label; the memos' labels at their top.
  const struct {
    const char* label;
    QWidget* field;
    int row, column, span;
  } fields[] = {{"供应商(&V):", edtVendor, 0, 0, 1}, {"网站(&E):", edtWeb, 0, 2, 1},
                {"用户名(&U):", edtUser, 1, 0, 1},   {"邮箱(&M):", edtMail, 1, 2, 1},
                {"登录口令(&O):", edtPass, 2, 0, 1}, {"QQ(&Q):", edtQQ, 2, 2, 1},
                {"标题(&H):", edtTitle, 3, 0, 1},    {"内容(&N):", mmoContent, 4, 0, 3},
                {"描述1(&1):", mmoDesc1, 5, 0, 1},   {"描述2(&2):", mmoDesc2, 5, 2, 1}};
  for (const auto& f : fields) {
    // Memo labels are aligned to the top, next to the memo's first line.
    const bool memo = qobject_cast<QPlainTextEdit*>(f.field) != nullptr;
    form->addWidget(LabelFor(new QLabel(QString::fromUtf8(f.label)), f.field), f.row, f.column,
                    memo ? Qt::AlignTop : Qt::Alignment());
    form->addWidget(f.field, f.row, f.column + 1, 1, f.span);
  }
  // `beside` takes row 3, columns 2 and 3, to the right of the title box.
  if (beside) form->addWidget(beside, 3, 2, 1, 2);
  for (QLineEdit* box : {edtVendor, edtUser, edtPass, edtTitle, edtWeb, edtMail, edtQQ})
    connect(box, &QLineEdit::textChanged, this, &TPreparedTextsBox::Changed);
  for (QPlainTextEdit* memo : {mmoContent, mmoDesc1, mmoDesc2})
    connect(memo, &QPlainTextEdit::textChanged, this, &TPreparedTextsBox::Changed);
}

TPreparedTexts TPreparedTextsBox::Texts() const {
  return {.Vendor = edtVendor->text(),
          .Username = edtUser->text(),
          .Password = edtPass->text(),
          .Subject = edtTitle->text(),
          .Content = MemoText(mmoContent),
          .WebSite = edtWeb->text(),
          .Mail = edtMail->text(),
          .QQ = edtQQ->text(),
          .Desc1 = MemoText(mmoDesc1),
          .Desc2 = MemoText(mmoDesc2)};
}

void TPreparedTextsBox::SetTexts(const TPreparedTexts& t) {
  SetBoxText(edtVendor, t.Vendor);
  SetBoxText(edtUser, t.Username);
  SetBoxText(edtPass, t.Password);
  SetBoxText(edtTitle, t.Subject);
  SetMemoText(mmoContent, t.Content);
  SetBoxText(edtWeb, t.WebSite);
  SetBoxText(edtMail, t.Mail);
  SetBoxText(edtQQ, t.QQ);
  SetMemoText(mmoDesc1, t.Desc1);
  SetMemoText(mmoDesc2, t.Desc2);
}

QList<QWidget*> TPreparedTextsBox::TabOrder() const {
  return {edtVendor, edtUser, edtPass, edtTitle, edtWeb, edtMail, edtQQ, mmoContent, mmoDesc1, mmoDesc2};
}

}  // namespace vantrel
