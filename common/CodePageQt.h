// The widgets hold Unicode text (QString); the program's data is code page
// 936 bytes. These two helpers are the crossing points, for every edge that
// needs one (keyword, table cells, list files, clipboard).
#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

#include "search/CodePage.h"

namespace vantrel {

inline QString LocalToQString(std::string_view local) {
  const std::string utf8 = LocalToUtf8(local);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string QStringToLocal(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return UnicodeUtf8ToLocal(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

}  // namespace vantrel
