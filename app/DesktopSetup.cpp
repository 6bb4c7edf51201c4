/*
 * Sets Simplified Chinese (China) as the default locale and installs whichever of Qt's base and
 * web-engine catalogs load, parented to the application.
 */
#include "app/DesktopSetup.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vantrel {

bool InstallChineseTranslations(QCoreApplication& app) {
  const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
  QLocale::setDefault(chinese);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  bool base = false;
  // qt_zh_CN pulls in qtbase; qtwebengine adds the browser's context menu.
  for (const char* name : {"qt", "qtwebengine"}) {
    auto* translator = new QTranslator(&app);
    if (translator->load(chinese, QString::fromLatin1(name), QStringLiteral("_"), folder)) {
      app.installTranslator(translator);
      // Only the base catalog decides the result; a missing qtwebengine catalog still allows true.
      base = base || QByteArrayView(name) == "qt";
    } else {
      delete translator;
    }
  }
  return base;
}

}  // namespace vantrel
