// Desktop notifications (org.freedesktop.Notifications on the session bus)
// for the end of long work, shown only while the user works in another
// window. Without a session bus or a notification service nothing happens.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace vantrel {

class TDesktopNotifier : public QObject {
  Q_OBJECT
 public:
  explicit TDesktopNotifier(QWidget* window);
  // Sends the notification unless the window is the active one; true when
  // it was sent (the service's answer is not awaited).
  bool Notify(const QString& summary, const QString& body);

 private:
  QWidget* window_;
};

}  // namespace vantrel
