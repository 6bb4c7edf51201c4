// The recent projects list (per user, newest first, at most kCount): a
// button with its menu that the window places on its toolbar; choosing an
// entry asks the window to open it.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QMenu;
class QToolButton;

namespace vantrel {

class TRecentProjects : public QObject {
  Q_OBJECT
 public:
  explicit TRecentProjects(QObject* parent);

  static constexpr int kCount = 8;
  static QStringList List();
  // Puts `fileName` first in the list.
  static void Add(const QString& fileName);
  static void Remove(const QString& fileName);

  QToolButton* Button() const { return button_; }
  // The menu as it is about to be shown (rebuilt from the list each time).
  QMenu* Menu();

 signals:
  // An entry was chosen (one that no longer exists has left the list).
  void OpenRequested(const QString& fileName);

 private:
  void Rebuild();
  QToolButton* button_;
  QMenu* menu_;
};

}  // namespace vantrel
