// The launch command's credentials, hardware id and GML sign-in against a
// fake web API and GML backend on loopback.

#include "launch/launch_command.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config_files.hpp"
#include "core/config_store.hpp"
#include "core/hardware_id.hpp"
#include "launch/launch_credentials.hpp"
#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"
#include "support/case_name.hpp"
#include "support/recording_reporter.hpp"
#include "support/web_api_fixture.hpp"

using namespace tessary;
using tessary::testing::ScriptedReply;

namespace {

// Runs launch_minecraft and resolve_launch_credentials inside the test process and checks what
// comes back: the error text, the progress reports, the waits between attempts, the log lines and
// the requests the fake server got. The fixture builds a launch request and hands the launch a
// recording host and a wait function that notes its argument instead of sleeping. Stored
// credentials, scripted replies and changed endpoints have to be in place before the launch call,
// since it runs to its end before returning. Two table-driven suites cover which credential pair
// is used and which sign-in addresses are refused.
constexpr std::string_view kGmlPath = core::web_api::kGmlSignInPath;

// A launch's host that records its progress and reaches nothing else.
class RecordingHost final : public launch::GameHost {
 public:
  core::Reporter& reporter() override { return reporter_; }
  void set_playing_presence(std::string_view, std::string_view, std::int64_t) override {}
  void set_after_game_presence() override {}
  void hide_main_window() override {}
  void show_main_window() override {}

  // Each report as its percent and detail.
  std::vector<std::string> reports() const {
    std::vector<std::string> out;
    // A report without a detail still gives an entry: its percent and a trailing space.
    for (const auto& p : reporter_.reports()) out.push_back(std::to_string(p.percent) + " " + p.detail.value_or(""));
    return out;
  }

 private:
  tessary::testing::RecordingReporter reporter_;
};

class LaunchCommand : public tessary::testing::WebApiFixture {
 protected:
  // A request with the given credentials and fixed values for the rest. The session's login stays
  // "player" whatever login is passed, so a test can tell the two apart.
  model::LaunchRequest request(std::string login, std::string password) const {
    model::LaunchRequest r;
    r.profile.name = "Tessary Survival";
    // The blanks around the token are deliberate: the hardware id test expects a Bearer header
    // without them, so the launch has to trim the token.
    r.session.access_token = "  " + std::string(tessary::testing::kTestAccessToken) + " ";
    r.session.login = "player";
    r.login = std::move(login);
    r.password = std::move(password);
    // No assembly is installed under this folder here, so a launch that gets past the sign-in
    // stops with "version json not found in".
    r.settings.game_directory = (home_ / "games").string();
    return r;
  }

  Status launch(const model::LaunchRequest& r) {
    // The wait function records milliseconds and returns at once, so the retry tests check pauses
    // of 1800 and 2700 without spending them.
    launch::LaunchServices services{state_->services.http_client, state_->services.api_endpoints, host_,
                                    [this](std::chrono::milliseconds wait) { waits_.push_back(wait.count()); }};
    return launch::launch_minecraft(services, r);
  }

  // Reads the log anew at each call, so it has to be called after the launch whose lines are
  // wanted. The lines come back in log order without their line ends.
  std::vector<std::string> log_lines_with(std::string_view part) const {
    std::vector<std::string> out;
    std::string text = launcher_log();
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find('\n', at);
      // With no further line end, end is npos and the count becomes huge; substr cuts it to the
      // rest of the text.
      const std::string line = text.substr(at, end - at);
      if (line.find(part) != std::string::npos) out.push_back(line);
      // Needed before the step forward: npos + 1 wraps to 0 and the loop would start over without
      // end.
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return out;
  }

  // Shared with the launch's services, and kept here so that the reports can be read once the
  // launch has returned.
  std::shared_ptr<RecordingHost> host_ = std::make_shared<RecordingHost>();
  std::vector<long> waits_;
};

// A std::string, so that the JSON pieces of the expected bodies can be joined to it with +.
const std::string kPassword(tessary::testing::kTestPassword);

// --- which credentials

struct CredentialsCase {
  std::string name;
  std::string login;
  std::string password;
  // gml_auth.json: none, a record, or raw text.
  std::optional<model::GmlCredentials> stored;
  // Written to the same file as the record above and after it, so a row sets at most one of the
  // two.
  std::optional<std::string> stored_text;
  // The pair used, or the error.
  std::optional<model::GmlCredentials> expected;
  std::string error;
  // The one "[launcher.command]" line expected; empty skips the log check.
  std::string log_line;
};

class Credentials : public LaunchCommand, public ::testing::WithParamInterface<CredentialsCase> {};

// Prepares gml_auth.json first, because the resolver reads it during the call, then compares
// either the pair or the error. No server is involved.
TEST_P(Credentials, RequestElseTheStoredPair) {
  const CredentialsCase& c = GetParam();
  if (c.stored) {
    ASSERT_TRUE(core::write_protected_json_file(core::kGmlAuthFile, *c.stored));
  }
  if (c.stored_text) {
    // Plain form puts the broken text into the file as it stands, so that the JSON reader is what
    // fails on it.
    ASSERT_TRUE(core::write_config_text(core::kGmlAuthFile, *c.stored_text, core::FileForm::Plain));
  }
  auto credentials = launch::resolve_launch_credentials(request(c.login, c.password));
  if (c.expected) {
    ASSERT_TRUE(credentials) << credentials.error().chain();
    EXPECT_EQ(*credentials, *c.expected);
  } else {
    ASSERT_FALSE(credentials);
    if (c.error.empty()) {
      EXPECT_NE(credentials.error().message().find("line 1"), std::string::npos) << credentials.error().message();
    } else {
      EXPECT_EQ(credentials.error().message(), c.error);
    }
  }
  if (!c.log_line.empty()) {
    // Compares the complete list, so a second line from the same source would fail the row as much
    // as a wrong one.
    EXPECT_EQ(log_lines_with("[launcher.command]"), std::vector<std::string>{c.log_line});
  }
}

// The request's pair counts only as a whole. In the second row the password is two blanks, so the
// login "player" is dropped too and the result is "stored" with the stored password. In the last
// row the login is blank, so the file is read although a password was given. The first row keeps "
// player " with its blanks: the blank check does not trim the value that is used.
INSTANTIATE_TEST_SUITE_P(
    Table, Credentials,
    ::testing::Values(
        CredentialsCase{"BothInTheRequest", " player ", kPassword, model::GmlCredentials{"stored", "stored-pw"},
                        std::nullopt, model::GmlCredentials{" player ", kPassword}, "",
                        "[launcher.command] using in-memory credentials"},
        CredentialsCase{"BlankPasswordTakesTheStoredPair", "player", "  ", model::GmlCredentials{"stored", kPassword},
                        std::nullopt, model::GmlCredentials{"stored", kPassword}, "",
                        "[launcher.command] using stored credentials login=stored"},
        CredentialsCase{"NoFile", "player", "", std::nullopt, std::nullopt, std::nullopt,
                        std::string(launch::kSignInAgainText), "[launcher.command] no stored gml_auth.json found"},
        CredentialsCase{"BlankStoredLogin", "", "", model::GmlCredentials{" ", kPassword}, std::nullopt, std::nullopt,
                        std::string(launch::kStoredCredentialsDamagedText),
                        "[launcher.command] stored gml_auth.json is invalid"},
        CredentialsCase{"UnreadableFile", "", kPassword, std::nullopt, std::string("{not json"), std::nullopt, "", ""}),
    tessary::testing::CaseName());

// Credentials are settled before the first progress report and before the hardware id is sent, so
// a launch without them leaves no trace at the host or the server.
TEST_F(LaunchCommand, CredentialsMissingReportNoProgress) {
  auto launched = launch(request("player", ""));
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error().message(), launch::kSignInAgainText);
  EXPECT_TRUE(host_->reports().empty());
  EXPECT_TRUE(api_.requests().empty());
}

// --- the sign-in

TEST_F(LaunchCommand, BackendDownThreeAttemptsWithTheirReportsAndWaits) {
  // Points the sign-in at an address that refuses connections, while the hardware id still goes to
  // the fake API.
  state_->services.api_endpoints.gml_signin_url = tessary::testing::refused_url(kGmlPath);
  api_.on("POST", std::string(core::web_api::kHwidPath), ScriptedReply::json(R"({"ok":true})"));
  auto launched = launch(request("player", kPassword));
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error().message(), "gml signin request failed");
  // The last failure has no 8 percent report of its own: it comes back as the launch's error. So
  // three attempts give five reports.
  EXPECT_EQ(host_->reports(), (std::vector<std::string>{
                                  "6 Проверка логина и пароля",
                                  "8 Ошибка авторизации на попытке 1/3: gml signin request failed",
                                  "6 Повторная попытка соединения (2 из 3): gml signin request failed",
                                  "8 Ошибка авторизации на попытке 2/3: gml signin request failed",
                                  "6 Повторная попытка соединения (3 из 3): gml signin request failed",
                              }));
  // Two waits for three attempts, the second longer by 900 ms; nothing is waited for after the
  // last attempt.
  EXPECT_EQ(waits_, (std::vector<long>{1800, 2700}));
  EXPECT_EQ(log_lines_with("gml signin retry").size(), 2u);
  // A failed sign-in does not produce this line; a failure in the game start does, as the tests
  // below show.
  EXPECT_TRUE(log_lines_with("launch_minecraft error").empty());
}

// Follows one refused and one accepted sign-in, then looks at both from the server's side.
TEST_F(LaunchCommand, ARefusalWithAMessageIsRetriedAndThePeerSeesTheRequests) {
  // The 500 must not stop the launch, and the hardware id is not sent a second time.
  api_.on("POST", std::string(core::web_api::kHwidPath), ScriptedReply::json(R"({"ok":true})", 500));
  // Replies for one path are served in the order they are added: first the 401, then the identity.
  api_.on("POST", std::string(kGmlPath), ScriptedReply::json(R"({"message":"Wrong password"})", 401));
  api_.on("POST", std::string(kGmlPath),
          ScriptedReply::json(R"({"data":{"name":"Steve","uuid":"u-1","accessToken":"gml-token-5d1e"}})"));
  auto launched = launch(request("player", kPassword));
  ASSERT_FALSE(launched);
  // Signed in; the game start then finds no installed assembly.
  EXPECT_EQ(launched.error().message().rfind("version json not found in ", 0), 0u) << launched.error().message();
  EXPECT_EQ(host_->reports(), (std::vector<std::string>{
                                  "6 Проверка логина и пароля",
                                  "8 Ошибка авторизации на попытке 1/3: Wrong password",
                                  "6 Повторная попытка соединения (2 из 3): Wrong password",
                                  "14 gml signin ok",
                                  "22 Подготавливаем параметры игры",
                              }));
  EXPECT_EQ(waits_, (std::vector<long>{1800}));

  const auto hwid = api_.requests_to(core::web_api::kHwidPath);
  ASSERT_EQ(hwid.size(), 1u);
  EXPECT_EQ(hwid[0].header("Authorization"), "Bearer " + std::string(tessary::testing::kTestAccessToken));
  EXPECT_EQ(hwid[0].body, R"({"hwid":")" + core::compute_hwid() + R"("})");
  EXPECT_EQ(log_lines_with("submit_hwid response status=500 Internal Server Error").size(), 1u);

  const auto signin = api_.requests_to(kGmlPath);
  ASSERT_EQ(signin.size(), 2u);
  for (const auto& sent : signin) {
    EXPECT_EQ(sent.body, R"({"login":"player","password":")" + kPassword + R"("})");
    EXPECT_EQ(sent.header("X-HWID"), core::compute_hwid());
    EXPECT_EQ(sent.header("Accept"), "application/json");
    // The web API's session token must not reach the GML backend.
    EXPECT_EQ(sent.header("Authorization"), std::nullopt);
  }
  EXPECT_EQ(log_lines_with("[launcher.command] launch_minecraft error: version json not found in").size(), 1u);
  EXPECT_EQ(launcher_log().find("gml-token-5d1e"), std::string::npos);
}

// A GML backend that echoes the password in its refusal: the retries' lines
// and the launch's failure carry it masked.
TEST_F(LaunchCommand, AnEchoedPasswordIsMaskedInEveryLine) {
  // The password stands both in the message, which becomes the retry reason, and in a nested
  // field.
  api_.on("POST", std::string(kGmlPath),
          ScriptedReply::json(
              R"({"message":"wrong password )" + kPassword + R"(","sent":{"pw":")" + kPassword + R"("}})", 401));
  auto launched = launch(request("player", kPassword));
  ASSERT_FALSE(launched);
  EXPECT_EQ(log_lines_with("gml signin retry").size(), 2u);
  EXPECT_EQ(log_lines_with("gml signin retry attempt=2/3 reason=wrong password ***").size(), 1u);
  EXPECT_EQ(launcher_log().find(kPassword), std::string::npos) << launcher_log();
}

// The reply has a uuid at its top level, yet the launch reports it missing: the null "data" is not
// passed over in favour of the outer fields. The sign-in itself counts as done, so the error is
// logged as one of the game start.
TEST_F(LaunchCommand, AReplyWithoutTheIdentityFailsTheGameStart) {
  api_.on("POST", std::string(kGmlPath), ScriptedReply::json(R"({"uuid":"u-1","accessToken":"t","data":null})"));
  auto launched = launch(request("player", kPassword));
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error().message(), "gml payload is missing uuid");
  EXPECT_EQ(log_lines_with("[launcher.command] launch_minecraft error: gml payload is missing uuid").size(), 1u);
}

TEST_F(LaunchCommand, ABodyThatIsNotJsonIsAnInvalidPayload) {
  api_.on("POST", std::string(kGmlPath), ScriptedReply::text("<html>", 502));
  auto launched = launch(request("player", kPassword));
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error().message(), "invalid gml signin payload");
  // One scripted reply answers all three attempts: the last one added for a path is served again.
  EXPECT_EQ(api_.requests_to(kGmlPath).size(), 3u);
}

TEST_F(LaunchCommand, ABlankSessionTokenSendsNoHardwareId) {
  api_.on("POST", std::string(kGmlPath), ScriptedReply::json(R"({"message":"no"})", 403));
  model::LaunchRequest r = request("player", kPassword);
  // A blank and a tab: the token counts as empty after trimming, so the step is left out with no
  // log line, while the sign-in still runs.
  r.session.access_token = " \t";
  ASSERT_FALSE(launch(r));
  EXPECT_TRUE(api_.requests_to(core::web_api::kHwidPath).empty());
  EXPECT_TRUE(log_lines_with("submit_hwid").empty());
}

TEST_F(LaunchCommand, ThePasswordIsNeverSentInClearTextOffThisMachine) {
  state_->services.api_endpoints.gml_signin_url = "http://gml.tessary.net/api/v1/integrations/auth/signin";
  auto launched = launch(request("player", kPassword));
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error().message(),
            "refusing to send the password to http://gml.tessary.net/api/v1/integrations/auth/signin: the GML sign-in "
            "address must use https (plain http only to this machine)");
  // An address that is refused is not tried again, so no wait is recorded.
  EXPECT_TRUE(waits_.empty());
  EXPECT_TRUE(log_lines_with("gml signin request start").empty());
}

// Off this machine only https: an address curl would guess "http://" for, or
// one that reaches the loopback peer through 0.0.0.0, sends nothing, three
// times over as little as once.
struct GmlAddressCase {
  const char* name;
  const char* address;  // {port} and {path} stand for the GML peer's
  std::string refusal;  // after "refusing to send the password to {url}: the GML sign-in address "
};

class GmlAddress : public LaunchCommand, public ::testing::WithParamInterface<GmlAddressCase> {};

TEST_P(GmlAddress, RefusedBeforeAnythingIsSent) {
  const GmlAddressCase& c = GetParam();
  // The port is known only once the fake server runs, so the rows hold placeholders. fmt::runtime
  // is needed because the format text comes from the table and cannot be checked at compile time.
  // With port 5000 the second row becomes "vm:5000" followed by the sign-in path.
  const std::string url = fmt::format(fmt::runtime(c.address), fmt::arg("port", api_.port()), fmt::arg("path", kGmlPath));
  state_->services.api_endpoints.gml_signin_url = url;
  auto launched = launch(request("player", kPassword));
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error().message(), fmt::format("refusing to send the password to {}: the GML sign-in address {}", url, c.refusal));
  // Meaningful for the first row above all, since that address would reach the fake server if the
  // request were sent.
  EXPECT_TRUE(api_.requests_to(kGmlPath).empty());
  EXPECT_TRUE(waits_.empty());
  EXPECT_TRUE(log_lines_with("gml signin request start").empty());
}

// The first address can be parsed and fails on its host. The others fail in the parsing, and the
// words in brackets are libcurl's own error texts, so another wording in curl would change these
// rows.
INSTANTIATE_TEST_SUITE_P(
    Addresses, GmlAddress,
    ::testing::Values(
        GmlAddressCase{"any_address_of_this_machine", "http://0.0.0.0:{port}{path}",
                       "must use https (plain http only to this machine)"},
        GmlAddressCase{"host_and_port_only", "vm:{port}{path}",
                       "cannot be read (Unsupported number of slashes following scheme)"},
        GmlAddressCase{"loopback_without_scheme", "127.0.0.1:{port}{path}",
                       "cannot be read (Unsupported number of slashes following scheme)"},
        GmlAddressCase{"empty", "", "cannot be read (Bad scheme)"}),
    tessary::testing::CaseName{});

}  // namespace
