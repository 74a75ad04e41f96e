#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/config.hpp"

// The paths of the network's services, each written once: the built-in
// configuration puts them on the network's hosts, and the sample network and
// the tests' fake web API serve them.
namespace tessary::core::web_api {

inline constexpr std::string_view kLoginPath = "/api/v1/launcher/auth/login";
inline constexpr std::string_view kRegisterPath = "/auth/register";
inline constexpr std::string_view kMePath = "/api/v1/launcher/auth/me";
inline constexpr std::string_view kHwidPath = "/api/v1/launcher/hwid";
inline constexpr std::string_view kGmlSignInPath = "/api/v1/integrations/auth/signin";
// The authlib API root of the GML backend, which the game's agent is pointed at.
inline constexpr std::string_view kGmlAuthlibApiPath = "/api/v1/integrations/authlib/minecraft";
inline constexpr std::string_view kNewsPath = "/api/v1/news";
// The news list asks for this many items.
inline constexpr std::string_view kNewsQuery = "?limit=4";
inline constexpr std::string_view kAssembliesPath = "/launcher/assemblies-manifest";
inline constexpr std::string_view kOptionalModsPath = "/api/v1/launcher/optional-mods";
inline constexpr std::string_view kStatusPath = "/api/v1/minecraft/status";
// The update feed's path template on the web API host.
inline constexpr std::string_view kUpdatePathTemplate = "/launcher/updates/{{target}}/{{arch}}/{{current_version}}";

// Which of the network's hosts serves an endpoint.
enum class Host { WebApi, Gml };

// One configured endpoint: its environment key, its member of ApiEndpoints,
// and where its built-in default lies.
struct Endpoint {
  std::string_view key;
  std::string ApiEndpoints::*member;
  Host host;
  std::string_view path;
  std::string_view query = {};

  // The path and query, as a URL on an origin has them.
  std::string target() const { return std::string(path) + std::string(query); }
};

// Every endpoint of ApiEndpoints, in its order.
inline const std::array<Endpoint, 9> kEndpoints = {{
    {"LAUNCHER_LOGIN_URL", &ApiEndpoints::login_url, Host::WebApi, kLoginPath},
    {"LAUNCHER_REGISTER_URL", &ApiEndpoints::register_url, Host::WebApi, kRegisterPath},
    {"LAUNCHER_ME_URL", &ApiEndpoints::me_url, Host::WebApi, kMePath},
    {"LAUNCHER_HWID_URL", &ApiEndpoints::hwid_url, Host::WebApi, kHwidPath},
    {"GML_SIGNIN_URL", &ApiEndpoints::gml_signin_url, Host::Gml, kGmlSignInPath},
    {"NEWS_LIST_URL", &ApiEndpoints::news_url, Host::WebApi, kNewsPath, kNewsQuery},
    {"ASSEMBLIES_MANIFEST_URL", &ApiEndpoints::assemblies_url, Host::WebApi, kAssembliesPath},
    {"OPTIONAL_MODS_URL", &ApiEndpoints::optional_mods_url, Host::WebApi, kOptionalModsPath},
    {"LAUNCHER_STATUS_URL", &ApiEndpoints::status_url, Host::WebApi, kStatusPath},
}};

}  // namespace tessary::core::web_api
