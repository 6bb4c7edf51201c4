// The per-user settings (window state, last folders, recent projects) in
// ~/.config/<program>/<program>.conf, beside the program's other per-user
// files.
#pragma once

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

#include "search/ProfileFile.h"

namespace vantrel {

class TUserSettings : public QSettings {
 public:
  // The folder is made for the user alone before anything is written to
  // it, whatever the umask, since the profile file is read from it too.
  TUserSettings()
      : QSettings(
            (MakePrivateFolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() +
                               "/" + QCoreApplication::applicationName().toStdString()),
             QCoreApplication::applicationName()),
            QCoreApplication::applicationName()) {}
};

}  // namespace vantrel
