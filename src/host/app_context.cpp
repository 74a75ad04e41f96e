/*
 * Assembles the launcher's start-up context from fixed values: two window definitions and the
 * product constants form the configuration, and its version text is parsed into the package
 * identity. Parsing comes before the icon, the access-control data and the asset table are put in
 * place, so a malformed version returns an error early.
 */
#include "host/app_context.hpp"

#include <utility>

namespace tessary::host {

namespace {

constexpr const char* kProductName = "Tessary Launcher";
constexpr const char* kIdentifier = "network.tessary.client";

// Leaves `label` at its default "main", the label by which the host finds this window and quits
// once it is destroyed.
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

}  // namespace

Result<AppContext> build_app_context(EmbeddedAssetTable assets) {
  ApplicationConfig config{
      .product_name = kProductName,
      .version = TESSARY_VERSION,
      .identifier = kIdentifier,
      .windows = {main_window(), debug_console_window()},
  };
  auto version = base::parse_semantic_version(config.version);
  if (!version) return std::unexpected(std::move(version.error()).wrap("failed to build the application context"));
  // `config` may be moved from here on, since its version has already been parsed.
  return AppContext{
      .config = std::move(config),
      .package = PackageIdentity{.version = std::move(*version)},
      .default_window_icon = default_window_icon(),
      .acl = AclAuthority(acl_manifests(), app_grants()),
      .assets = std::move(assets),
  };
}

}  // namespace tessary::host
