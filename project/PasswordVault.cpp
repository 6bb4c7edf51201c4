#include "project/PasswordVault.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <array>
#include <cerrno>
#include <cstring>

#include "common/FileAccess.h"

namespace vantrel {

namespace {

using TKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key from memory when it goes out of scope.
struct TKeyHolder {
  TKey key{};
  ~TKeyHolder() { sodium_memzero(key.data(), key.size()); }
};

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

TFileError KeyError(const QString& keyFile, const QString& reason) {
  return TFileError(QStringLiteral("无法使用口令密钥文件 \"%1\": %2").arg(keyFile, reason));
}

// Reads the key; false when the file does not exist. A key file is used only
// when it is a regular file of this user that nobody else can read or write:
// anything else may have been put there by another account. The file is
// opened without following a link and without waiting (a FIFO in its place
// never blocks).
bool ReadKey(const QString& keyFile, TKey& key) {
  const QByteArray path = QFile::encodeName(keyFile);
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    throw KeyError(keyFile, SystemReason(errno));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ::close(fd);
    throw KeyError(keyFile, QStringLiteral("它不是只属于当前用户的普通文件 (其他用户可以读写它, 或它属于其他用户); "
                                           "为安全起见不使用它, 请删除该文件后再试"));
  }
  unsigned char extra = 0;
  const ssize_t got = ::read(fd, key.data(), key.size());
  const ssize_t more = got == static_cast<ssize_t>(key.size()) ? ::read(fd, &extra, 1) : 0;
  ::close(fd);
  if (got != static_cast<ssize_t>(key.size()) || more != 0) throw KeyError(keyFile, QStringLiteral("文件已损坏"));
  return true;
}

// Creates every missing folder of `folder` for the user alone (0700,
// whatever the umask allows); folders that exist stay as they are.
bool MakePrivatePath(const QString& folder) {
  const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
  qsizetype from = 1;
  while (true) {
    const qsizetype slash = clean.indexOf(QLatin1Char('/'), from);
    const QString part = slash < 0 ? clean : clean.left(slash);
    const QByteArray path = QFile::encodeName(part);
    if (::mkdir(path.constData(), S_IRWXU) != 0 && errno != EEXIST) return false;
    if (slash < 0) break;
    from = slash + 1;
  }
  return QFileInfo(clean).isDir();
}

// Creates the key file with a fresh key, readable by the user alone. The key
// is written to a temporary file first and then linked into place, so that
// no reader ever sees a partial key and a key made at the same moment by
// another process wins without being overwritten.
void CreateKey(const QString& keyFile) {
  const QString folder = QFileInfo(keyFile).absolutePath();
  if (!MakePrivatePath(folder)) throw KeyError(keyFile, QStringLiteral("无法创建文件夹 \"%1\"").arg(folder));
  QByteArray temp = QFile::encodeName(keyFile + QStringLiteral(".XXXXXX"));
  const int fd = ::mkstemp(temp.data());  // mode 0600
  if (fd < 0) throw KeyError(keyFile, SystemReason(errno));
  TKeyHolder fresh;
  randombytes_buf(fresh.key.data(), fresh.key.size());
  const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 &&
                       ::write(fd, fresh.key.data(), fresh.key.size()) == static_cast<ssize_t>(fresh.key.size()) &&
                       ::fsync(fd) == 0;
  const int writeError = errno;
  ::close(fd);
  if (!written) {
    ::unlink(temp.constData());
    throw KeyError(keyFile, SystemReason(writeError));
  }
  const int linked = ::link(temp.constData(), QFile::encodeName(keyFile).constData());
  const int linkError = errno;
  ::unlink(temp.constData());
  if (linked != 0 && linkError != EEXIST) throw KeyError(keyFile, SystemReason(linkError));
}

}  // namespace

const QString TPasswordVault::kSealedPrefix = QStringLiteral("sealed-v1:");

TPasswordVault::TPasswordVault(QString keyFile) : keyFile_(std::move(keyFile)) {
  if (sodium_init() < 0) throw TFileError(QStringLiteral("无法初始化口令加密"));
}

QString TPasswordVault::DefaultKeyFile() {
  return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/project.key");
}

QString TPasswordVault::Seal(const QString& password) const {
  if (password.isEmpty()) return QString();
  TKeyHolder holder;
  if (!ReadKey(keyFile_, holder.key)) {
    CreateKey(keyFile_);
    if (!ReadKey(keyFile_, holder.key)) throw KeyError(keyFile_, SystemReason(ENOENT));
  }
  QByteArray clear = password.toUtf8();
  QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  randombytes_buf(out, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(clear.constData()),
                        static_cast<unsigned long long>(clear.size()), out, holder.key.data());
  sodium_memzero(clear.data(), static_cast<size_t>(clear.size()));
  return kSealedPrefix + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> TPasswordVault::Open(const QString& stored, QString* keyProblem) const {
  if (!IsSealed(stored)) return stored;
  const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kSealedPrefix.size()).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  const QByteArray& sealed = decoded.decoded;
  const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  if (!decoded || sealed.size() < overhead) return std::nullopt;
  TKeyHolder holder;
  try {
    if (!ReadKey(keyFile_, holder.key)) return std::nullopt;
  } catch (const TFileError& e) {
    if (keyProblem) *keyProblem = e.Text();
    return std::nullopt;
  }
  QByteArray clear(sealed.size() - overhead, '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()), in + crypto_secretbox_NONCEBYTES,
                                 static_cast<unsigned long long>(sealed.size() - crypto_secretbox_NONCEBYTES), in,
                                 holder.key.data()) != 0)
    return std::nullopt;
  QString password = QString::fromUtf8(clear);
  sodium_memzero(clear.data(), static_cast<size_t>(clear.size()));
  return password;
}

}  // namespace vantrel
