// The project commands of the main window: New, Open and Save of a project
// file, the edited flags that make a project count as modified, the project
// part of the close question, and the export and import of the result table
// as a result list file.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "common/FileAccess.h"

#include "project/ProjectFile.h"

namespace vantrel {

class TDialogs;
class TResultTable;

// The window's side of a project: it shows the project as values and takes
// values back; the result table is not part of it (the commands put the
// table in themselves).
class IProjectView {
 public:
  // Fills `fields` with what the window shows; with the table's rows in
  // `fields.Table`, each row's origin too.
  virtual void ReadProject(TProjectFields& fields) const = 0;
  // Shows `fields` (a selected service beyond the list selects none).
  virtual void ShowProject(const TProjectFields& fields) = 0;
  // Entries of the service list.
  virtual int ServiceCount() const = 0;

 protected:
  ~IProjectView() = default;
};

// The search boxes whose edits make a project count as modified.
enum class TSearchBox { Keys, StartPage, KeysCount };

class TProjectCommands : public QObject {
  Q_OBJECT
 public:
  // Works on the project `view` shows and the result table `table` of the
  // window `parent`; asks and reports through `dialogs`.
  TProjectCommands(IProjectView& view, TResultTable& table, TDialogs& dialogs, QObject* parent);

  // Shows the defaults of a new project (the prepared contact texts stay).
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
  // Reads `fileName` into the window. Throws TFileError; the fields read
  // before the error keep their new values.
  void Load(const QString& fileName);
  // Writes the project and the whole result table to `fileName`; the
  // table's rows count as saved. Throws TFileError.
  void SaveTo(const QString& fileName);

  // True while the keyword, start-page or frequency box has been edited by
  // the user since the last New, Load or Save.
  bool Modified() const { return keysEdited_ || pageEdited_ || freqEdited_; }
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

  // Takes what the window shows as the project's saved state (once every
  // part of the window is in place).
  void MarkSaved();

 public slots:
  // Something of the project may have changed: StateChanged follows once
  // the events of the moment are handled.
  void NoteChange();
  // The user changed the text of `box` (every edit counts, until the next
  // New, Load or Save or a load that changes the box).
  void BoxEdited(TSearchBox box);

 signals:
  // The file name or the changed state may be different now.
  void StateChanged();
  // A project was made, opened or loaded: what the window shows about the
  // last search no longer applies.
  void ProjectReplaced();
  // A project file was loaded or saved (the recent projects list).
  void ProjectFileUsed(const QString& fileName);
  // A list file was imported: the number of its lines.
  void ListImported(qsizetype lines);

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
  // Edited flags of the keyword, start-page and frequency boxes.
  bool keysEdited_ = false;
  bool pageEdited_ = false;
  bool freqEdited_ = false;

  IProjectView& view_;
  TResultTable& table_;
  TDialogs& dialogs_;
};

}  // namespace vantrel
