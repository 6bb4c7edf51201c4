#include "common/FileAccess.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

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

QString SystemErrorText(int error) {
  // The reasons a user can act on, in the program's language; the system's
  // own text for the rest.
  static constexpr struct {
    int error;
    const char* text;  // UTF-8
  } kTexts[] = {
      {ENOSPC, "设备中已没有剩余空间"},
      {EDQUOT, "已超出磁盘配额"},
      {EFBIG, "文件太大, 超过了系统允许的大小"},
      {EACCES, "权限不够"},
      {EPERM, "权限不够"},
      {EROFS, "只读文件系统"},
      {ENOENT, "没有那个文件或目录"},
      {ENOTDIR, "路径中有一部分不是目录"},
      {EISDIR, "是一个目录"},
      {ENAMETOOLONG, "文件名过长"},
      {EIO, "输入/输出错误"},
  };
  for (const auto& known : kTexts)
    if (known.error == error) return QString::fromUtf8(known.text);
  char buffer[256];
  return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

namespace {

// The permissions a new file gets: 0666 less the process's umask, read
// without changing it (umask() would, for every thread at once).
mode_t NewFileMode() {
  mode_t mask = 022;
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status))
      if (std::strncmp(line, "Umask:", 6) == 0) mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
    std::fclose(status);
  }
  return 0666 & ~mask;
}

int Retry(const std::function<int()>& call) {
  int result;
  do result = call();
  while (result < 0 && errno == EINTR);
  return result;
}

// Length of the random part that mkostemp puts in place of "XXXXXX".
constexpr size_t kTemporaryRandomChars = 6;

// Removes the temporary files that earlier saves of `name` in `folder` left
// behind when they were cut short (the program killed, the power cut):
// entries named exactly ".NAME.XXXXXX" (six letters or digits), regular
// files with one link, owned by this user, whose writer is gone. A save
// holds an exclusive lock on its temporary file until it has renamed it
// into place, and the lock goes with the process that held it; a file whose
// lock cannot be taken at once is being written and is left alone, as is
// anything else of that folder.
void RemoveStaleTemporaries(const QByteArray& folder, const QByteArray& name) {
  DIR* dir = ::opendir(folder.constData());
  if (!dir) return;
  const std::string prefix = "." + name.toStdString() + ".";
  auto randomPart = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
  };
  const int dirFd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entryName = entry->d_name;
    if (entryName.size() != prefix.size() + kTemporaryRandomChars || entryName.substr(0, prefix.size()) != prefix ||
        !randomPart(entryName.substr(prefix.size())))
      continue;
    // Never through a link, never blocking on a device or a pipe.
    const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Still the same file under that name: then it goes.
      struct stat now {};
      if (::fstatat(dirFd, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
          now.st_ino == st.st_ino)
        ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

// Makes the temporary file from `temporary` (a mkostemp template, filled
// in) and takes its lock; -1 with errno set when it cannot be made. A file
// that a stale-file removal of another save took away between its making
// and its lock is made again.
int MakeLockedTemporary(QByteArray& temporary) {
  const QByteArray pattern = temporary;
  for (;;) {
    temporary = pattern;
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // Without locks (a file system that has none) the save goes on
    // unlocked.
    if (Retry([&] { return ::flock(fd, LOCK_EX); }) != 0) return fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_nlink > 0) return fd;
    ::close(fd);
  }
}

}  // namespace

TDurableFile::TDurableFile(const QString& fileName) : fileName_(fileName) {
  target_ = fileName;
  const QFileInfo info(fileName);
  if (info.isSymLink()) target_ = info.symLinkTarget();
  const QFileInfo targetInfo(target_);
  folder_ = QFile::encodeName(targetInfo.absolutePath());
  const QByteArray name = QFile::encodeName(targetInfo.fileName());
  RemoveStaleTemporaries(folder_, name);
  temporary_ = folder_ + "/." + name + "." + QByteArray(kTemporaryRandomChars, 'X');
  fd_ = MakeLockedTemporary(temporary_);
  if (fd_ < 0) Fail(errno);
  struct stat old {};
  const mode_t mode = ::stat(QFile::encodeName(target_).constData(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();
  if (::fchmod(fd_, mode) != 0) Abandon(errno);
}

TDurableFile::~TDurableFile() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(temporary_.constData());
}

void TDurableFile::Fail(int error) const {
  throw TFileError(QStringLiteral("无法写入文件 \"%1\": %2").arg(fileName_, SystemErrorText(error)));
}

void TDurableFile::Abandon(int error) {
  ::close(fd_);
  fd_ = -1;
  ::unlink(temporary_.constData());
  Fail(error);
}

void TDurableFile::Write(std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      Abandon(errno);
    }
    done += static_cast<std::size_t>(wrote);
  }
}

void TDurableFile::Commit() {
  if (::fsync(fd_) != 0) Abandon(errno);
  // The file stays open, and so locked, until it has its name: no other
  // save takes it for a leftover before that.
  if (::rename(temporary_.constData(), QFile::encodeName(target_).constData()) != 0) Abandon(errno);
  // Its data is synced already; a late error of close changes nothing.
  ::close(fd_);
  fd_ = -1;
  // The rename is an entry of the folder: only once the folder is synced
  // does the new file survive a power cut under its name.
  const int dir = Retry([&] { return ::open(folder_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (dir < 0) Fail(errno);
  const int synced = ::fsync(dir);
  const int error = errno;
  ::close(dir);
  // A file system that cannot sync folders (EINVAL) has nothing to do.
  if (synced != 0 && error != EINVAL) Fail(error);
}

void WriteWholeFile(const QString& fileName, const QByteArray& data) {
  TDurableFile file(fileName);
  file.Write(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
  file.Commit();
}

std::optional<TFileStamp> FileStampOf(const QString& fileName) {
  struct stat st {};
  if (::stat(QFile::encodeName(fileName).constData(), &st) != 0) return std::nullopt;
  TFileStamp stamp;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modifiedNs = qint64{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  stamp.changedNs = qint64{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  return stamp;
}

}  // namespace vantrel
