// `vantrel --find-contacts FILE.html`: the contact finder on a saved page,
// without a window, for checking and scripting.
#pragma once

#include <iosfwd>
#include <string>

namespace vantrel {

// Reads the page at `path` (UTF-8 or GBK, as the page says) and writes one
// finding per line to `out`, "COLUMN<TAB>VALUE" in UTF-8 (COLUMN "wechat"
// for a WeChat ID, which has no column). Returns 0, or 2
// with a message on `err` when the file cannot be read.
int RunFindContactsTool(const std::string& path, std::ostream& out, std::ostream& err);

// The command-line hook: when `argv` asks for --find-contacts, runs the tool
// and returns its exit status (2 for a missing file name); -1 otherwise.
int FindContactsFromCommandLine(int argc, char** argv);

}  // namespace vantrel
