#include "tips/TipsFile.h"

#include <QDir>
#include <QFileInfo>

#include "base/Text.h"
#include "common/CodePageQt.h"
#include "common/FileAccess.h"

namespace vantrel {

QStringList SplitTipsLines(std::string_view content) {
  if (const size_t zero = content.find('\0'); zero != std::string_view::npos) content = content.substr(0, zero);
  // A character of the code page takes at most two bytes, so this many bytes
  // always hold the characters a line keeps.
  constexpr size_t kLineBytes = 2 * kMaxTipChars + 2;
  auto line = [](std::string_view bytes) { return LocalToQString(bytes.substr(0, kLineBytes)).left(kMaxTipChars); };
  QStringList lines;
  // The download is capped, so going through the rest of the lines is cheap.
  ForEachLine(content, [&](std::string_view bytes) {
    if (lines.size() < kMaxTipsLines) lines << line(bytes);
  });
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
  try {
    WriteWholeFile(path, QByteArray::fromRawData(body.data(), static_cast<qsizetype>(body.size())));
  } catch (const TFileError&) {
    return false;
  }
  return true;
}

std::optional<std::string> ReadTipsFile(const QString& path) {
  try {
    const QByteArray bytes = ReadWholeFile(path);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
  } catch (const TFileError&) {
    return std::nullopt;
  }
}

}  // namespace vantrel
