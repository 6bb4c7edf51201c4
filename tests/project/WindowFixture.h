// The main window for the project and list command tests, with a private
// folder for the files the commands write and a closer for message boxes.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>

#include "tests/support/MainWindowFixture.h"

class WindowFixture : public vantrel::test::MainWindowFixture {
 public:
  void SetUp() override {
    // A per-user configuration folder of our own (the password key lives
    // there), apart from other test programs that run at the same time.
    QCoreApplication::setApplicationName(QStringLiteral("vantrel-project-tests"));
    MainWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    // Message boxes the test does not answer through the seam (errors and
    // notices, which have a single button) are shown for real and closed
    // here; the seam has recorded their texts already.
    QObject::connect(&boxCloser, &QTimer::timeout, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->done(QMessageBox::Ok);
    });
    boxCloser.start(10);
  }

  // Replaces a box's text the way a user does: select all, then type.
  static void Type(QWidget* box, const char* text) {
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QString::fromLatin1(text));
  }

  QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

  // Runs `command`, which writes `fileName`: when the file exists, the
  // question before replacing it is answered Yes and left out of the
  // messages, so that tests of other things see only their own.
  void Replacing(const QString& fileName, const std::function<void()>& command) {
    const bool exists = QFileInfo::exists(fileName);
    if (exists) w->dialogs.AnswerNextMessage(QMessageBox::Yes);
    const std::size_t before = w->dialogs.messages.size();
    command();
    if (exists && w->dialogs.messages.size() > before &&
        w->dialogs.messages[before].text.contains(QStringLiteral("要替换它吗")))
      w->dialogs.messages.erase(w->dialogs.messages.begin() + static_cast<std::ptrdiff_t>(before));
  }

  QTemporaryDir dir;
  QTimer boxCloser;
};

inline QByteArray ReadFile(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

inline void WriteFile(const QString& path, const QByteArray& data) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(data);
}

// While it lives, writes that would make a file larger than `bytes` fail
// (the disk runs full, as far as the program can tell).
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};
