/*
 * Checks how an updater's failure text becomes a short reason, and how that reason is built into a
 * message. The table passes raw failure texts to updater_failure_reason and compares the reason
 * that comes back. The later tests pass a failure, an optional feed and one fixed context to
 * classify_updater_error and compare the whole string, so field order and spacing count too.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/case_name.hpp"
#include "update/failure_classification.hpp"

using namespace tessary;
namespace tt = tessary::testing;

namespace {

struct ReasonCase {
  std::string name;
  std::string failure;
  std::string reason;
};

class FailureReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(FailureReason, FirstMatchingRuleWins) {
  EXPECT_EQ(update::updater_failure_reason(GetParam().failure), GetParam().reason);
}

// Several rows hold the words of two rules and so fix their order. A text with both signature and
// BASE64 is a public key problem, and a `signature` field that was not set is reported ahead of
// the release JSON words in the same text, while a `url` field that was not set ends at the JSON
// reason. A target without "not found" falls back to "updater failure".
INSTANTIATE_TEST_SUITE_P(
    Rows, FailureReason,
    ::testing::Values(
        ReasonCase{"PublicKey", "invalid updater public key: no key line", "invalid public key"},
        ReasonCase{"SignatureAndBase64IsPublicKey", "the Signature is not valid BASE64", "invalid public key"},
        ReasonCase{"MissingSignature", "the `signature` field was not set in the release JSON", "missing signature"},
        ReasonCase{"InvalidSignature", "minisign signature verification failed", "invalid signature"},
        ReasonCase{"MinisignAlone", "Minisign could not start", "invalid signature"},
        ReasonCase{"ValidReleaseJson", "the server did not send a valid release JSON", "invalid update feed json"},
        ReasonCase{"ReleaseJson", "could not read release JSON: expected value", "invalid update feed json"},
        ReasonCase{"MissingUrlIsFeedJson", "the `url` field was not set in the release JSON",
                   "invalid update feed json"},
        ReasonCase{"Target", "the target linux-x86_64 was not found in the response", "mismatch target/arch"},
        ReasonCase{"TargetNeedsNotFound", "target linux-x86_64", "updater failure"},
        ReasonCase{"Bundle", "invalid updater binary format: a `unknown` build", "unsupported bundle"},
        ReasonCase{"Insecure", "insecure protocol: http://h/ is not https", "insecure endpoint"},
        ReasonCase{"Other", "request failed for https://h/: Connection refused", "updater failure"}),
    tt::CaseName{});

// Both expected messages take current, target and arch from this context, so a new version or
// platform here changes them as well.
update::UpdateContext context() {
  auto made = update::resolve_update_context("0.2.0", "unknown", {"https://h/{{arch}}"}, core::kLinuxX64);
  EXPECT_TRUE(made);
  return *made;
}

// The capitals in Valid Release JSON show that rules match in any case, while detail keeps the
// text as it came.
TEST(ClassifyUpdaterError, MessageWithTheFeed) {
  update::UpdateFeed feed;
  feed.endpoint_url = "https://h/x86_64";
  feed.status = 200;
  feed.body = "{\"version\":\"0.3.0\"}";
  feed.version_text = "0.3.0";
  feed.artifact_url = "https://h/a.AppImage";
  EXPECT_EQ(update::classify_updater_error("check", "the server did not send a Valid Release JSON", &feed, context()),
            "Updater check failed: invalid update feed json. current=0.2.0 target=linux arch=x86_64 "
            "detail=the server did not send a Valid Release JSON feed_url=https://h/x86_64 feed_status=200 OK "
            "remote=0.3.0 artifact=https://h/a.AppImage");
}

// A null feed leaves out the four feed fields altogether instead of printing them empty.
TEST(ClassifyUpdaterError, MessageWithoutAFeed) {
  EXPECT_EQ(update::classify_updater_error("install-check", "boom", nullptr, context()),
            "Updater install-check failed: updater failure. current=0.2.0 target=linux arch=x86_64 detail=boom");
}

}  // namespace
