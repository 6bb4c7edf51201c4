#include "app/TMainBrowseSource.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include "common/CodePageQt.h"
#include "widgets/TResultTable.h"

namespace vantrel {

int TMainBrowseSource::RowCount() const { return table_.RowCount(); }

QString TMainBrowseSource::Address(int row) const { return LocalToQString(table_.Cell(kAddressColumn, row)); }

QString TMainBrowseSource::PreparedText(TPreparedText which) const {
  switch (which) {
    case TPreparedText::User: return texts_.edtUser->text();
    case TPreparedText::Password: return texts_.edtPass->text();
    case TPreparedText::Title: return texts_.edtTitle->text();
    case TPreparedText::Content: return texts_.mmoContent->toPlainText();
    case TPreparedText::Vendor: return texts_.edtVendor->text();
    case TPreparedText::WebSite: return texts_.edtWeb->text();
    case TPreparedText::Mail: return texts_.edtMail->text();
    case TPreparedText::QQ: return texts_.edtQQ->text();
    case TPreparedText::Desc1: return texts_.mmoDesc1->toPlainText();
    case TPreparedText::Desc2: return texts_.mmoDesc2->toPlainText();
  }
  return {};
}

QString TMainBrowseSource::Cell(int column, int row) const { return LocalToQString(table_.Cell(column, row)); }

void TMainBrowseSource::WriteCell(int column, int row, const QString& text) {
  table_.CollectCell(column, row, QStringToLocal(text));
  // Collected data counts as unsaved work until the next export.
  table_.MarkUnexported(true);
}

}  // namespace vantrel
