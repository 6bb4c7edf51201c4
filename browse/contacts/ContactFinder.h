// Finds contact data on a page's text: mail addresses, telephone, fax and
// mobile numbers, QQ numbers, post codes, company names, contact persons and
// addresses, each with the result-table column it belongs in and where it
// stands in the text. Plain C++ (RE2 for the patterns), no Qt.
#pragma once

#include <cstddef>
#include <deque>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ResultColumns.h"

namespace vantrel {

// The result-table columns that the finder fills (those of the collect
// buttons).
namespace contact_column {
constexpr int kMail = ContactColumn(TContactKind::Mail);
constexpr int kPhone = ContactColumn(TContactKind::Phone);
constexpr int kCompany = ContactColumn(TContactKind::Company);
constexpr int kPerson = ContactColumn(TContactKind::Person);
constexpr int kFax = ContactColumn(TContactKind::Fax);
constexpr int kAddress = ContactColumn(TContactKind::Address);
constexpr int kMobile = ContactColumn(TContactKind::Mobile);
constexpr int kQQ = ContactColumn(TContactKind::QQ);
constexpr int kPostCode = ContactColumn(TContactKind::PostCode);
// WeChat IDs: no column of the table is theirs; the user picks one.
constexpr int kWeChat = -1;
}  // namespace contact_column

// What the finder reads of a page, all UTF-8: the title, the visible text
// (block elements on lines of their own, table cells separated by tabs), the
// targets of its links and where the text is a list of links.
struct TPageContent {
  std::string title;
  std::string text;
  // A deque: a page of many links grows it without moving those it holds.
  std::deque<std::string> links;
  // Byte ranges of `text` (ascending, apart) that blocks made of links
  // hold: menus, lists of other sites, keyword lists. Names there are not
  // the page's own.
  std::vector<std::pair<size_t, size_t>> linkLists;
};

struct TContactFinding {
  enum class TSource { Text, Title, Link };
  int column = 0;
  // The value as it goes into the cell: numbers without blanks, full-width
  // characters as their ASCII forms, "(at)" and the like as "@".
  std::string value;
  TSource source = TSource::Text;
  // Byte range of the finding in the text, the title or the link (by
  // `source`) as written there, and which link.
  size_t offset = 0;
  size_t length = 0;
  size_t link = 0;
  // A few characters around the finding, blanks collapsed.
  std::string context;
};

// Every finding of the page, grouped by column in ascending order, in page
// order within a column (the title's company name first); each value once
// per column, at most kMaxFindingsPerColumn of them. Never throws on any
// bytes; text that is not UTF-8 finds less. Time and memory grow linearly
// with the page. Stops early, with what it has, when `stop` is requested.
constexpr size_t kMaxFindingsPerColumn = 200;
std::vector<TContactFinding> FindContacts(const TPageContent& page, std::stop_token stop = {});

// Convenience for a text alone.
std::vector<TContactFinding> FindContacts(std::string_view text);

// `text` with full-width ASCII forms (U+FF01 to U+FF5E), the ideographic
// blank and the no-break blank replaced by their ASCII forms, and dashes
// (U+2010 to U+2015, U+2212) by "-": the form the finder matches and its
// values take. Bytes that are not UTF-8 become "?".
std::string NormalizeWidth(std::string_view text);

}  // namespace vantrel
