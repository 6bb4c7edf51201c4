// File dialogs and message boxes of the main window, with a seam through
// which tests answer the next dialog instead of a person.
#pragma once

#include <QMessageBox>
#include <QString>
#include <deque>
#include <optional>
#include <vector>

class QWidget;

namespace vantrel {

struct TShownMessage {
  QString text;
  QString caption;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  // The button Enter presses; Esc answers it too. NoButton: the toolkit's choice.
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

struct TFileDialogRequest {
  QString title;
  QString filter;    // as written: "description|pattern"
  QString fileName;  // the name the dialog proposed
  QString folder;    // the folder the dialog started in
};

class TDialogs {
 public:
  explicit TDialogs(QWidget* parent) : parent_(parent) {}

  // Shows a message box and returns the button pressed. A `defaultButton`
  // is what Enter presses and what Esc and closing the box answer.
  QMessageBox::StandardButton Message(const QString& text, const QString& caption, QMessageBox::Icon icon,
                                      QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                      QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
  // The question before work would be lost, with the application title as
  // caption: 保存 (Save), 不保存 (Discard) or 取消 (Cancel), which is the
  // default and what Esc answers.
  QMessageBox::StandardButton AskToSave(const QString& text);
  // An error box: error icon, the application title as caption.
  void Error(const QString& text);

  // The open dialog starts with an empty file name every time; returns the
  // chosen name, or nothing when cancelled.
  std::optional<QString> Open(const QString& title, const QString& filter);
  // The save dialog proposes the name last chosen in it.
  std::optional<QString> Save(const QString& title, const QString& filter);

  // Turns a filter written "description|pattern[|description|pattern...]"
  // into the toolkit's "description (pattern)" lines; a description that
  // already ends with its patterns in brackets shows them once.
  static QString ToolkitFilter(const QString& filter);

  // Each kind of file (told apart by the filter's patterns) has its own last
  // folder, kept in the per-user settings: a dialog starts there, and a
  // chosen file makes its folder the kind's last one.
  static QString LastFolder(const QString& filter);
  static void RememberFolder(const QString& filter, const QString& fileName);

  // --- test seam ---------------------------------------------------------
  // Answers queued here are used, oldest first, instead of showing a
  // dialog. A file answer of std::nullopt stands for Cancel.
  void AnswerNextMessage(QMessageBox::StandardButton button) { messageAnswers_.push_back(button); }
  void AnswerNextFile(std::optional<QString> fileName) { fileAnswers_.push_back(std::move(fileName)); }
  // Everything shown (or answered through the seam), oldest first.
  std::vector<TShownMessage> messages;
  std::vector<TFileDialogRequest> fileDialogs;

 private:
  std::optional<QString> AskFile(bool save, const QString& title, const QString& filter, const QString& proposed);

  QWidget* parent_;
  QString lastSaveName_;
  std::deque<QMessageBox::StandardButton> messageAnswers_;
  std::deque<std::optional<QString>> fileAnswers_;
};

}  // namespace vantrel
