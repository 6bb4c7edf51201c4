// Language set-up of the program: Chinese for Qt's own texts (standard
// buttons, file dialogs) and for the browser's own pages.
#pragma once

class QCoreApplication;

namespace vantrel {

// Makes Chinese (China) the default locale, which the browser engine also
// takes for its own pages and its Accept-Language, and loads Qt's zh_CN
// translations (qt6-translations-l10n) into `app`. Returns true when the
// translations of the standard widgets were found.
bool InstallChineseTranslations(QCoreApplication& app);

}  // namespace vantrel
