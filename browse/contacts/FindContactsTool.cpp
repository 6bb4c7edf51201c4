/*
 * Runs the contact finder on a saved page without a window. FindContactsFromCommandLine looks
 * through argv for the option, either as a separate word or in "=" form, and passes the file name
 * to RunFindContactsTool. That function reads the whole file, converts it to UTF-8 and extracts
 * the page content, then prints each finding as a tab-separated line.
 */
#include "browse/contacts/FindContactsTool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string_view>

#include "browse/contacts/ContactFinder.h"
#include "browse/contacts/ContactPage.h"

namespace vantrel {

int RunFindContactsTool(const std::string& path, std::ostream& out, std::ostream& err) {
  std::string bytes;
  // Binary mode keeps the bytes unchanged for charset detection.
  FILE* file = std::fopen(path.c_str(), "rb");
  bool ok = file != nullptr;
  if (ok) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    // A folder opens but does not read.
    ok = !std::ferror(file);
    std::fclose(file);
  }
  if (!ok) {
    err << "vantrel: cannot read " << path << ": " << std::strerror(errno) << "\n";
    return 2;
  }
  // Stays empty unless the page is GBK; the returned view may point into it, so it must outlive
  // parsing.
  std::string converted;
  const TPageContent page = PageFromHtml(HtmlAsUtf8(bytes, converted));
  for (const TContactFinding& f : FindContacts(page)) {
    std::string value = f.value;
    // Tabs and line breaks become spaces, so each finding stays on one line.
    for (char& c : value)
      if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    // A WeChat ID has no column of the table.
    if (f.column == contact_column::kWeChat) out << "wechat";
    else out << f.column;
    out << '\t' << value << '\n';
  }
  out.flush();
  return 0;
}

int FindContactsFromCommandLine(int argc, char** argv) {
  constexpr std::string_view kOption = "--find-contacts";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == kOption) {
      if (i + 1 >= argc) {
        std::cerr << "vantrel: --find-contacts needs a FILE.html\n";
        return 2;
      }
      return RunFindContactsTool(argv[i + 1], std::cout, std::cerr);
    }
    // The first matching argument wins, and later ones are ignored.
    if (arg.substr(0, kOption.size() + 1) == std::string(kOption) + "=")
      return RunFindContactsTool(std::string(arg.substr(kOption.size() + 1)), std::cout, std::cerr);
  }
  // -1 tells the caller that no option was given.
  return -1;
}

}  // namespace vantrel
