// Whole-file reading and writing for every file the program keeps, with
// errors that carry a text the user can act on.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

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

// Reads a text file from its start in pieces of whole lines, through one
// buffer of about `pieceBytes` that is used again for every piece, so that a
// file of tens of megabytes is gone through without a block of its size.
// A piece ends after a line end (never between the CR and the LF of a CR
// LF); the last one ends where the file does. A line longer than the buffer
// makes it grow. A stream that cannot seek (a pipe) is kept whole as it is
// read, so that it can be gone over again too. The limit and the errors are
// those of ReadLargeFile: TFileError when the file cannot be opened or read,
// or is found larger than `maxBytes`.
class TLinePieceReader {
 public:
  TLinePieceReader(const QString& fileName, qint64 maxBytes, std::size_t pieceBytes);
  // The next piece; an empty one at the end of the file. Valid until the
  // next call.
  std::string_view Next();
  // Back to the start of the file; false when the file cannot seek there.
  bool Rewind();
  // Bytes read so far and the file's size, for a progress bar.
  qint64 BytesRead() const { return read_; }
  qint64 FileSize() const { return file_.size(); }

 private:
  // Reads what fits into the buffer after `end_`, growing it when full.
  // False at the end of the file.
  bool ReadMore();

  QFile file_;
  QString fileName_;
  qint64 maxBytes_;
  bool keepAll_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // first byte not handed out yet
  std::size_t end_ = 0;    // end of the bytes read into the buffer
  qint64 read_ = 0;        // bytes read from the file
  bool atEnd_ = false;
};

// Writes `data` to a temporary file beside `fileName` (the target, when it
// is a symbolic link), syncs it, renames it into place and syncs the folder,
// so that a failed write leaves an earlier file whole and a finished one
// survives a power cut. A file that is replaced keeps its permissions; a new
// one gets those the user's umask gives. Temporary files of earlier saves
// of the same file whose writer was killed are removed first (only ours:
// see FileAccess.cpp). Throws TFileError with the system's reason (a full
// disk or an exceeded quota named as such).
void WriteWholeFile(const QString& fileName, const QByteArray& data);

// The same written in pieces, for files too large to be made whole first:
// the pieces go to the temporary file, and only Commit puts it in the
// place of `fileName`; a file given up (destroyed without Commit, or after
// an error) is removed and leaves the earlier file as it was. Every call
// throws TFileError as WriteWholeFile does.
class TDurableFile {
 public:
  explicit TDurableFile(const QString& fileName);
  ~TDurableFile();
  TDurableFile(const TDurableFile&) = delete;
  TDurableFile& operator=(const TDurableFile&) = delete;
  void Write(std::string_view bytes);
  void Commit();

 private:
  [[noreturn]] void Fail(int error) const;
  [[noreturn]] void Abandon(int error);
  QString fileName_;
  QString target_;
  QByteArray folder_;
  QByteArray temporary_;
  int fd_ = -1;
};

// The text for the user for a system error number.
QString SystemErrorText(int error);

// What tells whether a file changed since it was last seen: the same file
// (device and inode), size and change times. Nothing when the file cannot
// be looked at.
struct TFileStamp {
  quint64 device = 0, inode = 0;
  qint64 size = 0;
  qint64 modifiedNs = 0, changedNs = 0;
  friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
};
std::optional<TFileStamp> FileStampOf(const QString& fileName);

}  // namespace vantrel
