// Fixed texts and settings of the program.
#pragma once

#include <QString>

#include "base/AppIdentity.h"

namespace vantrel {

inline const QString kAppTitle = QStringLiteral("Vantrel信息搜索");
// Name of the launcher entry and of the icon in the desktop's icon theme.
inline const QString kDesktopId = QString::fromLatin1(kAppId);
inline const QString kVersionText = QStringLiteral("Ver ") + QString::fromLatin1(kAppVersion);
// The maker's home page, loaded for empty addresses and opened by the links.
inline const QString kHomePageAddress = QStringLiteral("http://www.vantrel.com");
// Scheme and host of the tips service.
inline const QString kTipsServiceAddress = QStringLiteral("http://www.vantrel.com");

}  // namespace vantrel
