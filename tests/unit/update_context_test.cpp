/*
 * Checks the way from configured endpoint templates to the URLs an updater asks. Resolving a
 * context parses the running version and adds copies of the templates under other names of the
 * architecture; expansion then fills in target, architecture, version and bundle type. The context
 * keeps its templates unexpanded, so the opening log line still shows placeholders. Tables of rows
 * drive the expansion, alias and platform tests, while single tests cover a bad version, the
 * public key and endpoint URLs.
 */
#include "update/update_context.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_name.hpp"

using namespace tessary;
namespace tt = tessary::testing;

namespace {

constexpr const char* kTemplate = "https://api.tessary.net/launcher/updates/{{target}}/{{arch}}/{{current_version}}";

struct ExpansionCase {
  std::string name;
  std::string endpoint;
  std::string version;
  std::string expected;
};

class EndpointExpansion : public ::testing::TestWithParam<ExpansionCase> {};

TEST_P(EndpointExpansion, FillsEveryPlaceholderInBothForms) {
  const auto& c = GetParam();
  // Target, architecture and bundle type are the same for each row, so a row varies just the
  // template and the version.
  EXPECT_EQ(update::expand_endpoint_template(c.endpoint, c.version, "linux", "x86_64", "appimage"), c.expected);
}

// The version is escaped for use in a URL: 1.4.0+build.7 goes in as 1.4.0%2Bbuild.7, because a
// bare plus can be read as a space in a query. Matching is exact down to the hex digits: %7B is
// recognised and %7b is not, and a name that is not known, such as {{other}}, stays in the result
// without an error.
INSTANTIATE_TEST_SUITE_P(
    Rows, EndpointExpansion,
    ::testing::Values(
        ExpansionCase{"Plain", "https://h/{{target}}/{{arch}}/{{current_version}}/{{bundle_type}}", "0.2.0",
                      "https://h/linux/x86_64/0.2.0/appimage"},
        ExpansionCase{
            "PercentEncoded",
            "https://h/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D/%7B%7Bbundle_type%7D%7D",
            "0.2.0", "https://h/linux/x86_64/0.2.0/appimage"},
        ExpansionCase{"Doubled", "https://h/{{arch}}-{{arch}}?v={{current_version}}&w={{current_version}}", "0.2.0",
                      "https://h/x86_64-x86_64?v=0.2.0&w=0.2.0"},
        ExpansionCase{"BuildMetadataPlusEscaped", "https://h/{{current_version}}/%7B%7Bcurrent_version%7D%7D",
                      "1.4.0+build.7", "https://h/1.4.0%2Bbuild.7/1.4.0%2Bbuild.7"},
        ExpansionCase{"PreReleaseUnchanged", "https://h/{{current_version}}", "1.4.0-beta.1", "https://h/1.4.0-beta.1"},
        ExpansionCase{"UpperCaseIsNoPlaceholder", "https://h/{{ARCH}}/%7b%7barch%7d%7d/{{other}}", "0.2.0",
                      "https://h/{{ARCH}}/%7b%7barch%7d%7d/{{other}}"}),
    tt::CaseName{});

struct ContextCase {
  std::string name;
  std::vector<std::string> configured;
  std::vector<std::string> expected;
};

class ContextEndpoints : public ::testing::TestWithParam<ContextCase> {};

// Whole vectors are compared, so the order counts as well as the content: a template comes first,
// then its x64 copies, then its amd64 copies, and after these the next configured entry.
TEST_P(ContextEndpoints, AddsTheArchAliasesOnce) {
  auto context = update::resolve_update_context("0.2.0", "unknown", GetParam().configured);
  ASSERT_TRUE(context) << context.error().message();
  EXPECT_EQ(context->endpoints, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ContextEndpoints,
    ::testing::Values(ContextCase{"OneTemplateGivesThree",
                                  {"https://h/u/{{target}}/{{arch}}/{{current_version}}"},
                                  {"https://h/u/{{target}}/{{arch}}/{{current_version}}",
                                   "https://h/u/{{target}}/x64/{{current_version}}",
                                   "https://h/u/{{target}}/amd64/{{current_version}}"}},
                      ContextCase{"NoArchPlaceholderNoCopies", {"https://h/feed.json"}, {"https://h/feed.json"}},
                      ContextCase{"ArchTwiceReplacedInEachCopy",
                                  {"https://h/{{arch}}/{{arch}}"},
                                  {"https://h/{{arch}}/{{arch}}", "https://h/x64/x64", "https://h/amd64/amd64"}},
                      ContextCase{
                          "BothFormsFourCopies",
                          {"https://h/{{arch}}/%7B%7Barch%7D%7D"},
                          {"https://h/{{arch}}/%7B%7Barch%7D%7D", "https://h/x64/%7B%7Barch%7D%7D",
                           "https://h/{{arch}}/x64", "https://h/amd64/%7B%7Barch%7D%7D", "https://h/{{arch}}/amd64"}},
                      ContextCase{"RepeatedEntryOnce", {"https://h/a", "https://h/a"}, {"https://h/a"}},
                      ContextCase{"EntryEqualToAnAliasCopyDropped",
                                  {"https://h/{{arch}}", "https://h/x64", "https://h/b"},
                                  {"https://h/{{arch}}", "https://h/x64", "https://h/amd64", "https://h/b"}},
                      ContextCase{"UpperCaseArchNotCopied", {"https://h/{{ARCH}}"}, {"https://h/{{ARCH}}"}}),
    tt::CaseName{});

struct PlatformWordsCase {
  std::string name;
  const core::LaunchPlatform* platform;
  std::string target;
};

class UpdateContextPlatform : public ::testing::TestWithParam<PlatformWordsCase> {};

// The platform is passed in, so the words of both platforms are checked whichever one the test is
// built for.
TEST_P(UpdateContextPlatform, HoldsTheRunningVersionAndThePlatformWords) {
  const auto& c = GetParam();
  auto context = update::resolve_update_context("0.2.0", "appimage", {kTemplate}, *c.platform);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->current_version_text, "0.2.0");
  EXPECT_EQ(context->current_version, (base::SemanticVersion{0, 2, 0, {}, {}}));
  EXPECT_EQ(context->target, c.target);
  EXPECT_EQ(context->arch, "x86_64");
  EXPECT_EQ(context->bundle_type, "appimage");
  const std::string base = "https://api.tessary.net/launcher/updates/" + c.target;
  // The alias copies already hold x64 or amd64 as plain text, so the context's x86_64 fills in the
  // first URL alone.
  EXPECT_EQ(update::expand_endpoint_templates(*context),
            (std::vector<std::string>{base + "/x86_64/0.2.0", base + "/x64/0.2.0", base + "/amd64/0.2.0"}));
  EXPECT_EQ(update::opening_log_line("install", *context),
            "[updater] action=install current_version=0.2.0 target=" + c.target +
                " arch=x86_64 bundle_type=appimage endpoints=[\"" + kTemplate + "\", \"" +
                "https://api.tessary.net/launcher/updates/{{target}}/x64/{{current_version}}\", \"" +
                "https://api.tessary.net/launcher/updates/{{target}}/amd64/{{current_version}}\"]");
}

INSTANTIATE_TEST_SUITE_P(Platforms, UpdateContextPlatform,
                         ::testing::Values(PlatformWordsCase{"Linux", &core::kLinuxX64, "linux"},
                                           PlatformWordsCase{"Windows", &core::kWindowsX64, "windows"}),
                         tt::CaseName{});

// Without a platform argument the context takes the words of the platform it is built for.
TEST(UpdateContext, ThisBuildUsesItsOwnPlatformsWords) {
  auto context = update::resolve_update_context("0.2.0", "unknown", {kTemplate});
  ASSERT_TRUE(context);
  EXPECT_EQ(context->target, core::kThisPlatform.update_target);
  EXPECT_EQ(update::kTarget, core::kThisPlatform.update_target);
  EXPECT_EQ(update::kArch, "x86_64");
}

// 0.2 has no patch number. The error names the launcher version and carries the version parser's
// own message after it.
TEST(UpdateContext, RefusesARunningVersionThatIsNotSemantic) {
  auto context = update::resolve_update_context("0.2", "unknown", {kTemplate});
  ASSERT_FALSE(context);
  EXPECT_EQ(context.error().message(),
            "Invalid current launcher version `0.2`: invalid semantic version `0.2`: expected MAJOR.MINOR.PATCH");
}

TEST(UpdateContext, OpeningLineListsTheEndpointsQuoted) {
  // The first template gives three endpoints; the second has no architecture placeholder and gives
  // one, so the line lists four. The quotes inside the last are written after a backslash, which
  // keeps the end of each listed entry recognisable.
  auto context = update::resolve_update_context("0.2.0", "unknown", {"https://h/{{arch}}", "https://h/\"q\""});
  ASSERT_TRUE(context);
  EXPECT_EQ(update::opening_log_line("check", *context),
            "[updater] action=check current_version=0.2.0 target=" + std::string(update::kTarget) +
                " arch=x86_64 bundle_type=unknown "
                "endpoints=[\"https://h/{{arch}}\", \"https://h/x64\", \"https://h/amd64\", \"https://h/\\\"q\\\"\"]");
}

TEST(UpdateContext, PublicKeyRequirement) {
  auto context = update::resolve_update_context("0.2.0", "unknown", {kTemplate});
  ASSERT_TRUE(context);
  EXPECT_TRUE(update::updater_public_key(std::string("RWQkey"), *context));
  // A key of nothing but white space is refused with the same message as a key that is not set.
  for (const auto& missing : {std::optional<std::string>(), std::optional<std::string>(" \t\n")}) {
    auto refused = update::updater_public_key(missing, *context);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "Updater public key is not configured. Set TESSARY_UPDATER_PUBKEY for release builds.");
  }
}

TEST(UpdateContext, EndpointUrlsMustBeAbsolute) {
  // One entry without a scheme and host fails the whole call, although the entry before it is
  // good. Just the start of the message is compared, which leaves the reason after the colon free
  // to change.
  auto urls = update::parse_endpoint_urls({kTemplate, "/launcher/updates/{{target}}"});
  ASSERT_FALSE(urls);
  EXPECT_TRUE(urls.error().message().starts_with("Invalid updater endpoint `/launcher/updates/{{target}}`: "))
      << urls.error().message();
  // The template still has its placeholders here, so braces in the path must not make an endpoint
  // invalid.
  auto good = update::parse_endpoint_urls({kTemplate});
  ASSERT_TRUE(good) << good.error().message();
  EXPECT_EQ(good->size(), 1u);
}

}  // namespace
