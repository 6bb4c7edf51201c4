// Precision and recall of the contact finder on the contact pages in
// fixtures/contacts: every NAME.html has a NAME.expected with the findings a
// person collecting by hand would take, one "COLUMN<TAB>VALUE" a line. A
// finding that is not expected is a false positive; the goal is none, and at
// least 95 % of the expected ones found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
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
    if (tab != std::string::npos) out.insert({std::stoi(line.substr(0, tab)), line.substr(tab + 1)});
  }
  return out;
}

TEST(ContactFixtures, NoFalsePositiveAndRecallAtLeast95Percent) {
  const char* source = std::getenv("VANTREL_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::filesystem::path folder = std::filesystem::path(source) / "tests/browse/fixtures/contacts";
  int pages = 0, found = 0, falsePositives = 0, expectedTotal = 0, missed = 0;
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
    for (const auto& f : actual) {
      if (expected.count(f)) continue;
      ++falsePositives;
      ADD_FAILURE() << name << ": false positive " << f.first << "\t" << f.second;
    }
    for (const auto& e : expected) {
      if (actual.count(e)) continue;
      ++missed;
      std::cout << name << ": missed " << e.first << "\t" << e.second << "\n";
    }
  }
  ASSERT_GE(pages, 30);
  const double precision = found ? 100.0 * (found - falsePositives) / found : 100.0;
  const double recall = expectedTotal ? 100.0 * (expectedTotal - missed) / expectedTotal : 100.0;
  std::cout << pages << " pages, " << expectedTotal << " expected findings, " << found << " found, "
            << falsePositives << " false positives, " << missed << " missed: precision " << precision
            << " %, recall " << recall << " %\n";
  EXPECT_EQ(falsePositives, 0);
  EXPECT_GE(recall, 95.0);
}

}  // namespace
}  // namespace vantrel
