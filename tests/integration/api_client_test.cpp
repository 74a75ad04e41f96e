// The web API client's exchanges against a fake web API on loopback.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "accounts/api.hpp"
#include "base/sha256.hpp"
#include "core/logging.hpp"
#include "model/json_writer.hpp"
#include "net/hwid_submission.hpp"
#include "support/case_name.hpp"
#include "support/web_api_fixture.hpp"

using namespace tessary;
using tessary::testing::FakeWebApi;
using tessary::testing::ScriptedReply;

namespace {

using ApiClient = tessary::testing::WebApiFixture;

// One byte more than the client accepts: the cap is 16777216 bytes, as the "exceeds" text further
// down shows, so this is 16777217 spaces. A body of exactly the cap would still be within the
// limit.
const std::string kOverCap(accounts::kMaxReplyBytes + 1, ' ');

// The expected text is itself a format string, so a literal brace in it has to be doubled:
// `[{{"id":1}}]` compares as `[{"id":1}]`.
struct GetCase {
  const char* name;
  std::string_view path;
  ScriptedReply reply;
  // The value's compact text, or the error; {url} stands for the URL asked.
  std::string expected;
  // Tells whether api_get yields a value, which is not the same as a good HTTP status: an empty
  // assemblies reply with status 500 has ok set to true.
  bool ok;
};

class ApiGet : public ApiClient, public ::testing::WithParamInterface<GetCase> {};

// Scripts one reply, asks for it once, and compares either the value's compact JSON or the
// outermost error message. Causes below that message are left out of the comparison, so "read
// response body failed" stands for both the truncated and the oversized body.
TEST_P(ApiGet, ValueOrThePartsText) {
  const GetCase& c = GetParam();
  api_.on("GET", std::string(c.path), c.reply);
  const std::string url = api_.url(c.path);
  auto value = accounts::api_get(state_->services.http_client, url);
  // The format string comes from the case table and is not known at compile time, hence
  // fmt::runtime. The URL has to be filled in here because the peer's address is only known once
  // the fixture runs.
  const std::string expected = fmt::format(fmt::runtime(c.expected), fmt::arg("url", url));
  // This must stop the test on a mismatch, or the next line would compare an error with a JSON
  // text. On failure it prints the whole chain of causes, which the comparison of message() would
  // hide.
  ASSERT_EQ(value.has_value(), c.ok) << (value ? json::to_compact(*value) : value.error().chain());
  EXPECT_EQ(value ? json::to_compact(*value) : value.error().message(), expected);
  const auto sent = api_.requests_to(c.path);
  // Exactly one request also shows that a refused or broken reply is not retried, and it makes the
  // access to sent[0] below valid.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Accept"), "application/json");
}

// The body is valid JSON on purpose. A body that does not parse is reported as a parse failure
// whatever its status, so only a readable body lets the status reach the error text.
ScriptedReply status_reply(int status) { return ScriptedReply::json(R"({"detail":"no"})", status); }

const std::string_view kNews = FakeWebApi::kNewsPath;
// The two paths differ on a blank body: for news it is a parse failure, for assemblies it counts
// as an empty list, even with status 500.
const std::string_view kAssemblies = FakeWebApi::kAssembliesPath;

// Together the cases fix the order of the checks: a failed read comes first, then a blank or
// unreadable body, then the status. So the HTML page with status 502 is named as a parse failure,
// not as a 502. Bytes that are not UTF-8 are replaced before parsing: \xff and \xfe each become
// one U+FFFD, while \xc3 followed by "(" becomes one U+FFFD and keeps the "(". The literal with
// \xfe is split because a following "b" would be read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Replies, ApiGet,
    ::testing::Values(
        GetCase{"ok", kNews, ScriptedReply::json(R"([{"id":1,"title":"t"}])"), R"([{{"id":1,"title":"t"}}])", true},
        GetCase{"status_400", kNews, status_reply(400), "request failed with status 400 Bad Request", false},
        GetCase{"status_401", kNews, status_reply(401), "request failed with status 401 Unauthorized", false},
        GetCase{"status_404", kNews, status_reply(404), "request failed with status 404 Not Found", false},
        GetCase{"status_422", kNews, status_reply(422), "request failed with status 422 Unprocessable Entity", false},
        GetCase{"status_500", kNews, status_reply(500), "request failed with status 500 Internal Server Error", false},
        GetCase{"status_503", kNews, status_reply(503), "request failed with status 503 Service Unavailable", false},
        GetCase{"status_599", kNews, status_reply(599), "request failed with status 599 <unknown status code>", false},
        GetCase{"news_empty_body", kNews, ScriptedReply::json(""), "json parse failed for {url} body=", false},
        GetCase{"news_blank_body_refused", kNews, ScriptedReply::json(" \n", 503),
                "json parse failed for {url} body= \n", false},
        GetCase{"assemblies_empty_body_refused", kAssemblies, ScriptedReply::json("", 500), "[]", true},
        GetCase{"assemblies_unicode_blank_body", kAssemblies, ScriptedReply::text("\u3000\t\r\n"), "[]", true},
        GetCase{"html_page", kNews, ScriptedReply::text("<html>Bad Gateway</html>", 502),
                "json parse failed for {url} body=<html>Bad Gateway</html>", false},
        GetCase{"truncated_body", kNews, ScriptedReply::json(R"([{"id":1,"title":"long title"}])").with_cut(8),
                "read response body failed", false},
        GetCase{"non_utf8_inside_a_string", kNews,
                ScriptedReply::bytes("[\"a\xff\xfe"
                                     "b\"]"),
                "[\"a\uFFFD\uFFFDb\"]", true},
        GetCase{"non_utf8_not_json", kNews, ScriptedReply::bytes("\xc3("), "json parse failed for {url} body=\uFFFD(",
                false},
        GetCase{"body_over_the_cap", kNews, ScriptedReply::json(kOverCap), "read response body failed", false}),
    tessary::testing::CaseName{});

// No HTTP reply exists here, so the message can only name the URL, its query included, and the
// transport's own reason has to survive as the cause.
TEST_F(ApiClient, GetOfAPeerThatRefusesFailsWithTheUrl) {
  const std::string url = tessary::testing::refused_url("/api/v1/news?limit=4");
  auto value = accounts::api_get(state_->services.http_client, url);
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().message(), "request failed for " + url);
  ASSERT_NE(value.error().cause(), nullptr);
}

// The logged body is written anew from the parsed JSON: the keys b, access_token, a come out as a,
// access_token, b, with the token's value replaced. A log of the raw bytes would fail this test on
// both counts.
TEST_F(ApiClient, GetLogsTheResponseMaskedAndTheBlankManifest) {
  api_.on("GET", std::string(kNews), ScriptedReply::json(R"({"b":1,"access_token":"zz-hidden","a":[2]})", 404));
  api_.on("GET", std::string(kAssemblies), ScriptedReply::json("", 500));
  EXPECT_FALSE(accounts::api_get(state_->services.http_client, api_.url(kNews)));
  EXPECT_TRUE(accounts::api_get(state_->services.http_client, api_.url(kAssemblies)));
  const std::string log = launcher_log();
  EXPECT_NE(log.find(fmt::format("[launcher.api] get start url={}\n", api_.url(kNews))), std::string::npos) << log;
  EXPECT_NE(log.find(R"([launcher.api] get response status=404 Not Found body={"a":[2],"access_token":"***","b":1})"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[launcher.api] get response status=500 Internal Server Error body=<empty>"), std::string::npos);
  // The search covers the whole log, so the token may not turn up in another line either, such as
  // one about the error.
  EXPECT_EQ(log.find("zz-hidden"), std::string::npos);
}

// The limit is 4096 bytes, but text is cut only between characters. The two bytes of é sit at
// positions 4096 and 4097, so the whole character is dropped and 4095 bytes remain before the
// ellipsis.
TEST_F(ApiClient, AnErrorTextShowsAtMostFourKibOfABodyThatIsNotJson) {
  // A page of a megabyte with a secret in it, and a character across the cut.
  const std::string page = std::string(4095, 'a') + "\u00e9" + std::string(1 << 20, 'b') + " password=hunter-2 end";
  api_.on("GET", std::string(kNews), ScriptedReply::text(page, 502));
  auto value = accounts::api_get(state_->services.http_client, api_.url(kNews));
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().message(),
            fmt::format("json parse failed for {} body={}\u2026", api_.url(kNews), std::string(4095, 'a')));
  // The log's line has the body up to the cap of a line, its secrets masked,
  // and the length of the whole line.
  const std::string log = launcher_log();
  // Masking comes before the cut and before the count: "hunter-2" shrinks to "***", so the length
  // given in the log is five bytes less than that of the line with the secret in it.
  const std::string masked = std::string(4095, 'a') + "\u00e9" + std::string(1 << 20, 'b') + " password=*** end";
  const std::string whole = "[launcher.api] get response status=502 Bad Gateway body=" + masked;
  // The mark is built first because its own length is taken off the cap: the kept text and the
  // mark together fill kMaxLogLineBytes exactly. Sizes are in bytes, so the ellipsis counts as
  // three.
  const std::string mark = fmt::format("\u2026 ({} bytes)", whole.size());
  EXPECT_NE(log.find(whole.substr(0, core::kMaxLogLineBytes - mark.size()) + mark + "\n"), std::string::npos);
  EXPECT_EQ(log.find("hunter-2"), std::string::npos);

  // A short body is shown whole.
  api_.on("GET", std::string(kAssemblies), ScriptedReply::text(std::string(4096, 'c'), 502));
  // Exactly 4096 bytes is the largest body shown without an ellipsis, which pins the limit from
  // the other side.
  value = accounts::api_get(state_->services.http_client, api_.url(kAssemblies));
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().message(),
            fmt::format("json parse failed for {} body={}", api_.url(kAssemblies), std::string(4096, 'c')));
}

// Checks the full chain, where the parametrised case for the same body sees only the first part.
// The cause is what tells an oversized body from a truncated one.
TEST_F(ApiClient, TooLargeBodyKeepsTheReasonAsCause) {
  api_.on("GET", std::string(kNews), ScriptedReply::json(kOverCap));
  auto value = accounts::api_get(state_->services.http_client, api_.url(kNews));
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().chain(), "read response body failed: response body exceeds 16777216 bytes");
}

// The submission succeeds although the peer answers 500: the status is only logged, and a reply's
// content does not change the result.
TEST_F(ApiClient, SubmitHwidSendsTheIdWithTheTrimmedBearerToken) {
  tessary::testing::ScopedEnv env;
  // The ID is the upper-case SHA-256 of this variable, so it has to be set before the call for the
  // expected hash not to depend on the machine's processor.
  env.set("PROCESSOR_IDENTIFIER", "Test CPU Family 1");
  api_.on("POST", std::string(FakeWebApi::kHwidPath), ScriptedReply::json(R"({"refreshToken":"rt-x"})", 500));
  ASSERT_TRUE(net::submit_hwid(state_->services.http_client, state_->services.api_endpoints.hwid_url, "  tok-1 \n"));
  const auto sent = api_.requests_to(FakeWebApi::kHwidPath);
  ASSERT_EQ(sent.size(), 1u);
  const std::string hwid = base::sha256_hex_upper("Test CPU Family 1");
  EXPECT_EQ(sent[0].body, fmt::format(R"({{"hwid":"{}"}})", hwid));
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(sent[0].header("Accept"), "application/json");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  const std::string log = launcher_log();
  EXPECT_NE(log.find(fmt::format("[launcher.api] submit_hwid start url={} hwid={}\n",
                                 state_->services.api_endpoints.hwid_url, hwid)),
            std::string::npos);
  // The camel-case key refreshToken is masked too, as access_token is in the GET test.
  EXPECT_NE(
      log.find(R"([launcher.api] submit_hwid response status=500 Internal Server Error body={"refreshToken":"***"})"),
      std::string::npos)
      << log;
}

// A blank token or URL is a success with nothing to do, not an error. Both are tested with
// whitespace rather than an empty text, so the check has to come after trimming.
TEST_F(ApiClient, SubmitHwidSendsNothingWithoutTokenOrUrl) {
  EXPECT_TRUE(net::submit_hwid(state_->services.http_client, state_->services.api_endpoints.hwid_url, " \t"));
  // A copy, so that blanking the URL leaves the fixture's own endpoints as they were.
  core::ApiEndpoints no_url = state_->services.api_endpoints;
  no_url.hwid_url = "  ";
  EXPECT_TRUE(net::submit_hwid(state_->services.http_client, no_url.hwid_url, "tok"));
  EXPECT_EQ(api_.request_count(), 0u);
  // Not even the start line may appear: the call has to return before it logs.
  EXPECT_EQ(launcher_log().find("submit_hwid"), std::string::npos);
}

// A body that is not JSON is logged as null, not quoted, and does not turn the submission into a
// failure.
TEST_F(ApiClient, SubmitHwidCountsAnUnreadableBodyAsNull) {
  api_.on("POST", std::string(FakeWebApi::kHwidPath), ScriptedReply::text("<html>", 200));
  EXPECT_TRUE(net::submit_hwid(state_->services.http_client, state_->services.api_endpoints.hwid_url, "tok"));
  EXPECT_NE(launcher_log().find("submit_hwid response status=200 OK body=null"), std::string::npos);
}

// The reply is an hour away, so the call can only end through the client's own time limit. Unlike
// a bad status or body, this is an error, and its cause is kept.
TEST_F(ApiClient, SubmitHwidGivesUpOnAPeerThatDoesNotAnswer) {
  api_.on("POST", std::string(FakeWebApi::kHwidPath), ScriptedReply::json("{}").with_delay(std::chrono::hours(1)));
  auto submitted = net::submit_hwid(state_->services.http_client, state_->services.api_endpoints.hwid_url, "tok");
  ASSERT_FALSE(submitted);
  EXPECT_EQ(submitted.error().message(), "submit hwid request failed");
  EXPECT_NE(submitted.error().cause(), nullptr);
}

// Trimming takes whitespace off the ends only, so a line break inside the token stays and would
// start a new header. The call has to fail as a whole: the count of zero rules out a request sent
// with the header dropped or cut short.
TEST_F(ApiClient, HeaderValuesWithLineBreaksAreNeverSent) {
  auto profile = accounts::fetch_current_user(state_->services.http_client, state_->services.api_endpoints,
                                              "tok\r\nX-Injected: 1");
  ASSERT_FALSE(profile);
  EXPECT_EQ(profile.error().message(), "me request failed");
  auto submitted =
      net::submit_hwid(state_->services.http_client, state_->services.api_endpoints.hwid_url, "tok\nX-Injected: 1");
  ASSERT_FALSE(submitted);
  EXPECT_EQ(submitted.error().message(), "submit hwid request failed");
  EXPECT_EQ(api_.request_count(), 0u);
}

// The keys go out sorted, and the one code "c" is sent under both totpCode and totp_code.
// Registration accepts 201 with an empty body, and the differing passwords p1 and p2 show that the
// client passes both on without comparing them.
TEST_F(ApiClient, LoginAndRegisterBodiesGoOutInByteOrder) {
  tessary::testing::ScopedEnv env;
  env.set("PROCESSOR_IDENTIFIER", "cpu");
  api_.on("POST", std::string(FakeWebApi::kLoginPath), ScriptedReply::json(R"({"accessToken":"a"})"));
  api_.on("POST", std::string(FakeWebApi::kRegisterPath), ScriptedReply::json("", 201));
  ASSERT_TRUE(
      accounts::request_login(state_->services.http_client, state_->services.api_endpoints, {"l", "p", false, "c"}));
  ASSERT_TRUE(accounts::request_register(state_->services.http_client, state_->services.api_endpoints,
                                         {"nick", "e@x.test", "p1", "p2"}));
  const auto login = api_.requests_to(FakeWebApi::kLoginPath);
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(login[0].body, fmt::format(R"({{"hwid":"{}","login":"l","password":"p","totpCode":"c","totp_code":"c"}})",
                                       base::sha256_hex_upper("cpu")));
  EXPECT_EQ(login[0].header("Content-Type"), "application/json");
  EXPECT_EQ(login[0].header("Accept"), "application/json");
  // Login is the call that obtains the token, so it must carry none.
  EXPECT_EQ(login[0].header("Authorization"), std::nullopt);
  const auto reg = api_.requests_to(FakeWebApi::kRegisterPath);
  ASSERT_EQ(reg.size(), 1u);
  EXPECT_EQ(reg[0].body, R"({"email":"e@x.test","nickname":"nick","password":"p1","password_confirm":"p2"})");
  EXPECT_EQ(reg[0].header("Accept"), "application/json");
  // The hardware ID and the one-time code are logged only as present or not, never by value.
  EXPECT_NE(launcher_log().find("[launcher.api] login start url=" + state_->services.api_endpoints.login_url +
                                " login=l hwid_present=true totp_present=true\n"),
            std::string::npos);
}

// Needs no flag for success: a status is rendered as text such as "true 3 20", which cannot be
// mistaken for an error message.
struct StatusCase {
  const char* name;
  ScriptedReply reply;
  // The status, or the error text.
  std::string expected;
};

class ServerStatusQuery : public ApiClient, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ServerStatusQuery, ReplyOrError) {
  api_.on("GET", std::string(FakeWebApi::kStatusPath), GetParam().reply);
  // The space in the host and the plus in the port have to be escaped in the query, where a bare
  // plus is commonly read as a space. The port is a text and goes out as given, sign included.
  auto status = accounts::fetch_server_status(state_->services.http_client, state_->services.api_endpoints.status_url,
                                              "game host", "+25565");
  EXPECT_EQ(status ? fmt::format("{} {} {}", status->online, status->players_online.value_or(0),
                                 status->players_max.value_or(0))
                   : status.error().message(),
            GetParam().expected);
  const auto sent = api_.requests_to(FakeWebApi::kStatusPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].param("host"), "game host");
  EXPECT_EQ(sent[0].param("port"), "+25565");
  EXPECT_LT(sent[0].target.find("?host="), sent[0].target.find("&port="));
  // Only the HTTP library's own Accept, none of the web API client's.
  EXPECT_NE(sent[0].header("Accept"), "application/json");
}

// Truncated and non-JSON replies share one error text here, while api_get tells a failed read from
// a failed parse. The refused replies carry a valid "{}", so their errors come from the status
// alone.
INSTANTIATE_TEST_SUITE_P(
    Replies, ServerStatusQuery,
    ::testing::Values(StatusCase{"online", ScriptedReply::json(R"({"online":true,"players":{"online":3,"max":20}})"),
                                 "true 3 20"},
                      StatusCase{"refused_status", ScriptedReply::json("{}", 503),
                                 "request to server status endpoint failed with status 503 Service Unavailable"},
                      StatusCase{"unknown_status", ScriptedReply::json("{}", 599),
                                 "request to server status endpoint failed with status 599 <unknown status code>"},
                      StatusCase{"not_json", ScriptedReply::text("online"), "failed to parse server status response"},
                      StatusCase{"truncated", ScriptedReply::json(R"({"online":true})").with_cut(4),
                                 "failed to parse server status response"}),
    tessary::testing::CaseName{});

// Every call that carries the password or the access token goes over https,
// or plain http to this machine only; an address the client cannot read is
// refused as well, since curl would guess "http://" for it. 0.0.0.0 is not
// loopback by name, yet on this machine it reaches the loopback peer: a
// refused call shows that nothing was sent there.
struct TransportCase {
  const char* name;
  // The address of a path on the peer's port.
  std::string (*address)(int port, std::string_view path);
  // The end of the refusal's text after "the web API address "; empty: sent.
  std::string refusal;
};

// Drops the value and keeps the error, so that calls with different value types fit into one table
// of results.
template <typename T>
Status as_status(const Result<T>& result) {
  if (result) return {};
  return std::unexpected(result.error());
}

class SecretTransport : public ApiClient, public ::testing::WithParamInterface<TransportCase> {};

// Points all four secret-carrying calls at one form of address, makes them, then checks each for a
// refusal or for the absence of one.
TEST_P(SecretTransport, PasswordsAndTokensOnlyOverHttpsOrLoopback) {
  const TransportCase& c = GetParam();
  api_.on("POST", std::string(FakeWebApi::kLoginPath), ScriptedReply::json(R"({"accessToken":"a"})"));
  api_.on("POST", std::string(FakeWebApi::kRegisterPath), ScriptedReply::json("", 201));
  api_.on("GET", std::string(FakeWebApi::kMePath), ScriptedReply::json(R"({"username":"u"})"));
  api_.on("POST", std::string(FakeWebApi::kHwidPath), ScriptedReply::json("{}"));
  core::ApiEndpoints endpoints = state_->services.api_endpoints;
  // The address has the peer's real port, so a call that wrongly went out over plain http would
  // arrive there and be counted.
  endpoints.login_url = c.address(api_.port(), FakeWebApi::kLoginPath);
  endpoints.register_url = c.address(api_.port(), FakeWebApi::kRegisterPath);
  endpoints.me_url = c.address(api_.port(), FakeWebApi::kMePath);
  endpoints.hwid_url = c.address(api_.port(), FakeWebApi::kHwidPath);
  const net::HttpClient& http = state_->services.http_client;
  struct Call {
    std::string_view path;
    // A reference into endpoints, which outlives the table.
    const std::string& url;
    std::string_view secret;
    Status result;
  };
  // The initialisers run in order, so all four calls are over before the first check.
  const Call calls[] = {
      {FakeWebApi::kLoginPath, endpoints.login_url, "password",
       as_status(accounts::request_login(http, endpoints, {"l", "p", false, ""}))},
      {FakeWebApi::kRegisterPath, endpoints.register_url, "password",
       accounts::request_register(http, endpoints, {"nick", "e@x.test", "p1", "p1"})},
      {FakeWebApi::kMePath, endpoints.me_url, "access token",
       as_status(accounts::fetch_current_user(http, endpoints, "tok"))},
      {FakeWebApi::kHwidPath, endpoints.hwid_url, "access token", net::submit_hwid(http, endpoints.hwid_url, "tok")},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.url);
    const std::string refused = fmt::format("refusing to send the {} to {}: the web API address ", call.secret, call.url);
    // An allowed address need not lead to a successful call: over https the peer, which speaks
    // plain http, cannot complete the exchange. Only an error that begins with the refusal's text
    // counts against the case; rfind with position 0 tests just the beginning.
    if (c.refusal.empty()) {
      if (!call.result) {
        EXPECT_NE(call.result.error().message().rfind(refused, 0), 0u) << call.result.error().message();
      }
    } else {
      ASSERT_FALSE(call.result);
      EXPECT_EQ(call.result.error().message(), refused + c.refusal);
      EXPECT_TRUE(api_.requests_to(call.path).empty());
    }
  }
  // The port 1 is a dummy, since only the scheme is looked at. "https:" does not start with
  // "http:", so this covers just the plain http cases, where each of the four calls must have
  // arrived once.
  if (c.refusal.empty() && c.address(1, "/").starts_with("http:")) {
    EXPECT_EQ(api_.request_count(), 4u);
  }
  // What the peer would have received had the rule not held.
  if (!c.refusal.empty() && c.address(1, "/").starts_with("http:")) {
    // The probe goes to the same kind of address without a secret and gets through, so the earlier
    // silence came from the rule and not from an unreachable peer. The count of 1 is the probe
    // alone.
    ASSERT_TRUE(http.send(net::HttpRequest{.url = c.address(api_.port(), "/probe")}));
    EXPECT_EQ(api_.request_count(), 1u);
  }
  if (!c.refusal.empty()) {
    // The address is checked before the login logs its start line.
    EXPECT_EQ(launcher_log().find("login start"), std::string::npos);
  }
}

// Shared by the cases whose address can be read but is not allowed; it continues the text after
// "the web API address ".
constexpr std::string_view kMustUseHttps = "must use https (plain http only to this machine)";

// An address can fail in two ways. ftp is refused even on loopback, because the exception holds
// for plain http only. Without a scheme the address is not readable at all, and the reason in
// brackets is the URL parser's own wording, so a change of that library can change it. The lambdas
// capture nothing, which lets them convert to the plain function pointer in TransportCase.
INSTANTIATE_TEST_SUITE_P(
    Addresses, SecretTransport,
    ::testing::Values(
        TransportCase{"loopback_http",
                      [](int port, std::string_view path) { return fmt::format("http://127.0.0.1:{}{}", port, path); },
                      ""},
        TransportCase{"localhost_http",
                      [](int port, std::string_view path) { return fmt::format("http://localhost:{}{}", port, path); },
                      ""},
        TransportCase{"https",
                      [](int port, std::string_view path) { return fmt::format("https://127.0.0.1:{}{}", port, path); },
                      ""},
        TransportCase{"remote_http",
                      [](int port, std::string_view path) { return fmt::format("http://0.0.0.0:{}{}", port, path); },
                      std::string(kMustUseHttps)},
        TransportCase{"other_scheme",
                      [](int port, std::string_view path) { return fmt::format("ftp://127.0.0.1:{}{}", port, path); },
                      std::string(kMustUseHttps)},
        TransportCase{"no_scheme",
                      [](int port, std::string_view path) { return fmt::format("127.0.0.1:{}{}", port, path); },
                      "cannot be read (Unsupported number of slashes following scheme)"},
        TransportCase{"host_and_port_only",
                      [](int port, std::string_view path) { return fmt::format("vm:{}{}", port, path); },
                      "cannot be read (Unsupported number of slashes following scheme)"}),
    tessary::testing::CaseName{});

// The error names the game server asked about, here "h:1", and not the URL of the status service
// that refused, unlike the message of api_get.
TEST_F(ApiClient, ServerStatusOfAPeerThatRefuses) {
  auto status =
      accounts::fetch_server_status(state_->services.http_client, tessary::testing::refused_url("/s"), "h", "1");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "failed to request status for h:1");
}

}  // namespace
