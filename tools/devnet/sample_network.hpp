#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace tessary::devnet {

// The demo accounts every sample network starts with.
inline constexpr char kDemoLogin[] = "demo";
inline constexpr char kDemo2faLogin[] = "demo2fa";
inline constexpr char kDemoPassword[] = "demo-password";
inline constexpr char kDemoTotpCode[] = "123456";

struct Account {
  std::int64_t id = 0;
  std::string nickname;
  std::string email;
  std::string password;
  std::optional<std::string> totp_code;
  std::string role_name;
};

// A small network on the launcher's web API: accounts (sign-in with an
// optional second factor, registration, current user, hardware id), news,
// assemblies and their game servers' live status, and the GML backend's
// sign-in for the game. State lives in memory only.
class SampleNetwork {
 public:
  SampleNetwork();

  // Serves the web API's paths on the server.
  void install(httplib::Server& server);

  // The environment lines that point the launcher at `origin` ("http://127.0.0.1:PORT").
  static std::vector<std::pair<std::string, std::string>> launcher_env(const std::string& origin);

 private:
  struct Reply {
    int status = 200;
    std::string body;
  };

  Reply sign_in(const std::string& body);
  Reply register_account(const std::string& body);
  Reply current_user(const std::string& authorization) const;
  Reply submit_hwid(const std::string& authorization, const std::string& body) const;
  // The GML backend's sign-in: the account's login (nickname or e-mail) and
  // password give the player's game identity and a game access token.
  Reply gml_sign_in(const std::string& body);
  // The account whose access token the bearer header carries.
  const Account* bearer_account(const std::string& authorization) const;

  mutable std::mutex mutex_;
  std::vector<Account> accounts_;
  // Access token to account id.
  std::map<std::string, std::int64_t> tokens_;
};

}  // namespace tessary::devnet
