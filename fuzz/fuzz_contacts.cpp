// The contact finder on any bytes, read as a saved page and as bare text:
// every finding has a column of the finder, a value without line or cell
// breaks, and a range inside what it was found in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "browse/contacts/ContactFinder.h"
#include "browse/contacts/ContactPage.h"

namespace {

void Check(const vantrel::TPageContent& page) {
  using vantrel::TContactFinding;
  for (const TContactFinding& f : vantrel::FindContacts(page)) {
    // clang-format off
    switch (f.column) {
      case -1: case 2: case 3: case 4: case 6: case 7: case 8: case 9: case 10: case 14: break;
      default: std::abort();
    }
    // clang-format on
    if (f.value.empty() || f.value.find_first_of("\t\n\r") != std::string::npos) std::abort();
    size_t size = page.text.size();
    if (f.source == TContactFinding::TSource::Title) size = page.title.size();
    if (f.source == TContactFinding::TSource::Link) {
      if (f.link >= page.links.size()) std::abort();
      size = page.links[f.link].size();
    }
    if (f.offset > size || f.length > size - f.offset) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Check(vantrel::PageFromHtml(vantrel::HtmlToUtf8(bytes)));
  vantrel::TPageContent text;
  text.text = std::string(bytes);
  text.title = std::string(bytes.substr(0, 200));
  text.links = {std::string(bytes.substr(0, 300))};
  Check(text);
  return 0;
}
