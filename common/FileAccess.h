// Whole-file reading and writing for every file the program keeps, with
// errors that carry a text the user can act on.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <stdexcept>
#include <string_view>

#include "base/HugeBlock.h"

namespace vantrel {

// An error of a file operation or of a file's content. what() holds the
// text for the user in UTF-8.
class TFileError : public std::runtime_error {
 public:
  explicit TFileError(const QString& text) : std::runtime_error(text.toStdString()) {}
  QString Text() const { return QString::fromUtf8(what()); }
};

// Reads the whole file; throws TFileError when it cannot be opened or read,
// or when it is larger than `maxBytes` (checked before a byte is read, and
// never more than one byte past the limit is read from a file that grows or
// is no regular file); the message gives the size and the limit.
QByteArray ReadWholeFile(const QString& fileName, qint64 maxBytes = -1);
// A whole file's bytes, read straight into a block of their own: a large
// file lands in huge pages and is never copied on the way.
struct TFileBytes {
  THugeBlock block;
  std::size_t size = 0;
  std::string_view View() const { return {block.get(), size}; }
};
// As ReadWholeFile with a limit (not negative), for files that may be tens
// of megabytes.
TFileBytes ReadLargeFile(const QString& fileName, qint64 maxBytes);
// The message for a file of `size` bytes above the limit `maxBytes`.
QString FileTooLargeText(qint64 size, qint64 maxBytes);

// Writes `data` to a temporary file beside `fileName` and renames it into
// place, so that a failed write leaves an earlier file whole. Throws
// TFileError with the system's reason.
void WriteWholeFile(const QString& fileName, const QByteArray& data);

}  // namespace vantrel
