/*
 * Derives a screen-reader name from a label's text and gives it to the field the label is buddy
 * to.
 */
#include "widgets/Accessibility.h"

#include <QLabel>
#include <QRegularExpression>

namespace vantrel {

QString PlainLabelText(const QString& text) {
  // Removes a bracketed mnemonic whole, so "名称(&N)：" ends as "名称" once the colon is chopped.
  static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)"));
  QString plain = text;
  plain.remove(mnemonic);
  plain.remove(QLatin1Char('&'));
  while (plain.endsWith(QLatin1Char(':')) || plain.endsWith(QChar(0xFF1A))) plain.chop(1);
  return plain.trimmed();
}

QLabel* LabelFor(QLabel* label, QWidget* field) {
  label->setBuddy(field);
  field->setAccessibleName(PlainLabelText(label->text()));
  return label;
}

}  // namespace vantrel
