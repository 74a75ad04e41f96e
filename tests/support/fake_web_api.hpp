#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/config.hpp"
#include "core/web_api_paths.hpp"
#include "support/fake_http_server.hpp"

namespace tessary::testing {

// The secrets that tests hand the launcher or let the fake web API issue;
// none of them may ever reach a log line or standard error.
inline constexpr std::string_view kTestPassword = "Pa55-w0rd-7c1e9b";
inline constexpr std::string_view kTestTotpCode = "914273";
inline constexpr std::string_view kTestAccessToken = "access-tok-8f41c2d7";
inline constexpr std::string_view kTestRefreshToken = "refresh-tok-d93a07e5";

// An account that FakeWebApi::serve_account signs in.
struct FakeAccount {
  std::string login = "player";
  std::string password = std::string(kTestPassword);
  // Set: the sign-in needs this one-time code.
  std::optional<std::string> totp_code{};
  std::string access_token = std::string(kTestAccessToken);
  std::string refresh_token = std::string(kTestRefreshToken);
  std::int64_t expires_in = 7200;
  // The body of the current-user reply.
  std::string me_body = R"({"user":{"id":42,"uuid":"u-42","nickname":"player","email":"player@example.test"}})";
};

// The network's web API on loopback: a FakeHttpServer that answers on the
// web API's paths, with the endpoints and the environment that point the
// launcher at it.
class FakeWebApi : public FakeHttpServer {
 public:
  static constexpr std::string_view kLoginPath = core::web_api::kLoginPath;
  static constexpr std::string_view kMePath = core::web_api::kMePath;
  static constexpr std::string_view kHwidPath = core::web_api::kHwidPath;
  static constexpr std::string_view kRegisterPath = core::web_api::kRegisterPath;
  static constexpr std::string_view kNewsPath = core::web_api::kNewsPath;
  static constexpr std::string_view kAssembliesPath = core::web_api::kAssembliesPath;
  static constexpr std::string_view kStatusPath = core::web_api::kStatusPath;

  // The endpoints on this server (the news URL asks for four items; the GML
  // and optional-mods URLs lie here too, without replies).
  core::ApiEndpoints endpoints() const;
  // The same as the launcher's environment keys.
  std::map<std::string, std::string> env() const;

  // Answers sign-in, current user and hardware id like the web API for one
  // account: a wrong password is refused (401, "Invalid login or password"),
  // a missing code asks for one (401, detail code "TOTP_REQUIRED"), a wrong
  // code is refused (401, "Invalid one-time code"); an accepted sign-in issues
  // the account's tokens; the current user and the hardware id need the
  // access token as bearer token (else 401).
  void serve_account(FakeAccount account);

  // The requests that arrived for one path.
  std::vector<RecordedRequest> requests_to(std::string_view path) const;
};

// The test secrets (and any further ones) that occur in the text.
std::vector<std::string> leaked_secrets(std::string_view text, const std::vector<std::string>& more = {});

// The status endpoint's reply for an online server.
std::string online_status_body(unsigned players, unsigned max);

}  // namespace tessary::testing
