#include <gtest/gtest.h>

#include "base/semantic_version.hpp"

using tessary::base::parse_semantic_version;
using tessary::base::SemanticVersion;

using namespace tessary;

namespace {

TEST(SemanticVersion, ParsesCoreAndParts) {
  EXPECT_EQ(base::parse_semantic_version("0.2.0"), (base::SemanticVersion{0, 2, 0, {}, {}}));
  EXPECT_EQ(base::parse_semantic_version("10.20.30-rc.1+build.7-x"),
            (base::SemanticVersion{10, 20, 30, {"rc", "1"}, {"build", "7-x"}}));
  EXPECT_EQ(base::parse_semantic_version("1.0.0+007"), (base::SemanticVersion{1, 0, 0, {}, {"007"}}));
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
