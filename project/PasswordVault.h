// Protection of the project password: it is sealed with a random key that
// belongs to the user account (a key file only the user can read, in the
// per-user configuration folder), so that only the same account can recover
// it from a project file.
#pragma once

#include <QString>
#include <optional>

namespace vantrel {

class TPasswordVault {
 public:
  // Marks a stored value as sealed; a value without it is a clear-text
  // password from an older file.
  static const QString kSealedPrefix;

  // `keyFile` is created, with a fresh random key, the first time a password
  // is sealed.
  explicit TPasswordVault(QString keyFile = DefaultKeyFile());
  // <per-user configuration folder>/project.key
  static QString DefaultKeyFile();

  static bool IsSealed(const QString& stored) { return stored.startsWith(kSealedPrefix); }

  // The stored form of `password`; an empty password stays empty. Throws
  // TFileError when the key file cannot be created or read.
  QString Seal(const QString& password) const;
  // The password of a stored value: a clear-text value as it is, a sealed
  // value opened with this account's key; nothing when the key is missing
  // or does not open it. `keyProblem`, when given, gets the reason when the
  // key file exists but is refused (see Seal).
  std::optional<QString> Open(const QString& stored, QString* keyProblem = nullptr) const;

 private:
  QString keyFile_;
};

}  // namespace vantrel
