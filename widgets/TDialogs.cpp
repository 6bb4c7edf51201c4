/*
 * Wraps the window's message boxes and file dialogs. Every request is first logged in messages or
 * fileDialogs, and a queued test answer is then used instead of showing anything, so tests run the
 * same paths as users. File dialogs start in a folder kept per kind of file in the user settings
 * and update it after each choice. The save dialog proposes the name last saved.
 */
#include "widgets/TDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>

#include "common/AppInfo.h"
#include "common/UserSettings.h"

namespace vantrel {

QMessageBox::StandardButton TDialogs::Message(const QString& text, const QString& caption, QMessageBox::Icon icon,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton) {
  // Logged before the seam check, so answered messages are recorded too.
  messages.push_back({text, caption, icon, buttons, defaultButton});
  if (!messageAnswers_.empty()) {
    const auto answer = messageAnswers_.front();
    messageAnswers_.pop_front();
    return answer;
  }
  QMessageBox box(icon, caption, text, buttons, parent_);
  box.setObjectName(QStringLiteral("messageBox"));
  // Esc and closing the box give the same button as Enter; without one, both are left to the
  // toolkit.
  if (defaultButton != QMessageBox::NoButton) {
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(defaultButton);
  }
  // For a box built from standard buttons, exec returns the StandardButton pressed.
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox::StandardButton TDialogs::AskToSave(const QString& text) {
  const auto buttons = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
  messages.push_back({text, kAppTitle, QMessageBox::Question, buttons, QMessageBox::Cancel});
  if (!messageAnswers_.empty()) {
    const auto answer = messageAnswers_.front();
    messageAnswers_.pop_front();
    return answer;
  }
  QMessageBox box(QMessageBox::Question, kAppTitle, text, buttons, parent_);
  box.setObjectName(QStringLiteral("saveQuestion"));
  box.button(QMessageBox::Save)->setText(QStringLiteral("保存(&S)"));
  box.button(QMessageBox::Discard)->setText(QStringLiteral("不保存(&N)"));
  box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
  box.setDefaultButton(QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

void TDialogs::Error(const QString& text) { Message(text, kAppTitle, QMessageBox::Critical); }

QString TDialogs::ToolkitFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList lines;
  // A bracketed pattern list at the end of a description, "(*.lst;*.txt)".
  static const QRegularExpression patternsInText(QStringLiteral("\\s*\\(([^()]*)\\)\\s*$"));
  // Parts come in description, pattern pairs: "Lists|*.lst;*.txt|All|*" gives "Lists (*.lst
  // *.txt)" and "All (*)".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    QString description = parts[i];
    const QRegularExpressionMatch shown = patternsInText.match(description);
    // Drops a bracketed list equal to the patterns, so "Lists (*.lst;*.txt)|*.lst;*.txt" shows
    // them once, not twice.
    if (shown.hasMatch() && QString(shown.captured(1)).replace(QLatin1Char(';'), QLatin1Char(' ')) == patterns)
      description.truncate(shown.capturedStart());
    lines << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  // An unpaired last part is kept as a line of its own.
  if (parts.size() % 2 == 1 && !parts.back().isEmpty()) lines << parts.back();
  return lines.join(QStringLiteral(";;"));
}

std::optional<QString> TDialogs::AskFile(bool save, const QString& title, const QString& filter,
                                         const QString& proposed) {
  const QString folder = LastFolder(filter);
  fileDialogs.push_back({title, filter, proposed, folder});
  if (!fileAnswers_.empty()) {
    const bool chosen = fileAnswers_.front().has_value();
    const QString name = chosen ? *fileAnswers_.front() : QString();
    fileAnswers_.pop_front();
    // A cancelled test answer leaves the remembered folder as it was.
    if (!chosen) return std::nullopt;
    RememberFolder(filter, name);
    return name;
  }
  QFileDialog dialog(parent_, title, folder, ToolkitFilter(filter));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Neither dialog asks before a file is replaced, nor checks that a typed
  // name exists: the command reports what goes wrong.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (!proposed.isEmpty()) dialog.selectFile(proposed);
  // Cancel, or an accept with no file, gives nothing and leaves the folder unchanged.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  QString name = dialog.selectedFiles().front();
  // A save under a filter other than the first (another file type, such as
  // CSV) gets that type's extension when the name has none of its patterns.
  const QStringList filters = ToolkitFilter(filter).split(QStringLiteral(";;"));
  // indexOf gives -1 for an unknown filter and 0 for the first; neither adds an extension.
  const qsizetype chosenFilter = filters.indexOf(dialog.selectedNameFilter());
  if (save && chosenFilter > 0) {
    // Line n of the toolkit filter came from parts 2n and 2n+1: with "Lists|*.lst|CSV|*.csv" and
    // CSV chosen, part 3 gives "*.csv".
    const QStringList patterns = filter.split(QLatin1Char('|')).value(chosenFilter * 2 + 1).split(QLatin1Char(';'));
    bool matches = false;
    for (const QString& p : patterns) matches = matches || QDir::match(p, QFileInfo(name).fileName());
    // Only a "*.ext" pattern yields an extension: the name "out" becomes "out.csv", while
    // "out.csv" or a pattern of "*" is left alone.
    if (!matches && patterns.front().startsWith(QStringLiteral("*."))) name += patterns.front().mid(1);
  }
  RememberFolder(filter, name);
  return name;
}

namespace {

// The key joins the filter's patterns with * and . removed: "Lists|*.lst;*.txt" gives
// "dialogs/lastFolder_lst_txt", so filters with the same patterns share a folder whatever their
// descriptions.
QString FolderKey(const QString& filter) {
  QStringList parts = filter.split(QLatin1Char('|'));
  QStringList patterns;
  for (int i = 1; i < parts.size(); i += 2) patterns << parts[i];
  QString kind = patterns.join(QLatin1Char(';'));
  kind.remove(QLatin1Char('*')).remove(QLatin1Char('.')).replace(QLatin1Char(';'), QLatin1Char('_'));
  return QStringLiteral("dialogs/lastFolder_") + kind;
}

}  // namespace

QString TDialogs::LastFolder(const QString& filter) {
  const QString folder = TUserSettings().value(FolderKey(filter)).toString();
  // A stored folder that is empty or no longer a directory falls back to the home folder.
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

void TDialogs::RememberFolder(const QString& filter, const QString& fileName) {
  if (fileName.isEmpty()) return;
  // The folder stored is the chosen file's absolute directory.
  TUserSettings().setValue(FolderKey(filter), QFileInfo(fileName).absolutePath());
}

std::optional<QString> TDialogs::Open(const QString& title, const QString& filter) {
  return AskFile(false, title, filter, QString());
}

std::optional<QString> TDialogs::Save(const QString& title, const QString& filter) {
  auto chosen = AskFile(true, title, filter, lastSaveName_);
  // A cancel keeps the earlier proposal.
  if (chosen) lastSaveName_ = *chosen;
  return chosen;
}

}  // namespace vantrel
