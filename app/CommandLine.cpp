/*
 * Parses the program's arguments without an application object. The toolkit's own options are
 * dropped first. A QCommandLineParser then decides whether the program prints help, its version or
 * an error and ends, or goes on with at most one project file. Every early end sets
 * TCommandLine::exitCode: 0 after help or version, 2 after an error. Only the normal path leaves
 * it empty. The window-less tool options are declared so that help lists them, but reaching them
 * here is itself an error.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>

#include "common/AppInfo.h"

namespace vantrel {

namespace {

// Writes the text in the local 8-bit encoding and flushes at once, so the message is out before
// the caller ends the program.
void Print(FILE* stream, const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
  std::fflush(stream);
}

// Qt's own command-line options (with their value where they take one),
// which the toolkit reads and removes itself once the application starts;
// "--webEngineArgs" hands everything after it to the browser engine.
QStringList WithoutToolkitOptions(const QStringList& arguments) {
  // Options that take a value. Both the option and the argument after it are dropped, e.g.
  // "-platform offscreen" removes two entries.
  static const QStringList withValue = {QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
                                        QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
                                        QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowtitle"),
                                        QStringLiteral("qwindowicon"),     QStringLiteral("style"),
                                        QStringLiteral("stylesheet"),      QStringLiteral("display"),
                                        QStringLiteral("geometry"),        QStringLiteral("name"),
                                        QStringLiteral("title"),           QStringLiteral("session")};
  // Options without a value: only the option itself is dropped.
  static const QStringList flags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                                    QStringLiteral("dograb"), QStringLiteral("sync")};
  QStringList kept;
  // Index 0 is the program's name and is always kept, even if it starts with a dash.
  for (int i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    // Everything from "--webEngineArgs" on is dropped, so the parser never sees the engine's
    // arguments as unknown options.
    if (i > 0 && a == QLatin1String("--webEngineArgs")) break;
    QString name = a;
    if (i > 0 && name.startsWith(QLatin1Char('-'))) {
      // One or two leading dashes are stripped before the lookup, so "-style" and "--style" both
      // match.
      name.remove(0, name.startsWith(QLatin1String("--")) ? 2 : 1);
      if (withValue.contains(name)) {
        // Skips the option's value as well; when the option is the last argument, the index runs
        // past the end and the loop stops.
        ++i;
        continue;
      }
      if (flags.contains(name)) continue;
    }
    kept << a;
  }
  return kept;
}

}  // namespace

QString VersionNumber() { return QString::fromLatin1(kAppVersion); }

TCommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      kAppTitle +
      QStringLiteral(": finds web pages where a business can promote itself and collects their contact data."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A project file (.vxp) to open."),
                               QStringLiteral("[FILE]"));
  // The tools that run without a window. main() hands them to their own
  // runners before this parser; they are here so that --help tells of them,
  // and so that one given in a form those runners do not take is refused.
  const QList<QCommandLineOption> tools = {
      {QStringLiteral("find-contacts"),
       QStringLiteral("Print the contact data found on a saved page (UTF-8 or GBK), one finding per line as "
                      "column number (\"wechat\" for a WeChat ID), tab and value, and exit."),
       QStringLiteral("FILE.html")},
      {QStringLiteral("list-sites"),
       QStringLiteral("Print the address list's entries, one per line as site code, tab and entry text, and exit.")},
      {QStringLiteral("scan-page"),
       QStringLiteral("With --site: print the addresses the site's profile follows on a saved result page, "
                      "one per line, and exit."),
       QStringLiteral("FILE")},
      {QStringLiteral("redirect-page"),
       QStringLiteral("With --site: print the target the site's profile finds on a saved redirect page and exit "
                      "(status 1 when it finds none)."),
       QStringLiteral("FILE")},
      {QStringLiteral("site"), QStringLiteral("The site code for --scan-page and --redirect-page."),
       QStringLiteral("CODE")}};
  parser.addOptions(tools);
  TCommandLine line;
  // The program's file name for messages, e.g. "/usr/bin/vantrel" gives "vantrel"; an empty
  // argument list falls back to "vantrel".
  const QString program = QFileInfo(arguments.value(0, QStringLiteral("vantrel"))).fileName();
  // An unknown option or a missing option value makes parse fail; the message ends with a "Try
  // --help" hint and the status is 2.
  if (!parser.parse(WithoutToolkitOptions(arguments))) {
    Print(stderr, program + QStringLiteral(": ") + parser.errorText() + QStringLiteral("\nTry '") + program +
                      QStringLiteral(" --help' for more information.\n"));
    line.exitCode = 2;
    return line;
  }
  // "help-all" is checked by name because addHelpOption also accepts --help-all, which lists Qt's
  // own options too.
  if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
    // Without an application object the parser cannot name the program.
    Print(stdout, parser.helpText().replace(QStringLiteral("<executable_name>"), program));
    line.exitCode = 0;
    return line;
  }
  if (parser.isSet(version)) {
    Print(stdout, program + QLatin1Char(' ') + VersionNumber() + QLatin1Char('\n'));
    line.exitCode = 0;
    return line;
  }
  // Any tool option that reaches this loop is refused, naming its first name, e.g. "--site", with
  // status 2.
  for (const QCommandLineOption& tool : tools) {
    if (!parser.isSet(tool)) continue;
    Print(stderr, program + QStringLiteral(": --") + tool.names().front() +
                      QStringLiteral(" is used as --help shows it\nTry '") + program +
                      QStringLiteral(" --help' for more information.\n"));
    line.exitCode = 2;
    return line;
  }
  const QStringList files = parser.positionalArguments();
  // Two or more positional arguments are refused; none at all leaves projectFile empty.
  if (files.size() > 1) {
    Print(stderr, program + QStringLiteral(": only one project file can be opened\nTry '") + program +
                      QStringLiteral(" --help' for more information.\n"));
    line.exitCode = 2;
    return line;
  }
  // A relative path is resolved against the working directory at parse time, e.g. "a.vxp" run from
  // /home/u gives "/home/u/a.vxp".
  if (!files.isEmpty()) line.projectFile = QFileInfo(files.front()).absoluteFilePath();
  return line;
}

}  // namespace vantrel
