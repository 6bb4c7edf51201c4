// Tools for profile authors, run from the command line without a window:
//   --list-sites                      one line per address-list entry: CODE<TAB>ENTRY TEXT
//   --scan-page FILE --site CODE      the addresses the profile follows on a saved result page
//   --redirect-page FILE --site CODE  the target the profile finds on a saved redirect page
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "search/ProfileFile.h"

namespace vantrel {

// True when `args` (without the program name) ask for one of the tools.
bool IsProfileToolCall(const std::vector<std::string>& args);

// Runs the tool that `args` name against `profiles`, writing UTF-8 lines to
// `out` and messages to `err`. Returns the exit status: 0 done, 1 no
// redirect target found, 2 bad arguments, unknown site code or unreadable
// file.
int RunProfileTool(const std::vector<std::string>& args, const TProfileSet& profiles, std::ostream& out,
                   std::ostream& err);

// The same with the program's profiles (LoadProgramProfiles); a refused user
// profile file is reported on `err` and the other profiles still serve.
int RunProfileTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vantrel
