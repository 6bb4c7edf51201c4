// The settings tab's "内容设置" box: the prepared texts that the browse
// window's fill buttons paste into a page, each beside its label.
#pragma once

#include <QGroupBox>

#include "project/ProjectFile.h"

class QLineEdit;
class QPlainTextEdit;

namespace vantrel {

class TPreparedTextsBox : public QGroupBox {
  Q_OBJECT
 public:
  // `beside` (may be null) takes the room beside the title.
  explicit TPreparedTextsBox(QWidget* beside, QWidget* parent = nullptr);

  // The texts as shown (memos with CR LF line breaks, every character as
  // typed) / shows `texts` (a box that already holds its text is left
  // alone).
  TPreparedTexts Texts() const;
  void SetTexts(const TPreparedTexts& texts);
  // The fields in the order the Tab key visits them: the left column, then
  // the right one, as they read.
  QList<QWidget*> TabOrder() const;

 signals:
  // A text changed, by the user or by SetTexts.
  void Changed();

 private:
  QLineEdit* edtVendor;
  QLineEdit* edtUser;
  QLineEdit* edtPass;
  QLineEdit* edtTitle;
  QPlainTextEdit* mmoContent;
  QLineEdit* edtWeb;
  QLineEdit* edtMail;
  QLineEdit* edtQQ;
  QPlainTextEdit* mmoDesc1;
  QPlainTextEdit* mmoDesc2;
};

}  // namespace vantrel
