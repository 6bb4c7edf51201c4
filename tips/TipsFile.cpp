#include "tips/TipsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "search/CodePageQt.h"

namespace vantrel {

QStringList SplitTipsLines(std::string_view content) {
  if (const size_t zero = content.find('\0'); zero != std::string_view::npos) content = content.substr(0, zero);
  // A character of the code page takes at most two bytes, so this many bytes
  // always hold the characters a line keeps.
  constexpr size_t kLineBytes = 2 * kMaxTipChars + 2;
  auto line = [](std::string_view bytes) { return LocalToQString(bytes.substr(0, kLineBytes)).left(kMaxTipChars); };
  QStringList lines;
  size_t start = 0;
  while (start < content.size() && lines.size() < kMaxTipsLines) {
    // CR and LF never occur inside a double-byte character of the code page
    // (its second bytes start at 0x40), so splitting the bytes is safe.
    const size_t end = content.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines << line(content.substr(start));
      break;
    }
    lines << line(content.substr(start, end - start));
    start = end + 1;
    if (content[end] == '\r' && start < content.size() && content[start] == '\n') ++start;
  }
  return lines;
}

TTip SplitTip(const QString& line) {
  // Searched in the decoded text: in the raw bytes a double-byte character
  // whose second byte is "@" could pass for the start of a separator.
  const qsizetype at = line.indexOf(kTipSeparator);
  if (at < 0) return {line, QString()};
  return {line.left(at), line.mid(at + kTipSeparator.size())};
}

bool IsWebLink(const QString& link) {
  return link.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         link.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString WithoutScheme(const QString& address) {
  const qsizetype at = address.indexOf(QLatin1String("://"));
  return at < 0 ? address : address.mid(at + 3);
}

bool WriteTipsFile(const QString& path, std::string_view body) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // An unfinished file is discarded when `file` goes out of scope.
  if (file.write(body.data(), static_cast<qint64>(body.size())) != static_cast<qint64>(body.size())) return false;
  return file.commit();
}

std::optional<std::string> ReadTipsFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace vantrel
