// The program's command line: an optional project file to open, --help and
// --version (printed, then the program ends without a window).
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vantrel {

struct TCommandLine {
  // Absolute path of the project file to open; empty for none.
  QString projectFile;
  // Set when the program ends at once with this exit status (after --help,
  // --version or a command-line error).
  std::optional<int> exitCode;
};

// Parses `arguments` (the program's name first). Help and version texts go
// to standard output, errors with a hint to standard error. Needs no
// application object, so that these work without a display.
TCommandLine ParseCommandLine(const QStringList& arguments);

// The version number, "2.0.305".
QString VersionNumber();

}  // namespace vantrel
