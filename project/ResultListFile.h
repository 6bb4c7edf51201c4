// The result list file: one line per table row, columns 2 to 14 joined with
// "$", code page 936 texts as the table holds them, CR LF after every line.
#pragma once

#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/JobControl.h"
#include "base/ResultRows.h"

namespace vantrel {

// The columns a list file holds (base/ResultColumns.h).
constexpr int kFirstListColumn = FirstListColumn();
constexpr int kLastListColumn = LastListColumn();

// The file text for `rows`; rows whose columns 2 to 14 are all empty are
// passed over. `lineCount` gets the number of lines.
std::string ResultListText(const TResultRows& rows, std::size_t& lineCount);
// Appends the list line of a row (CR LF included) to `text`; false, with
// nothing appended, for a row whose columns 2 to 14 are all empty.
bool AppendListLine(const TResultCells& row, std::string& text);

// Writes `head` and then the line `appendLine` gives for each row (false:
// the row has none) to `fileName`, through a temporary file and a rename,
// a piece of about kListPieceBytes at a time, so that a million rows never
// make a text of their size. Returns the number of lines, or nothing when
// `control` was cancelled: then the earlier file is left as it was. Reports
// the rows done through `control`. Throws TFileError with the system's
// reason.
using TAppendLine = std::function<bool(const TResultCells& row, std::string& text)>;
std::optional<std::size_t> WriteRowLines(const QString& fileName, const TResultRows& rows, std::string_view head,
                                         const TAppendLine& appendLine, TJobControl* control = nullptr);
// The list file of the rows, written so.
std::optional<std::size_t> ExportResultList(const QString& fileName, const TResultRows& rows,
                                            TJobControl* control = nullptr);

// Limits of an imported list file, checked before the table changes. Each
// line becomes one table row of about its own size (its text, a length byte
// per cell and a pointer: the line plus about 10 bytes), so the largest
// import takes little more than the file itself; the rows it replaces are
// kept for the undo. The byte limit lets the line limit be reached with
// rows whose thirteen columns are all filled (about 280 bytes a line).
inline constexpr qint64 kMaxListFileBytes = 640LL * 1024 * 1024;
inline constexpr std::size_t kMaxListLines = 2000000;

// The number of lines of a list file's text; throws TFileError when there
// are more than kMaxListLines.
std::size_t ListLineCount(std::string_view text);

// Fills `rows` from a list file's text: one data row per line (lines end at
// CR LF, CR or LF; a last line without an end counts too), fields into
// columns 2, 3, ... with those past column 14 dropped. Cells a line does not
// reach keep their text; rows past the last line are removed, missing rows
// are added empty. Returns the number of lines. Throws TFileError, with
// `rows` unchanged, beyond kMaxListLines.
std::size_t ImportResultList(std::string_view text, TResultRows& rows);

// Pieces of this many bytes are read at a time by ReadResultListFile.
inline constexpr std::size_t kListPieceBytes = 1024 * 1024;

// The rows that importing the list file over `rows` gives, as
// ImportResultList does with the file's text (code page 936, or UTF-8 as
// IsUtf8ListText tells, converted). The file is read in pieces of whole
// lines, never held whole, so that an import takes little more memory than
// the rows it makes. `lineCount` gets the number of lines. Throws TFileError
// when the file cannot be read or is beyond the limits. Reports the bytes
// read through `control`, and stops early, with rows of no use, once it is
// cancelled.
TResultRows ReadResultListFile(const QString& fileName, const TResultRows& rows, std::size_t& lineCount,
                               std::size_t pieceBytes = kListPieceBytes, TJobControl* control = nullptr);

}  // namespace vantrel
