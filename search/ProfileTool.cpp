/*
 * Parses the command line of the profile-author tools and runs one of them against a profile set.
 * IsProfileToolCall only decides whether a tool is asked for at all, while RunProfileTool checks
 * the arguments, finds the profile named by --site, reads the saved page and prints what the
 * profile's harvest steps make of it. The second RunProfileTool loads the program's profiles
 * first, reports the refused files and then hands over to the first.
 */
#include "search/ProfileTool.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "search/CodePage.h"
#include "search/HarvestSteps.h"
#include "search/HttpClient.h"

namespace vantrel {

namespace {

constexpr const char* kUsage =
    "usage: vantrel --list-sites | --scan-page FILE --site CODE | --redirect-page FILE --site CODE";

// The file is read in binary so its bytes reach BodyToText unchanged; bad() catches a read error
// after a successful open. An empty file gives an empty string and true, and `bytes` is left as it
// was on failure.
bool ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return false;
  bytes = buffer.str();
  return true;
}

}  // namespace

// One tool flag anywhere is enough; every other argument is judged later by RunProfileTool, which
// refuses unknown ones with status 2.
bool IsProfileToolCall(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--list-sites" || a == "--scan-page" || a == "--redirect-page") return true;
  return false;
}

int RunProfileTool(const std::vector<std::string>& args, const TProfileSet& profiles, std::ostream& out,
                   std::ostream& err) {
  std::string mode, file, code;
  // One pass over the arguments: --site may stand before or after the mode, so "--scan-page p.html
  // --site 1127" and "--site 1127 --scan-page p.html" both give mode --scan-page, file p.html and
  // code 1127.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool takesValue = a == "--scan-page" || a == "--redirect-page" || a == "--site";
    if (a != "--list-sites" && !takesValue) {
      err << "vantrel: unknown argument \"" << a << "\"\n" << kUsage << "\n";
      return 2;
    }
    // Checked before args[++i] below, so a value is never read past the end.
    if (takesValue && i + 1 == args.size()) {
      err << "vantrel: " << a << " needs a value\n" << kUsage << "\n";
      return 2;
    }
    // --site is not a mode, so a repeated --site passes the mode check and the last value wins.
    if (a == "--site") {
      code = args[++i];
      continue;
    }
    if (!mode.empty()) {
      err << "vantrel: " << mode << " and " << a << " cannot be used together\n";
      return 2;
    }
    mode = a;
    if (takesValue) file = args[++i];
  }
  if (mode == "--list-sites") {
    if (!code.empty()) {
      err << "vantrel: --list-sites takes no --site\n";
      return 2;
    }
    for (const TSiteProfile& p : profiles.Profiles()) out << p.SiteCode << '\t' << AddressListEntry(p) << '\n';
    return 0;
  }
  if (mode.empty() || code.empty()) {
    err << kUsage << "\n";
    return 2;
  }
  const TSiteProfile* profile = profiles.FindBySiteCodeText(code);
  if (!profile) {
    err << "vantrel: no site with the code \"" << code << "\"; --list-sites shows the codes\n";
    return 2;
  }
  std::string bytes;
  if (!ReadFile(file, bytes)) {
    err << "vantrel: " << file << ": cannot be read\n";
    return 2;
  }
  // The page as the harvest sees it: lines joined with CR LF, a UTF-8 list
  // page in code page 936; addresses are printed in UTF-8.
  std::string text = BodyToText(bytes);
  if (mode == "--scan-page") {
    if (profile->ListIsUtf8) text = Utf8ToLocal(text);
    for (const std::string& link : LinksToFetch(*profile, ProfileArea(*profile, text)))
      out << LocalToUtf8(link) << '\n';
    return 0;
  }
  // The saved page is handed over as an answer with status 200 and no header lines; finding
  // nothing is status 1, apart from the argument errors' 2.
  const std::optional<std::string> target = RedirectTargetOf(*profile, text, 200, {});
  if (!target) {
    err << "vantrel: " << file << ": no redirect target found\n";
    return 1;
  }
  out << *target << '\n';
  return 0;
}

// Refused profile files do not stop the tool: each reason goes to `err` and the profiles that were
// taken are still used.
int RunProfileTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TProfileLoadReport report;
  const TProfileSet profiles = LoadProgramProfiles(report);
  for (const std::string& e : report.errors) err << "vantrel: profile file refused: " << e << '\n';
  return RunProfileTool(args, profiles, out, err);
}

}  // namespace vantrel
