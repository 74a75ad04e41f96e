/*
 * Checks how a release document is read into the fields an update needs, along with the date
 * parser and the target name it uses. read_release takes the JSON text and the current version and
 * returns either a release or an error text. The texts for a `signature` or `url` field that was
 * not set are the same ones the failure reason table takes as input, so a change of wording has to
 * be made in both places.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/case_name.hpp"
#include "update/release.hpp"

using namespace tessary;
namespace tt = tessary::testing;

namespace {

struct DateCase {
  std::string name;
  std::string text;
  std::optional<std::int64_t> unix_seconds;
};

class Rfc3339 : public ::testing::TestWithParam<DateCase> {};

TEST_P(Rfc3339, AsUnixSeconds) { EXPECT_EQ(update::parse_rfc3339_unix(GetParam().text), GetParam().unix_seconds); }

// An offset is taken off the written time to reach UTC. 12:00+02:00 is 10:00 UTC, so 7200 seconds
// less than the first row, and 12:00-01:30 is 13:30 UTC, 5400 more. Fractions are cut, not
// rounded: .999 stays in the same second. A day that does not exist gives no value instead of
// rolling over into March, and text after the offset spoils the whole date.
INSTANTIATE_TEST_SUITE_P(Rows, Rfc3339,
                         ::testing::Values(DateCase{"Utc", "2024-05-01T12:00:00Z", 1714564800},
                                           DateCase{"TwoHoursAhead", "2024-05-01T12:00:00+02:00", 1714557600},
                                           DateCase{"Behind", "2024-05-01T12:00:00-01:30", 1714570200},
                                           DateCase{"FractionDropped", "2024-05-01T12:00:00.999Z", 1714564800},
                                           DateCase{"Epoch", "1970-01-01T00:00:00Z", 0},
                                           DateCase{"NoOffset", "2024-05-01T12:00:00", std::nullopt},
                                           DateCase{"NoDay", "2024-02-30T12:00:00Z", std::nullopt},
                                           DateCase{"DateOnly", "2024-05-01", std::nullopt},
                                           DateCase{"TrailingText", "2024-05-01T12:00:00Zx", std::nullopt}),
                         tt::CaseName{});

// The values are tidied on the way in: the leading v of the version goes, and so do the blanks
// around the url. Keys that the reader has no use for, such as "extra", do not make it fail.
TEST(ReadRelease, TakesTheFlatDocument) {
  auto release = update::read_release(
      R"({"version":"v0.3.0","notes":"New","pub_date":"2024-05-01T12:00:00+02:00","url":" https://h/a ",)"
      R"("signature":"c2ln","mandatory":true,"extra":1})",
      "0.2.0");
  ASSERT_TRUE(release) << release.error().message();
  EXPECT_EQ(release->current_version, "0.2.0");
  EXPECT_EQ(release->version, "0.3.0");
  EXPECT_EQ(release->notes, "New");
  // This is 12:00 at two hours ahead of UTC, the same instant as in the date table.
  EXPECT_EQ(release->date_unix, 1714557600);
  EXPECT_EQ(release->target, update::release_target());
  EXPECT_EQ(release->download_url, "https://h/a");
  EXPECT_EQ(release->signature, "c2ln");
}

TEST(ReleaseTarget, NamesThePlatformAndItsArchitecture) {
  EXPECT_EQ(update::release_target(core::kLinuxX64), "linux-x86_64");
  EXPECT_EQ(update::release_target(core::kWindowsX64), "windows-x86_64");
  // Without an argument the name is that of the platform the program was built for.
  EXPECT_EQ(update::release_target(), update::release_target(core::kThisPlatform));
}

struct BadRelease {
  std::string name;
  std::string body;
  std::string error;
};

class ReadReleaseRefuses : public ::testing::TestWithParam<BadRelease> {};

TEST_P(ReadReleaseRefuses, WithAText) {
  auto release = update::read_release(GetParam().body, "0.2.0");
  ASSERT_FALSE(release);
  // Only the start of the message is compared, because some rows stop before the JSON parser's own
  // words. A message shorter than the expected start still fails, as substr then returns less.
  EXPECT_EQ(release.error().message().substr(0, GetParam().error.size()), GetParam().error)
      << release.error().message();
}

// NoSignature has no url either and must name the signature, so that field is looked for first.
// The rows after it are complete up to the field they test, since an earlier gap would bring a
// different error. "1.2" is refused because a semantic version needs three numbers.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReadReleaseRefuses,
    ::testing::Values(
        BadRelease{"NotJson", "<html>", "could not read release JSON: "},
        BadRelease{"NotObject", "[]", "could not read release JSON: the document is not an object"},
        BadRelease{"NoVersion", R"({"url":"https://h/a","signature":"s"})",
                   "the `version` field was not set in the release JSON"},
        BadRelease{"BadVersion", R"({"version":"1.2","url":"https://h/a","signature":"s"})",
                   "could not read release JSON: invalid semantic version `1.2`"},
        BadRelease{"NoSignature", R"({"version":"1.2.0"})", "the `signature` field was not set in the release JSON"},
        BadRelease{"NoUrl", R"({"version":"1.2.0","signature":"s"})",
                   "the `url` field was not set in the release JSON"},
        BadRelease{"BadDate", R"({"version":"1.2.0","signature":"s","url":"https://h/a","pub_date":"yesterday"})",
                   "could not read release JSON: invalid `pub_date` `yesterday`"},
        BadRelease{"NotesNotText", R"({"version":"1.2.0","signature":"s","url":"https://h/a","notes":1})",
                   "could not read release JSON: `notes` is not a string"}),
    tt::CaseName{});

}  // namespace
