// Precision and recall of the contact finder on the contact pages in
// fixtures/contacts: every NAME.html has a NAME.expected with the findings a
// person collecting by hand would take, one "COLUMN<TAB>VALUE" a line
// (COLUMN "wechat" for a WeChat ID). A finding that is not expected is a
// false positive; the goal is none, and at least 95 % of the expected ones
// found. The pages r01 to r09 are shaped like real ones of each kind (company
// contact pages, a hospital in GBK, a university, a news page with keyword
// and partner link blocks, a forum list with stray apostrophes, a shop, an
// association, a district government); precision and recall are printed per
// column.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "browse/contacts/ContactFinder.h"
#include "browse/contacts/ContactPage.h"

namespace vantrel {
namespace {

using TFound = std::set<std::pair<int, std::string>>;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TFound Expected(const std::filesystem::path& path) {
  TFound out;
  std::istringstream in(ReadAll(path));
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string column = line.substr(0, tab);
    out.insert({column == "wechat" ? contact_column::kWeChat : std::stoi(column), line.substr(tab + 1)});
  }
  return out;
}

TEST(ContactFixtures, NoFalsePositiveAndRecallAtLeast95Percent) {
  const char* source = std::getenv("VANTREL_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::filesystem::path folder = std::filesystem::path(source) / "tests/browse/fixtures/contacts";
  int pages = 0, found = 0, falsePositives = 0, expectedTotal = 0, missed = 0;
  // Per column: found, false positives, expected, missed.
  std::map<int, std::array<int, 4>> columns;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".html") continue;
    ++pages;
    const std::string name = entry.path().stem().string();
    TFound expected = Expected(std::filesystem::path(entry.path()).replace_extension(".expected"));
    TFound actual;
    for (const TContactFinding& f : FindContacts(PageFromHtml(HtmlToUtf8(ReadAll(entry.path())))))
      actual.insert({f.column, f.value});
    found += static_cast<int>(actual.size());
    expectedTotal += static_cast<int>(expected.size());
    for (const auto& f : actual) ++columns[f.first][0];
    for (const auto& e : expected) ++columns[e.first][2];
    for (const auto& f : actual) {
      if (expected.count(f)) continue;
      ++falsePositives;
      ++columns[f.first][1];
      ADD_FAILURE() << name << ": false positive " << f.first << "\t" << f.second;
    }
    for (const auto& e : expected) {
      if (actual.count(e)) continue;
      ++missed;
      ++columns[e.first][3];
      std::cout << name << ": missed " << e.first << "\t" << e.second << "\n";
    }
  }
  ASSERT_GE(pages, 40);
  for (const auto& [column, c] : columns)
    std::cout << "column " << column << ": precision " << (c[0] ? 1.0 * (c[0] - c[1]) / c[0] : 1.0) << ", recall "
              << (c[2] ? 1.0 * (c[2] - c[3]) / c[2] : 1.0) << " (" << c[2] << " expected)\n";
  const double precision = found ? 100.0 * (found - falsePositives) / found : 100.0;
  const double recall = expectedTotal ? 100.0 * (expectedTotal - missed) / expectedTotal : 100.0;
  std::cout << pages << " pages, " << expectedTotal << " expected findings, " << found << " found, " << falsePositives
            << " false positives, " << missed << " missed: precision " << precision << " %, recall " << recall
            << " %\n";
  EXPECT_EQ(falsePositives, 0);
  EXPECT_GE(recall, 95.0);
}

}  // namespace
}  // namespace vantrel
