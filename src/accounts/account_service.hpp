#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "accounts/server_status_cache.hpp"
#include "base/error.hpp"
#include "base/guarded.hpp"
#include "core/config.hpp"
#include "model/account_records.hpp"
#include "model/assembly_records.hpp"
#include "net/http_client.hpp"

namespace tessary::accounts {

// What a restore found in the configuration folder.
struct StoredSignIn {
  std::optional<model::AuthSession> session;
  std::optional<model::UserProfile> profile;
};

// The player's account at the network's web API: sign-in, registration, the
// sign-in kept in memory and in the configuration folder (core::kSignInFiles),
// sign-out, and the news and assemblies (with their servers' live status,
// kept a while in a cache). Built once for the process; every call may run on
// any thread, at the same time as the others.
//
// A sign-out is final for every sign-in that began before it: such a sign-in
// writes no file and changes nothing in memory, even when the web API
// accepted it afterwards. The sign-in files change only under one lock, which
// is never held across a request.
class AccountService {
 public:
  // The client and the endpoints must outlive the service; the endpoints are
  // read at every call.
  AccountService(const net::HttpClient& client, const core::ApiEndpoints& endpoints)
      : client_(client), endpoints_(endpoints) {}
  AccountService(const AccountService&) = delete;
  AccountService& operator=(const AccountService&) = delete;

  // Signs in at the web API, fetches the user, keeps the credentials for the
  // game launch (gml_auth.json), the session when it is to be remembered
  // (session.json) and the user (profile.json), holds both in memory and
  // submits the hardware id (a failure there is only logged). Fails with the
  // web API client's texts, the configuration store's, or kSignInCancelledText.
  Result<model::LoginResult> sign_in(const model::AuthPayload& payload);

  // Asks the web API for a new account; keeps nothing.
  Status register_account(const model::RegisterPayload& payload) const;

  // Reads session.json and profile.json and holds what it found (a missing
  // file leaves its part in memory as it was). A file that cannot be read
  // fails the restore and changes nothing.
  Result<StoredSignIn> restore();

  // Forgets the sign-in in memory and removes every sign-in file, with the
  // temporary files that dead writers left of them. Every file is tried even
  // after a removal failed, so that no password or token outlives the
  // sign-out; the first failure is returned.
  Status sign_out();

  // The news list of the web API ("json conversion failed" for a reply that
  // is not a list). An item that is not a news item is left out, with the log
  // line "[launcher.api] news item skipped index={i} error={why}" (i counted
  // from 0), so one bad item does not hide the others.
  Result<std::vector<model::NewsItem>> news() const;

  // The assemblies of the web API, each with its server's live status.
  Result<std::vector<model::ServerProfile>> assemblies();

  // What is held in memory now.
  std::optional<model::AuthSession> session();
  std::optional<model::UserProfile> profile();

 private:
  const net::HttpClient& client_;
  const core::ApiEndpoints& endpoints_;
  // Taken for every change of the sign-in files and of what is held.
  std::mutex sign_in_files_;
  std::atomic<std::uint64_t> sign_outs_{0};
  base::Guarded<std::optional<model::AuthSession>> session_;
  base::Guarded<std::optional<model::UserProfile>> profile_;
  base::Guarded<ServerStatusCache> status_cache_;
};

// The failure of a sign-in that a sign-out overtook.
inline constexpr std::string_view kSignInCancelledText = "login cancelled by logout";

}  // namespace tessary::accounts
