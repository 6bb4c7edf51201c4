// The project commands of the main window: New, Open and Save of a project
// file, the edited flags that make a project count as modified, the project
// part of the close question, and the export and import of the result table
// as a result list file.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "common/FileAccess.h"

#include "project/ProjectFile.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace vantrel {

class TDialogs;
class TResultTable;

// The sixteen controls whose texts make up a project, in file order.
struct TProjectControls {
  QComboBox* cbbUrl;
  QLineEdit* edtKeys;
  QLineEdit* edtPage;
  QLineEdit* edtFreq;
  QLineEdit* edtWait;
  QLineEdit* edtPageCount;
  QLineEdit* edtVendor;
  QLineEdit* edtUser;
  QLineEdit* edtPass;
  QLineEdit* edtTitle;
  QPlainTextEdit* mmoContent;
  QLineEdit* edtWeb;
  QLineEdit* edtMail;
  QLineEdit* edtQQ;
  QPlainTextEdit* mmoDesc1;
  QPlainTextEdit* mmoDesc2;
};

class TProjectCommands : public QObject {
  Q_OBJECT
 public:
  // Works on `controls`, the result table `table` and the result counter
  // `countPanel` of the window `parent`; asks and reports through `dialogs`.
  TProjectCommands(const TProjectControls& controls, TResultTable& table, QLabel& countPanel, TDialogs& dialogs,
                   QObject* parent);

  // Puts the default texts into the controls (the prepared contact texts
  // stay).
  void New();
  // Asks for a project file and loads it; errors are shown, never thrown.
  void Open();
  // Loads `fileName` (handed over from the command line, the recent list
  // or a drop); errors are shown, never thrown.
  void OpenFile(const QString& fileName);
  // Asks for a file name (".vxp" is added when the name lacks it) and saves;
  // a saved project counts as unmodified. An existing file is replaced only
  // when the user agrees; the project file this window opened or saved last,
  // changed on disk since then, is replaced, saved under another name or
  // left alone as the user answers. False when cancelled or failed.
  bool Save();
  // Saves to the project's file, or asks for a name when it has none yet
  // (or the file changed on disk since).
  bool SaveCurrent();
  // The file last loaded or saved; empty for a new project.
  const QString& FileName() const { return projectFile_; }
  // Reads `fileName` into the controls. Throws TFileError; the fields read
  // before the error keep their new values.
  void Load(const QString& fileName);
  // Writes the controls and the whole result table to `fileName`; the
  // table's rows count as saved. Throws TFileError.
  void SaveTo(const QString& fileName);

  // True while the keyword, start-page or frequency box has been edited by
  // the user since the last New, Load or Save.
  bool Modified() const { return edtKeysEdited || edtPageEdited || edtFreqEdited; }
  // True when a text of the settings tab (the two numbers and the prepared
  // texts) differs from what was last loaded or saved.
  bool PreparedTextsModified() const;
  // True when the selected service, the batch (keywords, ticked services)
  // or the connection settings differ from what was last loaded or saved.
  bool SearchSettingsModified() const;
  // True when closing now would ask: anything above, or unexported rows.
  bool Changed() const { return !UnsavedWork().isEmpty(); }
  // What closing now would lose, one line per kind; empty when nothing.
  QStringList UnsavedWork() const;
  // The close question: true when the window may close (nothing would be
  // lost, the project was saved, or the user chose not to save). With only
  // the search boxes modified it asks as it always did; otherwise it names
  // what would be lost: changed texts and settings, imported or collected
  // rows not saved. 取消, the default and Esc, keeps the window.
  bool MayClose();

  // Asks for a list file name and writes the table's rows to it (an
  // existing file only when the user agrees), then reports how many lines
  // were written.
  void ExportList();
  // Writes the table's rows to `fileName` (CSV for a ".csv" name) off the
  // window's thread, with the table's progress bar and cancel.
  void ExportListFile(const QString& fileName);
  // Asks for a list file and replaces the table's rows with its lines.
  void ImportList();
  // Imports `fileName`: CSV for a ".csv" name, otherwise the "$" list (read
  // as UTF-8 when it is UTF-8 rather than code page 936).
  void ImportListFile(const QString& fileName);

  // Called with the file's name after a project file was loaded or saved
  // (the recent projects list).
  std::function<void(const QString&)> projectFileUsed;

  // Edited flags of the keyword, start-page and frequency boxes: set by every
  // change the user makes to the box's text.
  bool edtKeysEdited = false;
  bool edtPageEdited = false;
  bool edtFreqEdited = false;

  // Fields beyond the sixteen controls (the harvest settings, a batch):
  // added to what is saved, and put back after the controls on New and Load.
  std::function<void(TProjectFields&)> addFields;
  std::function<void(const TProjectFields&)> putFields;

  // Takes what the window shows as the project's saved state (once every
  // part of the window is in place).
  void MarkSaved();

 public slots:
  // Something of the project may have changed: StateChanged follows once
  // the events of the moment are handled.
  void NoteChange();

 signals:
  // The file name or the changed state may be different now.
  void StateChanged();
  // A project was made, opened or loaded: what the window shows about the
  // last search no longer applies.
  void ProjectReplaced();

 private:
  void Put(const TProjectFields& fields);
  // SaveTo with its error shown; a saved project counts as unmodified.
  bool Write(const QString& fileName);
  TProjectFields Current() const;
  // True when `fileName` does not exist or the user agrees to replace it.
  bool MayReplace(const QString& fileName);
  // True when `fileName` is the project file last opened or saved here and
  // has changed on disk since.
  bool ChangedOnDisk(const QString& fileName) const;
  void Remember(const QString& fileName, const std::optional<TFileStamp>& stamp);
  // The project file last opened or saved, as it was then.
  QString projectFile_;
  std::optional<TFileStamp> projectStamp_;
  // Every field at the last load or save (at first: what the window starts
  // with; without the table); the search boxes count through their edited
  // flags instead.
  TProjectFields saved_;
  bool changeNoted_ = false;

  TProjectControls c_;
  TResultTable& table_;
  QLabel& countPanel_;
  TDialogs& dialogs_;
};

}  // namespace vantrel
