#include "widgets/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace vantrel {

void FitToScreen(QWidget* window, QScreen* screen) {
  if (!screen) screen = window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // The frame is known once the window has been shown.
  const QSize frame = window->isVisible()
                          ? (window->frameGeometry().size() - window->geometry().size()).expandedTo(QSize(0, 0))
                          : QSize(0, 0);
  const QSize room = (area.size() - frame).expandedTo(QSize(1, 1));
  const QSize size = window->size().boundedTo(room).expandedTo(window->minimumSize());
  window->resize(size);
  QRect placed(QPoint(), window->size() + frame);
  placed.moveCenter(area.center());
  // A window larger than the area (its layout needs more) keeps its top
  // left corner, and so its title bar, on the screen.
  placed.moveTopLeft(QPoint(std::max(placed.left(), area.left()), std::max(placed.top(), area.top())));
  window->move(placed.topLeft());
}

}  // namespace vantrel
