// A text that never pushes its bar wider (a status-bar field, the tips
// strip): shown cut with an ellipsis where it does not fit, whole in its
// tooltip and in text().
#pragma once

#include <QLabel>

namespace vantrel {

class TElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TElidedLabel(QWidget* parent = nullptr);
  // Sets the text and the tooltip (the whole text).
  void setText(const QString& text);
  void clear();
  // The text as drawn: cut to the width, with an ellipsis.
  QString ShownText() const;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vantrel
