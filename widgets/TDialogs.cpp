#include "widgets/TDialogs.h"

#include <QFileDialog>
#include <QStringList>

#include "common/AppInfo.h"

namespace vantrel {

QMessageBox::StandardButton TDialogs::Message(const QString& text, const QString& caption, QMessageBox::Icon icon,
                                              QMessageBox::StandardButtons buttons) {
  messages.push_back({text, caption, icon});
  if (!messageAnswers_.empty()) {
    const auto answer = messageAnswers_.front();
    messageAnswers_.pop_front();
    return answer;
  }
  QMessageBox box(icon, caption, text, buttons, parent_);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

void TDialogs::Error(const QString& text) { Message(text, kAppTitle, QMessageBox::Critical); }

QString TDialogs::ToolkitFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList lines;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    lines << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  if (parts.size() % 2 == 1 && !parts.back().isEmpty()) lines << parts.back();
  return lines.join(QStringLiteral(";;"));
}

std::optional<QString> TDialogs::AskFile(bool save, const QString& title, const QString& filter,
                                         const QString& proposed) {
  fileDialogs.push_back({title, filter, proposed});
  if (!fileAnswers_.empty()) {
    const bool chosen = fileAnswers_.front().has_value();
    const QString name = chosen ? *fileAnswers_.front() : QString();
    fileAnswers_.pop_front();
    if (!chosen) return std::nullopt;
    return name;
  }
  QFileDialog dialog(parent_, title, QString(), ToolkitFilter(filter));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Neither dialog asks before a file is replaced, nor checks that a typed
  // name exists: the command reports what goes wrong.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (!proposed.isEmpty()) dialog.selectFile(proposed);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front();
}

std::optional<QString> TDialogs::Open(const QString& title, const QString& filter) {
  return AskFile(false, title, filter, QString());
}

std::optional<QString> TDialogs::Save(const QString& title, const QString& filter) {
  auto chosen = AskFile(true, title, filter, lastSaveName_);
  if (chosen) lastSaveName_ = *chosen;
  return chosen;
}

}  // namespace vantrel
