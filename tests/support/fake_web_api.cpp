/*
 * Makes the fake server behave like the web API for one account, and builds the URLs and
 * environment that lead a client to it. Sign-in hands out the account's tokens, and the
 * current-user and hardware-id routes compare the Authorization header with a bearer string made
 * from the same access token. The handlers capture copies, so the caller's account need not
 * outlive the call. Free helpers search text for secrets and build a status body.
 */
#include "support/fake_web_api.hpp"

#include <fmt/format.h>

#include "model/json_text_reader.hpp"

namespace tessary::testing {

namespace {

// The detail goes in as raw JSON, so a plain message must bring its own quotes: `"Not
// authenticated"` with quotes gives `{"detail":"Not authenticated"}`.
ScriptedReply refused(std::string_view detail_json) {
  return ScriptedReply::json(fmt::format(R"({{"detail":{}}})", detail_json), 401);
}

// A missing member and one that is not a string both come back empty, so callers treat them alike.
std::string text_member(const json::Value& body, std::string_view key) {
  const json::Value* member = body.get(key);
  return member != nullptr && member->is_string() ? std::string(*member->string_if()) : std::string();
}

}  // namespace

core::ApiEndpoints FakeWebApi::endpoints() const {
  core::ApiEndpoints endpoints;
  // `entry.member` is a pointer to a field of ApiEndpoints, so the table decides which fields are
  // set; `env` walks the same table, which keeps both in step.
  for (const auto& entry : core::web_api::kEndpoints) endpoints.*entry.member = url(entry.target());
  return endpoints;
}

std::map<std::string, std::string> FakeWebApi::env() const {
  std::map<std::string, std::string> env;
  for (const auto& entry : core::web_api::kEndpoints) env.emplace(entry.key, url(entry.target()));
  return env;
}

void FakeWebApi::serve_account(FakeAccount account) {
  on("POST", std::string(kLoginPath), [account](const RecordedRequest& request) {
    auto body = json::parse(request.body);
    if (!body) return ScriptedReply::json(R"({"detail":"Malformed request"})", 400);
    if (text_member(*body, "login") != account.login || text_member(*body, "password") != account.password) {
      return refused(R"("Invalid login or password")");
    }
    // The code is looked at only after login and password match, so a wrong password gets the same
    // refusal with or without a one-time code.
    if (account.totp_code) {
      const std::string code = text_member(*body, "totpCode");
      if (code.empty()) return refused(R"({"code":"TOTP_REQUIRED","message":"One-time code required"})");
      if (code != *account.totp_code) return refused(R"({"code":"TOTP_INVALID","message":"Invalid one-time code"})");
    }
    return ScriptedReply::json(fmt::format(R"({{"accessToken":"{}","refreshToken":"{}","expiresIn":{}}})",
                                           account.access_token, account.refresh_token, account.expires_in));
  });
  const std::string bearer = "Bearer " + account.access_token;
  on("GET", std::string(kMePath), [bearer, account](const RecordedRequest& request) {
    // `header` gives an optional, and an empty one never equals the string, so a request without
    // the header is refused too.
    if (request.header("Authorization") != bearer) return refused(R"("Not authenticated")");
    return ScriptedReply::json(account.me_body);
  });
  on("POST", std::string(kHwidPath), [bearer](const RecordedRequest& request) {
    if (request.header("Authorization") != bearer) return refused(R"("Not authenticated")");
    return ScriptedReply::json(R"({"ok":true})");
  });
}

std::vector<RecordedRequest> FakeWebApi::requests_to(std::string_view path) const {
  std::vector<RecordedRequest> out;
  // `requests()` returns a copy, so moving out of it leaves the server's record whole.
  for (RecordedRequest& request : requests()) {
    if (request.path == path) out.push_back(std::move(request));
  }
  return out;
}

std::vector<std::string> leaked_secrets(std::string_view text, const std::vector<std::string>& more) {
  std::vector<std::string> secrets = {std::string(kTestPassword), std::string(kTestTotpCode),
                                      std::string(kTestAccessToken), std::string(kTestRefreshToken)};
  secrets.insert(secrets.end(), more.begin(), more.end());
  std::vector<std::string> found;
  for (const std::string& secret : secrets) {
    // An empty string is found in any text, so without this check an empty entry in `more` would
    // always count as leaked.
    if (!secret.empty() && text.find(secret) != std::string_view::npos) found.push_back(secret);
  }
  return found;
}

std::string online_status_body(unsigned players, unsigned max) {
  return fmt::format(R"({{"online":true,"players":{{"online":{},"max":{}}}}})", players, max);
}

}  // namespace tessary::testing
