// The per-user settings (window state, last folders, recent projects) in
// ~/.config/<program>/<program>.conf, beside the program's other per-user
// files.
#pragma once

#include <QCoreApplication>
#include <QSettings>

namespace vantrel {

class TUserSettings : public QSettings {
 public:
  TUserSettings() : QSettings(QCoreApplication::applicationName(), QCoreApplication::applicationName()) {}
};

}  // namespace vantrel
