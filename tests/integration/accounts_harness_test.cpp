// The sign-in flows across restarts of the real headless driver, with HOME in
// a temporary folder and the endpoints pointing at a fake web API.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "model/json_writer.hpp"
#include "base/sha256.hpp"
#include "support/fake_web_api.hpp"
#include "support/harness_session.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
using tessary::testing::error_text;
using tessary::testing::FakeAccount;
using tessary::testing::FakeWebApi;
using tessary::testing::HarnessSession;
using tessary::testing::kTestAccessToken;
using tessary::testing::kTestPassword;
using tessary::testing::kTestTotpCode;
using tessary::testing::ScriptedReply;
using tessary::testing::value_text;

namespace {

// Opens the argument object and its payload, and the plain "}}" at the end closes both. Braces are
// doubled for fmt only inside the format string. The values are inserted without JSON escaping, so
// they must not hold quotes or backslashes.
std::string login_args(std::optional<std::string_view> code) {
  std::string args = fmt::format(R"({{"payload":{{"login":"player","password":"{}","remember":true)", kTestPassword);
  if (code) args += fmt::format(R"(,"totpCode":"{}")", *code);
  return args + "}}";
}

TEST(AccountsAcrossRestarts, SignInRestoreAndSignOutLeaveNoSecretInTheLogs) {
  tessary::testing::TempDir home;
  FakeWebApi api;
  api.serve_account(FakeAccount{.totp_code = std::string(kTestTotpCode)});
  api.on("GET", std::string(FakeWebApi::kNewsPath), ScriptedReply::json(R"([{"id":1,"title":"Hello"}])"));
  api.on("GET", std::string(FakeWebApi::kAssembliesPath),
         ScriptedReply::json(R"({"items":[{"name":"pack","onlineHost":"game-host"}]})"));
  api.on("GET", std::string(FakeWebApi::kStatusPath), ScriptedReply::json(tessary::testing::online_status_body(3, 50)));
  auto env = api.env();
  // A fixed processor name makes the submitted hardware id predictable: the test expects the
  // upper-case SHA-256 of exactly this text.
  env["PROCESSOR_IDENTIFIER"] = "Harness CPU";

  std::string signed_in;
  {
    // Each block is one run of the driver. The runs share nothing but the home folder and the
    // environment, so what a later run restores must have come from disk.
    HarnessSession first(home.path(), env);
    EXPECT_EQ(value_text(first.call("restore_session")), R"({"profile":null,"session":null})");
    // The account demands a one-time code, so the first attempt is turned down and the same call
    // is repeated with the code.
    EXPECT_EQ(error_text(first.call("login", login_args(std::nullopt))), "TOTP_REQUIRED");
    const json::Value answer = first.call("login", login_args(kTestTotpCode));
    signed_in = value_text(answer);
    ASSERT_TRUE(signed_in.starts_with(R"({"profile":)")) << signed_in;
    EXPECT_EQ(value_text(first.call("fetch_news")),
              R"([{"content":null,"createdAt":null,"id":1,"images":null,"summary":null,"title":"Hello"}])");
    const std::string assemblies = value_text(first.call("fetch_assemblies"));
    EXPECT_NE(assemblies.find(R"("online":true,"onlineHost":"game-host","onlinePort":"25565","playersMax":50)"),
              std::string::npos)
        << assemblies;
    EXPECT_EQ(first.finish(), 0);
  }
  const auto hwid = api.requests_to(FakeWebApi::kHwidPath);
  // Two login calls were made but one was accepted, so a single submission shows that the refused
  // attempt sent no hardware id.
  ASSERT_EQ(hwid.size(), 1u);
  EXPECT_EQ(hwid[0].header("Authorization"), fmt::format("Bearer {}", kTestAccessToken));
  EXPECT_EQ(hwid[0].body, fmt::format(R"({{"hwid":"{}"}})", base::sha256_hex_upper("Harness CPU")));

  {
    HarnessSession second(home.path(), env);
    // Comparing the whole text with the sign-in's answer covers the profile and both tokens at
    // once.
    EXPECT_EQ(value_text(second.call("restore_session")), signed_in);
    EXPECT_EQ(value_text(second.call("logout")), "null");
    EXPECT_EQ(second.finish(), 0);
  }
  {
    HarnessSession third(home.path(), env);
    EXPECT_EQ(value_text(third.call("restore_session")), R"({"profile":null,"session":null})");
    EXPECT_EQ(third.finish(), 0);
  }

  // The logs are read after the third run, so they cover restore and sign-out as well. The two
  // searches for known lines come first: without them an empty log would pass the leak checks.
  const std::string log = tessary::testing::read_file(home / ".tessary_launcher" / "launcher.log");
  const std::string stderr_text = tessary::testing::read_file(home / "harness-stderr.txt");
  EXPECT_NE(log.find("[launcher.api] login response status=200 OK"), std::string::npos) << log;
  EXPECT_NE(stderr_text.find("[launcher.api] submit_hwid response status=200 OK"), std::string::npos) << stderr_text;
  EXPECT_EQ(tessary::testing::leaked_secrets(log), std::vector<std::string>{}) << log;
  EXPECT_EQ(tessary::testing::leaked_secrets(stderr_text), std::vector<std::string>{}) << stderr_text;
}

}  // namespace
