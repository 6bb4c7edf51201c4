#include "widgets/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace vantrel {

namespace {

void Fit(QWidget* window, QScreen* screen) {
  if (!screen) screen = window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // The frame is known once the window has been shown.
  const QSize frame = window->isVisible()
                          ? (window->frameGeometry().size() - window->geometry().size()).expandedTo(QSize(0, 0))
                          : QSize(0, 0);
  const QSize room = (area.size() - frame).expandedTo(QSize(1, 1));
  if (window->size().width() > room.width() || window->size().height() > room.height() || !window->isVisible())
    window->resize(window->size().boundedTo(room).expandedTo(window->minimumSize()));
  QRect placed(QPoint(), window->size() + frame);
  if (!window->isVisible() || !area.contains(window->frameGeometry())) {
    placed.moveCenter(area.center());
    // A window larger than the area (its layout needs more) keeps its top
    // left corner, and so its title bar, on the screen.
    placed.moveTopLeft(QPoint(std::max(placed.left(), area.left()), std::max(placed.top(), area.top())));
    window->move(placed.topLeft());
  }
}

// Fits the window once more when it is first shown, now that the window
// frame is known.
class TFitOnShow : public QObject {
 public:
  TFitOnShow(QWidget* window, QScreen* screen) : QObject(window), window_(window), screen_(screen) {
    window->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Show) {
      Fit(window_, screen_);
      deleteLater();
      window_->removeEventFilter(this);
    }
    return false;
  }

 private:
  QWidget* window_;
  QScreen* screen_;
};

}  // namespace

void FitToScreen(QWidget* window, QScreen* screen) {
  Fit(window, screen);
  if (!window->isVisible()) new TFitOnShow(window, screen);
}

}  // namespace vantrel
