/*
 * Sends a desktop notification as one D-Bus call on the session bus, skipped while the window is
 * active; as the window's child, the notifier is deleted with it.
 */
#include "widgets/TDesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include "common/AppInfo.h"

namespace vantrel {

TDesktopNotifier::TDesktopNotifier(QWidget* window) : QObject(window), window_(window) {}

bool TDesktopNotifier::Notify(const QString& summary, const QString& body) {
  if (window_->isActiveWindow()) return false;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // The launcher entry gives the server the program's name and icon.
  const QVariantMap hints{{QStringLiteral("desktop-entry"), kDesktopId}};
  // Notify takes, in order: application name, replaces-id 0 for a new notice, icon, summary, body,
  // no actions, hints, and timeout -1 for the server's default.
  call << kAppTitle << uint(0) << kDesktopId << summary << body << QStringList() << hints << int(-1);
  return bus.send(call);
}

}  // namespace vantrel
