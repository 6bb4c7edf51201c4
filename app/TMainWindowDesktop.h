// What the main window does as a desktop program, apart from its commands:
// remembers its geometry, column widths and tab per user; fits the screen;
// keyboard shortcuts, Enter in the keyword box, tab order and the About box
// (F1); the recent projects list on the toolbar; project and list files
// dropped onto the window.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QMenu;
class QMessageBox;
class QToolButton;

namespace vantrel {

class TFormMain;

class TMainWindowDesktop : public QObject {
  Q_OBJECT
 public:
  // Made by the window at the end of its construction; a child of it.
  explicit TMainWindowDesktop(TFormMain* form);

  // --- recent projects (per user, newest first, at most kRecentCount) -------
  static constexpr int kRecentCount = 8;
  static QStringList RecentProjects();
  // Puts `fileName` first in the list.
  static void AddRecentProject(const QString& fileName);
  static void RemoveRecentProject(const QString& fileName);
  QToolButton* RecentButton() const { return recentButton_; }
  // The menu as it is about to be shown (rebuilt from the list each time).
  QMenu* RecentMenu();

  // --- files handed to the window ------------------------------------------
  // A project file (.vxp) is opened, a list file (.txt, .lst, .csv) is
  // imported; false for any other kind of file.
  bool OpenDroppedFile(const QString& fileName);

  // --- About box -------------------------------------------------------------
  static QString AboutText();
  // The About box (not yet shown), owned by the main window.
  QMessageBox* NewAboutBox();
  void ShowAbout();

  // --- per-user window state -------------------------------------------------
  void SaveState();
  void RestoreState();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AddShortcuts();
  void SetTabOrder();
  void AddRecentButton();
  void RebuildRecentMenu();

  TFormMain* form_;
  QToolButton* recentButton_ = nullptr;
  QMenu* recentMenu_ = nullptr;
};

}  // namespace vantrel
