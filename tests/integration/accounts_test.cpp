// Sign-in, registration, session restore and sign-out through the dispatcher,
// against a fake web API on loopback.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "accounts/api.hpp"
#include "base/sha256.hpp"
#include "core/config_store.hpp"
#include "model/json_writer.hpp"
#include "platform/temporary_files.hpp"
#include "support/case_name.hpp"
#include "support/manual_clock.hpp"
#include "support/test_paths.hpp"
#include "support/web_api_fixture.hpp"
#include "support/error_text.hpp"

using namespace tessary;
using tessary::testing::FakeAccount;
using tessary::testing::FakeWebApi;
using tessary::testing::kTestAccessToken;
using tessary::testing::kTestPassword;
using tessary::testing::kTestRefreshToken;
using tessary::testing::kTestTotpCode;
using tessary::testing::ScriptedReply;

namespace {

// Login, password and code go through the JSON writer because some tests pass quotes, newlines or
// control characters. Without a code the member is left out altogether, not sent as null.
std::string login_args(std::string_view login, std::string_view password, bool remember,
                       std::optional<std::string_view> code = std::nullopt) {
  std::string args = R"({"payload":{"login":)";
  json::write_escaped_string(args, login);
  args += R"(,"password":)";
  json::write_escaped_string(args, password);
  args += remember ? R"(,"remember":true)" : R"(,"remember":false)";
  if (code) {
    args += R"(,"totpCode":)";
    json::write_escaped_string(args, *code);
  }
  return args + "}}";
}

// The profile in the member order of the record writer, with id first. Text written from a parsed
// json::Value has its members in alphabetical order instead, so the two forms cannot be compared
// as strings.
constexpr std::string_view kProfileJson =
    R"({"id":42,"uuid":"u-42","nickname":"player","email":"player@example.test","roleId":null,"roleName":null,)"
    R"("roleColor":null,"money":null,"donateRoles":null})";

// Adds views of the two places a sign-in leaves its results: the files in the configuration folder
// and the slots in memory. Most tests check both, since a failed command must not change one
// without the other.
class Accounts : public tessary::testing::WebApiFixture {
 protected:
  // The hardware id is the upper-case SHA-256 of this value, so it has to be fixed before a
  // sign-in for the expected request body to be known.
  Accounts() { env_.set("PROCESSOR_IDENTIFIER", "Test CPU Family 6"); }

  // The files of the configuration folder besides the log.
  std::vector<std::string> account_files() const {
    std::vector<std::string> names;
    // Before anything is written the folder may not exist, and the directory iterator would throw.
    // A missing folder therefore counts as no files.
    if (!std::filesystem::exists(config_dir())) return names;
    for (const auto& entry : std::filesystem::directory_iterator(config_dir())) {
      const std::string name = entry.path().filename().string();
      if (name != "launcher.log") names.push_back(name);
    }
    // Directory iteration has no defined order, so the names are sorted to compare with fixed
    // lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  bool slots_empty() const { return !accounts().session() && !accounts().profile(); }
  accounts::AccountService& accounts() const { return state_->services.accounts; }

  // Checks the stored bytes, not the decoded record: they must begin with the protection magic and
  // hold no known secret in readable form. A failed ASSERT here leaves this helper but not the
  // test that called it.
  void expect_protected_without_secrets(std::string_view name) {
    const auto bytes = config_file(name);
    ASSERT_TRUE(bytes) << name;
    EXPECT_TRUE(bytes->starts_with(core::kProtectedFileMagic)) << name;
    EXPECT_EQ(tessary::testing::leaked_secrets(*bytes), std::vector<std::string>{}) << name;
  }
};

TEST_F(Accounts, SignInKeepsTheSessionEverywhereAndSubmitsTheHwid) {
  api_.serve_account(FakeAccount{});
  auto a = call("login", login_args("player", kTestPassword, true));
  ASSERT_TRUE(a.ok) << a.text;
  auto result = json::parse(a.text);
  ASSERT_TRUE(result);
  // The answer is checked member by member, then the slots, the files, the requests and the log,
  // because one sign-in has to leave the same session in all of them.
  const json::Value* session = result->get("session");
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(*session->get("accessToken")->string_if(), kTestAccessToken);
  EXPECT_EQ(*session->get("refreshToken")->string_if(), kTestRefreshToken);
  EXPECT_EQ(*session->get("login")->string_if(), "player");
  EXPECT_EQ(json::to_compact(*result->get("profile")),
            R"({"donateRoles":null,"email":"player@example.test","id":42,"money":null,"nickname":"player",)"
            R"("roleColor":null,"roleId":null,"roleName":null,"uuid":"u-42"})");
  // Sign-in answers with the session first, while restore_session answers with the profile first.
  // The raw text is checked because parsing would lose this order.
  EXPECT_TRUE(a.text.starts_with(R"({"session":{"accessToken":)")) << a.text;

  // The slots.
  const auto slot = accounts().session();
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->access_token, kTestAccessToken);
  EXPECT_EQ(slot->login, "player");
  const auto profile = accounts().profile();
  ASSERT_TRUE(profile);
  EXPECT_EQ(json::to_compact_text(*profile), kProfileJson);

  // The files: secrets only protected, the profile plain.
  EXPECT_EQ(account_files(), (std::vector<std::string>{"gml_auth.json", "profile.json", "session.json"}));
  expect_protected_without_secrets("gml_auth.json");
  expect_protected_without_secrets("session.json");
  EXPECT_EQ(core::read_protected_json_file<model::GmlCredentials>("gml_auth.json").value(),
            (model::GmlCredentials{"player", std::string(kTestPassword)}));
  // The slot is an optional session, so this also requires the file to hold every compared member
  // that the slot holds.
  EXPECT_EQ(core::read_protected_json_file<model::AuthSession>("session.json").value(), slot);
  EXPECT_EQ(config_file("profile.json"), json::to_pretty_text(*profile));

  // The current user and the hardware id with the bearer token.
  const std::string bearer = fmt::format("Bearer {}", kTestAccessToken);
  const auto me = api_.requests_to(FakeWebApi::kMePath);
  ASSERT_EQ(me.size(), 1u);
  EXPECT_EQ(me[0].header("Authorization"), bearer);
  EXPECT_EQ(me[0].header("Accept"), "application/json");
  const auto hwid = api_.requests_to(FakeWebApi::kHwidPath);
  ASSERT_EQ(hwid.size(), 1u);
  EXPECT_EQ(hwid[0].header("Authorization"), bearer);
  EXPECT_EQ(hwid[0].body, fmt::format(R"({{"hwid":"{}"}})", base::sha256_hex_upper("Test CPU Family 6")));
  const auto login = api_.requests_to(FakeWebApi::kLoginPath);
  ASSERT_EQ(login.size(), 1u);
  // Without a code the request must not mention one under either spelling, not even as null.
  EXPECT_EQ(login[0].body.find("totp"), std::string::npos);

  const std::string log = launcher_log();
  // The log may say whether a code or hardware id is present but not its value, and the reply's
  // tokens appear as asterisks.
  EXPECT_NE(log.find("login=player hwid_present=true totp_present=false"), std::string::npos) << log;
  EXPECT_NE(log.find("[launcher.api] login response status=200 OK body={\"accessToken\":\"***\""), std::string::npos);
  EXPECT_NE(log.find("[launcher.api] me start url=" + api_.url(FakeWebApi::kMePath) + " token_present=true"),
            std::string::npos);
  EXPECT_NE(log.find("[launcher.api] me response status=200 OK body={\"user\":{"), std::string::npos);
}

TEST_F(Accounts, TheLifetimeCountsFromTheWallClock) {
  // Declared before the sign-in so that the expiry is computed from the fixed time and not from
  // the real clock.
  tessary::testing::ScopedManualClock clock;
  api_.serve_account(FakeAccount{.expires_in = -60});
  ASSERT_TRUE(call("login", login_args("player", kTestPassword, false)).ok);
  // The lifetime is added to the clock's seconds without clamping: 1,700,000,000 plus -60 gives
  // 1,699,999,940, a session that has already expired.
  const std::int64_t now = 1'700'000'000;
  EXPECT_EQ((accounts().session())->expires_at_unix, now - 60);
}

// The page learns that a code is needed from the error text alone, then repeats the whole login
// with the code. The two failed attempts must leave no files behind, as nothing is half signed in
// between the calls.
TEST_F(Accounts, ASecondFactorIsNegotiatedThroughTheErrorText) {
  api_.serve_account(FakeAccount{.totp_code = std::string(kTestTotpCode)});
  auto a = call("login", login_args("player", kTestPassword, true));
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "TOTP_REQUIRED");
  EXPECT_TRUE(account_files().empty());
  EXPECT_TRUE(slots_empty());

  a = call("login", login_args("player", kTestPassword, true, "000000"));
  EXPECT_EQ(a.text, "Invalid one-time code");
  EXPECT_TRUE(account_files().empty());

  a = call("login", login_args("player", kTestPassword, true, kTestTotpCode));
  ASSERT_TRUE(a.ok) << a.text;
  const auto sent = api_.requests_to(FakeWebApi::kLoginPath);
  // The three requests are the one without a code, the one with the wrong code and the accepted
  // one, so index 2 is the last. It carries the code under both spellings, which is why the format
  // uses argument 0 twice.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_NE(sent[2].body.find(fmt::format(R"("totpCode":"{0}","totp_code":"{0}")", kTestTotpCode)), std::string::npos);
  EXPECT_NE(launcher_log().find("totp_present=true"), std::string::npos);
  EXPECT_EQ(account_files(), (std::vector<std::string>{"gml_auth.json", "profile.json", "session.json"}));
}

TEST_F(Accounts, WithoutRememberTheSessionFileIsLeftAsItWas) {
  api_.serve_account(FakeAccount{});
  // The content is not a valid session on purpose: if the sign-in rewrote or removed the file, the
  // comparison would show it.
  tessary::testing::write_file(config_dir() / "session.json", "earlier");
  ASSERT_TRUE(call("login", login_args("player", kTestPassword, false)).ok);
  EXPECT_EQ(config_file("session.json"), "earlier");
  std::filesystem::remove(config_dir() / "session.json");
  ASSERT_TRUE(call("login", login_args("player", kTestPassword, false)).ok);
  // With no session file beforehand, none is created. The credentials and the profile are written
  // even when remember is false.
  EXPECT_EQ(account_files(), (std::vector<std::string>{"gml_auth.json", "profile.json"}));
}

// One refused login: the reply, the code sent with the request if there is one, and the text the
// page must receive. The code belongs to the case because the same reply can mean different things
// with and without it.
struct RefusalCase {
  const char* name;
  ScriptedReply reply;
  std::optional<std::string_view> code;
  std::string expected;
};

class RefusedSignIn : public Accounts, public ::testing::WithParamInterface<RefusalCase> {};

// Every failure before the files are written leaves no file and the slots as they were.
TEST_P(RefusedSignIn, GivesItsTextAndChangesNothing) {
  const RefusalCase& c = GetParam();
  api_.serve_account(FakeAccount{});  // current user and hardware id only
  // Registered after serve_account so that it takes the place of the account's own login reply. In
  // the other order the sign-in would succeed.
  api_.on("POST", std::string(FakeWebApi::kLoginPath), c.reply);
  auto a = call("login", login_args("player", kTestPassword, true, c.code));
  EXPECT_FALSE(a.ok);
  EXPECT_TRUE(tessary::testing::has_outer_text(a.text, c.expected));
  EXPECT_TRUE(account_files().empty());
  EXPECT_TRUE(slots_empty());
  // The hardware id is sent last, after a completed sign-in, so a refusal must not reach that
  // endpoint.
  EXPECT_TRUE(api_.requests_to(FakeWebApi::kHwidPath).empty());
}

// One byte more than the largest reply that is read.
const std::string kOverCap(accounts::kMaxReplyBytes + 1, ' ');
const std::string_view kCode = "123456";

// Takes the status first, unlike ScriptedReply::json, so that it stands out in the tables below.
ScriptedReply refused(int status, std::string body) { return ScriptedReply::json(std::move(body), status); }

// The first three rows share one server code. With no code sent it becomes TOTP_REQUIRED, which
// asks the page for one; with a code sent the server's message is shown, or "login failed" when
// there is none. A body that cannot be parsed gives the parse error whatever the status, as 502,
// 401 and 200 show. A null accessToken counts as present, so access_token is not tried in its
// place.
INSTANTIATE_TEST_SUITE_P(
    Replies, RefusedSignIn,
    ::testing::Values(
        RefusalCase{"totp_code_in_detail", refused(401, R"({"detail":{"code":"TOTP_REQUIRED","message":"Code"}})"),
                    std::nullopt, "TOTP_REQUIRED"},
        RefusalCase{"totp_code_with_code_sent", refused(401, R"({"detail":{"code":"TOTP_REQUIRED","message":"Code"}})"),
                    kCode, "Code"},
        RefusalCase{"totp_code_with_code_sent_no_message", refused(401, R"({"detail":{"code":"TOTP_REQUIRED"}})"),
                    kCode, "login failed"},
        RefusalCase{"authenticator_hint", refused(401, R"({"message":"Open your authenticator app"})"), std::nullopt,
                    "TOTP_REQUIRED"},
        RefusalCase{"status_400", refused(400, R"({"detail":"Bad input"})"), std::nullopt, "Bad input"},
        RefusalCase{"status_401", refused(401, R"({"detail":"Invalid login or password"})"), std::nullopt,
                    "Invalid login or password"},
        RefusalCase{"status_404", refused(404, "{}"), std::nullopt, "login failed"},
        RefusalCase{"status_422", refused(422, R"({"errors":{"password":["Too short"]}})"), std::nullopt, "Too short"},
        RefusalCase{"status_500", refused(500, R"({"error":"Internal"})"), std::nullopt, "Internal"},
        RefusalCase{"status_503", refused(503, R"({"message":"Maintenance"})"), std::nullopt, "Maintenance"},
        RefusalCase{"status_599", refused(599, "null"), std::nullopt, "login failed"},
        RefusalCase{"html_page", ScriptedReply::text("<html>502</html>", 502), std::nullopt,
                    "login response parse failed"},
        RefusalCase{"empty_body", refused(401, ""), std::nullopt, "login response parse failed"},
        RefusalCase{"blank_body", refused(200, " \n"), std::nullopt, "login response parse failed"},
        RefusalCase{"truncated_body", refused(200, R"({"accessToken":"abcdef"})").with_cut(10), std::nullopt,
                    "login response parse failed"},
        RefusalCase{"non_utf8_body", ScriptedReply::bytes("{\"accessToken\":\"a\xff\"}"), std::nullopt,
                    "login response parse failed"},
        RefusalCase{"body_over_the_cap", refused(200, kOverCap), std::nullopt, "login response parse failed"},
        RefusalCase{"null_token_not_replaced", refused(200, R"({"accessToken":null,"access_token":"x"})"), std::nullopt,
                    "missing access token"},
        RefusalCase{"token_of_the_wrong_kind", refused(200, R"({"accessToken":12345})"), std::nullopt,
                    "missing access token"},
        RefusalCase{"reply_of_the_wrong_shape", refused(200, R"(["accessToken","x"])"), std::nullopt,
                    "missing access token"}),
    tessary::testing::CaseName{});

TEST_F(Accounts, SignInOfAPeerThatRefusesConnections) {
  // Only the login address is replaced, so the failure comes from connecting and not from a reply.
  state_->services.api_endpoints.login_url = tessary::testing::refused_url(FakeWebApi::kLoginPath);
  auto a = call("login", login_args("player", kTestPassword, true));
  // The page is given the cause too: curl's text, with the port it tried.
  EXPECT_TRUE(a.text.starts_with("login request failed: Failed to connect to 127.0.0.1 port ")) << a.text;
  // The port in the middle of the text can differ from run to run, so only the beginning and the
  // end are compared.
  EXPECT_TRUE(a.text.ends_with("Couldn't connect to server")) << a.text;
  EXPECT_TRUE(account_files().empty());
}

// A reply of the current-user endpoint that makes an otherwise accepted login fail, with the text
// expected for it.
struct UserCase {
  const char* name;
  ScriptedReply reply;
  std::string expected;
};

class CurrentUserFails : public Accounts, public ::testing::WithParamInterface<UserCase> {};

// Signs in once with success, then again with a broken current-user reply. The second login
// obtains tokens but must be dropped as a whole, so the session, the credentials file and the file
// list are compared with copies taken between the two.
TEST_P(CurrentUserFails, SignInFailsAndAnEarlierSignInStays) {
  api_.serve_account(FakeAccount{});
  ASSERT_TRUE(call("login", login_args("player", kTestPassword, true)).ok);
  const auto files_before = account_files();
  const auto session_before = accounts().session();
  const auto gml_before = config_file("gml_auth.json");
  // Replaced only now, since the first sign-in needs the good reply.
  api_.on("GET", std::string(FakeWebApi::kMePath), GetParam().reply);
  auto a = call("login", login_args("player", kTestPassword, false));
  EXPECT_FALSE(a.ok);
  EXPECT_TRUE(tessary::testing::has_outer_text(a.text, GetParam().expected));
  EXPECT_EQ(accounts().session(), session_before);
  EXPECT_EQ(config_file("gml_auth.json"), gml_before);
  EXPECT_EQ(account_files(), files_before);
  // The one submission belongs to the first sign-in; the failed one must not add a second.
  EXPECT_EQ(api_.requests_to(FakeWebApi::kHwidPath).size(), 1u);
}

// The body is parsed before the status is judged: an HTML page with status 500 is a parse failure,
// while valid JSON with 401 or 599 is a failed fetch. The last two rows have status 200 and valid
// JSON, and fail because the user is null or its id is a string.
INSTANTIATE_TEST_SUITE_P(
    Replies, CurrentUserFails,
    ::testing::Values(UserCase{"refused_401", refused(401, R"({"detail":"Not authenticated"})"),
                               "failed to fetch current user"},
                      UserCase{"status_599", refused(599, "{}"), "failed to fetch current user"},
                      UserCase{"html_page", ScriptedReply::text("<html>", 500), "me parse failed"},
                      UserCase{"empty_body", refused(200, ""), "me parse failed"},
                      UserCase{"user_null", refused(200, R"({"user":null})"), "invalid user profile payload"},
                      UserCase{"user_of_the_wrong_shape", refused(200, R"({"user":{"id":"forty-two"}})"),
                               "invalid user profile payload"}),
    tessary::testing::CaseName{});

TEST_F(Accounts, ATokenThatWouldInjectHeadersIsNeverSent) {
  api_.serve_account(FakeAccount{});
  // In the raw string the \r\n is still a JSON escape. Parsing the reply turns it into a real line
  // break, which would end the Authorization header and start another one.
  api_.on("POST", std::string(FakeWebApi::kLoginPath),
          ScriptedReply::json(R"({"accessToken":"tok\r\nX-Injected: yes"})"));
  auto a = call("login", login_args("player", kTestPassword, true));
  EXPECT_EQ(a.text, "me request failed: value of header Authorization holds a control character");
  // The fake API recorded no current-user request, so the header was refused before anything was
  // sent and not by the server.
  EXPECT_TRUE(api_.requests_to(FakeWebApi::kMePath).empty());
  EXPECT_TRUE(account_files().empty());
}

TEST_F(Accounts, AnEmptyTokenIsTakenAndNoHwidIsSubmitted) {
  api_.serve_account(FakeAccount{.access_token = ""});
  // This reply has the user's members at the top level, without the "user" wrapper used elsewhere,
  // and is accepted as well.
  api_.on("GET", std::string(FakeWebApi::kMePath), ScriptedReply::json(R"({"id":1})"));
  auto a = call("login", login_args("player", kTestPassword, true));
  ASSERT_TRUE(a.ok) << a.text;
  const auto me = api_.requests_to(FakeWebApi::kMePath);
  ASSERT_EQ(me.size(), 1u);
  // With an empty token the value is "Bearer" and perhaps a trailing space, which HTTP parsers may
  // trim. Comparing the first six characters holds either way.
  EXPECT_EQ(me[0].header("Authorization").value_or("").substr(0, 6), "Bearer");
  EXPECT_NE(launcher_log().find("token_present=false"), std::string::npos);
  EXPECT_TRUE(api_.requests_to(FakeWebApi::kHwidPath).empty());
}

// The hardware id is submitted after the sign-in has taken effect, so its failure must not turn a
// finished login into an error.
TEST_F(Accounts, AFailedHwidSubmissionIsOnlyLogged) {
  api_.serve_account(FakeAccount{});
  state_->services.api_endpoints.hwid_url = tessary::testing::refused_url(FakeWebApi::kHwidPath);
  auto a = call("login", login_args("player", kTestPassword, true));
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_NE(launcher_log().find("[auth.command] submit_hwid after login failed: submit hwid request failed: "),
            std::string::npos)
      << launcher_log();
}

TEST_F(Accounts, AFileThatCannotBeWrittenFailsTheSignIn) {
  api_.serve_account(FakeAccount{});
  // A non-empty folder under the profile's name cannot be replaced by a file, which makes exactly
  // this write fail on any account, even one that may write everywhere.
  std::filesystem::create_directories(config_dir() / "profile.json" / "x");
  auto a = call("login", login_args("player", kTestPassword, true));
  EXPECT_FALSE(a.ok);
  // The slots are filled after all the files are written, so the failure leaves memory signed out
  // although two files are already on disk.
  EXPECT_TRUE(slots_empty());
  // Written before the failing one: the credentials and the session.
  expect_protected_without_secrets("gml_auth.json");
  expect_protected_without_secrets("session.json");
  EXPECT_TRUE(api_.requests_to(FakeWebApi::kHwidPath).empty());
}

struct RegisterCase {
  const char* name;
  ScriptedReply reply;
  std::string expected;  // "null" for success
};

// Runs each reply through the register command. Registration does not sign in, so success and
// failure alike must leave the files and slots empty.
class Register : public Accounts, public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(Register, NullOrTheRefusalsMessage) {
  api_.on("POST", std::string(FakeWebApi::kRegisterPath), GetParam().reply);
  // The passwords differ on purpose: the command sends both and leaves the comparison to the
  // server. The doubled braces are fmt escapes, so the four at the end become two.
  auto a = call("register", fmt::format(R"({{"payload":{{"login":"new","email":"n@example.test","password":"{}",)"
                                        R"("confirmPassword":"different"}}}})",
                                        kTestPassword));
  EXPECT_EQ(a.text, GetParam().expected);
  EXPECT_EQ(a.ok, GetParam().expected == "null");
  const auto sent = api_.requests_to(FakeWebApi::kRegisterPath);
  ASSERT_EQ(sent.size(), 1u);
  // The page's login is sent as nickname and confirmPassword as password_confirm. Comparing the
  // whole body also shows that nothing else is sent.
  EXPECT_EQ(sent[0].body, fmt::format(R"({{"email":"n@example.test","nickname":"new","password":"{}",)"
                                      R"("password_confirm":"different"}})",
                                      kTestPassword));
  EXPECT_TRUE(account_files().empty());
  EXPECT_TRUE(slots_empty());
  // Registration writes no log line in any of these cases, so the password cannot reach the log
  // this way.
  EXPECT_EQ(launcher_log(), "");
}

// For a success the status decides and the body is not read, so an empty 201 and an HTML 200 both
// give null. For a refusal the message is taken from the body when it can be read, otherwise the
// fixed text is used.
INSTANTIATE_TEST_SUITE_P(
    Replies, Register,
    ::testing::Values(
        RegisterCase{"created", ScriptedReply::json("", 201), "null"},
        RegisterCase{"ok_with_a_body_not_read", ScriptedReply::text("<html>", 200), "null"},
        RegisterCase{"errors_object", refused(422, R"({"errors":{"email":["Email taken"]}})"), "Email taken"},
        RegisterCase{"detail_string", refused(400, R"({"detail":"Nickname taken"})"), "Nickname taken"},
        RegisterCase{"empty_body", refused(400, ""), "registration failed"},
        RegisterCase{"html_page", ScriptedReply::text("<html>", 500), "registration failed"},
        RegisterCase{"unknown_status", refused(599, "{}"), "registration failed"},
        RegisterCase{"non_utf8", ScriptedReply::bytes("{\"detail\":\"\xff\"}", 400), "registration failed"},
        RegisterCase{"truncated", refused(400, R"({"detail":"Nickname taken"})").with_cut(5), "registration failed"}),
    tessary::testing::CaseName{});

TEST_F(Accounts, RegisterAtAPeerThatRefusesConnections) {
  state_->services.api_endpoints.register_url = tessary::testing::refused_url(FakeWebApi::kRegisterPath);
  // Two equal passwords and short values suffice here, since the connection fails before a server
  // could judge them.
  const std::string text =
      call("register", R"({"payload":{"login":"a","email":"b","password":"c","confirmPassword":"c"}})").text;
  EXPECT_TRUE(text.starts_with("register request failed: Failed to connect to 127.0.0.1 port ")) << text;
}

TEST_F(Accounts, ArgumentsAreDecodedBeforeAnyRequest) {
  // Both calls name the argument and the command in their error. The request count of zero at the
  // end shows that a bad payload is rejected before the network is touched.
  EXPECT_EQ(call("login", R"({"payload":{"login":"a","password":"b"}})").text,
            "invalid args `payload` for command `login`: missing field `remember`");
  EXPECT_EQ(
      call("register", R"({"payload":5})").text,
      "invalid args `payload` for command `register`: invalid type: integer `5`, expected struct RegisterPayload");
  EXPECT_EQ(api_.request_count(), 0u);
}

constexpr std::string_view kNothing = R"({"profile":null,"session":null})";

// Signs in with the fixture's state, restores into a second state that shares only the files, then
// signs out through the first. The second state stands for the restarted launcher.
TEST_F(Accounts, RestoreGivesWhatIsOnDiskAndLogoutRemovesIt) {
  EXPECT_EQ(call("restore_session").text, kNothing);
  api_.serve_account(FakeAccount{});
  auto signed_in = call("login", login_args("player", kTestPassword, true));
  ASSERT_TRUE(signed_in.ok);

  // A fresh state, as after a restart.
  auto restarted = app::new_app_state(core::SettingsStore::default_record(), core::api_urls_from_env(), std::nullopt);
  accounts::AccountService& fresh = restarted->services.accounts;
  // The second dispatcher works on the new state's services but reuses the fixture's application
  // object, reporter and pool, so the two differ in their account slots.
  app::Dispatcher dispatcher{app::DispatchTarget{restarted->services, app_, reporter_}, pool_,
                             commands::command_table()};
  // A new state does not read the account files by itself. The slots checked further down were
  // therefore filled by restore_session.
  ASSERT_FALSE(fresh.session() || fresh.profile());
  auto restored = call(dispatcher, "restore_session");
  ASSERT_TRUE(restored.ok) << restored.text;
  auto value = json::parse(restored.text);
  ASSERT_TRUE(value);
  EXPECT_TRUE(restored.text.starts_with(R"({"profile":{"donateRoles":null,"email":)")) << restored.text;
  EXPECT_EQ(*value->get("session")->get("accessToken")->string_if(), kTestAccessToken);
  // Both sides are written from a json::Value, which gives them the same member order.
  EXPECT_EQ(json::to_compact(*value->get("session")), json::to_compact(json::to_value(*fresh.session())));
  EXPECT_EQ(json::to_compact_text(*fresh.profile()), kProfileJson);

  EXPECT_EQ(call("logout").text, "null");
  EXPECT_TRUE(slots_empty());
  EXPECT_TRUE(account_files().empty());
  // Signing out with nothing left to remove is a success too.
  EXPECT_EQ(call("logout").text, "null");
  EXPECT_EQ(call("restore_session").text, kNothing);
}

// The answer reports what is on disk, while the slots keep what the disk does not replace. With no
// profile file the answer has a null profile, yet the profile slot from the sign-in stays; the
// session slot takes the file's "tok".
TEST_F(Accounts, RestoreLeavesASlotWithoutItsFileAsItWas) {
  api_.serve_account(FakeAccount{});
  ASSERT_TRUE(call("login", login_args("player", kTestPassword, false)).ok);
  const auto earlier = accounts().profile();
  ASSERT_TRUE(earlier);
  std::filesystem::remove(config_dir() / "profile.json");
  // The sign-in ran without remember and wrote no session file, so this is the one that restore
  // finds. Its token differs from the sign-in's to show which of them ends up in the slot.
  ASSERT_TRUE(core::write_protected_json_file("session.json", model::AuthSession{"tok", std::nullopt, 5, "p"}));
  auto a = call("restore_session");
  EXPECT_EQ(a.text,
            R"({"profile":null,"session":{"accessToken":"tok","expiresAtUnix":5,"login":"p","refreshToken":null}})");
  EXPECT_EQ((accounts().session())->access_token, "tok");
  EXPECT_EQ(accounts().profile(), earlier);
}

TEST_F(Accounts, RestoreReadsTheOlderPlainForm) {
  // Written without the protection magic, so the reader has to take the bytes as plain JSON.
  tessary::testing::write_file(config_dir() / "session.json",
                               R"({"accessToken":"plain","refreshToken":null,"expiresAtUnix":1,"login":null})");
  auto a = call("restore_session");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ((accounts().session())->access_token, "plain");
}

TEST_F(Accounts, AnInvalidProfileFileFailsRestoreAndNoSlotChanges) {
  // The session file is valid and only the profile is broken. That the session slot stays empty as
  // well shows that both files are read before either slot is set.
  ASSERT_TRUE(core::write_protected_json_file("session.json", model::AuthSession{"tok", std::nullopt, 5, "p"}));
  tessary::testing::write_file(config_dir() / "profile.json", R"({"id":"nine"})");
  auto a = call("restore_session");
  EXPECT_FALSE(a.ok);
  // The text {"id":"nine"} has its value in columns 7 to 12, and the position given is that of the
  // closing quote.
  EXPECT_EQ(a.text, "invalid type: string \"nine\", expected i64 at line 1 column 12");
  EXPECT_TRUE(slots_empty());
  tessary::testing::write_file(config_dir() / "session.json", "TSPROT1\nnot sealed");
  EXPECT_FALSE(call("restore_session").ok);
  EXPECT_TRUE(slots_empty());
}

TEST_F(Accounts, LogoutRemovesEveryFileEvenWhenOneCannotBeRemoved) {
  api_.serve_account(FakeAccount{});
  ASSERT_TRUE(call("login", login_args("player", kTestPassword, true)).ok);
  std::filesystem::remove(config_dir() / "profile.json");
  // A folder with something in it cannot be removed as a file can, so this makes the removal of
  // the profile fail while the other two files stay removable.
  std::filesystem::create_directories(config_dir() / "profile.json" / "keep");
  auto a = call("logout");
  EXPECT_FALSE(a.ok);
  // The failure is reported to the page even though the slots were cleared and the other files
  // removed.
  EXPECT_FALSE(a.text.empty());
  EXPECT_TRUE(slots_empty());
  // The password and the tokens are gone although the profile's removal failed first.
  EXPECT_FALSE(std::filesystem::exists(config_dir() / "session.json"));
  EXPECT_FALSE(std::filesystem::exists(config_dir() / "gml_auth.json"));
}

// Holds a sign-in in the middle of its login request, signs out, then lets the reply through.
// Without a check after the reply, the late sign-in would write its files and fill the slots
// again, undoing the sign-out.
TEST_F(Accounts, ALogoutWhileASignInWaitsForTheServerSticks) {
  api_.serve_account(FakeAccount{});
  // The sign-in's reply is held back until the logout has been answered.
  std::promise<void> logged_out;
  // Shared because the handler keeps its own copy and may be copied itself. If the test returns
  // early, destroying the promise also makes the future ready, so the handler does not wait
  // forever.
  std::shared_future<void> released = logged_out.get_future().share();
  const std::string accepted = fmt::format(R"({{"accessToken":"{}","expiresIn":60}})", kTestAccessToken);
  api_.on("POST", std::string(FakeWebApi::kLoginPath), [released, accepted](const tessary::testing::RecordedRequest&) {
    released.wait();
    return ScriptedReply::json(accepted);
  });
  auto signing_in = std::make_shared<tessary::testing::RecordingResponder>();
  // Dispatched directly with its own responder, because the fixture's call would wait for an
  // answer that cannot come before the logout.
  dispatcher_.dispatch(
      app::CommandCall{"login", *json::parse(login_args("player", kTestPassword, true)), nullptr, signing_in});
  // Waits until the login request has reached the server. Otherwise the logout could run before
  // the sign-in had begun, and there would be nothing to cancel.
  ASSERT_TRUE(api_.wait_for_requests(1, std::chrono::seconds(10)));
  EXPECT_EQ(call("logout").text, "null");
  logged_out.set_value();

  auto a = signing_in->wait();
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->ok);
  EXPECT_EQ(a->text, accounts::kSignInCancelledText);
  EXPECT_TRUE(account_files().empty());
  EXPECT_TRUE(slots_empty());
  EXPECT_TRUE(api_.requests_to(FakeWebApi::kHwidPath).empty());
  // The next start finds nothing to restore; a new sign-in works as before.
  EXPECT_EQ(call("restore_session").text, kNothing);
  // Replaces the held login handler with the account's normal reply. A successful sign-in here
  // shows that the cancellation does not carry over to later ones.
  api_.serve_account(FakeAccount{});
  EXPECT_TRUE(call("login", login_args("player", kTestPassword, true)).ok);
}

// A dead process's temporary names, as the atomic writes make them.
std::string dead_temporary(std::string_view target) {
  // No process has this id: it lies above the largest id Linux hands out.
  return platform::temporary_file_name(target, 99999999, 0);
}

TEST_F(Accounts, LogoutRemovesTheSignInFilesAndWhatDeadWritersLeftOfThem) {
  api_.serve_account(FakeAccount{});
  ASSERT_TRUE(call("login", login_args("player", kTestPassword, true)).ok);
  // The last name carries this process's own id, so the launcher also removes its own leftovers
  // although their process is alive. The first three belong to a process that does not exist.
  const std::vector<std::string> left = {
      dead_temporary("gml_auth.json"), dead_temporary("session.json"), dead_temporary("profile.json"),
      platform::temporary_file_name("session.json", platform::current_process_id(), 7)};
  for (const std::string& name : left) tessary::testing::write_file(config_dir() / name, "sealed secret");
  // Others stay: a live writer's, and a dead writer's of another file.
  const std::string live = platform::temporary_file_name("gml_auth.json", 1, 0);
  const std::string other = dead_temporary("settings.json");
  tessary::testing::write_file(config_dir() / live, "in flight");
  tessary::testing::write_file(config_dir() / other, "{}");

  EXPECT_EQ(call("logout").text, "null");
  std::vector<std::string> expected = {live, other};
  // account_files returns sorted names, and the order of these two depends on how temporary names
  // are built.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(account_files(), expected);
}

TEST_F(Accounts, ADamagedKeyDoesNotBlockTheNextSignIn) {
  api_.serve_account(FakeAccount{});
  // Placed before the first sign-in, so that the sign-in meets this key file instead of making
  // one.
  tessary::testing::write_file(home_ / "data/tessary-launcher/data-protection.key", std::string(16, 'k'));
  auto a = call("login", login_args("player", kTestPassword, true));
  ASSERT_TRUE(a.ok) << a.text;
  expect_protected_without_secrets("gml_auth.json");
  // Reading the credentials back matters as much as writing them: files sealed with a key that is
  // not kept would pass the check above but be lost to the next start.
  EXPECT_EQ(core::read_protected_json_file<model::GmlCredentials>("gml_auth.json").value(),
            (model::GmlCredentials{"player", std::string(kTestPassword)}));
}

// A server that echoes the password or the token, under a member of another
// name, inside a longer text or %-encoded: the log never has it, in any form.
constexpr std::string_view kQuotedPassword = "Pa55/w0rd\"+7c";

// Gives the text as a quoted JSON string, so a case can place the password in a reply although it
// contains a quote.
std::string json_text(std::string_view text) {
  std::string out;
  json::write_escaped_string(out, text);
  return out;
}

// A status of 0 means that the account's normal login reply is used and login_body is ignored,
// which leaves the echo to me_body.
struct EchoCase {
  std::string name;
  // The login reply's status and body; the current user's body.
  int status;
  std::string login_body;
  std::string me_body = R"({"user":{"id":42,"nickname":"player"}})";
};

class EchoedSecrets : public Accounts, public ::testing::WithParamInterface<EchoCase> {};

// Runs one login against a server that repeats a secret and then searches the log for it in
// several spellings. The login's result is ignored because some cases succeed and others are
// refused.
TEST_P(EchoedSecrets, AreMaskedInEveryLogLine) {
  const EchoCase& c = GetParam();
  FakeAccount account;
  account.password = std::string(kQuotedPassword);
  account.me_body = c.me_body;
  api_.serve_account(account);
  if (c.status != 0) api_.on("POST", std::string(FakeWebApi::kLoginPath), ScriptedReply::json(c.login_body, c.status));
  (void)call("login", login_args("player", kQuotedPassword, false));
  const std::string log = launcher_log();
  // Requires the reply's line to be there first, since an empty log would pass the searches below.
  ASSERT_NE(log.find("[launcher.api] login response status="), std::string::npos) << log;
  // The forms are the plain password, its JSON form with the quote escaped, and its URL form,
  // where the slash, quote and plus become %2F, %22 and %2B. The fragment w0rd catches a mask that
  // hides only part of the password.
  for (const std::string_view form :
       {std::string_view(kQuotedPassword), std::string_view(R"(Pa55/w0rd\"+7c)"),
        std::string_view("Pa55%2Fw0rd%22%2B7c"), std::string_view("w0rd"), kTestAccessToken, kTestRefreshToken}) {
    EXPECT_EQ(log.find(form), std::string::npos) << form << "\n" << log;
  }
  // Shows that something was masked, and not that the body was simply left out of the log.
  EXPECT_NE(log.find("***"), std::string::npos);
}

// The first four rows put the password into the login reply, three times in a refusal and once in
// a success. The last puts the tokens into the current user's reply, so masking must also cover
// secrets learned during the sign-in itself.
INSTANTIATE_TEST_SUITE_P(
    Replies, EchoedSecrets,
    ::testing::Values(
        EchoCase{"under_another_member", 401,
                 R"({"detail":"Invalid login","sent":)" + json_text(kQuotedPassword) + "}"},
        EchoCase{"inside_a_longer_text", 401,
                 R"({"detail":)" + json_text("wrong password " + std::string(kQuotedPassword) + " for player") + "}"},
        EchoCase{"percent_encoded", 401,
                 R"({"detail":"no","retry":"https://example.test/?p=Pa55%2Fw0rd%22%2B7c&x=1"})"},
        EchoCase{"in_a_successful_reply", 200,
                 R"({"accessToken":"access-tok-8f41c2d7","refreshToken":"refresh-tok-d93a07e5","expiresIn":7200,)"
                 R"("greeting":)" +
                     json_text("hello, " + std::string(kQuotedPassword)) + "}"},
        EchoCase{
            "the_token_in_the_current_user", 0, "",
            R"({"user":{"id":42,"nickname":"player","debug":"session access-tok-8f41c2d7 of refresh-tok-d93a07e5"}})"}),
    tessary::testing::CaseName{});

TEST_F(Accounts, ALoginNameCannotForgeALogLine) {
  api_.serve_account(FakeAccount{});
  // The name holds a line break followed by text shaped like a log entry, then an escape sequence
  // that would clear a terminal.
  call("login", login_args("x\n[auth.command] forged\u001b[2J", kTestPassword, true));
  const std::string log = launcher_log();
  EXPECT_NE(log.find("login=x\\n[auth.command] forged\\u{1b}[2J hwid_present=true"), std::string::npos) << log;
  for (const std::string& line : tessary::testing::lines_of(log))
    EXPECT_FALSE(line.starts_with("[auth.command] forged"));
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
}

}  // namespace
