/*
 * Takes version texts through the parser into a SemanticVersion, ranks pairs of parsed versions,
 * and writes them back to text. Refused texts are compared by their full error message, so a
 * changed wording fails here too. The order tests put the same pair to compare_versions and
 * is_newer, which holds the two functions in agreement. Build metadata counts in this order,
 * unlike the precedence rules of Semantic Versioning, which ignore it.
 */
#include <gtest/gtest.h>

#include "base/semantic_version.hpp"
#include "support/case_name.hpp"

using tessary::base::parse_semantic_version;
using tessary::base::SemanticVersion;

using namespace tessary;
namespace tt = tessary::testing;

namespace {

TEST(SemanticVersion, ParsesCoreAndParts) {
  EXPECT_EQ(base::parse_semantic_version("0.2.0"), (base::SemanticVersion{0, 2, 0, {}, {}}));
  // After the plus sign a hyphen is an ordinary character, so `7-x` stays one build identifier.
  EXPECT_EQ(base::parse_semantic_version("10.20.30-rc.1+build.7-x"),
            (base::SemanticVersion{10, 20, 30, {"rc", "1"}, {"build", "7-x"}}));
  // Leading zeros are kept in a build identifier, while the pre-release identifier `01` is
  // refused.
  EXPECT_EQ(base::parse_semantic_version("1.0.0+007"), (base::SemanticVersion{1, 0, 0, {}, {"007"}}));
  // `0a` may start with a zero because it is not made of digits alone.
  EXPECT_EQ(base::parse_semantic_version("1.0.0-0a.alpha-1"), (base::SemanticVersion{1, 0, 0, {"0a", "alpha-1"}, {}}));
}

struct BadVersion {
  const char* text;
  const char* reason;
};

class SemanticVersionRejects : public ::testing::TestWithParam<BadVersion> {};

TEST_P(SemanticVersionRejects, WithTheReason) {
  auto parsed = base::parse_semantic_version(GetParam().text);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().message(),
            std::string("invalid semantic version `") + GetParam().text + "`: " + GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SemanticVersionRejects,
    ::testing::Values(BadVersion{"", "expected MAJOR.MINOR.PATCH"}, BadVersion{"1.2", "expected MAJOR.MINOR.PATCH"},
                      BadVersion{"1.2.3.4", "patch is not a number"}, BadVersion{"01.2.3", "major has a leading zero"},
                      BadVersion{"1.x.3", "minor is not a number"}, BadVersion{" 1.2.3", "major is not a number"},
                      BadVersion{"18446744073709551616.0.0", "major is too large"},
                      BadVersion{"1.2.3-", "pre-release identifier `` is empty or has characters outside [0-9A-Za-z-]"},
                      BadVersion{"1.2.3-a..b", "pre-release identifier `` is empty or has characters outside [0-9A-Za-z-]"},
                      BadVersion{"1.2.3-01", "pre-release identifier `01` has a leading zero"},
                      BadVersion{"1.2.3+b_1", "build identifier `b_1` is empty or has characters outside [0-9A-Za-z-]"}));

}  // namespace

namespace {

struct OrderCase {
  std::string name;
  const char* lower;
  const char* higher;
};

class SemanticVersionOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SemanticVersionOrder, RanksTheHigherAbove) {
  const auto lower = base::parse_semantic_version(GetParam().lower);
  const auto higher = base::parse_semantic_version(GetParam().higher);
  ASSERT_TRUE(lower && higher);
  EXPECT_TRUE(base::is_newer(*higher, *lower));
  EXPECT_FALSE(base::is_newer(*lower, *higher));
  EXPECT_EQ(base::compare_versions(*lower, *higher), std::strong_ordering::less);
}

// Digit identifiers compare by value, so 9 is below 10 although its text sorts after it. `1` and
// `01` have equal values, and the extra zero then ranks `01` higher. The pre-release part decides
// before the build: alpha+zzz stays below beta.
INSTANTIATE_TEST_SUITE_P(
    Rows, SemanticVersionOrder,
    ::testing::Values(OrderCase{"BuildMetadataAboveNone", "0.2.0", "0.2.0+1"},
                      OrderCase{"PreReleaseBelowRelease", "0.2.0-rc.1", "0.2.0"},
                      OrderCase{"NumericParts", "0.9.9", "0.10.0"},
                      OrderCase{"LeadingZerosRankHigher", "0.2.0+1", "0.2.0+01"},
                      OrderCase{"DigitsBelowOtherBuildIdentifiers", "0.2.0+9", "0.2.0+a"},
                      OrderCase{"LongerBuildListHigher", "0.2.0+a", "0.2.0+a.1"},
                      OrderCase{"NumericBuildByValue", "0.2.0+9", "0.2.0+10"},
                      OrderCase{"PreReleaseNumericByValue", "1.0.0-rc.9", "1.0.0-rc.10"},
                      OrderCase{"PreReleaseNumericBelowAlpha", "1.0.0-1", "1.0.0-alpha"},
                      OrderCase{"PreReleaseShorterLower", "1.0.0-alpha", "1.0.0-alpha.1"},
                      OrderCase{"PreReleaseBeforeBuild", "1.0.0-alpha+zzz", "1.0.0-beta"}),
    tt::CaseName{});

TEST(SemanticVersionOrder, EqualVersionIsNotNewer) {
  const auto a = base::parse_semantic_version("0.2.0+build.7");
  ASSERT_TRUE(a);
  EXPECT_EQ(base::compare_versions(*a, *a), std::strong_ordering::equal);
  EXPECT_FALSE(base::is_newer(*a, *a));
}

TEST(SemanticVersion, WritesItsTextForm) {
  for (const char* text : {"0.2.0", "1.2.3-rc.1", "1.2.3+build.7", "10.20.30-rc.1+build.7-x"}) {
    EXPECT_EQ(base::to_string(*base::parse_semantic_version(text)), text);
  }
}

}  // namespace
