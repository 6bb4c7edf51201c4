// The address list's entries and the profiles behind them: the built-in
// profiles first, then those of the present-day profile file and the user's
// profile file; reloading the files without a restart.
#pragma once

#include <QString>
#include <optional>
#include <string>

#include "search/ProfileFile.h"

class QComboBox;

namespace vantrel {

struct TProjectFields;

class TSiteList {
 public:
  // Loads the program's profiles and fills `list` with their entries,
  // nothing selected.
  explicit TSiteList(QComboBox* list);

  // Reads the profile files again and refills the list; the selected entry
  // stays selected when it still exists. Returns the text that tells the
  // user which profiles are loaded and why a file was refused.
  QString Reload();

  // The profile that address-list entry `index` with text `entryText`
  // searches with, as a copy; nothing when no profile belongs to it.
  std::optional<TSiteProfile> ProfileFor(int index, const QString& entryText) const;
  // Its site code; 0 for none.
  int32_t SiteCodeFor(int index, const QString& entryText) const;

  const TProfileSet& Profiles() const { return profiles_; }

  // The selected service's site code into project fields, and back: a file
  // that stores one selects that service wherever its entry now stands.
  void AddFields(TProjectFields& fields) const;
  void PutFields(const TProjectFields& fields);

 private:
  void Fill(int selected);

  QComboBox* list_;
  TProfileSet profiles_;
  TProfileLoadReport report_;
};

}  // namespace vantrel
