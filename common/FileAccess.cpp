#include "common/FileAccess.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <string.h>

namespace vantrel {

QString FileTooLargeText(qint64 size, qint64 maxBytes) {
  return QStringLiteral("文件太大 (%1 字节), 最多可读 %2 字节; 文件未读入").arg(size).arg(maxBytes);
}

namespace {

// Opens the file for reading; throws when it cannot be opened or is larger
// than `maxBytes` (when that is not negative).
void OpenForReading(QFile& file, const QString& fileName, qint64 maxBytes) {
  if (!file.open(QIODevice::ReadOnly))
    throw TFileError(QStringLiteral("无法打开文件 \"%1\": %2").arg(fileName, file.errorString()));
  if (maxBytes >= 0 && file.size() > maxBytes) throw TFileError(FileTooLargeText(file.size(), maxBytes));
}

[[noreturn]] void ReadFailed(const QFile& file, const QString& fileName) {
  throw TFileError(QStringLiteral("无法读取文件 \"%1\": %2").arg(fileName, file.errorString()));
}

}  // namespace

QByteArray ReadWholeFile(const QString& fileName, qint64 maxBytes) {
  QFile file(fileName);
  OpenForReading(file, fileName, maxBytes);
  QByteArray data = maxBytes >= 0 ? file.read(maxBytes + 1) : file.readAll();
  if (file.error() != QFileDevice::NoError) ReadFailed(file, fileName);
  if (maxBytes >= 0 && data.size() > maxBytes) throw TFileError(FileTooLargeText(data.size(), maxBytes));
  return data;
}

TFileBytes ReadLargeFile(const QString& fileName, qint64 maxBytes) {
  QFile file(fileName);
  OpenForReading(file, fileName, maxBytes);
  // Room for the size the file has now and one byte more, so that a file
  // that grows, or one that tells no size, is seen to go on; the block
  // doubles while it does, up to one byte past the limit.
  const std::size_t limit = static_cast<std::size_t>(maxBytes) + 1;
  std::size_t capacity = std::min(limit, static_cast<std::size_t>(std::max<qint64>(file.size(), 64 * 1024 - 1)) + 1);
  TFileBytes bytes{AllocateHugeBlock(capacity), 0};
  while (true) {
    if (bytes.size == capacity) {
      if (capacity == limit) break;
      capacity = std::min(limit, 2 * capacity);
      THugeBlock larger = AllocateHugeBlock(capacity);
      std::memcpy(larger.get(), bytes.block.get(), bytes.size);
      bytes.block = std::move(larger);
    }
    const qint64 got = file.read(bytes.block.get() + bytes.size, static_cast<qint64>(capacity - bytes.size));
    if (got < 0) ReadFailed(file, fileName);
    if (got == 0) break;
    bytes.size += static_cast<std::size_t>(got);
  }
  if (bytes.size > static_cast<std::size_t>(maxBytes))
    throw TFileError(FileTooLargeText(static_cast<qint64>(bytes.size), maxBytes));
  return bytes;
}

TLinePieceReader::TLinePieceReader(const QString& fileName, qint64 maxBytes, std::size_t pieceBytes)
    : file_(fileName), fileName_(fileName), maxBytes_(maxBytes), buffer_(std::max<std::size_t>(pieceBytes, 1)) {
  OpenForReading(file_, fileName, maxBytes);
  keepAll_ = file_.isSequential();
}

bool TLinePieceReader::ReadMore() {
  if (atEnd_) return false;
  if (!keepAll_ && begin_ > 0) {
    // What is left of a line that the last piece did not take moves to the
    // front, so the buffer keeps its size.
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buffer_.size()) buffer_.resize(2 * buffer_.size());
  // Never more than one byte past the limit is asked for.
  const qint64 room = std::min(static_cast<qint64>(buffer_.size() - end_), maxBytes_ + 1 - read_);
  const qint64 got = file_.read(buffer_.data() + end_, room);
  if (got < 0) ReadFailed(file_, fileName_);
  read_ += got;
  if (read_ > maxBytes_) throw TFileError(FileTooLargeText(read_, maxBytes_));
  end_ += static_cast<std::size_t>(got);
  atEnd_ = got == 0;
  return !atEnd_;
}

std::string_view TLinePieceReader::Next() {
  while (true) {
    const char* const from = buffer_.data() + begin_;
    std::size_t size = end_ - begin_;
    if (atEnd_) {
      begin_ = end_;
      return {from, size};
    }
    // The piece ends after the last CR or LF; a CR that is the last byte read
    // may be the first half of a CR LF and waits for what follows.
    if (size > 0 && from[size - 1] == '\r') --size;
    const auto* lf = static_cast<const char*>(memrchr(from, '\n', size));
    const auto* cr = static_cast<const char*>(memrchr(from, '\r', size));
    const char* const cut = !lf ? cr : !cr ? lf : std::max(lf, cr);
    if (cut) {
      const std::size_t length = static_cast<std::size_t>(cut - from) + 1;
      begin_ += length;
      return {from, length};
    }
    ReadMore();
  }
}

bool TLinePieceReader::Rewind() {
  begin_ = 0;
  if (keepAll_) return true;
  end_ = 0;
  read_ = 0;
  atEnd_ = false;
  return file_.seek(0);
}

void WriteWholeFile(const QString& fileName, const QByteArray& data) {
  QSaveFile file(fileName);
  auto fail = [&] { throw TFileError(QStringLiteral("无法写入文件 \"%1\": %2").arg(fileName, file.errorString())); };
  if (!file.open(QIODevice::WriteOnly)) fail();
  if (file.write(data) != data.size()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    throw TFileError(QStringLiteral("无法写入文件 \"%1\": %2").arg(fileName, reason));
  }
  if (!file.commit()) fail();
}

}  // namespace vantrel
