// The launcher's own update feed request against fake feeds on loopback.

#include "update/update_feed.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>

#include "support/case_name.hpp"
#include "support/fake_http_server.hpp"
#include "support/state_fixture.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
using tessary::testing::FakeHttpServer;
using tessary::testing::ScriptedReply;

namespace {

// The placeholders are filled in by the launcher, not by the test: with current version 0.2.0 the
// first path asked is /u/linux/x86_64/0.2.0. The braces are doubled because that is how the
// template spells them; the constant is not used as a format string here.
constexpr std::string_view kPath = "/u/{{target}}/{{arch}}/{{current_version}}";

// Each test gets a fresh fixture from GoogleTest, so the scripted replies, the request list and
// its count start anew. A test scripts paths on the fake server, runs the walk over a list of
// endpoints through fetch, then compares the outcome with what the server received and what the
// launcher logged.
class UpdateFeedRequest : public tessary::testing::StateFixture {
 protected:
  // The outcome has three shapes that the tests tell apart: an error, an UpdateFeed with the
  // parsed document, or a FeedNoContent, the last two held in one variant.
  Result<update::UpdateFeedOutcome> fetch(const std::vector<std::string>& endpoints,
                                          std::chrono::seconds timeout = update::kUpdaterTimeout) {
    auto context = update::resolve_update_context("0.2.0", "unknown", endpoints);
    // Resolving has to succeed for the insecure endpoints further down too, so their refusal comes
    // out of the fetch and not out of this step.
    EXPECT_TRUE(context);
    return update::fetch_update_feed(state_->services.http_client, *context, std::nullopt, timeout);
  }

  FakeHttpServer feed_;
};

TEST_F(UpdateFeedRequest, ThreeRefusedEndpointsGiveTheLastFailure) {
  const std::vector<std::string> urls = {tessary::testing::refused_url("/a"), tessary::testing::refused_url("/b"),
                                         tessary::testing::refused_url("/c")};
  auto outcome = fetch(urls);
  ASSERT_FALSE(outcome);
  // Only the beginning is compared, because the transport's own words follow "error=". The URL is
  // that of the last endpoint, which shows whose failure is returned.
  EXPECT_TRUE(outcome.error().message().starts_with(fmt::format("request failed url={} error=", urls[2])))
      << outcome.error().message();
  // The returned error names one endpoint, so the log is the place where the failures of the
  // earlier ones can be found.
  for (const auto& url : urls) {
    EXPECT_NE(launcher_log().find(fmt::format("[updater] requesting endpoint={}\n", url)), std::string::npos);
    EXPECT_NE(launcher_log().find(fmt::format("[updater] request failed url={} error=", url)), std::string::npos);
  }
}

TEST_F(UpdateFeedRequest, ANotFoundEndpointIsPassedOver) {
  feed_.on("GET", "/one", ScriptedReply::text("gone", 404));
  // The blanks around version and url are deliberate: the values expected below come back trimmed,
  // while the signature "sig" gives the signature_len=3 of the log line.
  feed_.on("GET", "/two", ScriptedReply::json(R"({"version":" 1.2.0 ","url":" https://h/a ","signature":"sig"})"));
  auto outcome = fetch({feed_.url("/one"), feed_.url("/two")});
  ASSERT_TRUE(outcome) << outcome.error().message();
  const auto& feed = std::get<update::UpdateFeed>(*outcome);
  EXPECT_EQ(feed.endpoint_url, feed_.url("/two"));
  EXPECT_EQ(feed.status, 200);
  EXPECT_EQ(feed.version_text, "1.2.0");
  EXPECT_EQ(feed.artifact_url, "https://h/a");
  EXPECT_EQ(feed.signature, "sig");
  EXPECT_NE(launcher_log().find(fmt::format("[updater] response status=404 url={} body=gone\n", feed_.url("/one"))),
            std::string::npos);
  EXPECT_NE(launcher_log().find(fmt::format("[updater] parsed feed current=0.2.0 remote=1.2.0 artifact=https://h/a "
                                            "signature_len=3 url={}\n",
                                            feed_.url("/two"))),
            std::string::npos);
  // The Accept header and the expanded path went out.
  EXPECT_EQ(feed_.requests()[1].header("Accept"), "application/json");
}

TEST_F(UpdateFeedRequest, EveryEndpointFailingWithAStatusGivesTheLastWithItsPhrase) {
  feed_.on("GET", "/one", ScriptedReply::text("", 500));
  feed_.on("GET", "/two", ScriptedReply::text("", 404));
  auto outcome = fetch({feed_.url("/one"), feed_.url("/two")});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message(), fmt::format("feed returned status=404 Not Found url={}", feed_.url("/two")));
}

TEST_F(UpdateFeedRequest, NoContentEndsTheWalk) {
  // One template stands for three requests, one per architecture name. Only the first is scripted,
  // and its 204 is a successful outcome, not a failure that moves the walk on.
  feed_.on("GET", "/u/linux/x86_64/0.2.0", ScriptedReply::text("", 204));
  auto outcome = fetch({feed_.url(kPath)});
  ASSERT_TRUE(outcome);
  const auto& none = std::get<update::FeedNoContent>(*outcome);
  EXPECT_EQ(none.status, 204);
  EXPECT_EQ(none.endpoint_url, feed_.url("/u/linux/x86_64/0.2.0"));
  EXPECT_EQ(feed_.request_count(), 1u);  // the x64 and amd64 copies were not asked
}

TEST_F(UpdateFeedRequest, TheArchAliasesAreAskedInTurn) {
  // Only the third name has a reply, so the walk has to pass over x86_64 and x64 before it gets a
  // document.
  feed_.on("GET", "/u/linux/amd64/0.2.0", ScriptedReply::json(R"({"version":"0.3.0"})"));
  auto outcome = fetch({feed_.url(kPath)});
  ASSERT_TRUE(outcome) << outcome.error().message();
  const auto sent = feed_.requests();
  // This must stop the test when it fails, since the lines below index the list.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].path, "/u/linux/x86_64/0.2.0");
  EXPECT_EQ(sent[1].path, "/u/linux/x64/0.2.0");
  EXPECT_EQ(sent[2].path, "/u/linux/amd64/0.2.0");
  // A feed without url and signature still reads; the commands judge them.
  EXPECT_EQ(std::get<update::UpdateFeed>(*outcome).artifact_url, "");
  EXPECT_EQ(std::get<update::UpdateFeed>(*outcome).signature, "");
}

// The expected text is either "ok", the status and the version, as in "ok 201 1.0.0", or the
// beginning of the error message.
struct FeedCase {
  std::string name;
  ScriptedReply reply;
  std::string expected;  // {url}: the endpoint
};

class UpdateFeedDocument : public UpdateFeedRequest, public ::testing::WithParamInterface<FeedCase> {};

TEST_P(UpdateFeedDocument, ATwoHundredEndsTheWalkWithItsResult) {
  feed_.on("GET", "/one", GetParam().reply);
  // A usable second feed makes a walk that goes on visible twice: the version would be 9.9.9 and
  // the request count 2.
  feed_.on("GET", "/two", ScriptedReply::json(R"({"version":"9.9.9"})"));
  auto outcome = fetch({feed_.url("/one"), feed_.url("/two")});
  // The format string comes from the test parameter and is not known at compile time, hence
  // fmt::runtime. A literal brace in an expected text would have to be doubled.
  const std::string expected = fmt::format(fmt::runtime(GetParam().expected), fmt::arg("url", feed_.url("/one")));
  if (outcome) {
    const auto& feed = std::get<update::UpdateFeed>(*outcome);
    EXPECT_EQ(fmt::format("ok {} {}", feed.status, feed.version_text), expected);
  } else {
    // Cutting the message to the expected length compares beginnings; the JSON row ends in ": "
    // because the parser's own words come next.
    EXPECT_EQ(outcome.error().message().substr(0, expected.size()), expected) << outcome.error().message();
  }
  EXPECT_EQ(feed_.request_count(), 1u);
}

// A blank version counts as missing, while "1.2" is present but invalid. The array row holds a
// good version one level too deep, which also counts as missing.
INSTANTIATE_TEST_SUITE_P(
    Rows, UpdateFeedDocument,
    ::testing::Values(
        FeedCase{"Html", ScriptedReply::text("<html>down</html>"), "Updater feed returned invalid JSON from {url}: "},
        FeedCase{"VersionNumber", ScriptedReply::json(R"({"version":120})"),
                 "Updater feed did not include `version` at {url}"},
        FeedCase{"Array", ScriptedReply::json(R"([{"version":"1.0.0"}])"),
                 "Updater feed did not include `version` at {url}"},
        FeedCase{"BlankVersion", ScriptedReply::json(R"({"version":"  "})"),
                 "Updater feed did not include `version` at {url}"},
        FeedCase{"TwoPartVersion", ScriptedReply::json(R"({"version":"1.2"})"),
                 "Updater feed returned invalid version `1.2` at {url}: invalid semantic version `1.2`: expected "
                 "MAJOR.MINOR.PATCH"},
        FeedCase{"Created", ScriptedReply::json(R"({"version":"1.0.0"})", 201), "ok 201 1.0.0"}),
    tessary::testing::CaseName{});

TEST_F(UpdateFeedRequest, ARedirectThatIsNotFollowedIsAFailedEndpoint) {
  // A 304 lies outside the 2xx range, so unlike the 204 above it does not end the walk, and the
  // second endpoint's document is used.
  feed_.on("GET", "/one", ScriptedReply::text("", 304));
  feed_.on("GET", "/two", ScriptedReply::json(R"({"version":"1.0.0"})"));
  auto outcome = fetch({feed_.url("/one"), feed_.url("/two")});
  ASSERT_TRUE(outcome);
  EXPECT_EQ(std::get<update::UpdateFeed>(*outcome).endpoint_url, feed_.url("/two"));
}

TEST_F(UpdateFeedRequest, BytesThatAreNotUtf8AreReplaced) {
  // The byte FF cannot occur in UTF-8. It becomes U+FFFD, the three bytes EF BF BD, so the body
  // grows by two bytes and still parses. A raw string literal would not turn \xff into that byte.
  feed_.on("GET", "/one", ScriptedReply::json("{\"version\":\"1.0.0\",\"notes\":\"\xff\"}"));
  auto outcome = fetch({feed_.url("/one")});
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_EQ(std::get<update::UpdateFeed>(*outcome).body, "{\"version\":\"1.0.0\",\"notes\":\"\xEF\xBF\xBD\"}");
  EXPECT_NE(launcher_log().find("body={\"version\":\"1.0.0\",\"notes\":\"\xEF\xBF\xBD\"}\n"), std::string::npos);
}

// The transport rule holds before the first request: an endpoint that breaks
// it (plain http to a name that is not a loopback address, one that cannot be
// read) stops the walk before anything is sent, wherever it stands.
struct InsecureCase {
  std::string name;
  std::string endpoint;  // {port}: the feed's
  std::string expected;  // the error's beginning; {endpoint}: the endpoint as given
};

class InsecureFeedEndpoint : public UpdateFeedRequest, public ::testing::WithParamInterface<InsecureCase> {};

TEST_P(InsecureFeedEndpoint, SendsNothing) {
  // The acceptable endpoint comes first and would end the walk with a 204. Checking each endpoint
  // only when its turn came would therefore give a success and one request.
  feed_.on("GET", "/one", ScriptedReply::text("", 204));
  const std::string endpoint = fmt::format(fmt::runtime(GetParam().endpoint), fmt::arg("port", feed_.port()));
  auto outcome = fetch({feed_.url("/one"), endpoint});
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().chain().starts_with(
      fmt::format(fmt::runtime(GetParam().expected), fmt::arg("endpoint", endpoint))))
      << outcome.error().chain();
  EXPECT_EQ(feed_.request_count(), 0u);
  // The request count covers this fake server only; the log also shows that no request to another
  // host was begun.
  EXPECT_EQ(launcher_log().find("[updater] requesting endpoint="), std::string::npos) << launcher_log();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, InsecureFeedEndpoint,
    ::testing::Values(
        InsecureCase{"PlainHttpToALocalhostName", "http://foo.localhost:{port}/one",
                     "Updater feed refused an insecure endpoint: insecure protocol: {endpoint} is not https"},
        InsecureCase{"PlainHttpToAnotherHost", "http://example.com/u",
                     "Updater feed refused an insecure endpoint: insecure protocol: {endpoint} is not https"},
        InsecureCase{"AnotherProtocol", "ftp://127.0.0.1/u",
                     "Updater feed refused an insecure endpoint: insecure protocol: {endpoint} is not https"},
        InsecureCase{"NoAbsoluteUrl", "/launcher/updates", "Invalid updater endpoint `{endpoint}`: "}),
    tessary::testing::CaseName{});

// A 2xx reply whose body breaks off names why, instead of the empty document
// it leaves.
TEST_F(UpdateFeedRequest, AStallingFeedTimesOut) {
  // The 20 s stall far outlasts the 1 s timeout passed below, so the timeout is what ends the
  // read.
  feed_.on("GET", "/one",
           ScriptedReply::json(R"({"version":"1.0.0","notes":"long"})").with_stall(10, std::chrono::seconds(20)));
  auto outcome = fetch({feed_.url("/one"), feed_.url("/two")}, std::chrono::seconds(1));
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(
      outcome.error().chain().starts_with(fmt::format("Updater feed from {} timed out after 1 s: ", feed_.url("/one"))))
      << outcome.error().chain();
  EXPECT_EQ(feed_.request_count(), 1u);
}

TEST_F(UpdateFeedRequest, AFeedPast32MiBIsTooLarge) {
  // A block of 1 MiB is repeated up to 33 MiB, one past the limit: 34603008 bytes against
  // 33554432.
  feed_.on("GET", "/one",
           ScriptedReply::bytes(std::string(std::size_t{1} << 20, ' ')).with_repeat_up_to(std::uint64_t{33} << 20));
  auto outcome = fetch({feed_.url("/one"), feed_.url("/two")});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().chain(), fmt::format("Updater feed from {} is larger than 32 MiB", feed_.url("/one")));
  EXPECT_EQ(feed_.request_count(), 1u);
}

TEST_F(UpdateFeedRequest, NoEndpointAtAll) {
  // With an empty list there is no last failure to return, so the error is a fixed text without a
  // URL.
  auto outcome = fetch({});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message(), "Updater feed did not return a valid response for any configured endpoint.");
}

}  // namespace
