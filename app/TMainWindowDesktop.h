// What the main window does as a desktop program, apart from its commands:
// remembers its geometry, column widths and tab per user; fits the screen;
// Enter in the keyword box, tab order and the About box (F1); project and
// list files dropped onto the window.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QMessageBox;

namespace vantrel {

class TFormMain;

class TMainWindowDesktop : public QObject {
  Q_OBJECT
 public:
  // Made by the window at the end of its construction; a child of it.
  explicit TMainWindowDesktop(TFormMain* form);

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
  void SetTabOrder();

  TFormMain* form_;
};

}  // namespace vantrel
