// Site profiles as data: the five built-in profiles, then the profiles of
// profile files (JSON), which add services and override fields of earlier
// ones. A file with any error is refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/SiteProfile.h"

namespace vantrel {

class TProfileSet {
 public:
  // The five built-in profiles, in their order.
  TProfileSet();

  // Every profile in address-list order: the built-in ones first, then
  // those that files added, in the order first read.
  const std::vector<TSiteProfile>& Profiles() const { return profiles_; }
  const TSiteProfile* Find(int32_t siteCode) const;
  const TSiteProfile* FindBySiteCodeText(std::string_view code) const;

  // Site selection for address-list entry `index` showing `entryText`: the
  // built-in entries keep the selector rule, later entries go by index.
  // 0 when no profile is selected.
  int32_t SiteCodeForEntry(int index, const std::string& entryText) const;

  // Reads the profile file text `text`, named `fileName` in messages. On
  // success the file's profiles are added or override fields of profiles
  // with the same SiteCode; on any error nothing changes and `error` says
  // "FILE:LINE: …" with the field at fault.
  bool AddFile(std::string_view text, const std::string& fileName, std::string& error);
  // The same for the file at `path`, which must be a regular file that
  // belongs to the user and that nobody else can change: another account
  // could otherwise send a service's searches elsewhere.
  bool AddFileAt(const std::string& path, std::string& error);

 private:
  std::vector<TSiteProfile> profiles_;
};

// The example profile file for today's pages, as shipped with the program.
std::string_view PresentDayProfilesText();
extern const char* const kPresentDayProfilesName;

// The program's per-user folder under $XDG_CONFIG_HOME (or ~/.config), and
// the user's profile file profiles.json in it.
std::string UserConfigFolder();
std::string UserProfileFilePath();

// Creates every missing folder of the absolute path `folder` for the user
// alone (0700 whatever the umask allows); folders that exist stay as they
// are. False when the folder cannot be made.
bool MakePrivateFolder(const std::string& folder);

// The largest profile file read.
inline constexpr size_t kMaxProfileFileBytes = 4u * 1024u * 1024u;

// What LoadProgramProfiles read: the files it took, and for each file it
// refused the reason ("FILE:LINE: …").
struct TProfileLoadReport {
  std::vector<std::string> loaded;
  std::vector<std::string> errors;
};

// The profile set the program works with: the built-in profiles, the
// present-day ones, then the user's profile file when there is one.
TProfileSet LoadProgramProfiles(TProfileLoadReport& report);

}  // namespace vantrel
