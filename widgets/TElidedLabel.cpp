/*
 * A QLabel that draws its own text, cut with a trailing ellipsis to the contents width, while
 * setText copies the whole text into the tooltip.
 */
#include "widgets/TElidedLabel.h"

#include <QPainter>

namespace vantrel {

TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void TElidedLabel::setText(const QString& text) {
  QLabel::setText(text);
  setToolTip(text);
}

void TElidedLabel::clear() { setText(QString()); }

// Four average characters wide, so a layout may squeeze the label far below its text's width.
QSize TElidedLabel::minimumSizeHint() const { return {fontMetrics().averageCharWidth() * 4, QLabel::minimumSizeHint().height()}; }

QString TElidedLabel::ShownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void TElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(foregroundRole()));
  painter.drawText(contentsRect(), Qt::AlignVCenter | Qt::AlignLeft, ShownText());
}

}  // namespace vantrel
