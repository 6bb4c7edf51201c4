/*
 * Adapts the result table, plus callbacks for the prepared texts and the home page, to
 * IBrowseSource. Cells are converted between the table's local code page and QString in both
 * directions, with the column given before the row.
 */
#include "app/TMainBrowseSource.h"

#include "common/CodePageQt.h"
#include "widgets/TResultTable.h"

namespace vantrel {

int TMainBrowseSource::RowCount() const { return table_.RowCount(); }

QString TMainBrowseSource::Address(int row) const { return LocalToQString(table_.Cell(kAddressColumn, row)); }

QString TMainBrowseSource::PreparedText(TPreparedText which) const {
  // The texts callback runs once per lookup, so edits in the settings tab apply at the next fill.
  const TPreparedTexts texts = texts_();
  switch (which) {
    case TPreparedText::User: return texts.Username;
    case TPreparedText::Password: return texts.Password;
    case TPreparedText::Title: return texts.Subject;
    // The fill buttons paste line breaks as the page's text boxes take them.
    case TPreparedText::Content: return QString(texts.Content).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    case TPreparedText::Vendor: return texts.Vendor;
    case TPreparedText::WebSite: return texts.WebSite;
    case TPreparedText::Mail: return texts.Mail;
    case TPreparedText::QQ: return texts.QQ;
    case TPreparedText::Desc1: return QString(texts.Desc1).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    case TPreparedText::Desc2: return QString(texts.Desc2).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  }
  // A value outside the listed cases gives an empty text.
  return {};
}

QString TMainBrowseSource::Cell(int column, int row) const { return LocalToQString(table_.Cell(column, row)); }

void TMainBrowseSource::WriteCell(int column, int row, const QString& text) {
  // Text is converted to the local code page before it is stored in the cell.
  table_.CollectCell(column, row, QStringToLocal(text));
  // Collected data counts as unsaved work until the next export.
  table_.MarkUnexported(true);
}

}  // namespace vantrel
