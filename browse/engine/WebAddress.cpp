#include "browse/engine/WebAddress.h"

#include <QRegularExpression>

namespace vantrel {

namespace {

bool IsWebScheme(const QString& scheme) {
  return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
         scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

}  // namespace

std::optional<QUrl> WebAddress(const QString& address) {
  static const QRegularExpression kScheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
  QString text = address;
  const QRegularExpressionMatch scheme = kScheme.match(address);
  // "host:8080/x" names a port, not a scheme.
  const bool port =
      scheme.hasMatch() && address.size() > scheme.capturedLength() && address[scheme.capturedLength()].isDigit();
  if (scheme.hasMatch() && !port) {
    if (!IsWebScheme(scheme.captured(1))) return std::nullopt;
  } else {
    // Empty text and text that looks like a path (rooted, relative or home-directory) is refused
    // rather than turned into an http address.
    if (text.isEmpty() || text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('\\')) ||
        text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char('~')))
      return std::nullopt;
    text.prepend(QLatin1String("http://"));
  }
  const QUrl url(text, QUrl::TolerantMode);
  if (!url.isValid() || url.host().isEmpty() || !IsWebScheme(url.scheme())) return std::nullopt;
  return url;
}

}  // namespace vantrel
