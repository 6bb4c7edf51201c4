// Names for screen readers: a field gets the text of its visible label.
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace vantrel {

// A label's text as a name: without its mnemonic ("(&U)" or "&"), without
// the closing colon.
QString PlainLabelText(const QString& text);
// Makes `label` the buddy label of `field` (its mnemonic moves the focus
// there) and gives `field` the label's plain text as accessible name.
QLabel* LabelFor(QLabel* label, QWidget* field);

}  // namespace vantrel
