#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "common/AppInfo.h"
#include "app/CommandLine.h"
#include "app/DesktopSetup.h"
#include "app/TFormMain.h"
#include "project/gui/TProjectCommands.h"
#include "browse/contacts/FindContactsTool.h"
#include "search/ProfileTool.h"

namespace {

// Shows an error that escaped an event handler and lets the program go on.
class TApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      QMessageBox::critical(activeWindow(), vantrel::kAppTitle, QString::fromUtf8(e.what()));
    } catch (...) {
      QMessageBox::critical(activeWindow(), vantrel::kAppTitle, QStringLiteral("Unknown error"));
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The tools for profile authors and the contact finder run without a window.
  if (const std::vector<std::string> args(argv + 1, argv + argc); vantrel::IsProfileToolCall(args))
    return vantrel::RunProfileTool(args, std::cout, std::cerr);
  if (const int status = vantrel::FindContactsFromCommandLine(argc, argv); status >= 0) return status;
  // --help, --version and command-line errors are answered before any
  // window system is needed.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const vantrel::TCommandLine commandLine = vantrel::ParseCommandLine(arguments);
  if (commandLine.exitCode) return *commandLine.exitCode;
  TApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("vantrel-search"));
  QApplication::setApplicationVersion(vantrel::VersionNumber());
  vantrel::InstallChineseTranslations(app);
  QApplication::setApplicationDisplayName(vantrel::kAppTitle);
  // Ties the windows to the launcher entry, so that docks and task bars show
  // the entry's name and icon for them.
  QGuiApplication::setDesktopFileName(vantrel::kDesktopId);
  QApplication::setWindowIcon(
      QIcon::fromTheme(vantrel::kDesktopId, QIcon(QStringLiteral(":/icons/") + vantrel::kDesktopId + QStringLiteral(".png"))));
  vantrel::TFormMain window;
  window.show();
  if (!commandLine.projectFile.isEmpty()) window.project->OpenFile(commandLine.projectFile);
  // The tips rotate from the program's start; windows built elsewhere (tests,
  // the screenshot) show none.
  window.StartTipsTimer();
  const int status = app.exec();
  // A search whose worker did not end within the close grace time is
  // abandoned: nothing of it is needed, and static objects must not be
  // destroyed under a worker thread that may still use them.
  if (window.SearchRunning()) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
