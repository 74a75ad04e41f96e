/*
 * Answers the launcher's web API from memory. install() binds the paths to handlers, which get a
 * status and a JSON body from the functions here and copy them into the response. sign_in()
 * records an access token in tokens_, and current_user() and submit_hwid() accept a request only
 * when bearer_account() finds that token and its account. Handlers can run on several threads, so
 * accounts_ and tokens_ are used under mutex_, while news, assemblies and server status come from
 * constants and need no lock.
 */
#include "sample_network.hpp"

#include <fmt/core.h>
#include <httplib.h>

#include <algorithm>
#include <random>

#include "core/web_api_paths.hpp"
#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"
#include "sample_files.hpp"

namespace tessary::devnet {

namespace {

using namespace core::web_api;

constexpr std::int64_t kTokenLifetimeSecs = 3600;

// A missing member and one that is not a string both give an empty text, so {"login": 5} is
// treated like a request without a login.
std::string text_member(const json::Value& body, std::string_view key) {
  const json::Value* member = body.get(key);
  return member != nullptr && member->is_string() ? std::string(*member->string_if()) : std::string();
}

// The JSON writer escapes the message, so it may contain quotes. gml_sign_in() does not use this,
// because its errors are under "message".
std::string detail(std::string_view message) { return json::to_compact(json::Object{{"detail", message}}); }

// Four random numbers of eight padded hexadecimal digits follow the kind, so the random part has a
// fixed length of 32.
std::string new_token(std::string_view kind) {
  std::random_device random;
  std::string token = fmt::format("devnet-{}-", kind);
  for (int i = 0; i < 4; ++i) token += fmt::format("{:08x}", random());
  return token;
}

// The uuid is made from the id alone, padded to twelve digits: account 2 ends in 000000000002.
// gml_sign_in() repeats the format, and both must change together for the launcher and the game to
// see the same player.
json::Value profile_of(const Account& account) {
  return json::Object{{"id", account.id},
                      {"uuid", fmt::format("00000000-0000-4000-8000-{:012d}", account.id)},
                      {"nickname", account.nickname},
                      {"email", account.email},
                      {"roleId", 1},
                      {"roleName", account.role_name},
                      {"roleColor", "#5865f2"},
                      {"money", 0},
                      {"donateRoles", json::Array{}}};
}

// The newest item comes first, because news_list() shortens the list from its end. The text must
// remain a valid JSON array, as the parse result is used there without a check.
constexpr std::string_view kNews = R"([
  {"id": 3, "title": "Welcome to the sample network",
   "summary": "This network runs on your own machine.",
   "content": "Sign in as demo / demo-password, or as demo2fa with the one-time code 123456.",
   "images": [], "createdAt": "2025-03-01T12:00:00Z"},
  {"id": 2, "title": "Survival season opens",
   "summary": "A fresh world on Tessary Survival.",
   "content": "The new season starts with a new map and new quests.",
   "images": [], "createdAt": "2025-02-15T18:30:00Z"},
  {"id": 1, "title": "Creative builds contest",
   "summary": "Show your best build.",
   "content": "Entries are open on Tessary Creative until the end of the month.",
   "images": [], "createdAt": "2025-02-01T09:00:00Z"}
])";

// The entries differ in form: the first gives host and port apart, the second joins them in one
// text, and the last two name no live server. "serverName" is the key by which assemblies_list()
// asks for the file addresses.
constexpr std::string_view kAssemblies = R"([
  {"name": "Tessary Survival", "serverName": "survival",
   "description": "Survival with quests and a player economy.",
   "loader": "fabric", "minecraftVersion": "1.20.1", "version": "1.4.0",
   "onlineHost": "survival.devnet.test", "onlinePort": "25565"},
  {"name": "Tessary Creative", "serverName": "creative",
   "description": "Build freely on your own plots.",
   "loader": "forge", "minecraftVersion": "1.12.2", "version": "2.1.0",
   "onlineHost": "creative.devnet.test:25566"},
  {"name": "Tessary Classic", "serverName": "classic",
   "description": "The game as it was, without a live server.",
   "loader": "vanilla", "minecraftVersion": "1.8.9", "version": "1.0.0"},
  {"name": "Tessary Frontier", "serverName": "frontier",
   "description": "Modded exploration on the newest loader.",
   "loader": "neoforge", "minecraftVersion": "1.21.1", "version": "0.9.0"}
])";

// The assemblies with the addresses of their manifests on `origin`.
std::string assemblies_list(const std::string& origin) {
  // The constant is parsed again for each request, so the members added below belong to this
  // answer only.
  auto items = json::parse(kAssemblies);
  json::Array list = std::move(*items->array_if());
  for (json::Value& item : list) {
    json::Object& assembly = *item.object_if();
    const json::Value* server = assembly.find("serverName");
    const SampleFiles::AssemblyUrls urls = SampleFiles::urls_of(server != nullptr ? *server->string_if() : "");
    // An assembly without a manifest path stays in the list, just without the address members.
    if (urls.manifest_path.empty()) continue;
    assembly.insert_or_assign("manifestUrl", origin + urls.manifest_path);
    if (urls.build_path) assembly.insert_or_assign("buildUrl", origin + *urls.build_path);
  }
  return json::to_compact(json::Value(std::move(list)));
}

// The port is text because it is compared with the query parameter as it arrives, without
// conversion.
struct GameServer {
  std::string_view host;
  std::string_view port;
  unsigned players;
  unsigned max;
};

// The second server's port is a separate field here, although kAssemblies joins it to the host. A
// client must split that text before asking for the status.
constexpr GameServer kGameServers[] = {
    {"survival.devnet.test", "25565", 27, 200},
    {"creative.devnet.test", "25566", 4, 50},
};

// Host and port must both match exactly. The doubled braces are fmt's escape for single ones, so
// the first server gives {"online":true,"players":{"online":27,"max":200}}. An unknown server is
// no error and is reported as offline.
std::string status_of(const std::string& host, const std::string& port) {
  for (const GameServer& server : kGameServers) {
    if (server.host == host && server.port == port) {
      return fmt::format(R"({{"online":true,"players":{{"online":{},"max":{}}}}})", server.players, server.max);
    }
  }
  return R"({"online":false})";
}

std::string news_list(const std::string& limit) {
  auto items = json::parse(kNews);
  json::Array list = std::move(*items->array_if());
  // At most five digits are accepted, so std::stoul cannot throw on the value. An empty limit,
  // "-1" or "abc" leaves the list whole.
  if (!limit.empty() && std::all_of(limit.begin(), limit.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
      limit.size() < 6) {
    // The minimum keeps resize() from adding null items: a limit of "2" keeps the first two, "10"
    // keeps all three, and "0" gives an empty array.
    list.resize(std::min(list.size(), static_cast<std::size_t>(std::stoul(limit))));
  }
  return json::to_compact(json::Value(std::move(list)));
}

}  // namespace

// The ids count up from 1 in list order, which register_account() continues. Only the second
// account has a one-time code, so it alone takes the longer way through sign_in().
SampleNetwork::SampleNetwork()
    : accounts_{
          Account{1, kDemoLogin, "demo@devnet.test", kDemoPassword, std::nullopt, "Player"},
          Account{2, kDemo2faLogin, "demo2fa@devnet.test", kDemoPassword, kDemoTotpCode, "Player"},
      } {}

// The lines follow the endpoint table, so an endpoint added there appears here without further
// change.
std::vector<std::pair<std::string, std::string>> SampleNetwork::launcher_env(const std::string& origin) {
  std::vector<std::pair<std::string, std::string>> env;
  for (const auto& entry : core::web_api::kEndpoints) {
    env.emplace_back(entry.key, origin + entry.target());
  }
  return env;
}

// The handlers that use accounts or tokens hold this object's address, so it must outlive the
// server's use of them. The local answer helper is captured by copy because it ends with this
// function.
void SampleNetwork::install(httplib::Server& server) {
  auto answer = [](httplib::Response& res, const Reply& reply) {
    res.status = reply.status;
    res.set_content(reply.body, "application/json");
  };
  server.Post(std::string(kLoginPath),
              [this, answer](const httplib::Request& req, httplib::Response& res) { answer(res, sign_in(req.body)); });
  server.Post(std::string(kRegisterPath), [this, answer](const httplib::Request& req, httplib::Response& res) {
    answer(res, register_account(req.body));
  });
  // An absent header reads as an empty text, which bearer_account() refuses, so the reply is a
  // 401.
  server.Get(std::string(kMePath), [this, answer](const httplib::Request& req, httplib::Response& res) {
    answer(res, current_user(req.get_header_value("Authorization")));
  });
  server.Post(std::string(kHwidPath), [this, answer](const httplib::Request& req, httplib::Response& res) {
    answer(res, submit_hwid(req.get_header_value("Authorization"), req.body));
  });
  server.Post(std::string(kGmlSignInPath), [this, answer](const httplib::Request& req, httplib::Response& res) {
    answer(res, gml_sign_in(req.body));
  });
  server.Get(std::string(kNewsPath), [answer](const httplib::Request& req, httplib::Response& res) {
    answer(res, Reply{200, news_list(req.get_param_value("limit"))});
  });
  // The addresses are built from the request's own Host header, port included, so they lead back
  // to the server by the name the client used.
  server.Get(std::string(kAssembliesPath), [answer](const httplib::Request& req, httplib::Response& res) {
    answer(res, Reply{200, assemblies_list(fmt::format("http://{}", req.get_header_value("Host")))});
  });
  server.Get(std::string(kStatusPath), [answer](const httplib::Request& req, httplib::Response& res) {
    answer(res, Reply{200, status_of(req.get_param_value("host"), req.get_param_value("port"))});
  });
}

SampleNetwork::Reply SampleNetwork::sign_in(const std::string& body) {
  auto request = json::parse(body);
  if (!request || !request->is_object()) return {400, detail("The request is not a JSON object")};
  const std::string login = text_member(*request, "login");
  const std::string password = text_member(*request, "password");
  const std::string code = text_member(*request, "totpCode");
  // The body is parsed before the lock is taken, so the lock covers only the work on accounts and
  // tokens.
  std::lock_guard lock(mutex_);
  auto it = std::find_if(accounts_.begin(), accounts_.end(),
                         [&](const Account& a) { return a.nickname == login || a.email == login; });
  // An unknown login and a wrong password get the same answer, so the reply does not tell which of
  // them was wrong.
  if (it == accounts_.end() || it->password != password) return {401, detail("Invalid login or password")};
  // The code is asked for only once the password is right. A request without one gets
  // TOTP_REQUIRED and can be sent again with "totpCode"; a wrong one gets TOTP_INVALID. Both have
  // status 401, so a client must read the code inside "detail", which is an object here and a text
  // in the other errors.
  if (it->totp_code) {
    if (code.empty()) {
      return {401, R"({"detail":{"code":"TOTP_REQUIRED","message":"Enter the code from your authenticator app"}})"};
    }
    if (code != *it->totp_code) return {401, R"({"detail":{"code":"TOTP_INVALID","message":"Invalid one-time code"}})"};
  }
  const std::string access = new_token("access");
  // The token leads to an id and not to a pointer, because a later registration can move the
  // accounts in memory. Only the access token is entered, so it is the one bearer_account()
  // accepts. Signing in again leaves earlier tokens in place.
  tokens_[access] = it->id;
  return {200, json::to_compact(json::Object{{"accessToken", access},
                                             {"refreshToken", new_token("refresh")},
                                             {"expiresIn", kTokenLifetimeSecs},
                                             {"tokenType", "Bearer"}})};
}

SampleNetwork::Reply SampleNetwork::register_account(const std::string& body) {
  auto request = json::parse(body);
  if (!request || !request->is_object()) return {400, detail("The request is not a JSON object")};
  // The id stays 0 until the lock is held and the next number is known.
  Account account{0,
                  text_member(*request, "nickname"),
                  text_member(*request, "email"),
                  text_member(*request, "password"),
                  std::nullopt,
                  "Player"};
  // The checks do not stop at the first failure, so one 422 reply can name several fields, each
  // with a list of messages.
  json::Object errors;
  if (account.nickname.size() < 3) errors.insert_or_assign("nickname", json::Array{"At least 3 characters"});
  if (account.email.find('@') == std::string::npos)
    errors.insert_or_assign("email", json::Array{"Not an e-mail address"});
  if (account.password.size() < 8) errors.insert_or_assign("password", json::Array{"At least 8 characters"});
  if (account.password != text_member(*request, "password_confirm")) {
    errors.insert_or_assign("password_confirm", json::Array{"The passwords differ"});
  }
  if (!errors.empty()) return {422, json::to_compact(json::Object{{"errors", std::move(errors)}})};
  // The search for duplicates and the insertion share one lock. Otherwise two requests with the
  // same nickname could both pass the check.
  std::lock_guard lock(mutex_);
  for (const Account& existing : accounts_) {
    if (existing.nickname == account.nickname) return {409, detail("This nickname is taken")};
    if (existing.email == account.email) return {409, detail("This e-mail address is taken")};
  }
  // With the two built-in accounts the first new one gets id 3. This gives unique ids only as long
  // as accounts are not removed.
  account.id = static_cast<std::int64_t>(accounts_.size()) + 1;
  accounts_.push_back(account);
  return {201, json::to_compact(json::Object{{"id", account.id}})};
}

// The caller must hold mutex_, since it is not taken here, and may use the returned pointer only
// while holding it: adding an account can move the others.
const Account* SampleNetwork::bearer_account(const std::string& authorization) const {
  constexpr std::string_view kBearer = "Bearer ";
  // The match is case-sensitive and includes the space, so "bearer x" is refused.
  if (!authorization.starts_with(kBearer)) return nullptr;
  auto it = tokens_.find(authorization.substr(kBearer.size()));
  if (it == tokens_.end()) return nullptr;
  for (const Account& account : accounts_) {
    if (account.id == it->second) return &account;
  }
  return nullptr;
}

SampleNetwork::Reply SampleNetwork::current_user(const std::string& authorization) const {
  std::lock_guard lock(mutex_);
  const Account* account = bearer_account(authorization);
  if (account == nullptr) return {401, detail("Not authenticated")};
  // The profile is built while the lock is still held, because it reads the account through the
  // pointer.
  return {200, json::to_compact(json::Object{{"user", profile_of(*account)}})};
}

SampleNetwork::Reply SampleNetwork::submit_hwid(const std::string& authorization, const std::string& body) const {
  {
    // The block releases the lock before the body is parsed; the account only has to exist and is
    // not used further.
    std::lock_guard lock(mutex_);
    if (bearer_account(authorization) == nullptr) return {401, detail("Not authenticated")};
  }
  auto request = json::parse(body);
  // A body that does not parse becomes an empty text, which fails the length check below and gets
  // the same 400 reply. Lower-case digits are refused too.
  const std::string hwid = request ? text_member(*request, "hwid") : std::string();
  if (hwid.size() != 64 || hwid.find_first_not_of("0123456789ABCDEF") != std::string::npos) {
    return {400, detail("hwid must be 64 upper-case hexadecimal digits")};
  }
  return {200, R"({"ok":true})"};
}

// Finds the account as sign_in() does, by nickname or e-mail address, but answers in another form:
// errors are under "message" and the result is wrapped in "data".
SampleNetwork::Reply SampleNetwork::gml_sign_in(const std::string& body) {
  auto request = json::parse(body);
  if (!request || !request->is_object()) return {400, R"({"message":"The request is not a JSON object"})"};
  const std::string login = text_member(*request, "login");
  const std::string password = text_member(*request, "password");
  std::lock_guard lock(mutex_);
  auto it = std::find_if(accounts_.begin(), accounts_.end(),
                         [&](const Account& a) { return a.nickname == login || a.email == login; });
  if (it == accounts_.end() || it->password != password) {
    return {401, R"({"message":"Неверный логин или пароль"})"};
  }
  return {200, json::to_compact(
                   json::Object{{"data", json::Object{{"name", it->nickname},
                                                      {"uuid", fmt::format("00000000-0000-4000-8000-{:012d}", it->id)},
                                                      {"accessToken", new_token("game")}}}})};
}

}  // namespace tessary::devnet
