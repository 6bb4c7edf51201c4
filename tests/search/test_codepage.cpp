// Code page 936 conversions.
#include <gtest/gtest.h>

#include "search/CodePage.h"

namespace vantrel {
namespace {

TEST(CodePage, Placeholder) { EXPECT_EQ(Utf8ToLocal("a"), "a"); }

}  // namespace
}  // namespace vantrel
