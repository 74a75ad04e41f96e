#include "host/app_context.hpp"

#include <utility>

namespace tessary::host {

namespace {

constexpr const char* kProductName = "Tessary Launcher";
constexpr const char* kIdentifier = "network.tessary.client";
constexpr const char* kAuthors = "Tessary Team:Tessary Network";
constexpr const char* kUpdaterEndpointTemplate =
    "https://api.tessary.net/launcher/updates/{{target}}/{{arch}}/{{current_version}}";

WindowDefinition main_window() {
  WindowDefinition window;
  window.center = true;
  window.width = 1080;
  window.height = 680;
  window.resizable = false;
  window.transparent = true;
  window.decorations = false;
  window.title = kProductName;
  return window;
}

WindowDefinition debug_console_window() {
  WindowDefinition window;
  window.label = "debug-console";
  window.center = true;
  window.width = 760;
  window.height = 460;
  window.visible = false;
  window.title = "Tessary Debug Console";
  return window;
}

ServiceSettings service_settings() {
  ServiceSettings settings;
  settings.emplace("shell", json::Object{{"open", true}});
  settings.emplace("updater", json::Object{
                                  {"endpoints", json::Array{kUpdaterEndpointTemplate}},
                                  {"pubkey", ""},
                                  {"windows", json::Object{{"installMode", "passive"}}},
                              });
  return settings;
}

}  // namespace

Result<AppContext> build_app_context(EmbeddedAssetTable assets) {
  ApplicationConfig config{
      .product_name = kProductName,
      .version = TESSARY_VERSION,
      .identifier = kIdentifier,
      .windows = {main_window(), debug_console_window()},
      .service_settings = service_settings(),
  };
  auto version = base::parse_semantic_version(config.version);
  if (!version) return std::unexpected(std::move(version.error()).wrap("failed to build the application context"));
  PackageIdentity package{
      .name = config.product_name,
      .version = std::move(*version),
      .authors = kAuthors,
      .description = "",
      .build_package_name = "tessaryapp",
  };
  return AppContext{
      .config = std::move(config),
      .package = std::move(package),
      .default_window_icon = default_window_icon(),
      .acl = AclAuthority(acl_manifests(), AclGrants{}),
      .assets = std::move(assets),
  };
}

}  // namespace tessary::host
